#include "install/PackageTable.h"

#include <algorithm>

#include "util/Strings.h"

namespace tv {

namespace {

// The same on every machine, and readable in the program: sites set their own (the
// switch or the variable) or change it after the installation.
constexpr const char* BuiltInSysdbaPassword = "qb4-KT29vz";

const Installer ApplicationSetup{
    "nv_setup.exe", ServerFolder::Installation, [](const InstallRequest& request) {
        return FormatText("/SILENT /ALLUSERS /DIR=\"%s\" /TYPE=\"%s\" /Task=\"desktopicon\"",
                          {request.Folder, request.SingleSeat ? "Single" : "Client"});
    }};

const Installer ServerSetup{
    "fb32.exe", ServerFolder::Installation, [](const InstallRequest& request) {
        return FormatText("/SILENT /Dir=\"%s\" /SYSDBANAME=\"SYSDBA\" /SYSDBAPASSWORD=\"%s\" "
                          "/COMPONENTS=\"ServerComponent\" /TASKS=\"UseServiceTask,UseSuperServerTask\\"
                          "UseGuardianTask,AutoStartTask,EnableLegacyClientAuth\"",
                          {request.Folder,
                           request.ServerPassword.empty() ? BuiltInSysdbaPassword : request.ServerPassword});
    }};

const Installer CompanionSetup{"st_setup.exe", ServerFolder::Installation, [](const InstallRequest& request) {
                                   return FormatText("/SILENT /ALLUSERS /DIR=\"%s\"", {request.Folder});
                               }};

// clang-format off
const PackageRow Packages[] = {
    // kind               installer          preset folder  app panel update list edition                     folder check                               archives                        after success                    success text
    {pkApplication,       &ApplicationSetup, "Norvano 6",   true,     false,      EditionShown::ForSingleSeat, FolderCheck::MustBeWritable,               ArchiveSource::None,            AfterSuccess::SingleSeatDatabases, "ClientInstallSuccess"},
    {pkDatabaseServer,    &ServerSetup,      "Firebird 3",  false,    false,      EditionShown::Never,         FolderCheck::MustBeWritable,               ArchiveSource::None,            AfterSuccess::ServerPorts,         "ServerInstallSucsess"},
    {pkDatabaseFiles,     nullptr,           nullptr,       false,    false,      EditionShown::Always,        FolderCheck::OfferToCreate,                ArchiveSource::ClientDatabases, AfterSuccess::DatabaseAliases,     "DatabaseInstallSuccess"},
    {pkDataUpdate,        nullptr,           nullptr,       false,    true,       EditionShown::Always,        FolderCheck::MustExistWithACheckedArchive, ArchiveSource::CheckedUpdates,  AfterSuccess::Nothing,             "DatabaseUpdateSuccess"},
    {pkCompanionApp,      &CompanionSetup,   "Stockado 6",  false,    false,      EditionShown::Never,         FolderCheck::MustBeWritable,               ArchiveSource::None,            AfterSuccess::Nothing,             "StockadoInstallSuccess"},
};

// Inno Setup's exit codes, as its documentation gives them, and the Windows Installer's
// two successes that need a restart, which an installer may pass on from one it runs.
const ExitCodeMeaning ExitCodes[] = {
    {0, InstallerOutcome::Succeeded, "Setup was successfully run to completion"},
    {1, InstallerOutcome::Failed,    "Setup failed to initialize"},
    {2, InstallerOutcome::Aborted,   "The user clicked Cancel before the actual installation started"},
    {3, InstallerOutcome::Failed,    "A fatal error occurred while preparing the next installation phase"},
    {4, InstallerOutcome::Failed,    "A fatal error occurred during the actual installation"},
    {5, InstallerOutcome::Aborted,   "The user clicked Cancel during the actual installation"},
    {1641, InstallerOutcome::SucceededRestartNeeded, "The installer has initiated a restart"},
    {3010, InstallerOutcome::SucceededRestartNeeded, "A restart is required to complete the install"},
};
// clang-format on

} // namespace

const Installer ApplicationUpdate{"nv_update.exe", ServerFolder::Updates,
                                  [](const InstallRequest&) { return std::string("/SILENT /NOCANCEL"); }};

std::vector<std::string> ListedArchives(const IniStore& manifest, const std::string& edition) {
    std::vector<std::string> names;
    for (const char* section : ArchiveSections)
        for (const char* key : EditionKeys) {
            if (!edition.empty() && edition != key) continue;
            for (const std::string& name : SplitTokens(manifest.ReadString(section, key, ""), ';')) {
                const bool listed =
                    std::any_of(names.begin(), names.end(),
                                [&name](const std::string& other) { return SameText(other, name); });
                if (!TrimBlanks(name).empty() && !listed) names.push_back(name);
            }
        }
    return names;
}

const PackageRow* FindPackage(int kind) {
    for (const PackageRow& row : Packages)
        if (row.Kind == kind) return &row;
    return nullptr;
}

const ExitCodeMeaning* FindExitCode(std::uint32_t code) {
    for (const ExitCodeMeaning& meaning : ExitCodes)
        if (meaning.Code == code) return &meaning;
    return nullptr;
}

} // namespace tv
