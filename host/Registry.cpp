/*
 * Turns a ".reg" export into a map of upper-cased key ids and value names, keeping
 * HKEY_LOCAL_MACHINE only, and answers Registry queries from it through RegistrySnapshot. Parse
 * works top to bottom, so later lines override or remove what earlier ones set, which is how
 * appended RegistryValueText blocks take effect. A snapshot holds one current key: ReadString
 * returns something only after OpenKeyReadOnly has succeeded.
 */
#include "host/Registry.h"

#include "util/Strings.h"
#include "util/TextFile.h"

namespace tv {

namespace {

constexpr std::string_view RegHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view RegHeader4 = "REGEDIT4"; // the older export, in the ANSI code page
constexpr std::string_view MachineRoot = "HKEY_LOCAL_MACHINE";

// The quoted string starting at text[i] ("..." with \\ and \" escapes); npos-safe.
std::optional<std::string> ReadQuoted(std::string_view text, size_t& i) {
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    std::string out;
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (c == '"') {
            ++i;
            return out;
        } else {
            out += c;
        }
    }
    return std::nullopt; // unterminated
}

// "hex(2):41,00,42,00,00,00" holds UTF-16 LE bytes of an expandable string.
std::optional<std::string> Utf16FromHexList(std::string_view list) {
    // The byte-order mark for UTF-16 LE tells DecodeText how to read the bytes appended after it.
    std::string bytes = "\xFF\xFE";
    for (size_t i = 0; i < list.size();) {
        while (i < list.size() && (list[i] == ',' || list[i] == ' ' || list[i] == '\\'))
            ++i;
        if (i >= list.size()) break;
        // A lone last digit, like any non-hex character, makes the list unreadable.
        if (i + 1 >= list.size()) return std::nullopt;
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            char c = list[i + k];
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0) return std::nullopt;
            value = value * 16 + d;
        }
        bytes += static_cast<char>(value);
        i += 2;
    }
    std::string text = DecodeText(bytes).Text;
    // The data carries a NUL terminator; it and anything after it are dropped.
    return text.substr(0, text.find('\0'));
}

} // namespace

std::string RegistryData::KeyId(std::string_view path) {
    // "\Software\X\" and "SOFTWARE\x" both give the id "SOFTWARE\X"; an empty id is the root.
    while (!path.empty() && path.front() == '\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    return UpperCase(path);
}

namespace {

// A line of a registry file that is no line of one: the file cannot be believed.
[[noreturn]] void MalformedLine(size_t number, const std::string& line) {
    // Messages show at most 80 characters of the line, plus an ellipsis.
    constexpr size_t Shown = 80;
    throw Failure(
        FormatText("Zeile %d ist fehlerhaft: %s",
                   {std::to_string(number), line.size() > Shown ? line.substr(0, Shown) + "…" : line}));
}

// One to eight hex digits, the range of a 32-bit DWORD; the number itself is never kept, since
// ReadString refuses a DWord anyway.
bool IsDWordText(std::string_view digits) {
    return !digits.empty() && digits.size() <= 8 &&
           digits.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

} // namespace

RegistryData RegistryData::Parse(std::string_view bytes) {
    RegistryData data;
    std::vector<std::string> lines = SplitLines(DecodeTextPreferringUtf8(bytes).Text);
    bool blank = true;
    // Only when some line has content is lines[0] below read.
    for (const std::string& line : lines)
        blank = blank && TrimControl(line).empty();
    if (blank) return data; // an empty file: a machine on which nothing has been written yet
    const std::string header = TrimControl(lines[0]);
    if (header != RegHeader && header != RegHeader4)
        throw Failure(FormatText("Die erste Zeile ist nicht \"%s\", es ist keine Registry-Datei",
                                 {std::string(RegHeader)}));

    bool inKey = false;
    std::map<std::string, RegistryValue>* current = nullptr; // null in a key of another root
    for (size_t n = 1; n < lines.size(); ++n) {
        // Numbers are 1-based; after a continuation they name the first of the joined lines.
        const size_t number = n + 1;
        std::string line = TrimControl(lines[n]);
        // Long hex lists continue on the next line after a trailing "\".
        while (!line.empty() && line.back() == '\\' && n + 1 < lines.size())
            line = line.substr(0, line.size() - 1) + TrimControl(lines[++n]);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) MalformedLine(number, line);
            inKey = true;
            // Values below a key of another root, or below a "[-...]" header, are still checked
            // for syntax but stored nowhere.
            current = nullptr;
            bool remove = line[1] == '-';
            std::string path = line.substr(remove ? 2 : 1, line.size() - (remove ? 3 : 2));
            size_t slash = path.find('\\');
            std::string root = path.substr(0, slash);
            if (!SameText(root, MachineRoot)) continue; // only the machine root is queried
            std::string id = KeyId(slash == std::string::npos ? "" : path.substr(slash));
            if (remove) {
                data.RemoveKey(id);
                continue;
            }
            // Taking the entry creates the key even without values. Map nodes do not move on later
            // insertions, so the pointer holds until the next header resets it.
            current = &data.FKeys[id];
            continue;
        }
        // A value line before any key header belongs nowhere.
        if (!inKey) MalformedLine(number, line);
        size_t i = 0;
        std::string name;
        // "@" is the key's default value, kept under the empty name.
        if (line.front() == '@') {
            i = 1;
        } else {
            auto quoted = ReadQuoted(line, i);
            if (!quoted) MalformedLine(number, line);
            name = *quoted;
        }
        if (i >= line.size() || line[i] != '=') MalformedLine(number, line);
        std::string_view rest = std::string_view(line).substr(i + 1);
        RegistryValue value;
        if (!rest.empty() && rest.front() == '"') {
            size_t j = 0;
            auto text = ReadQuoted(rest, j);
            // The closing quote must end the line; anything after it is malformed.
            if (!text || j != rest.size()) MalformedLine(number, line);
            value = {RegistryValueType::String, *text};
        } else if (rest.rfind("dword:", 0) == 0) {
            if (!IsDWordText(rest.substr(6))) MalformedLine(number, line);
            value.Type = RegistryValueType::DWord;
        } else if (rest.rfind("hex(2):", 0) == 0) {
            auto text = Utf16FromHexList(rest.substr(7));
            if (!text) MalformedLine(number, line);
            value = {RegistryValueType::ExpandString, *text};
        } else if (rest.rfind("hex:", 0) == 0) {
            value.Type = RegistryValueType::Binary;
            value.NoData = rest.size() == 4;
        } else if (rest.rfind("hex(", 0) == 0) {
            value.Type = RegistryValueType::Other;
            value.NoData = rest.back() == ':';
        } else if (rest == "-") {
            if (current) current->erase(UpperCase(name));
            continue;
        } else {
            MalformedLine(number, line);
        }
        if (current) (*current)[UpperCase(name)] = value;
    }
    return data;
}

void RegistryData::RemoveKey(const std::string& id) {
    // "[-KEY]" removes the key with all its subkeys.
    for (auto it = FKeys.begin(); it != FKeys.end();) {
        // Matching `id` plus "\" removes "SOFTWARE\A\B" along with "SOFTWARE\A" but leaves
        // "SOFTWARE\AB".
        if (it->first == id || it->first.rfind(id + "\\", 0) == 0)
            it = FKeys.erase(it);
        else
            ++it;
    }
}

bool RegistryData::HasKey(std::string_view path) const {
    std::string id = KeyId(path);
    if (id.empty()) return true; // the root itself
    if (FKeys.count(id)) return true;
    // A key also exists as the parent of a listed key.
    std::string prefix = id + "\\";
    // The first id not below "ID\" starts with that prefix only if some subkey is listed: with
    // only "SOFTWARE\A\B" stored, "SOFTWARE\A" exists too.
    auto it = FKeys.lower_bound(prefix);
    return it != FKeys.end() && it->first.rfind(prefix, 0) == 0;
}

const RegistryValue* RegistryData::FindValue(std::string_view path, std::string_view name) const {
    // Only keys named in a header hold values; a key implied as a parent has none.
    auto key = FKeys.find(KeyId(path));
    if (key == FKeys.end()) return nullptr;
    auto value = key->second.find(UpperCase(name));
    return value == key->second.end() ? nullptr : &value->second;
}

std::string RegistrySnapshot::InView(std::string_view path) const {
    std::string id(path);
    while (!id.empty() && id.front() == '\\')
        id.erase(0, 1);
    constexpr std::string_view Redirected = "SOFTWARE\\WOW6432NODE";
    // The test on the next character leaves "SOFTWARE\WOW6432NodeX" alone; erasing from position 8
    // turns "SOFTWARE\WOW6432Node\X" into "SOFTWARE\X".
    if (FWow64View && UpperCase(id.substr(0, Redirected.size())) == Redirected &&
        (id.size() == Redirected.size() || id[Redirected.size()] == '\\'))
        id.erase(std::string_view("SOFTWARE").size(), std::string_view("\\WOW6432Node").size());
    return id;
}

bool RegistrySnapshot::KeyExists(std::string_view path) {
    return FData.HasKey(InView(path));
}

bool RegistrySnapshot::OpenKeyReadOnly(std::string_view path) {
    std::string key = InView(path);
    // A failed open returns false and keeps any key opened earlier.
    if (!FData.HasKey(key)) return false;
    FCurrentKey = key;
    return true;
}

std::string RegistrySnapshot::ReadString(std::string_view name) {
    if (!FCurrentKey) return {};
    const RegistryValue* value = FData.FindValue(*FCurrentKey, name);
    if (!value || value->NoData) return {}; // missing, or without data whatever its type
    if (value->Type != RegistryValueType::String && value->Type != RegistryValueType::ExpandString)
        throw InvalidTypeError(name);
    return value->Text.substr(0, value->Text.find('\0'));
}

ERegistryException InvalidTypeError(std::string_view name) {
    return ERegistryException(FormatText("Ungültiger Datentyp für '%s'", {std::string(name)}));
}

std::string ProgramFilesFromRegistry(Registry& registry) {
    // A missing key returns empty, and a value that is not text is caught below, so each failure
    // reads as missing.
    if (!registry.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows\\CurrentVersion")) return {};
    try {
        std::string value = registry.ReadString("ProgramFilesDir");
        // "C:\Program Files\" becomes "C:\Program Files".
        while (!value.empty() && (value.back() == '\\' || value.back() == '/'))
            value.pop_back();
        return value;
    } catch (const ERegistryException&) {
        return {}; // unreadable counts as missing
    }
}

std::string RegistryValueText(const std::string& path, const std::string& name, const std::string& value) {
    auto quoted = [](const std::string& text) {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "\"" + string.
        std::string result = "\"";
        // Backslashes are doubled before quotes are escaped; the other order would double the
        // backslash written for each quote.
        result += ReplaceAll(ReplaceAll(text, "\\", "\\\\"), "\"", "\\\"");
        result += '"';
        return result;
    };
    std::string key = path;
    while (!key.empty() && key.front() == '\\')
        key.erase(0, 1);
    // The leading line break starts the block on a line of its own even after a file without a
    // final newline; a value "C:\X" is written as "C:\\X".
    return "\r\n[HKEY_LOCAL_MACHINE\\" + key + "]\r\n" + quoted(name) + "=" + quoted(value) + "\r\n";
}

} // namespace tv
