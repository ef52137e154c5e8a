// A single seat's databases: the record of what its database run put in place, kept in
// the registry, by which the same command run again completes what is missing, and the
// folder they go to beside an installed application.
#include "wizard/SetupWizardDlg.h"

#include "host/Registry.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

constexpr const char* EditionValue = "SingleSeatEdition";
constexpr const char* FolderValue = "SingleSeatDatabaseFolder";
// ";" between names; empty from the run's start until it has put every file in place.
constexpr const char* FilesValue = "SingleSeatDatabaseFiles";

} // namespace

TSetupWizardDlg::SingleSeatRecord TSetupWizardDlg::ReadSingleSeatRecord() const {
    SingleSeatRecord record;
    try {
        auto registry = FHost.OpenRegistry();
        if (!registry->OpenKeyReadOnly(SetupRegistryKey)) return record;
        record = {registry->ReadString(EditionValue), registry->ReadString(FolderValue),
                  registry->ReadString(FilesValue)};
    } catch (const ERegistryException&) {
        return {}; // unreadable counts as missing: a rerun completes it
    }
    return record;
}

void TSetupWizardDlg::WriteSingleSeatRecord(const SingleSeatRecord& record) {
    try {
        FHost.WriteRegistryString(SetupRegistryKey, EditionValue, record.Edition);
        FHost.WriteRegistryString(SetupRegistryKey, FolderValue, record.Folder);
        FHost.WriteRegistryString(SetupRegistryKey, FilesValue, record.Files);
    } catch (const Failure& e) {
        // Without it a rerun installs the databases again, keeping what is there.
        FLog.Line("Die Datenbanken der Einzelplatzversion können nicht vermerkt werden: " +
                  std::string(e.what()));
    }
}

std::string TSetupWizardDlg::MissingSingleSeatDatabases(const std::string& edition) const {
    const SingleSeatRecord record = ReadSingleSeatRecord();
    if (!SameText(record.Edition, edition) || record.Files.empty())
        return FormatText(
            "Die Datenbanken der Einzelplatzversion (Edition %s) sind nicht vollständig installiert.",
            {edition});
    std::string missing;
    for (const std::string& file : SplitTokens(record.Files, ';'))
        if (!FileExists(IncludeTrailingPathDelimiter(record.Folder) + file)) {
            if (!missing.empty()) missing += ", ";
            missing += file;
        }
    if (missing.empty()) return "";
    return FormatText("Es fehlen Datenbanken der Einzelplatzversion (Edition %s) in %s: %s.",
                      {edition, record.Folder, missing});
}

std::string TSetupWizardDlg::SingleSeatCompletionLine() const {
    const std::string folder = SingleSeatTarget();
    return FormatText("Nachholen mit: tvinstall /PACKAGE=3 /TYPE=SINGLE /EDITION=%s /DIR=\"%s\" /VERYSILENT",
                      {FRequest.Edition, ExcludeTrailingPathDelimiter(folder)});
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
        const SingleSeatRecord record = ReadSingleSeatRecord();
        if (SameText(record.Edition, FRequest.Edition) && !record.Folder.empty())
            return IncludeTrailingPathDelimiter(record.Folder);
        if (const std::string folder = InstalledApplicationFolder(); !folder.empty())
            return SingleSeatDatabaseFolder(folder);
    }
    return SingleSeatDatabaseFolder(FRequest.Folder);
}

} // namespace tv
