#include "util/Strings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace tv {

int TokenCount(std::string_view text, char delimiter) {
    if (text.empty()) return 0;
    int count = 1;
    for (char c : text)
        if (c == delimiter) ++count;
    return count;
}

std::string ExtractToken(std::string_view text, char delimiter, int index) {
    if (index < 0) return {};
    size_t start = 0;
    for (int k = 0; k < index; ++k) {
        size_t next = text.find(delimiter, start);
        if (next == std::string_view::npos) return {};
        start = next + 1;
    }
    size_t end = text.find(delimiter, start);
    return std::string(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string JoinTokens(const std::vector<std::string>& tokens, char delimiter) {
    std::string text;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) text += delimiter;
        text += tokens[i];
    }
    return text;
}

std::string SpokenList(const std::vector<std::string>& items, const std::string& last) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return text;
}

std::vector<std::string> SplitTokens(std::string_view text, char delimiter) {
    std::vector<std::string> tokens;
    if (text.empty()) return tokens;
    size_t start = 0;
    while (true) {
        size_t end = text.find(delimiter, start);
        tokens.emplace_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return tokens;
        start = end + 1;
    }
}

std::string TrimControl(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return std::string(text.substr(first, last - first));
}

namespace {

char32_t UpperCodePoint(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    // Latin-1: à..þ map to À..Þ, except the division sign.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    // Latin Extended-A: mostly pairs of upper (even) and lower (odd) letters.
    if (c >= 0x100 && c <= 0x137 && (c & 1)) return c - 1;
    if (c >= 0x139 && c <= 0x148 && !(c & 1)) return c - 1;
    if (c >= 0x14A && c <= 0x177 && (c & 1)) return c - 1;
    if (c == 0x17A || c == 0x17C || c == 0x17E) return c - 1;
    return c;
}

} // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string UpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        // Only two-byte sequences hold letters we fold; everything else is copied as it is,
        // so invalid UTF-8 passes through unchanged.
        if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size() &&
            (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            char32_t c = ((b & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            AppendUtf8(out, UpperCodePoint(c));
            i += 2;
        } else {
            out += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : text[i];
            ++i;
        }
    }
    return out;
}

std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string ReplaceAll(const std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start).append(to);
        start = at + from.size();
    }
    return out.append(text, start, std::string::npos);
}

std::string TrimBlanks(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

bool IsIpv4Address(std::string_view host) {
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool SameText(std::string_view a, std::string_view b) {
    return UpperCase(a) == UpperCase(b);
}

bool NamesSecret(std::string_view switchName) {
    std::string name;
    for (const char c : switchName)
        if (c != '-' && c != '_' && c != ' ' && c != '\t') name += c;
    name = UpperCase(name);
    // "PAS" covers a misspelt password (PROXYPASWORD) and the German "Passwort", "KENNW" the
    // German "Kennwort"; "PW" only ends a name (DBPW), since it begins harmless ones.
    for (const std::string_view part : {"PAS", "PWD", "KENNW", "SECRET", "TOKEN"})
        if (name.find(part) != std::string::npos) return true;
    return name.ends_with("PW");
}

namespace {

// `text` with each "user:password@" replaced by what `replacement` makes of the user: the
// part before the (last) "@" of a word, back to the start, a blank, "=", a quote or "/",
// where it holds a colon (one holding a backslash is a Windows path).
template <typename Replacement>
std::string ReplaceUrlPasswords(std::string_view text, Replacement replacement) {
    std::string out;
    size_t done = 0;
    for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
        constexpr std::string_view bounds = " \t=\"/";
        size_t start = at;
        while (start > done && bounds.find(text[start - 1]) == std::string_view::npos)
            --start;
        // A password may hold an "@" of its own: the host follows the last one.
        for (size_t next = at + 1; next < text.size() && bounds.find(text[next]) == std::string_view::npos;
             ++next)
            if (text[next] == '@') at = next;
        const std::string_view userInfo = text.substr(start, at - start);
        const size_t colon = userInfo.find(':');
        if (colon == std::string_view::npos || userInfo.find('\\') != std::string_view::npos) continue;
        out.append(text.substr(done, start - done));
        out += replacement(userInfo.substr(0, colon));
        done = at + 1;
    }
    return out.append(text.substr(done));
}

// A secret switch without "=" or ":": its value is the next argument.
constexpr size_t ValueInNextArgument = std::string_view::npos - 1;

// Where the value of a secret switch starts in `argument` (after its "=" or ":" and any
// blanks), npos for an argument that is no secret switch, or ValueInNextArgument.
size_t SecretValueStart(std::string_view argument) {
    size_t i = argument.front() == '"' ? 1 : 0;
    if (i >= argument.size() || (argument[i] != '/' && argument[i] != '-')) return std::string_view::npos;
    const size_t nameStart = argument.find_first_not_of("/-", i);
    if (nameStart == std::string_view::npos) return std::string_view::npos; // any run of "/" and "-"
    size_t end = nameStart;
    while (end < argument.size() && (std::isalnum(static_cast<unsigned char>(argument[end])) ||
                                     std::string_view("-_ \t").find(argument[end]) != std::string_view::npos))
        ++end;
    if (!NamesSecret(argument.substr(nameStart, end - nameStart))) return std::string_view::npos;
    if (end < argument.size() && (argument[end] == '=' || argument[end] == ':'))
        return std::min(argument.find_first_not_of(" \t", end + 1), argument.size());
    const bool bare = end == argument.size() || (argument[end] == '"' && end + 1 == argument.size());
    return bare ? ValueInNextArgument : std::string_view::npos;
}

// "***" in the quotes that `value` stood in.
std::string MaskedValue(std::string_view value, bool closesArgumentQuote) {
    if (!value.empty() && value.front() == '"') return "\"***\"";
    return closesArgumentQuote && !value.empty() && value.back() == '"' ? "***\"" : "***";
}

// The arguments of a command line with the blanks between them, as they stand.
std::vector<std::string_view> SplitAtBlanks(std::string_view line) {
    std::vector<std::string_view> pieces;
    size_t i = 0;
    while (i < line.size()) {
        const size_t start = i;
        const bool blank = line[i] == ' ' || line[i] == '\t';
        bool quoted = false;
        while (i < line.size() && ((line[i] == ' ' || line[i] == '\t') == blank || (!blank && quoted))) {
            if (line[i] == '"') quoted = !quoted;
            ++i;
        }
        pieces.push_back(line.substr(start, i - start));
    }
    return pieces;
}

} // namespace

std::string WithoutUrlCredentials(std::string_view text) {
    // The user goes too: a user without its password would only fail the login.
    return ReplaceUrlPasswords(text, [](std::string_view) { return std::string(); });
}

std::string MaskSecretArgument(std::string_view argument) {
    const size_t valueStart = argument.empty() ? std::string_view::npos : SecretValueStart(argument);
    if (valueStart == ValueInNextArgument) return std::string(argument);
    if (valueStart == std::string_view::npos)
        return ReplaceUrlPasswords(argument,
                                   [](std::string_view user) { return std::string(user) + ":***@"; });
    return std::string(argument.substr(0, valueStart)) +
           MaskedValue(argument.substr(valueStart), argument.front() == '"');
}

std::string MaskSecrets(std::string_view commandLine) {
    std::string out;
    bool valueNext = false;
    for (const std::string_view piece : SplitAtBlanks(commandLine)) {
        if (piece.front() == ' ' || piece.front() == '\t') {
            out.append(piece);
            continue;
        }
        // A lone "=" or ":" stands between a switch and its value.
        if (valueNext && (piece == "=" || piece == ":")) {
            out.append(piece);
            continue;
        }
        if (valueNext) {
            out += MaskedValue(piece, false);
            valueNext = false;
            continue;
        }
        valueNext = SecretValueStart(piece) == ValueInNextArgument;
        out += MaskSecretArgument(piece);
    }
    return out;
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            char kind = pattern[i + 1];
            if (kind == 's' || kind == 'd') {
                if (next != args.end()) out += *next++;
                ++i;
                continue;
            }
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

std::string GermanDecimal(double value, int digits) {
    char text[64] = {};
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    std::string result = text;
    for (char& c : result)
        if (c == '.') c = ',';
    return result;
}

std::string MebibyteText(std::uint64_t bytes) {
    return GermanDecimal(static_cast<double>(bytes) / (1024.0 * 1024.0), 1) + " MiB";
}

std::string EncodeBase64(std::string_view data) {
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8) | static_cast<unsigned char>(data[i + 2]);
        for (int shift : {18, 12, 6, 0})
            out += Alphabet[(v >> shift) & 63];
    }
    if (i + 1 == data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        out += Alphabet[(v >> 18) & 63];
        out += Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        unsigned v =
            (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8);
        out += Alphabet[(v >> 18) & 63];
        out += Alphabet[(v >> 12) & 63];
        out += Alphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

} // namespace tv
