/*
 * Edits Firebird's databases.conf and firebird.conf as lists of lines. EditFile loads a file in
 * its encoding, hands the lines to an edit, writes them back and compares the keys before and
 * after into ConfChange entries. WriteDatabaseAliases points each DatabaseFiles alias at a file in
 * the data folder. AppendAlias adds a SecurityDatabase block after a new alias once the security
 * alias stands in the lines; row 0 is handled first, so every other alias appended in the same run
 * gets one. AliasesOf reads each alias with its block so RestoreAliases can append missing ones
 * verbatim, and SetConfKey makes a commented default active before setting it.
 */
#include "install/FirebirdConfig.h"

#include "host/AtomicFile.h"
#include "host/Registry.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"

namespace tv {

// Each row is alias, description and file name. The order matters: WriteDatabaseAliases walks the
// rows in turn, so the security alias in row 0 is written before the aliases that refer to it.
const TDatabaseFile DatabaseFiles[8] = {
    {"nv_sec", "Benutzer-Datenbank", "nv_sec.db"}, {"nv", "Haupt-Datenbank", "nv.db"},
    {"nv_img", "Bilder-Datenbank", "nv_img.db"},   {"nv_ebay", "eBay-Datenbank", "nv_ebay.db"},
    {"etg_cars", "Fahrzeuge", "etg_cars.db"},      {"etg_parts", "Ersatzteile", "etg_parts.db"},
    {"etg_aw", "Arbeitswerte", "etg_aw.db"},       {"etg_svg", "Ersatzteil Abbildungen", "etg_svg.db"},
};

namespace {

// Index of the first line whose name (the text before its first "=", untrimmed) is `name`.
int IndexOfName(const std::vector<std::string>& lines, const std::string& name) {
    for (size_t i = 0; i < lines.size(); ++i) {
        size_t eq = lines[i].find('=');
        // The first match wins, and a line without "=" is skipped. A commented line such as
        // "#nv=x" has the name "#nv", so it never matches "nv".
        if (eq != std::string::npos && SameText(std::string_view(lines[i]).substr(0, eq), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string ValueOf(const std::vector<std::string>& lines, const std::string& name) {
    int index = IndexOfName(lines, name);
    // The raw text after "name=", quotes kept. It is empty both for a missing key and for one set
    // to nothing, and SetConfKey relies on treating both alike.
    return index < 0 ? std::string() : lines[index].substr(name.size() + 1);
}

// A value as Firebird's configuration reader takes it whole: it ends a value at "#" (a
// comment) and trims blanks at its ends, unless the value stands in double quotes.
std::string ConfValueText(const std::string& value) {
    // "D:\Daten\nv.db" stays as it is, while " x" or "a#b" become "\" x\"" and "\"a#b\"", so a
    // leading blank or a "#" survives Firebird's trimming and comment handling.
    const bool plain = value.find_first_of("#\"") == std::string::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' ' &&
                                          value.front() != '\t' && value.back() != '\t'));
    if (plain) return value;
    std::string quoted(1, '"');
    quoted += value;
    quoted += '"';
    return quoted;
}

void SetValue(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
    int index = IndexOfName(lines, name);
    std::string line = FormatText("%s=%s", {name, ConfValueText(value)});
    // An existing key is replaced in place at its first line; a new one goes to the end with no
    // security block, unlike AppendAlias.
    if (index < 0)
        lines.push_back(line);
    else
        lines[index] = line;
}

// The file's lines. Firebird on Windows reads a file without byte-order mark in the
// system's ANSI code page, as its paths are; elsewhere a path is the file system's UTF-8
// bytes, and such a file is read and written as UTF-8 where it is well-formed.
TextLines LoadConfLines(const std::string& path) {
#ifdef _WIN32
    return LoadTextLines(path);
#else
    return LoadTextLinesPreferringUtf8(path);
#endif
}

// Reads the file whole, lets `edit` change its lines, and writes it back in its encoding;
// returns each key whose value the edit changed.
template <class Edit> std::vector<ConfChange> EditFile(const std::string& path, Edit edit) {
    TextLines text = LoadConfLines(path);
    // A copy taken before the edit, because the change list compares against it after the lines
    // have been changed in place.
    const std::vector<std::string> before = text.Lines;
    edit(text.Lines);
    ReplaceFileContent(path, JoinTextLines(text));
    std::vector<ConfChange> changes;
    for (const std::string& line : text.Lines) {
        const size_t eq = line.find('=');
        // Lines inside a "{ }" block, such as "SecurityDatabase=nv_sec", are compared like any
        // other key; only comment lines and lines without a name are skipped.
        if (eq == std::string::npos || eq == 0 || line[0] == '#') continue;
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        const std::string old = ValueOf(before, key);
        bool listed = false;
        for (const ConfChange& change : changes)
            listed = listed || SameText(change.Key, key);
        // Only the first line of each key is reported. A key that is new to the file is reported
        // even when its value is empty, which is why the old value alone would not tell.
        if (!listed && (old != value || IndexOfName(before, key) < 0))
            changes.push_back({path, key, old, value});
    }
    return changes;
}

} // namespace

std::string SecurityDbAlias() {
    return DatabaseFiles[0].Alias;
}

void AddSecurityDbBlock(std::vector<std::string>& lines) {
    lines.push_back("{");
    lines.push_back(FormatText("SecurityDatabase=%s", {SecurityDbAlias()}));
    lines.push_back("}");
}

void AppendAlias(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
    lines.push_back(FormatText("%s=%s", {name, ConfValueText(value)}));
    // The security alias itself never gets a block, and other aliases get one only when the
    // security alias line is already present.
    if (name != SecurityDbAlias() && IndexOfName(lines, SecurityDbAlias()) >= 0) AddSecurityDbBlock(lines);
}

void SetConfValue(std::vector<std::string>& lines, const std::string& name, const std::string& value) {
    // An alias that is already present keeps its block untouched; only a newly appended alias can
    // receive one.
    if (IndexOfName(lines, name) >= 0)
        SetValue(lines, name, value);
    else
        AppendAlias(lines, name, value);
}

std::vector<ConfChange> WriteDatabaseAliases(const std::string& configFile, const std::string& dataFolder) {
    // Returns no changes and leaves the disk alone when either path is missing.
    if (!FileExists(configFile) || !DirectoryExists(dataFolder)) return {};
    // With the trailing delimiter in place, folder + FileName forms a path, e.g. "D:\Daten" +
    // "nv.db" gives "D:\Daten\nv.db".
    const std::string folder = IncludeTrailingPathDelimiter(dataFolder);
    return EditFile(configFile, [&](std::vector<std::string>& lines) {
        for (const TDatabaseFile& database : DatabaseFiles)
            SetConfValue(lines, database.Alias, folder + database.FileName);
    });
}

namespace {

std::vector<ConfAlias> AliasesOf(const std::vector<std::string>& lines) {
    std::vector<ConfAlias> aliases;
    bool inBlock = false;
    for (const std::string& line : lines) {
        const std::string text = TrimBlanks(line);
        // A block opens on a trimmed line starting with "{". A block that comes before any alias
        // has no owner and is dropped.
        if (inBlock || (!text.empty() && text.front() == '{')) {
            // The settings of the alias above it: they belong to it.
            if (!aliases.empty()) aliases.back().Lines.push_back(line);
            // The block ends at the first line containing "}", so "{ SecurityDatabase=nv_sec }" on
            // one line opens and closes at once.
            inBlock = text.find('}') == std::string::npos;
            continue;
        }
        const size_t equals = text.find('=');
        if (text.empty() || text.front() == '#' || equals == std::string::npos) continue;
        std::string value = TrimBlanks(text.substr(equals + 1));
        // Quotes are removed only when they stand at both ends, which undoes ConfValueText's
        // quoting.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // The name is trimmed, but Lines starts with the line exactly as it stands, so a restore
        // writes it back unchanged.
        aliases.push_back({TrimBlanks(text.substr(0, equals)), value, {line}});
    }
    return aliases;
}

} // namespace

std::vector<ConfAlias> ReadAliases(const std::string& configFile) {
    if (!FileExists(configFile)) return {};
    return AliasesOf(LoadConfLines(configFile).Lines);
}

std::optional<std::string> ReadConfValue(const std::string& configFile, const std::string& key) {
    std::optional<std::string> value;
    for (const ConfAlias& entry : ReadAliases(configFile))
        if (SameText(entry.Name, key)) value = entry.Value;
    return value;
}

std::vector<ConfAlias> RestoreAliases(const std::string& configFile, const std::vector<ConfAlias>& kept) {
    const std::vector<ConfAlias> present = ReadAliases(configFile);
    std::vector<ConfAlias> missing;
    // Names are compared case-insensitively, and the missing aliases keep the order of `kept`.
    for (const ConfAlias& alias : kept) {
        bool there = false;
        for (const ConfAlias& other : present)
            there = there || SameText(other.Name, alias.Name);
        if (!there) missing.push_back(alias);
    }
    // For a missing file ReadAliases gives nothing, so every kept alias counts as missing, but
    // this check still stops before any edit.
    if (!FileExists(configFile) || missing.empty()) return {};
    // EditFile's change list is discarded; the caller gets the appended aliases themselves.
    EditFile(configFile, [&](std::vector<std::string>& lines) {
        for (const ConfAlias& alias : missing)
            lines.insert(lines.end(), alias.Lines.begin(), alias.Lines.end());
    });
    return missing;
}

bool GetFirebirdRoot(Registry& registry, std::string& folder) {
    if (!registry.OpenKeyReadOnly("\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances")) return false;
    // `folder` is assigned even when the result is false because the value is empty.
    folder = registry.ReadString("DefaultInstance");
    // A key without a folder names no server; its files would be looked for at the drive's root.
    return !folder.empty();
}

void UncommentConfKey(std::vector<std::string>& lines, const std::string& key) {
    // "#key" is looked for anywhere in a line, and only the first line holding it is changed (the
    // return below).
    const std::string pattern = FormatText("#%s", {key});
    for (std::string& line : lines) {
        size_t at = line.find(pattern);
        if (at == std::string::npos) continue;
        // Drops everything up to and including the "#".
        std::string rest = line.substr(at + 1);
        size_t first = rest.find('=');
        std::string name = TrimControl(std::string_view(rest).substr(0, first));
        std::string value;
        if (first != std::string::npos) {
            // The value ends at a second "=", if there is one, and the rest of the line is
            // dropped. For example, "#RemoteServicePort=3050" becomes "RemoteServicePort=3050".
            size_t second = rest.find('=', first + 1);
            value = TrimControl(std::string_view(rest).substr(
                first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
        }
        line = FormatText("%s=%s", {name, value});
        return;
    }
}

void SetConfKey(std::vector<std::string>& lines, const std::string& key, const std::string& value) {
    // The commented default is activated only when the key has no value, so an active line is
    // never shadowed; SetValue then overwrites that line or appends one.
    if (ValueOf(lines, key).empty()) UncommentConfKey(lines, key);
    SetValue(lines, key, value);
}

std::vector<ConfChange> SetFirebirdConfValue(const std::string& file, const std::string& key,
                                             const std::string& value) {
    if (!FileExists(file)) return {};
    return EditFile(file, [&](std::vector<std::string>& lines) { SetConfKey(lines, key, value); });
}

} // namespace tv
