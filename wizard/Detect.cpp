// /DETECT: whether a package stands installed as the switches ask, for a management
// tool's detection rule. Nothing is changed; what is missing goes to the log.
#include "wizard/SetupWizardDlg.h"

#include <filesystem>

#include "host/Registry.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"

namespace tv {

namespace {

// The active value of `key` in a configuration file's lines ("Key = Value", quotes off); none
// for a key that stands only commented.
std::optional<std::string> ActiveValue(const std::vector<std::string>& lines, const std::string& key) {
    std::optional<std::string> found;
    for (const std::string& line : lines) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos || line.empty() || line[0] == '#') continue;
        if (!SameText(TrimBlanks(line.substr(0, equals)), key)) continue;
        std::string value = TrimBlanks(line.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        found = value;
    }
    return found;
}

} // namespace

std::vector<std::string> TSetupWizardDlg::MissingArchiveFiles(const std::string& folder) {
    std::vector<std::string> missing;
    // The archives are had and read as a run would (online into the temporary folder, whence
    // they go again); only their directories are read.
    const int state = FInstallState;
    FInstallState = isRunning;
    FRunFiles.clear();
    std::vector<std::string> copies;
    for (const std::string& name : SplitTokens(FRequest.Archives, ';')) {
        std::string path;
        if (const std::string failure = FetchArchive(name, path, copies); !failure.empty())
            missing.push_back(FormatText("das Archiv %s ist nicht zu prüfen: %s", {name, failure}));
    }
    FInstallState = state;
    std::error_code ignored;
    for (const std::string& copy : copies)
        std::filesystem::remove(FilePath(copy), ignored);
    for (const std::string& file : FRunFiles)
        if (!FileExists(IncludeTrailingPathDelimiter(folder) + file))
            missing.push_back(IncludeTrailingPathDelimiter(folder) + file);
    return missing;
}

bool TSetupWizardDlg::DetectInstalled() {
    const PackageRow* package = FindPackage(FInstallType);
    if (!package) return false;
    FRequest = RequestFromPage(*package);
    FLog.Line(RequestLine(FRequest) + " (nur Erkennung, /DETECT)");
    const std::string folder = FRequest.Folder;
    std::vector<std::string> missing;
    switch (package->Kind) {
    case pkApplication:
        if (!IsAppInstalled())
            missing.push_back("die Anwendung (ihr Schlüssel " + AppUninstallKey() + ")");
        else if (SingleSeatDatabasesFollow(*package, FRequest))
            if (const std::string databases = MissingSingleSeatDatabases(FRequest.Edition);
                !databases.empty())
                missing.push_back(databases);
        break;
    case pkDatabaseServer: {
        const std::string conf = IncludeTrailingPathDelimiter(folder) + "firebird.conf";
        if (!FileExists(conf)) {
            missing.push_back(conf);
            break;
        }
        const std::vector<std::string> lines = LoadTextLines(conf).Lines;
        for (const ConfKeyValue& port : ServerPorts)
            if (ActiveValue(lines, port.Key) != std::string(port.Value))
                missing.push_back(FormatText("%s=%s in %s", {port.Key, port.Value, conf}));
        break;
    }
    case pkDatabaseFiles:
    case pkDataUpdate: {
        missing = MissingArchiveFiles(folder);
        std::string root;
        auto registry = FHost.OpenRegistry();
        // The aliases, where a server is registered to hold them (a run writes them there).
        if (package->Then == AfterSuccess::DatabaseAliases && !FRequest.SingleSeat &&
            GetFirebirdRoot(*registry, root)) {
            const std::string conf = IncludeTrailingPathDelimiter(root) + "databases.conf";
            const std::vector<std::string> lines =
                FileExists(conf) ? LoadTextLines(conf).Lines : std::vector<std::string>{};
            for (const TDatabaseFile& database : DatabaseFiles) {
                const std::string path = IncludeTrailingPathDelimiter(folder) + database.FileName;
                if (ActiveValue(lines, database.Alias) != path)
                    missing.push_back(FormatText("der Alias %s=%s in %s", {database.Alias, path, conf}));
            }
        }
        break;
    }
    case pkCompanionApp:
        // Stockado's installer leaves its uninstaller in its folder, as every one of ours.
        if (!FileExists(IncludeTrailingPathDelimiter(folder) + "unins000.exe"))
            missing.push_back("Stockado in " + folder);
        break;
    default:
        break;
    }
    for (const std::string& item : missing)
        FLog.Line("Nicht vorhanden: " + item);
    FLog.Line(missing.empty() ? "Erkennung: das Paket ist so installiert."
                              : "Erkennung: das Paket ist nicht so installiert.");
    return missing.empty();
}

} // namespace tv
