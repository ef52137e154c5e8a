// What database runs put in place, kept in the registry: by it /DETECT answers from this
// machine alone, and the same command run again completes a single seat's missing
// databases; and the folder a single seat's databases go to beside its application.
#include "wizard/SetupWizardDlg.h"

#include <filesystem>

#include "host/Registry.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

TSetupWizardDlg::DatabaseRecord TSetupWizardDlg::ReadDatabaseRecord(const RecordNames& names) const {
    DatabaseRecord record;
    auto registry = FHost.OpenRegistry();
    if (!registry->OpenKeyReadOnly(SetupRegistryKey)) return record;
    record.Edition = registry->ReadString(names.Edition);
    record.Folder = registry->ReadString(names.Folder);
    for (const std::string& item : SplitTokens(registry->ReadString(names.Files), ';')) {
        const size_t bar = item.find('|');
        RecordedFile file{item.substr(0, bar), std::nullopt};
        if (bar != std::string::npos) {
            const std::string size = item.substr(bar + 1);
            if (size.empty() || size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos)
                throw Failure(FormatText("Der Vermerk %s in HKLM\\%s ist beschädigt: \"%s\"",
                                         {names.Files, SetupRegistryKey, item}));
            file.Size = std::stoull(size);
        }
        if (file.Name.empty()) continue;
        // A record names files of its own folder only: never one elsewhere.
        if (!IsWindowsFileName(file.Name))
            throw Failure(FormatText("Der Vermerk %s in HKLM\\%s ist beschädigt: \"%s\" ist kein Dateiname",
                                     {names.Files, SetupRegistryKey, file.Name}));
        record.Files.push_back(std::move(file));
    }
    return record;
}

void TSetupWizardDlg::CheckRegistry() const {
    for (const PackageRow& package : PackageRows())
        if (package.Record) ReadDatabaseRecord(*package.Record);
}

TSetupWizardDlg::DatabaseRecord TSetupWizardDlg::ReadDatabaseRecordOrNone(const RecordNames& names) const {
    try {
        return ReadDatabaseRecord(names);
    } catch (const std::exception&) {
        return {}; // unreadable counts as missing: a rerun completes it
    }
}

void TSetupWizardDlg::WriteDatabaseRecord(const RecordNames& names, const DatabaseRecord& record) {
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

const RecordNames& TSetupWizardDlg::RecordOfRunNames() const {
    const PackageRow* chosen = ChosenPackage();
    if (!chosen || !chosen->Record) throw Failure("Dieser Lauf hat keinen Vermerk");
    return *chosen->Record;
}

TSetupWizardDlg::DatabaseRecord TSetupWizardDlg::RecordOfRun() const {
    DatabaseRecord record{FRequest.Edition, ExcludeTrailingPathDelimiter(FDataBaseFolder), {}};
    for (const std::string& name : FRunFiles) {
        bool listed = false;
        for (const RecordedFile& file : record.Files)
            listed = listed || SameText(file.Name, name);
        std::error_code ec;
        const std::uintmax_t size =
            std::filesystem::file_size(FilePath(IncludeTrailingPathDelimiter(FDataBaseFolder) + name), ec);
        if (!listed) record.Files.push_back({name, ec ? std::nullopt : std::optional<std::uint64_t>(size)});
    }
    return record;
}

std::vector<std::string> TSetupWizardDlg::MissingRecordedFiles(const DatabaseRecord& record) {
    std::vector<std::string> missing;
    if (ArchiveUnpacker::HasInterruptedSet(record.Folder))
        missing.push_back(FormatText("die Übernahme der Dateien in %s wurde unterbrochen (ein Lauf mit "
                                     "denselben Schaltern schließt sie ab)",
                                     {record.Folder}));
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

std::string TSetupWizardDlg::MissingSingleSeatDatabases(const std::string& edition) const {
    const DatabaseRecord record = ReadDatabaseRecordOrNone(SingleSeatRecordNames());
    if (!SameText(record.Edition, edition) || record.Files.empty())
        return FormatText(
            "Die Datenbanken der Einzelplatzversion (Edition %s) sind nicht vollständig installiert.",
            {edition});
    std::string missing;
    for (const std::string& file : MissingRecordedFiles(record))
        missing += (missing.empty() ? "" : ", ") + file;
    if (missing.empty()) return "";
    return FormatText("Es fehlen Datenbanken der Einzelplatzversion (Edition %s) in %s: %s.",
                      {edition, record.Folder, missing});
}

std::string TSetupWizardDlg::SingleSeatCompletionLine(const std::string& edition) {
    return FormatText("Nachholen mit: tvinstall /PACKAGE=1 /TYPE=SINGLE /EDITION=%s /VERYSILENT", {edition});
}

std::string TSetupWizardDlg::InstalledApplicationFolder() const {
    try {
        auto registry = FHost.OpenRegistry();
        if (!registry->OpenKeyReadOnly(AppUninstallKey())) return "";
        return registry->ReadString("InstallLocation");
    } catch (const ERegistryException&) {
        return "";
    }
}

std::string TSetupWizardDlg::SingleSeatTarget() const {
    if (FAppInstalled) {
        const DatabaseRecord record = ReadDatabaseRecordOrNone(SingleSeatRecordNames());
        if (SameText(record.Edition, FRequest.Edition) && !record.Folder.empty())
            return IncludeTrailingPathDelimiter(record.Folder);
        if (const std::string folder = InstalledApplicationFolder(); !folder.empty())
            return SingleSeatDatabaseFolder(folder);
    }
    return SingleSeatDatabaseFolder(FRequest.Folder);
}

} // namespace tv
