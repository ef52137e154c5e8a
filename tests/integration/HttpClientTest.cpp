// The HTTPS client against a real nginx and against the scriptable fixture server.
#include "source/http/HttpClient.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fixtures/FixtureServer.h"
#include "fixtures/NginxServer.h"
#include "fixtures/TestCertificates.h"
#include "support/Await.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "util/Paths.h"

namespace tv {
namespace {

using namespace testbed;
namespace fs = std::filesystem;

const std::string AuthorizationLine =
    "Authorization: Basic c2V0dXBAbm9ydmFuby1zZXR1cC5leGFtcGxlOmtUUkF2ZWw1N1FvciE=";

class HttpTest : public testing::Test {
protected:
    void SetUp() override {
        CertificateFolder(); // makes the CA known before the first TLS use
        FClient.UserName = NginxServer::User;
        FClient.Password = NginxServer::Password;
        FClient.CacheControl = "no-cache";
    }
    // GET into memory; the failure text, or empty on success.
    std::string Get(const std::string& address, MemorySink& sink) {
        try {
            FClient.Get(address, sink);
            return "";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    HttpClient FClient;
};

// --- against nginx -----------------------------------------------------------------

class NginxTest : public HttpTest {
protected:
    static void SetUpTestSuite() { FServer = new NginxServer(); }
    static void TearDownTestSuite() { delete FServer; }
    static NginxServer* FServer;
    std::string Address(const std::string& file) {
        return FServer->Origin() + "/users/norvano/installation/" + file;
    }
    int LoggedRequests() { return static_cast<int>(FServer->LogLines().size()); }
};
NginxServer* NginxTest::FServer = nullptr;

TEST_F(NginxTest, DownloadsAFileWithProgressIntoAFile) {
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 1024);
    std::ofstream(FServer->InstallationFolder() + "/nv_setup.exe", std::ios::binary) << content;
    std::vector<std::pair<WorkMode, std::int64_t>> begins;
    std::vector<std::int64_t> progress;
    FClient.OnWorkBegin = [&](WorkMode mode, std::int64_t max) { begins.push_back({mode, max}); };
    FClient.OnWork = [&](WorkMode, std::int64_t count) { progress.push_back(count); };

    std::string target = (fs::temp_directory_path() / ("tv-download-" + std::to_string(getpid()))).string();
    {
        FileSink sink(target);
        FClient.Get(Address("nv_setup.exe"), sink);
        sink.Close();
    }
    std::string received = ReadAll(target); // read and closed: Windows removes no open file
    fs::remove(target);
    EXPECT_TRUE(received == content) << received.size();
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0].first, WorkMode::Read);
    EXPECT_EQ(begins[0].second, static_cast<std::int64_t>(content.size()));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), static_cast<std::int64_t>(content.size()));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(FClient.Connected()); // kept for the next request
}

TEST_F(NginxTest, LoginPageTakesTheEmptyPostAndItsCookieIsKept) {
    MemorySink sink;
    std::vector<WorkMode> begins;
    FClient.OnWorkBegin = [&](WorkMode mode, std::int64_t) { begins.push_back(mode); };
    FClient.Post(FServer->Origin() + "/login", sink);
    EXPECT_EQ(sink.Data, "angemeldet");
    EXPECT_EQ(begins, (std::vector<WorkMode>{WorkMode::Write, WorkMode::Read}));
    EXPECT_EQ(FClient.Cookies().CookieHeader("127.0.0.1", "/users/norvano/installation/install.ini", true),
              "session=test-session");
}

TEST_F(NginxTest, MissingFileFailsWithTheStatusLineAndLeavesTheFileEmpty) {
    std::string target = (fs::temp_directory_path() / ("tv-missing-" + std::to_string(getpid()))).string();
    try {
        FileSink sink(target);
        FClient.Get(Address("no-such.zip"), sink);
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "HTTP/1.1 404 Not Found");
    }
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(fs::file_size(target), 0u);
    fs::remove(target);
}

TEST_F(NginxTest, WrongPasswordIsSentFourTimesThenFails) {
    std::ofstream(FServer->InstallationFolder() + "/install.ini", std::ios::binary) << "[UpdFileList]\r\n";
    FClient.Password = "wrong";
    int before = LoggedRequests();
    MemorySink sink;
    EXPECT_EQ(Get(Address("install.ini"), sink), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(sink.Data, "");
    EXPECT_EQ(LoggedRequests() - before, 4);
}

TEST_F(NginxTest, TestCaIsTrustedAndTheClientKeepsOneConnection) {
    std::ofstream(FServer->InstallationFolder() + "/install.ini", std::ios::binary)
        << "[DBFileListClient]\r\nSolan=a.zip\r\n";
    MemorySink first, second;
    EXPECT_EQ(Get(Address("install.ini"), first), "");
    EXPECT_EQ(first.Data, "[DBFileListClient]\r\nSolan=a.zip\r\n");
    EXPECT_EQ(Get(Address("install.ini"), second), "");
    EXPECT_EQ(second.Data, first.Data);
    EXPECT_TRUE(FClient.Connected());
    FClient.Disconnect();
    EXPECT_FALSE(FClient.Connected());
    FClient.Connect(); // to the host of the last request
    EXPECT_TRUE(FClient.Connected());
    EXPECT_THROW(FClient.Connect(), std::exception);
}

// --- against the fixture server -----------------------------------------------------

// A server that takes each request and answers nothing until it goes.
struct SilentServer {
    std::atomic<bool> Released{false};
    FixtureServer Server{[this](Exchange&) {
        while (!Released)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }};
    ~SilentServer() { Released = true; }
};

class FixtureTest : public HttpTest {};

TEST_F(FixtureTest, RequestsCarryTheHeaderSetInItsOrder) {
    FixtureServer server([](Exchange& x) {
        if (x.Request.Target == "/login")
            x.Send(Answer("HTTP/1.1 200 OK", "", "Set-Cookie: sid=42; Path=/\r\n"));
        else
            x.Send(Answer("HTTP/1.1 200 OK", "data"));
    });
    MemorySink sink;
    FClient.Post(server.Origin() + "/login", sink);
    FClient.Get(server.Origin() + "/users/norvano/installation/install.ini?x=1#frag", sink);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n";
    const std::string common = "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\r\n"
                               "Accept-Encoding: identity\r\n"
                               "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n" +
                               AuthorizationLine + "\r\n";
    EXPECT_EQ(requests[0].Raw, "POST /login HTTP/1.1\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Content-Length: 0\r\n"
                               "Cache-control: no-cache\r\n" +
                                   host + common + "\r\n");
    EXPECT_EQ(requests[1].Raw, "GET /users/norvano/installation/install.ini?x=1 HTTP/1.1\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "Cache-control: no-cache\r\n" +
                                   host + common + "Cookie: sid=42\r\n\r\n");
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(FixtureTest, HostOnTheDefaultPortCarriesNoPort) {
    std::unique_ptr<FixtureServer> server;
    try {
        server = std::make_unique<FixtureServer>([](Exchange& x) { x.Send(Answer("HTTP/1.1 200 OK", "x")); },
                                                 "127.0.0.1", "server", 443);
    } catch (const std::exception&) {
        GTEST_SKIP() << "port 443 of 127.0.0.1 cannot be bound here";
    }
    MemorySink sink;
    EXPECT_EQ(Get("https://127.0.0.1/users/norvano/installation/install.ini", sink), "");
    ASSERT_EQ(server->Requests().size(), 1u);
    EXPECT_EQ(server->Requests()[0].Headers.at("host"), "127.0.0.1");
}

TEST_F(FixtureTest, AnswersWithStatusOneHundredAreSkipped) {
    FixtureServer server([](Exchange& x) {
        x.Send("HTTP/1.1 100 Continue\r\n\r\n");
        x.Send(Answer("HTTP/1.1 200 OK", "final"));
    });
    MemorySink sink;
    EXPECT_EQ(Get(server.Origin() + "/f", sink), "");
    EXPECT_EQ(sink.Data, "final");
}

TEST_F(FixtureTest, UnauthorizedForeverIsSentFourTimes) {
    FixtureServer server([](Exchange& x) { x.Send(Answer("HTTP/1.1 401 Unauthorized", "nope")); });
    MemorySink sink;
    EXPECT_EQ(Get(server.Origin() + "/f", sink), "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(sink.Data, "");
}

TEST_F(FixtureTest, ErrorStatusesFailWithTheirLineAndNeverFillTheSink) {
    const char* lines[] = {"HTTP/1.1 500 Internal Server Error",
                           "HTTP/1.1 403 Forbidden",
                           "HTTP/1.1 304 Not Modified",
                           "HTTP/1.1 302 Found",
                           "HTTP/1.1 102 Processing",
                           "HTTP/1.1 404 Nicht  gefunden"};
    for (const char* line : lines) {
        FixtureServer server([line](Exchange& x) {
            if (std::string(line).find(" 304 ") != std::string::npos)
                x.Send(std::string(line) + "\r\n\r\n");
            else
                x.Send(Answer(line, "secret body"));
        });
        MemorySink sink;
        sink.Data = "kept";
        EXPECT_EQ(Get(server.Origin() + "/f", sink), line);
        EXPECT_EQ(sink.Data, "kept") << line;
    }
}

TEST_F(FixtureTest, RedirectChains) {
    // Each answer redirects to /n+1 until /final; `limit` redirects in a row.
    for (int limit : {1, 14, 15, 20}) {
        FixtureServer server([limit](Exchange& x) {
            int n = x.Request.Target == "/start" ? 0 : std::stoi(x.Request.Target.substr(1));
            if (n + 1 <= limit)
                x.Send(Answer("HTTP/1.1 302 Found", "moved " + std::to_string(n),
                              "Location: /" + std::to_string(n + 1) + "\r\n"));
            else
                x.Send(Answer("HTTP/1.1 200 OK", "final"));
        });
        MemorySink sink;
        sink.Data = "before:";
        if (limit <= 14) {
            EXPECT_EQ(Get(server.Origin() + "/start", sink), "") << limit;
            EXPECT_EQ(sink.Data, "before:final") << limit;
            EXPECT_EQ(server.Requests().size(), static_cast<size_t>(limit + 1));
        } else {
            // The fifteenth answer ends it as a failure: a loop is never an empty success.
            EXPECT_EQ(Get(server.Origin() + "/start", sink),
                      "Zu viele Weiterleitungen (15) beim Abruf von " + server.Origin() + "/start")
                << limit;
            EXPECT_EQ(sink.Data, "before:") << limit;
            EXPECT_EQ(server.Requests().size(), 15u);
        }
    }
}

TEST_F(FixtureTest, SeeOtherTurnsAPostIntoAGetOtherRedirectsKeepIt) {
    for (const char* status : {"303 See Other", "307 Temporary Redirect"}) {
        FixtureServer server([status](Exchange& x) {
            if (x.Request.Target == "/login")
                x.Send(Answer(std::string("HTTP/1.1 ") + status, "", "Location: next\r\n"));
            else
                x.Send(Answer("HTTP/1.1 200 OK", "ok"));
        });
        MemorySink sink;
        FClient.Post(server.Origin() + "/login", sink);
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].Target, "/next");
        EXPECT_EQ(requests[1].Method, std::string(status).rfind("303", 0) == 0 ? "GET" : "POST");
    }
}

TEST_F(FixtureTest, RedirectToAnotherHostReplacesTheConnectionAndKeepsTheCredentials) {
    FixtureServer other([](Exchange& x) { x.Send(Answer("HTTP/1.1 200 OK", "from the other host")); },
                        "127.0.0.2");
    FixtureServer first([&](Exchange& x) {
        x.Send(Answer("HTTP/1.1 301 Moved Permanently", "old body",
                      "Location: " + other.Origin() + "/file\r\n"));
    });
    MemorySink sink;
    EXPECT_EQ(Get(first.Origin() + "/file", sink), "");
    EXPECT_EQ(sink.Data, "from the other host");
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_NE(other.Requests()[0].Raw.find(AuthorizationLine), std::string::npos);
    EXPECT_EQ(other.Requests()[0].Headers.at("host"), "127.0.0.2:" + std::to_string(other.Port()));
}

TEST_F(FixtureTest, ConnectionCloseMakesTheNextRequestConnectAnew) {
    FixtureServer server(
        [](Exchange& x) { x.Send(Answer("HTTP/1.1 200 OK", "x", "Connection: close\r\n")); });
    MemorySink sink;
    Get(server.Origin() + "/a", sink);
    EXPECT_FALSE(FClient.Connected());
    Get(server.Origin() + "/b", sink);
    EXPECT_EQ(sink.Data, "xx");
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(FixtureTest, ConnectedNoticesAServerThatHungUp) {
    FixtureServer server([](Exchange& x) {
        x.Send(Answer("HTTP/1.1 200 OK", "x"));
        x.Close();
    });
    MemorySink sink;
    EXPECT_EQ(Get(server.Origin() + "/a", sink), "");
    Await([&] { return !FClient.Connected(); }, "the client notices the hang-up");
    EXPECT_EQ(Get(server.Origin() + "/b", sink), ""); // a new connection serves the next request
    EXPECT_EQ(server.Connections(), 2);
}

TEST_F(FixtureTest, BodyFormats) {
    const struct {
        const char* Name;
        std::string Answer;
        std::string Body;
        std::vector<std::int64_t> Begins;
    } cases[] = {
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nHallo\r\n1\r\n "
         "\r\n5\r\nWelt!\r\n0\r\nX-Trailer: 1\r\n\r\n",
         "Hallo Welt!",
         {0}},
        {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbis zum Ende", "bis zum Ende", {0}},
        {"HTTP/1.0 until close", "HTTP/1.0 200 OK\r\n\r\nalt", "alt", {0}},
        {"no body for 204", "HTTP/1.1 204 No Content\r\n\r\n", "", {}},
        {"empty length", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "", {0}},
    };
    for (const auto& c : cases) {
        FixtureServer server([&](Exchange& x) {
            x.Send(c.Answer);
            if (c.Answer.find("chunked") == std::string::npos && c.Answer.find("204") == std::string::npos &&
                c.Answer.find("Length") == std::string::npos)
                x.Close();
        });
        std::vector<std::int64_t> begins;
        FClient.OnWorkBegin = [&](WorkMode, std::int64_t max) { begins.push_back(max); };
        MemorySink sink;
        EXPECT_EQ(Get(server.Origin() + "/f", sink), "") << c.Name;
        EXPECT_EQ(sink.Data, c.Body) << c.Name;
        EXPECT_EQ(begins, c.Begins) << c.Name;
        FClient.Disconnect();
    }
}

TEST_F(FixtureTest, ABodyEndedByTheConnectionCountsOnlyWithCloseNotify) {
    const struct {
        const char* Name;
        std::string Answer;
        bool Cut;
        std::string Error;
    } cases[] = {
        {"until close, with close_notify", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nganz", false, ""},
        {"until close, cut", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nganz", true,
         "Verbindung zu 127.0.0.1 wurde ohne TLS-Abschluss beendet: die Antwort ist womöglich unvollständig"},
        {"length, cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nganz", true,
         "Verbindung zu 127.0.0.1 wurde während der Übertragung abgebrochen"},
        {"length whole, then cut", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nganz",
         true, ""},
    };
    for (const auto& c : cases) {
        FixtureServer server([&](Exchange& x) {
            x.Send(c.Answer);
            if (c.Cut)
                x.Cut();
            else
                x.Close();
        });
        MemorySink sink;
        EXPECT_EQ(Get(server.Origin() + "/f", sink), c.Error) << c.Name;
        if (c.Error.empty()) {
            EXPECT_EQ(sink.Data, "ganz") << c.Name;
        }
        FClient.Disconnect();
    }
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

TEST_F(FixtureTest, DamagedAnswersFailClearly) {
    const struct {
        const char* Name;
        std::string Answer;
        const char* Message; // part of the failure text
        std::string Kept;    // what the sink holds afterwards
    } cases[] = {
        {"body cut off", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(500, 'a'),
         "abgebrochen", std::string(500, 'a')},
        {"chunk cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabc", "abgebrochen",
         "abc"},
        {"over-long header line", "HTTP/1.1 200 OK\r\nX-Long: " + std::string(20000, 'x') + "\r\n\r\n",
         "16384", ""},
        {"endless chunk size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(20000, 'f'), "16384", ""},
        {"chunk size overflow", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n",
         "Blockgröße", ""},
        {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "Länge", ""},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n12345", "Längen",
         ""},
        {"no HTTP", "SSH-2.0-OpenSSH\r\n\r\n", "Ungültige Antwort", ""},
        {"endless header fields", "HTTP/1.1 200 OK\r\n" + Repeat("Set-Cookie: a=b\r\n", 100000), "Kopfzeilen",
         ""},
        {"endless trailer fields",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n" +
             Repeat("X-T: 1\r\n", 100000),
         "Kopfzeilen", "ok"},
        {"endless interim answers", Repeat("HTTP/1.1 100 Continue\r\n\r\n", 1000), "Zwischenantworten", ""},
        {"closed before answering", "", "geschlossen", ""},
    };
    for (const auto& c : cases) {
        FixtureServer server([&](Exchange& x) {
            x.Send(c.Answer);
            x.Close();
        });
        MemorySink sink;
        std::string failure = Get(server.Origin() + "/f", sink);
        EXPECT_NE(failure.find(c.Message), std::string::npos) << c.Name << ": " << failure;
        EXPECT_EQ(sink.Data, c.Kept) << c.Name;
        FClient.Disconnect();
    }
}

TEST_F(FixtureTest, CookiesAreSentBackWhereTheyMatch) {
    FixtureServer server([](Exchange& x) {
        if (x.Request.Target == "/set")
            x.Send(Answer("HTTP/1.1 200 OK", "",
                          "Set-Cookie: a=1; Path=/users\r\nSet-Cookie: b=2\r\n"
                          "Set-Cookie: gone=3; Max-Age=0\r\nSet-Cookie: other=4; Domain=example.org\r\n"));
        else
            x.Send(Answer("HTTP/1.1 200 OK", "x"));
    });
    MemorySink sink;
    Get(server.Origin() + "/set", sink);
    Get(server.Origin() + "/users/norvano/installation/install.ini", sink);
    Get(server.Origin() + "/elsewhere", sink);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].Headers.at("cookie"), "a=1; b=2");
    EXPECT_EQ(requests[2].Headers.at("cookie"), "b=2");
}

// The time-out counts from the last byte, not from the request: a body that takes longer
// than it in all, a byte now and then, arrives whole; silence ends the request once the
// time-out has passed. The pauses are an eighth of the time-out, so that no loaded machine
// stretches one past it; the silence lasts until the test ends.
TEST_F(FixtureTest, SlowBodyIsNeverCutOffButSilenceIs) {
    FClient.Transport().ReadTimeoutMs = 2000;
    FixtureServer slow([](Exchange& x) {
        x.Send("HTTP/1.1 200 OK\r\nContent-Length: 24\r\n\r\n");
        x.SendSlowly(std::string(24, 's'), 2, 250); // three seconds in all
    });
    MemorySink sink;
    EXPECT_EQ(Get(slow.Origin() + "/f", sink), "");
    EXPECT_EQ(sink.Data, std::string(24, 's'));

    SilentServer silent;
    auto start = std::chrono::steady_clock::now();
    MemorySink nothing;
    std::string failure = Get(silent.Server.Origin() + "/f", nothing);
    EXPECT_NE(failure.find("Zeitüberschreitung"), std::string::npos) << failure;
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST_F(FixtureTest, ClosingTheTransportFromAProgressEventFailsTheRequest) {
    FixtureServer server([](Exchange& x) {
        x.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        x.SendSlowly(std::string(100000, 'z'), 10000, 50);
    });
    int waits = 0;
    FClient.Transport().WhileWaiting = [&] { ++waits; };
    FClient.OnWork = [&](WorkMode, std::int64_t count) {
        if (count >= 20000) FClient.Transport().Close();
    };
    MemorySink sink;
    std::string failure = Get(server.Origin() + "/f", sink);
    EXPECT_NE(failure.find("geschlossen"), std::string::npos) << failure;
    EXPECT_LT(sink.Data.size(), 100000u);
    EXPECT_FALSE(FClient.Connected());
}

TEST_F(FixtureTest, WaitHookCanCancelAServerThatNeverAnswers) {
    SilentServer silent; // silent until the test ends: only the cancel ends the request
    FClient.Transport().WhileWaiting = [&] { FClient.Transport().Close(); }; // the user pressed Cancel
    MemorySink sink;
    std::string failure = Get(silent.Server.Origin() + "/f", sink);
    EXPECT_NE(failure.find("geschlossen"), std::string::npos) << failure;
}

TEST_F(FixtureTest, CertificatesThatDoNotProveTheServerAreRefused) {
    const struct {
        const char* Certificate;
        const char* Reason;
    } cases[] = {{"selfsigned", "self-signed"}, {"otherhost", "mismatch"}};
    for (const auto& c : cases) {
        FixtureServer server([](Exchange& x) { x.Send(Answer("HTTP/1.1 200 OK", "x")); }, "127.0.0.1",
                             c.Certificate);
        MemorySink sink;
        std::string failure = Get(server.Origin() + "/f", sink);
        EXPECT_NE(failure.find("127.0.0.1:" + std::to_string(server.Port())), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.Reason), std::string::npos) << failure;
        EXPECT_TRUE(server.Requests().empty()); // nothing was sent, the credentials least of all
    }
}

TEST_F(FixtureTest, UnreachableServerFailsWithHostAndReason) {
    MemorySink sink;
    const int port = 9; // the discard port: nothing listens there, and no test server takes it
    std::string failure = Get("https://127.0.0.1:" + std::to_string(port) + "/f", sink);
    EXPECT_NE(failure.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << failure;
    EXPECT_NE(failure.find("refused"), std::string::npos) << failure;
    failure = Get("https://no-such-host.invalid/f", sink);
    EXPECT_NE(failure.find("no-such-host.invalid"), std::string::npos) << failure;
    EXPECT_NE(Get("http://127.0.0.1/f", sink), "");
}

// Each case in a process of its own: the program reads the CA file once, at its first connection.
TEST_F(FixtureTest, CaFileThatGivesNoCertificateIsReportedAtTheFirstConnection) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string empty = Utf8Of(fs::temp_directory_path() / "tv-empty-ca.pem");
    std::ofstream(FilePath(empty)) << "";
    for (const std::string& file : {empty, Utf8Of(fs::temp_directory_path() / "tv-no-such-ca.pem")}) {
        SCOPED_TRACE(file);
        EXPECT_EXIT(
            {
                setenv("TVINSTALL_CA_FILE", file.c_str(), 1);
                MemorySink sink;
                std::fprintf(stderr, "%s\n", Get("https://127.0.0.1:9/f", sink).c_str());
                std::exit(0);
            },
            testing::ExitedWithCode(0),
            "Die Zertifikatsdatei .* \\(TVINSTALL_CA_FILE\\) kann nicht gelesen werden");
    }
    fs::remove(FilePath(empty));
}

} // namespace
} // namespace tv
