/*
 * Speaks HTTP/1.1 over one kept transport connection: Exchange parses the address, reuses or
 * reopens the connection, sends a head and reads the answer's head and body, then follows
 * redirects or repeats after a 401 until a success or a failure. Received bytes sit in one buffer
 * shared by ReadLine, ReadField and ReadBody and refilled by Fill, which also enforces the
 * slow-transfer floor and the shared deadline. A failure that may leave bytes unread closes the
 * connection or marks it to close.
 */
#include "source/http/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "util/Failure.h"
#include "util/Strings.h"

namespace tv {

namespace {

constexpr size_t ReceiveBufferSize = size_t{256} * 1024;
constexpr const char* Accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr const char* UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
constexpr const char* FormContentType = "application/x-www-form-urlencoded";

// Resolves a Location against the address it answered.
// "host" with ":port" where the port is not the default, as the Host field writes it.
std::string HostAndPort(const Url& url) {
    // Port 443 is left out, giving plain "host" but "host:8443"; both the Host field and Origin
    // rely on this.
    return url.Port == 443 ? url.Host : url.Host + ":" + std::to_string(url.Port);
}

std::string Origin(const Url& url) {
    return "https://" + HostAndPort(url);
}

// Four cases: an absolute address is kept, a scheme-relative "//host/p" gets "https:", a path from
// "/" takes the base's origin, and anything else replaces the base path's last segment, query
// dropped; e.g. base path "/a/b?x" with "c" gives origin + "/a/c".
std::string Resolve(const Url& base, const std::string& location) {
    if (location.find("://") != std::string::npos) return location;
    if (location.rfind("//", 0) == 0) return "https:" + location;
    if (!location.empty() && location[0] == '/') return Origin(base) + location;
    std::string path = base.Path.substr(0, base.Path.find('?'));
    return Origin(base) + path.substr(0, path.rfind('/') + 1) + location;
}

} // namespace

Url ParseUrl(const std::string& address) {
    const std::string scheme = "https://";
    if (LowerAscii(address.substr(0, scheme.size())) != scheme)
        throw Failure("Nur HTTPS-Adressen werden unterstützt: " + address);
    std::string rest = address.substr(scheme.size());
    rest = rest.substr(0, rest.find('#'));
    size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    Url url;
    url.Path = slash == std::string::npos ? "/" : rest.substr(slash);
    if (url.Path[0] == '?') url.Path = "/" + url.Path;
    if (size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    size_t colon = authority.rfind(':');
    if (colon != std::string::npos) {
        std::string port = authority.substr(colon + 1);
        // One to five digits within 1..65535; the length check comes first, so stoi never sees a
        // number too large for an int.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(port) < 1 || std::stoi(port) > 65535)
            throw Failure("Ungültige Adresse: " + address);
        url.Port = std::stoi(port);
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) throw Failure("Ungültige Adresse: " + address);
    url.Host = LowerAscii(authority);
    return url;
}

struct HttpClient::Answer {
    std::string StatusLine;
    int Status = 0;
    bool Chunked = false;
    bool HasLength = false;
    std::uint64_t Length = 0;
    std::string Location;
    bool Close = false;
    AnswerHead Head; // what a sink learns of a success
};

HttpClient::HttpClient(std::unique_ptr<HttpTransport> transport) : FTransport(std::move(transport)) {}

// Uses the host and port kept by the last ConnectTo; throws when already connected or when no
// request has yet set a host.
void HttpClient::Connect() {
    if (FTransport->Connected()) throw Failure("Die Verbindung ist bereits geöffnet");
    if (FHost.empty()) throw Failure("Keine Adresse für die Verbindung");
    FTransport->Open(FHost, FPort);
    FStart = FEnd = 0;
    FCloseAfter = false;
}

void HttpClient::ConnectTo(const Url& url) {
    bool same = FTransport->Host() == url.Host && FTransport->Port() == url.Port;
    // The open connection is reused only for the same host and port, while connected and not
    // marked to close; otherwise it is reopened and any buffered bytes are dropped.
    if (!same || FCloseAfter || !FTransport->Connected()) {
        FTransport->Close();
        FHost = url.Host;
        FPort = url.Port;
        FTransport->Open(url.Host, url.Port);
        FStart = FEnd = 0;
        FCloseAfter = false;
    }
}

void HttpClient::Get(const std::string& address, HttpSink& sink) {
    Request("GET", address, sink);
}

void HttpClient::Post(const std::string& address, HttpSink& sink) {
    Request("POST", address, sink);
}

void HttpClient::Send(const std::string& method, const Url& url) {
    std::string head = method + " " + url.Path + " HTTP/1.1\r\n";
    head += std::string("Content-Type: ") + FormContentType + "\r\n";
    if (method == "POST") head += "Content-Length: 0\r\n";
    if (!CacheControl.empty()) head += "Cache-control: " + CacheControl + "\r\n";
    // If-Range goes only with a Range, so the server may answer with the whole file when the
    // validator no longer matches.
    if (RangeFrom > 0) {
        head += "Range: bytes=" + std::to_string(RangeFrom) + "-\r\n";
        if (!IfRange.empty()) head += "If-Range: " + IfRange + "\r\n";
    }
    head += "Host: " + HostAndPort(url) + "\r\n";
    head += std::string("Accept: ") + Accept + "\r\n";
    head += "Accept-Encoding: identity\r\n";
    head += std::string("User-Agent: ") + UserAgent + "\r\n";
    // The credentials go with every request, not only after a 401, whenever either of them is
    // non-empty.
    if (BasicAuthentication && (!UserName.empty() || !Password.empty()))
        head += "Authorization: Basic " + EncodeBase64(UserName + ":" + Password) + "\r\n";
    std::string cookies = FCookies.CookieHeader(url.Host, url.Path, true);
    if (!cookies.empty()) head += "Cookie: " + cookies + "\r\n";
    head += "\r\n";
    FTransport->Write(head.data(), head.size());
    // The rate is the answer's: the connection's set-up has bounds of its own.
    FWindowStart = std::chrono::steady_clock::now();
    FWindowBytes = 0;
    if (method == "POST" && OnWorkBegin) OnWorkBegin(WorkMode::Write, 0); // the empty form
}

size_t HttpClient::Fill() {
    if (FStart == FEnd) FStart = FEnd = 0;
    if (FBuffer.size() < ReceiveBufferSize) FBuffer.resize(ReceiveBufferSize);
    // Only when data reach the buffer's end are the untaken bytes moved to the front, freeing
    // FStart bytes of room.
    if (FEnd == FBuffer.size()) { // make room at the end
        std::memmove(FBuffer.data(), FBuffer.data() + FStart, FEnd - FStart);
        FEnd -= FStart;
        FStart = 0;
    }
    size_t n = FTransport->Read(FBuffer.data() + FEnd, FBuffer.size() - FEnd);
    FEnd += n;
    FWindowBytes += n;
    const auto now = std::chrono::steady_clock::now();
    // The rate is judged only when a read returns: with the defaults a 20 s window that brought
    // fewer than 160 KiB fails the answer, and one that brought more starts a new window.
    if (now - FWindowStart >= SlowWindow) {
        if (FWindowBytes < SlowBytes) {
            FCloseAfter = true;
            throw Failure(FormatText(
                "Der Server %s liefert weniger als %d Bytes in %d s: die Übertragung gilt "
                "als abgebrochen",
                {FHost, std::to_string(SlowBytes),
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(SlowWindow).count())}));
        }
        FWindowStart = now;
        FWindowBytes = 0;
    }
    // Checked after each read even when data arrived, so a steady but slow transfer also ends once
    // the shared deadline passes.
    if (GiveUpAt && now >= *GiveUpAt) {
        FCloseAfter = true;
        throw Failure(
            FormatText("Der Server %s liefert zu langsam: die Zeit für diese Datei ist abgelaufen", {FHost}));
    }
    return n;
}

std::string HttpClient::ReadLine() {
    // scanned marks how far the buffer was already searched for a newline, so bytes are not
    // searched again after each Fill.
    size_t scanned = FStart;
    while (true) {
        const char* begin = FBuffer.data() + scanned;
        const void* newline = std::memchr(begin, '\n', FEnd - scanned);
        if (newline) {
            size_t end = static_cast<const char*>(newline) - FBuffer.data();
            std::string line = FBuffer.substr(FStart, end - FStart);
            FStart = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > MaxHeaderLine) break;
            return line;
        }
        scanned = FEnd;
        // Without a newline, more than MaxHeaderLine + 1 pending bytes (one extra for a carriage
        // return) can no longer become an allowed line.
        if (FEnd - FStart > MaxHeaderLine + 1) break;
        size_t before = FStart;
        if (Fill() == 0) {
            FCloseAfter = true;
            throw Failure("Verbindung zu " + FHost + " wurde vom Server geschlossen");
        }
        // Fill may have moved the untaken bytes to the front; scanned shifts with FStart, e.g.
        // FStart 100000 and scanned 262144 become 0 and 162144.
        scanned -= before - FStart; // the buffer may have moved
    }
    FCloseAfter = true;
    throw Failure("Zeile der Serverantwort länger als " + std::to_string(MaxHeaderLine) + " Zeichen");
}

std::string HttpClient::ReadField(int& fields) {
    std::string line = ReadLine();
    // Only non-empty lines count, so the blank line ending a head or trailer never trips the
    // limit.
    if (!line.empty() && ++fields > MaxHeaderFields) {
        FCloseAfter = true;
        throw Failure("Mehr als " + std::to_string(MaxHeaderFields) + " Kopfzeilen in der Serverantwort");
    }
    return line;
}

HttpClient::Answer HttpClient::ReadHead(const Url& url) {
    // Each 100 answer's head is read and dropped; after 16 of them a further one fails the request
    // before another head is read.
    for (int interim = 0;; ++interim) {
        if (interim > MaxInterimAnswers) {
            FCloseAfter = true;
            throw Failure("Mehr als " + std::to_string(MaxInterimAnswers) + " Zwischenantworten des Servers");
        }
        Answer answer;
        answer.StatusLine = ReadLine();
        // A status line needs "HTTP/", a space at index 8 and three digits after it; "HTTP/1.1
        // 200", with 12 characters, is the shortest accepted.
        if (answer.StatusLine.rfind("HTTP/", 0) != 0 || answer.StatusLine.size() < 12 ||
            answer.StatusLine[8] != ' ')
            throw Failure("Ungültige Antwort des Servers: " + answer.StatusLine.substr(0, 200));
        std::string code = answer.StatusLine.substr(9, 3);
        if (code.find_first_not_of("0123456789") != std::string::npos)
            throw Failure("Ungültige Antwort des Servers: " + answer.StatusLine.substr(0, 200));
        answer.Status = std::stoi(code);
        answer.Close = answer.StatusLine.rfind("HTTP/1.0", 0) == 0;
        int fields = 0;
        for (std::string line = ReadField(fields); !line.empty(); line = ReadField(fields)) {
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = LowerAscii(TrimBlanks(line.substr(0, colon)));
            std::string value = TrimBlanks(line.substr(colon + 1));
            if (name == "content-length") {
                // At most 18 digits, so stoull cannot overflow a 64-bit count.
                if (value.empty() || value.size() > 18 ||
                    value.find_first_not_of("0123456789") != std::string::npos)
                    throw Failure("Ungültige Länge in der Serverantwort: " + value.substr(0, 40));
                std::uint64_t length = std::stoull(value);
                // Two different lengths leave no way to tell where the body ends.
                if (answer.HasLength && length != answer.Length)
                    throw Failure("Widersprüchliche Längen in der Serverantwort");
                answer.HasLength = true;
                answer.Length = length;
            } else if (name == "transfer-encoding") {
                answer.Chunked = LowerAscii(value).find("chunked") != std::string::npos;
            } else if (name == "location") {
                answer.Location = value;
            } else if (name == "connection") {
                std::string lower = LowerAscii(value);
                if (lower.find("close") != std::string::npos) answer.Close = true;
                // When the field names both, keep-alive wins because it is tested last.
                if (lower.find("keep-alive") != std::string::npos) answer.Close = false;
            } else if (name == "etag") {
                answer.Head.ETag = value;
            } else if (name == "last-modified") {
                answer.Head.LastModified = value;
            } else if (name == "content-range") {
                // "bytes first-last/total": where the body begins within the whole file.
                const std::string lower = LowerAscii(value);
                const size_t dash = lower.find('-');
                // Takes one to 18 digits between "bytes " and the dash, e.g. "bytes 500-999/1000"
                // gives RangeFirst 500; a malformed value leaves HasRange false.
                if (lower.rfind("bytes ", 0) == 0 && dash != std::string::npos && dash > 6 &&
                    dash - 6 <= 18 &&
                    lower.substr(6, dash - 6).find_first_not_of("0123456789") == std::string::npos) {
                    answer.Head.HasRange = true;
                    answer.Head.RangeFirst = std::stoull(lower.substr(6, dash - 6));
                }
            } else if (name == "set-cookie") {
                // Cookies are stored for the request's host and its path without the query.
                FCookies.Store(value, url.Host, url.Path.substr(0, url.Path.find('?')));
            }
        }
        if (answer.Status != 100) return answer;
    }
}

std::uint64_t HttpClient::ReadBody(const Answer& answer, HttpSink* sink) {
    // No body follows 204, 304 or any 1xx status, so nothing is read and a stated length is
    // ignored.
    if (answer.Status == 204 || answer.Status == 304 || (answer.Status >= 100 && answer.Status < 200))
        return 0;
    std::uint64_t received = 0;
    // take refills only an empty buffer and hands on at most `wanted` buffered bytes, returning 0
    // only when the connection ended; OnWork gets the running total, not the step.
    auto take = [&](std::uint64_t wanted) -> size_t {
        if (FStart == FEnd && Fill() == 0) return 0;
        size_t n = static_cast<size_t>(std::min<std::uint64_t>(wanted, FEnd - FStart));
        received += n;
        if (sink) {
            sink->Write(FBuffer.data() + FStart, n);
            if (OnWork) OnWork(WorkMode::Read, static_cast<std::int64_t>(received));
        }
        FStart += n;
        return n;
    };
    auto broken = [&] {
        FCloseAfter = true;
        throw Failure("Verbindung zu " + FHost + " wurde während der Übertragung abgebrochen");
    };
    if (answer.Chunked) {
        if (sink && OnWorkBegin) OnWorkBegin(WorkMode::Read, 0);
        while (true) {
            std::string line = ReadLine();
            std::string size = TrimBlanks(line.substr(0, line.find(';')));
            // More than 15 hex digits would overflow the count.
            if (size.empty() || size.size() > 15 ||
                size.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                throw Failure("Ungültige Blockgröße in der Serverantwort: " + size.substr(0, 40));
            // A zero-size chunk ends the body; every other chunk must be followed by an empty
            // line.
            std::uint64_t left = std::stoull(size, nullptr, 16);
            if (left == 0) break;
            while (left > 0) {
                size_t n = take(left);
                if (n == 0) broken();
                left -= n;
            }
            if (!ReadLine().empty()) throw Failure("Ungültiger Blockabschluss in der Serverantwort");
        }
        int fields = 0;
        while (!ReadField(fields).empty()) {
        } // trailer fields
        return received;
    }
    if (answer.HasLength) {
        if (sink && OnWorkBegin) OnWorkBegin(WorkMode::Read, static_cast<std::int64_t>(answer.Length));
        for (std::uint64_t left = answer.Length; left > 0;) {
            size_t n = take(left);
            if (n == 0) broken();
            left -= n;
        }
        return received;
    }
    if (sink && OnWorkBegin) OnWorkBegin(WorkMode::Read, 0);
    // Without a length or chunking the body runs until the transport yields no more bytes, so the
    // connection cannot serve again.
    while (take(UINT64_MAX) > 0) {
    }
    FCloseAfter = true; // the body ended with the connection
    // Only TLS's close_notify tells such an end from a cut: a connection that merely drops
    // would hand on a truncated file as whole (RFC 9112, section 9.8).
    if (!FTransport->EndedCleanly())
        throw Failure("Verbindung zu " + FHost +
                      " wurde ohne TLS-Abschluss beendet: die Antwort ist womöglich unvollständig");
    return received;
}

void HttpClient::Request(std::string method, std::string address, HttpSink& sink) {
    try {
        Exchange(std::move(method), std::move(address), sink);
    } catch (const StatusFailure&) {
        throw; // the answer was read whole: the connection can serve on
    } catch (...) {
        FTransport->Close(); // whatever is left on the wire cannot be trusted
        throw;
    }
}

void HttpClient::Exchange(std::string method, std::string address, HttpSink& sink) {
    const std::string requested = address;
    sink.Mark();
    int redirects = 0;
    int repeats = 0;
    while (true) {
        Url url = ParseUrl(address);
        ConnectTo(url);
        const auto sent = std::chrono::steady_clock::now();
        Send(method, url);
        Answer answer = ReadHead(url);
        bool success = answer.Status >= 200 && answer.Status < 300;
        bool redirect =
            answer.Status >= 300 && answer.Status < 400 && answer.Status != 304 && !answer.Location.empty();
        // Only a 2xx answer's head reaches the sink, before its body, so it can tell a continued
        // range from a whole file.
        if (success) {
            answer.Head.Status = answer.Status;
            sink.BeforeBody(answer.Head);
        }
        // An error body never reaches the sink.
        const std::uint64_t bytes = ReadBody(answer, success ? &sink : nullptr);
        if (OnAnswer)
            OnAnswer({method, Origin(url) + url.Path, answer.Status, bytes,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count()});
        // The connection is closed after an answer the server marked to close, or one whose
        // reading set FCloseAfter, such as an until-close body.
        if (answer.Close) FCloseAfter = true;
        if (FCloseAfter) FTransport->Close();
        if (success) return;
        // With RedirectLimit 15, fourteen redirects are followed and the fifteenth redirect answer
        // fails with its status.
        if (redirect) {
            // A chain this long is a loop or a misconfigured server: never an empty success.
            if (++redirects >= RedirectLimit) {
                sink.Rewind();
                throw StatusFailure(FormatText("Zu viele Weiterleitungen (%d) beim Abruf von %s",
                                               {std::to_string(RedirectLimit), requested}),
                                    answer.Status);
            }
            sink.Rewind();
            // A 303 turns any method into GET; other redirects keep the method.
            if (answer.Status == 303) method = "GET";
            address = Resolve(url, answer.Location);
            continue;
        }
        // After a 401 the request goes out again, with any cookies that answer set, up to three
        // times; the fourth 401 fails.
        if (answer.Status == 401 && repeats < AuthenticationRepeats) {
            ++repeats;
            continue;
        }
        // Any other status, a 304 or a 3xx without Location included, fails with the server's
        // status line; its body was read, so the connection stays usable.
        throw StatusFailure(answer.StatusLine, answer.Status);
    }
}

} // namespace tv
