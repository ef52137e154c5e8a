/*
 * Answers the detection question for one package and one request from local evidence only: the
 * application's uninstall key and folder, a run record, firebird.conf or databases.conf, and files
 * in the requested folder. DetectInstalled picks its checks by the package's Detects value and
 * gathers each gap as a German text. It logs every gap and then the verdict, and reports Installed
 * only when no gap was found. The three application helpers are shared with it and build the key
 * path from the host's bitness on each call.
 */
#include "run/Detection.h"

#include "host/Registry.h"
#include "install/FirebirdConfig.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"
#include "util/Version.h"

namespace tv {

namespace {

// What every installation of the application puts in its folder.
constexpr const char* ApplicationProgramFile = "Norvano.exe";

// The application installer's identifier with the suffix its uninstall key carries.
constexpr const char* AppUninstallKeyName = "{6B2E91A4-3F7D-4C58-9E0A-71D4C2B85F13}_is1";

} // namespace

std::string ApplicationUninstallKey(Host& host) {
    // On a 64-bit host the key is looked for under WOW6432Node, the registry branch that holds
    // 32-bit installers' uninstall entries; a 32-bit host has only the plain branch.
    const std::string branch = host.Is64Bits()
                                   ? "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                                   : "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    return FormatText("%s\\%s", {branch, AppUninstallKeyName});
}

bool ApplicationInstalled(Host& host) {
    return host.OpenRegistry()->KeyExists(ApplicationUninstallKey(host));
}

std::string InstalledApplicationFolder(Host& host) {
    try {
        auto registry = host.OpenRegistry();
        // A key that cannot be opened gives the empty string, as does a registry error caught
        // below, so callers read empty as an unknown folder.
        if (!registry->OpenKeyReadOnly(ApplicationUninstallKey(host))) return "";
        return registry->ReadString("InstallLocation");
    } catch (const ERegistryException&) {
        return "";
    }
}

Detection DetectInstalled(const PackageRow& package, const InstallRequest& request, bool anyEdition,
                          Host& host, const RunRecords& records, RunLog& log) {
    log.Line(RequestLine(request) + " (nur Erkennung, /DETECT)");
    // The trailing delimiter is dropped so that a folder written with or without a final backslash
    // compares equal to a record's folder.
    const std::string folder = ExcludeTrailingPathDelimiter(request.Folder);
    std::vector<std::string> missing;
    std::string where = folder;
    // A case breaks off at a gap that makes its later checks pointless, and otherwise keeps
    // collecting, so one call can log several gaps.
    switch (package.Detects) {
    case DetectedBy::ApplicationKey:
        if (!ApplicationInstalled(host)) {
            missing.push_back("die Anwendung (ihr Schlüssel " + ApplicationUninstallKey(host) + ")");
            break;
        }
        where = InstalledApplicationFolder(host);
        // The key alone outlives a folder deleted by hand: the program itself must be there.
        if (where.empty()) {
            missing.push_back("der Ordner der Anwendung (InstallLocation im Schlüssel " +
                              ApplicationUninstallKey(host) + ")");
            break;
        }
        if (const std::string program = IncludeTrailingPathDelimiter(where) + ApplicationProgramFile;
            !FileExists(program)) {
            missing.push_back(program);
            break;
        }
        // The single-seat databases are judged by the single-seat package's own record. An edition
        // other than the request's (compared case-insensitively) or a record with no files counts
        // as a gap, and so does each file the record lists that the disk lacks.
        if (SingleSeatDatabasesFollow(package, request)) {
            const RunRecord record = records.Read(*SingleSeatPackage().Record);
            if (!SameText(record.Edition, request.Edition) || record.Files.empty())
                missing.push_back(
                    FormatText("die Datenbanken der Einzelplatzversion (Edition %s): kein Vermerk "
                               "eines vollständigen Laufs",
                               {request.Edition}));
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
        // Each ServerPorts entry is compared as text with the value the conf holds for its key;
        // every difference adds its own gap, and the walk goes on so all of them are logged.
        for (const ConfKeyValue& port : ServerPorts)
            if (ReadConfValue(conf, port.Key) != std::string(port.Value))
                missing.push_back(FormatText("%s=%s in %s", {port.Key, port.Value, conf}));
        break;
    }
    case DetectedBy::RecordedDatabases: {
        const RunRecord record = records.Read(*package.Record);
        if (record.Files.empty()) {
            // Files put there by hand, or a run that did not end well: nothing vouches for them.
            missing.push_back(
                "ein Vermerk eines erfolgreichen Laufs dieses Pakets (ohne ihn zählen Dateien im "
                "Ordner nicht)");
            break;
        }
        // Folders are compared case-insensitively after both lose a trailing delimiter; with
        // anyEdition the edition check below is skipped, so a record of any edition passes.
        if (!SameText(ExcludeTrailingPathDelimiter(record.Folder), folder))
            missing.push_back(
                FormatText("das Paket in %s (installiert ist es in %s)", {folder, record.Folder}));
        if (!anyEdition && !SameText(record.Edition, request.Edition))
            missing.push_back(FormatText("die Edition %s (installiert ist die Edition %s)",
                                         {request.Edition, record.Edition}));
        for (const std::string& item : RunRecords::Missing(record))
            missing.push_back(IncludeTrailingPathDelimiter(record.Folder) + item);
        where = FormatText("Edition %s in %s", {record.Edition, record.Folder});
        std::string root;
        // The aliases, where a server is registered to hold them (a run writes them there).
        if (package.Then == AfterSuccess::DatabaseAliases && GetFirebirdRoot(*host.OpenRegistry(), root)) {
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
            missing.push_back(std::string(package.Product) + " in " + folder);
        break;
    }
    for (const std::string& item : missing)
        log.Line("Nicht vorhanden: " + item);
    log.Line(missing.empty() ? "Erkennung: das Paket ist so installiert."
                             : "Erkennung: das Paket ist nicht so installiert.");
    // Any gap yields a default Detection, Installed false and Where empty, whatever where held by
    // then.
    if (!missing.empty()) return {};
    return {true, where};
}

} // namespace tv
