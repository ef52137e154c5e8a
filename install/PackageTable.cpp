/*
 * Holds the package table as data. Each built-in row ties a package number to its installer, whose
 * Parameters function builds the command line from an InstallRequest, and to the settings that
 * pages, detection and database runs read. Rows() keeps the rows in a static vector with spare
 * capacity, which PackageRows, FindPackage and SingleSeatPackage search and AddedPackageRow grows
 * and shrinks. FindExitCode looks codes up in ExitCodes, and ListedArchives collects archive names
 * from the manifest sections that the rows name.
 */
#include "install/PackageTable.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "util/Strings.h"

namespace tv {

// The parameters are fixed and ignore the request.
const Installer ApplicationUpdate{"nv_update.exe", ServerFolder::Updates,
                                  [](const InstallRequest&) { return std::string("/SILENT /NOCANCEL"); }};

namespace {

// The same on every machine, and readable in the program: sites set their own (the
// switch or the variable) or change it after the installation.
constexpr const char* BuiltInSysdbaPassword = "qb4-KT29vz";

const Installer ApplicationSetup{
    "nv_setup.exe", ServerFolder::Installation, [](const InstallRequest& request) {
        // The folder is inserted verbatim between quotes, and /TYPE is "Single" or "Client"
        // according to request.SingleSeat.
        return FormatText("/SILENT /ALLUSERS /DIR=\"%s\" /TYPE=\"%s\" /Task=\"desktopicon\"",
                          {request.Folder, request.SingleSeat ? "Single" : "Client"});
    }};

const Installer ServerSetup{
    "fb32.exe", ServerFolder::Installation, [](const InstallRequest& request) {
        // The user name is fixed; the password is the request's own, or the built-in one when the
        // request leaves it empty.
        return FormatText("/SILENT /Dir=\"%s\" /SYSDBANAME=\"SYSDBA\" /SYSDBAPASSWORD=\"%s\" "
                          "/COMPONENTS=\"ServerComponent\" /TASKS=\"UseServiceTask,UseSuperServerTask\\"
                          "UseGuardianTask,AutoStartTask,EnableLegacyClientAuth\"",
                          {request.Folder,
                           request.ServerPassword.empty() ? BuiltInSysdbaPassword : request.ServerPassword});
    }};

const Installer CompanionSetup{"st_setup.exe", ServerFolder::Installation, [](const InstallRequest& request) {
                                   // Only the folder comes from the request.
                                   return FormatText("/SILENT /ALLUSERS /DIR=\"%s\"", {request.Folder});
                               }};

// Where each database run records what it installed. The single seat's names are older
// than the others and stay.
constexpr RecordNames SingleSeatRecord{"SingleSeatEdition", "SingleSeatDatabaseFolder",
                                       "SingleSeatDatabaseFiles"};
// The server and companion rows record nothing, so their Record is null.
constexpr RecordNames DatabaseFilesRecord{"DatabaseFilesEdition", "DatabaseFilesFolder", "DatabaseFiles"};
constexpr RecordNames DataUpdateRecord{"DataUpdateEdition", "DataUpdateFolder", "DataUpdateFiles"};

// The rows appear in the selection page's order, and each of the numbers 1 to 5 appears once. The
// rows with a null Setup (3 and 4) are archive packages and run no installer.
const PackageRow BuiltInPackages[] = {
    {.Kind = pkApplication,
     .Product = "Norvano",
     .Setup = &ApplicationSetup,
     .Update = &ApplicationUpdate,
     .ProgramFolderName = "Norvano 6",
     .ShowsApplicationPanel = true,
     .ShowsUpdateList = false,
     .Edition = EditionShown::ForSingleSeat,
     .Check = FolderCheck::MustBeWritable,
     .Archives = ArchiveSource::None,
     .ArchiveSection = "DBFileListSingle", // the single seat's databases
     .Record = &SingleSeatRecord,
     .EditionRefusal = {"Die Einzelplatzversion braucht den Schalter /EDITION",
                        "Editionen mit Datenbanken für den Einzelplatz"},
     .TakesServerPassword = false,
     .Detects = DetectedBy::ApplicationKey,
     .Then = AfterSuccess::SingleSeatDatabases,
     .SuccessKey = "ClientInstallSuccess"},
    {.Kind = pkDatabaseServer,
     .Product = "Firebird",
     .Setup = &ServerSetup,
     .Update = nullptr,
     .ProgramFolderName = "Firebird 3",
     .ShowsApplicationPanel = false,
     .ShowsUpdateList = false,
     .Edition = EditionShown::Never,
     .Check = FolderCheck::MustBeWritable,
     .Archives = ArchiveSource::None,
     .ArchiveSection = nullptr,
     .Record = nullptr,
     .EditionRefusal = {nullptr, nullptr},
     .TakesServerPassword = true,
     .Detects = DetectedBy::ServerConfiguration,
     .Then = AfterSuccess::ServerPorts,
     .SuccessKey = "ServerInstallSucsess"},
    {.Kind = pkDatabaseFiles,
     .Product = "Datenbanken",
     .Setup = nullptr,
     .Update = nullptr,
     .ProgramFolderName = nullptr,
     .ShowsApplicationPanel = false,
     .ShowsUpdateList = false,
     .Edition = EditionShown::Always,
     .Check = FolderCheck::OfferToCreate,
     .Archives = ArchiveSource::ClientDatabases,
     .ArchiveSection = "DBFileListClient",
     .Record = &DatabaseFilesRecord,
     .EditionRefusal = {"Die Datenbanken (Paket 3) brauchen den Schalter /EDITION",
                        "Editionen mit Datenbanken"},
     .TakesServerPassword = false,
     .Detects = DetectedBy::RecordedDatabases,
     .Then = AfterSuccess::DatabaseAliases,
     .SuccessKey = "DatabaseInstallSuccess"},
    {.Kind = pkDataUpdate,
     .Product = "Datenupdate",
     .Setup = nullptr,
     .Update = nullptr,
     .ProgramFolderName = nullptr,
     .ShowsApplicationPanel = false,
     .ShowsUpdateList = true,
     .Edition = EditionShown::Always,
     .Check = FolderCheck::MustExistWithACheckedArchive,
     .Archives = ArchiveSource::CheckedUpdates,
     .ArchiveSection = "UpdFileList",
     .Record = &DataUpdateRecord,
     .EditionRefusal = {"Das Datenupdate (Paket 4) braucht den Schalter /EDITION",
                        "Editionen mit Datenupdates"},
     .TakesServerPassword = false,
     .Detects = DetectedBy::RecordedDatabases,
     .Then = AfterSuccess::Nothing,
     .SuccessKey = "DatabaseUpdateSuccess"},
    {.Kind = pkCompanionApp,
     .Product = "Stockado",
     .Setup = &CompanionSetup,
     .Update = nullptr,
     .ProgramFolderName = "Stockado 6",
     .ShowsApplicationPanel = false,
     .ShowsUpdateList = false,
     .Edition = EditionShown::Never,
     .Check = FolderCheck::MustBeWritable,
     .Archives = ArchiveSource::None,
     .ArchiveSection = nullptr,
     .Record = nullptr,
     .EditionRefusal = {nullptr, nullptr},
     .TakesServerPassword = false,
     .Detects = DetectedBy::UninstallerInFolder,
     .Then = AfterSuccess::Nothing,
     .SuccessKey = "StockadoInstallSuccess"},
};

// The built-in rows, and a test's made-up ones after them. Room is kept so that adding
// one never moves the rows whose addresses callers hold.
std::vector<PackageRow>& Rows() {
    // Built on first use and copied from the built-in rows, so test rows can be appended without
    // touching the constant array.
    static std::vector<PackageRow> rows = [] {
        std::vector<PackageRow> built(std::begin(BuiltInPackages), std::end(BuiltInPackages));
        // Reserving after the copy gives room for at least four added rows without reallocation,
        // so addresses returned by FindPackage stay valid.
        built.reserve(built.size() + 4);
        return built;
    }();
    return rows;
}

// clang-format off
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

std::string EditionsListed() {
    return SpokenList({std::begin(EditionKeys), std::end(EditionKeys)}, " oder ");
}

bool SingleSeatBringsItsDatabases(const std::string& edition) {
    // An exact, case-sensitive match.
    return edition == "Brisa";
}

std::vector<std::string> ListedArchives(const IniStore& manifest, const std::string& edition) {
    std::vector<std::string> names;
    // Rows are walked in table order, then editions in EditionKeys order; rows without a section
    // (server, companion) are skipped.
    for (const PackageRow& package : PackageRows()) {
        if (!package.ArchiveSection) continue;
        for (const char* key : EditionKeys) {
            // An edition that is not one of the keys yields an empty list.
            if (!edition.empty() && edition != key) continue;
            for (const std::string& name :
                 SplitTokens(manifest.ReadString(package.ArchiveSection, key, ""), ';')) {
                const bool listed =
                    std::any_of(names.begin(), names.end(),
                                [&name](const std::string& other) { return SameText(other, name); });
                // Duplicates are compared case-insensitively and the first spelling is kept. With
                // "A.7z;B.7z" under DBFileListClient and "a.7z" under UpdFileList, the result is
                // A.7z and B.7z.
                if (!TrimBlanks(name).empty() && !listed) names.push_back(name);
            }
        }
    }
    return names;
}

std::span<const PackageRow> PackageRows() {
    // A view over the same vector, so it includes any rows a test has added.
    return Rows();
}

const PackageRow* FindPackage(int kind) {
    // The first row with that number wins, so a test row reusing a built-in number is never found.
    for (const PackageRow& row : Rows())
        if (row.Kind == kind) return &row;
    return nullptr;
}

const PackageRow& SingleSeatPackage() {
    // With the built-in rows this is always the application row, so the throw is reached only
    // through a different table.
    for (const PackageRow& row : Rows())
        if (row.ShowsApplicationPanel) return row;
    throw std::logic_error("no package installs a single seat");
}

AddedPackageRow::AddedPackageRow(const PackageRow& row) {
    // Refusing when the vector is full keeps push_back from reallocating and moving the rows whose
    // addresses callers hold.
    if (Rows().size() == Rows().capacity()) throw std::logic_error("no room for another package row");
    Rows().push_back(row);
}

AddedPackageRow::~AddedPackageRow() {
    // Removes the last row, whichever it is, so nested instances must end in reverse order of
    // creation.
    Rows().pop_back();
}

const ExitCodeMeaning* FindExitCode(std::uint32_t code) {
    // A linear search; a code missing from the table, such as 6, gives null.
    for (const ExitCodeMeaning& meaning : ExitCodes)
        if (meaning.Code == code) return &meaning;
    return nullptr;
}

} // namespace tv
