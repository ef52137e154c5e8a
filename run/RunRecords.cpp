/*
 * Reads, writes and checks the registry records of database runs under SetupRegistryKey, one
 * record per package row. A record's files are stored as one string of entries separated by ';',
 * each a name optionally followed by '|' and its size in bytes; Write produces that form and Read
 * parses it back, throwing Failure for a damaged entry. ReadOrNone, FilesIn and the single-seat
 * queries turn an unreadable record into an empty one, while CheckAll lets the failure through. Of
 * builds a record from the files on disk, and Missing compares a record against the folder it
 * names.
 */
#include "run/RunRecords.h"

#include <filesystem>

#include "host/Registry.h"
#include "install/ArchiveUnpacker.h"
#include "run/Detection.h"
#include "util/Failure.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

// A registry key that cannot be opened gives an empty record without a failure; only a damaged
// Files value throws here.
RunRecord RunRecords::Read(const RecordNames& names) const {
    RunRecord record;
    auto registry = FHost.OpenRegistry();
    if (!registry->OpenKeyReadOnly(SetupRegistryKey)) return record;
    record.Edition = registry->ReadString(names.Edition);
    record.Folder = registry->ReadString(names.Folder);
    // Example: "a.db|1024;b.db" gives a.db with size 1024 and b.db with no size.
    for (const std::string& item : SplitTokens(registry->ReadString(names.Files), ';')) {
        const size_t bar = item.find('|');
        RecordedFile file{item.substr(0, bar), std::nullopt};
        if (bar != std::string::npos) {
            const std::string size = item.substr(bar + 1);
            // At most 19 digits keep std::stoull in range: the largest, 9999999999999999999, is
            // below 2^64 (a 20-digit number), so it cannot throw out_of_range. A bar with nothing
            // or a non-digit after it counts as damage.
            if (size.empty() || size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos)
                throw Failure(FormatText("Der Vermerk %s in HKLM\\%s ist beschädigt: \"%s\"",
                                         {names.Files, SetupRegistryKey, item}));
            file.Size = std::stoull(size);
        }
        // Checked only after the size, so an entry such as "|12" is dropped while "|x" still
        // throws.
        if (file.Name.empty()) continue;
        // A record names files of its own folder only: never one elsewhere.
        if (!IsWindowsFileName(file.Name))
            throw Failure(FormatText("Der Vermerk %s in HKLM\\%s ist beschädigt: \"%s\" ist kein Dateiname",
                                     {names.Files, SetupRegistryKey, file.Name}));
        record.Files.push_back(std::move(file));
    }
    return record;
}

// Catches any std::exception from Read, so a damaged entry and a registry error both yield an
// empty record.
RunRecord RunRecords::ReadOrNone(const RecordNames& names) const {
    try {
        return Read(names);
    } catch (const std::exception&) {
        return {}; // unreadable counts as missing: a rerun completes it
    }
}

// Sizes are written only where known, so a record read without sizes is written back the same way.
void RunRecords::Write(const RecordNames& names, const RunRecord& record) {
    std::string files;
    // Appends, not a sum of strings: GCC 12 at -O3 warns of the sum falsely (-Wrestrict).
    for (const RecordedFile& file : record.Files) {
        if (!files.empty()) files += ';';
        files += file.Name;
        if (file.Size) {
            files += '|';
            files += std::to_string(*file.Size);
        }
    }
    // The three values are written in this order; a Failure stops the writes that follow it and is
    // only logged, while any other exception leaves the method.
    try {
        FHost.WriteRegistryString(SetupRegistryKey, names.Edition, record.Edition);
        FHost.WriteRegistryString(SetupRegistryKey, names.Folder, record.Folder);
        FHost.WriteRegistryString(SetupRegistryKey, names.Files, files);
    } catch (const Failure& e) {
        // Without it a rerun installs the databases again, keeping what is there, and
        // /DETECT says they are not installed.
        FLog.Line("Was der Lauf installiert hat, kann nicht vermerkt werden: " + std::string(e.what()));
    }
}

// Uses Read rather than ReadOrNone, so the first damaged record of any package row throws out of
// here; rows without a Record are passed over.
void RunRecords::CheckAll() const {
    for (const PackageRow& package : PackageRows())
        if (package.Record) Read(*package.Record);
}

std::vector<std::string> RunRecords::FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const PackageRow& package : PackageRows()) {
        if (!package.Record) continue;
        const RunRecord record = ReadOrNone(*package.Record);
        // Both sides lack a trailing delimiter (Of stores Folder that way), so a folder given as
        // "C:\Data\" is compared as "C:\Data" by SameText; a record with an empty folder never
        // matches.
        if (!record.Folder.empty() && SameText(record.Folder, ExcludeTrailingPathDelimiter(folder)))
            for (const RecordedFile& file : record.Files)
                names.push_back(file.Name);
    }
    return names;
}

RunRecord RunRecords::Of(const std::string& edition, const std::string& folder,
                         const std::vector<std::string>& files) {
    // Folder is stored without its trailing delimiter, the form FilesIn compares against.
    RunRecord record{edition, ExcludeTrailingPathDelimiter(folder), {}};
    for (const std::string& name : files) {
        // Each name is checked by SameText against those already kept; the first occurrence stays
        // and later matches are skipped.
        bool listed = false;
        for (const RecordedFile& file : record.Files)
            listed = listed || SameText(file.Name, name);
        // file_size with an error_code does not throw: a file that cannot be measured is recorded
        // with no size instead.
        std::error_code ec;
        const std::uintmax_t size =
            std::filesystem::file_size(FilePath(IncludeTrailingPathDelimiter(folder) + name), ec);
        if (!listed) record.Files.push_back({name, ec ? std::nullopt : std::optional<std::uint64_t>(size)});
    }
    return record;
}

std::vector<std::string> RunRecords::Missing(const RunRecord& record) {
    std::vector<std::string> missing;
    // An interrupted set is reported ahead of the file entries.
    if (ArchiveUnpacker::HasInterruptedSet(record.Folder))
        missing.push_back(FormatText("die Übernahme der Dateien in %s wurde unterbrochen (ein Lauf mit "
                                     "denselben Schaltern schließt sie ab)",
                                     {record.Folder}));
    // Each missing file adds its bare name, each empty one its name with " (leer)"; recorded sizes
    // play no part.
    for (const RecordedFile& file : record.Files) {
        const std::string path = IncludeTrailingPathDelimiter(record.Folder) + file.Name;
        // Only presence and content: a live database grows, and an update replaces files.
        if (!FileExists(path))
            missing.push_back(file.Name);
        else if (!FileHasContent(path))
            missing.push_back(file.Name + " (leer)");
    }
    return missing;
}

std::string RunRecords::MissingSingleSeat(const std::string& edition) const {
    // An unreadable record reads as empty here, which falls into the first message below.
    const RunRecord record = ReadOrNone(*SingleSeatPackage().Record);
    // A record of another edition, or one with no files, counts as entirely missing rather than
    // partly.
    if (!SameText(record.Edition, edition) || record.Files.empty())
        return FormatText(
            "Die Datenbanken der Einzelplatzversion (Edition %s) sind nicht vollständig installiert.",
            {edition});
    std::string missing;
    // Example: Missing giving {"a.db", "b.db (leer)"} joins to "a.db, b.db (leer)".
    for (const std::string& file : RunRecords::Missing(record))
        missing += (missing.empty() ? "" : ", ") + file;
    if (missing.empty()) return "";
    return FormatText("Es fehlen Datenbanken der Einzelplatzversion (Edition %s) in %s: %s.",
                      {edition, record.Folder, missing});
}

std::string RunRecords::SingleSeatCompletionLine(const std::string& edition) {
    return FormatText("Nachholen mit: tvinstall /PACKAGE=1 /TYPE=SINGLE /EDITION=%s /VERYSILENT", {edition});
}

std::string RunRecords::SingleSeatFolder(const InstallRequest& request, bool appInstalled) const {
    // Order of choice: the record's folder when its edition matches the request, then the database
    // folder beside the installed application, then the one below the request's folder.
    if (appInstalled) {
        const RunRecord record = ReadOrNone(*SingleSeatPackage().Record);
        if (SameText(record.Edition, request.Edition) && !record.Folder.empty())
            return IncludeTrailingPathDelimiter(record.Folder);
        if (const std::string folder = InstalledApplicationFolder(FHost); !folder.empty())
            return SingleSeatDatabaseFolder(folder);
    }
    return SingleSeatDatabaseFolder(request.Folder);
}

const RecordNames& RunRecords::NamesOf(const PackageRow* package) {
    // Throws for a null package as well as for a row that keeps no record.
    if (!package || !package->Record) throw Failure("Dieser Lauf hat keinen Vermerk");
    return *package->Record;
}

} // namespace tv
