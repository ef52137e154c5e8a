// /DETECT: whether a package stands installed as the switches ask, for a management
// tool's detection rule, from this machine alone: the registry, the records of runs that
// ended well, the files. Never the server or a package set; nothing is changed; what is
// missing goes to the log.
#include "wizard/SetupWizardDlg.h"

#include "host/Registry.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"
#include "util/Version.h"

namespace tv {

namespace {

// What every installation of the application puts in its folder.
constexpr const char* ApplicationProgramFile = "Norvano.exe";

} // namespace

TSetupWizardDlg::Detection TSetupWizardDlg::DetectInstalled(bool anyEdition) {
    const PackageRow* package = FindPackage(FInstallType);
    if (!package) throw Failure("Unbekanntes Paket");
    FRequest = RequestFromPage(*package);
    FLog.Line(RequestLine(FRequest) + " (nur Erkennung, /DETECT)");
    const std::string folder = ExcludeTrailingPathDelimiter(FRequest.Folder);
    std::vector<std::string> missing;
    std::string where = folder;
    switch (package->Detects) {
    case DetectedBy::ApplicationKey:
        if (!IsAppInstalled()) {
            missing.push_back("die Anwendung (ihr Schlüssel " + AppUninstallKey() + ")");
            break;
        }
        where = InstalledApplicationFolder();
        // The key alone outlives a folder deleted by hand: the program itself must be there.
        if (where.empty()) {
            missing.push_back("der Ordner der Anwendung (InstallLocation im Schlüssel " + AppUninstallKey() +
                              ")");
            break;
        }
        if (const std::string program = IncludeTrailingPathDelimiter(where) + ApplicationProgramFile;
            !FileExists(program)) {
            missing.push_back(program);
            break;
        }
        if (SingleSeatDatabasesFollow(*package, FRequest)) {
            const RunRecord record = FRecords.Read(SingleSeatRecordNames());
            if (!SameText(record.Edition, FRequest.Edition) || record.Files.empty())
                missing.push_back(
                    FormatText("die Datenbanken der Einzelplatzversion (Edition %s): kein Vermerk "
                               "eines vollständigen Laufs",
                               {FRequest.Edition}));
            for (const std::string& item : RunRecords::Missing(record))
                missing.push_back(item + " in " + record.Folder);
            where += FormatText(", Einzelplatz der Edition %s, Datenbanken in %s",
                                {record.Edition, record.Folder});
        }
        break;
    case DetectedBy::ServerConfiguration: {
        const std::string conf = IncludeTrailingPathDelimiter(folder) + "firebird.conf";
        if (!FileExists(conf)) {
            missing.push_back(conf);
            break;
        }
        for (const ConfKeyValue& port : ServerPorts)
            if (ReadConfValue(conf, port.Key) != std::string(port.Value))
                missing.push_back(FormatText("%s=%s in %s", {port.Key, port.Value, conf}));
        break;
    }
    case DetectedBy::RecordedDatabases: {
        const RunRecord record = FRecords.Read(*package->Record);
        if (record.Files.empty()) {
            // Files put there by hand, or a run that did not end well: nothing vouches for them.
            missing.push_back(
                "ein Vermerk eines erfolgreichen Laufs dieses Pakets (ohne ihn zählen Dateien im "
                "Ordner nicht)");
            break;
        }
        if (!SameText(ExcludeTrailingPathDelimiter(record.Folder), folder))
            missing.push_back(
                FormatText("das Paket in %s (installiert ist es in %s)", {folder, record.Folder}));
        if (!anyEdition && !SameText(record.Edition, FRequest.Edition))
            missing.push_back(FormatText("die Edition %s (installiert ist die Edition %s)",
                                         {FRequest.Edition, record.Edition}));
        for (const std::string& item : RunRecords::Missing(record))
            missing.push_back(IncludeTrailingPathDelimiter(record.Folder) + item);
        where = FormatText("Edition %s in %s", {record.Edition, record.Folder});
        std::string root;
        // The aliases, where a server is registered to hold them (a run writes them there).
        if (package->Then == AfterSuccess::DatabaseAliases && GetFirebirdRoot(*FHost.OpenRegistry(), root)) {
            const std::string conf = IncludeTrailingPathDelimiter(root) + "databases.conf";
            for (const TDatabaseFile& database : DatabaseFiles) {
                const std::string path = IncludeTrailingPathDelimiter(record.Folder) + database.FileName;
                if (ReadConfValue(conf, database.Alias) != path)
                    missing.push_back(FormatText("der Alias %s=%s in %s", {database.Alias, path, conf}));
            }
        }
        break;
    }
    case DetectedBy::UninstallerInFolder:
        // Our installers leave their uninstaller in the folder they install to.
        if (!FileExists(IncludeTrailingPathDelimiter(folder) + "unins000.exe"))
            missing.push_back(std::string(package->Product) + " in " + folder);
        break;
    }
    for (const std::string& item : missing)
        FLog.Line("Nicht vorhanden: " + item);
    FLog.Line(missing.empty() ? "Erkennung: das Paket ist so installiert."
                              : "Erkennung: das Paket ist nicht so installiert.");
    if (!missing.empty()) return {};
    const size_t index = static_cast<size_t>(package->Kind) - 1;
    const std::string caption =
        index < FForm.Packages.size() ? FForm.Packages[index].Button.Caption : std::to_string(package->Kind);
    return {true, FormatText("Installiert: %s: %s (%s)", {caption, where, ProgramTitle()})};
}

} // namespace tv
