// The five packages side by side, one row each: the installer and its command line, what
// the parameters page shows and presets, how the folder is checked, where the archives of
// a database run come from and where it records them, how detection finds the package,
// which switches it takes, and the info page's text after success. The installers' exit
// codes, with their meaning, are a table of their own. A sixth package is one row (and
// its entries in the text table).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "util/IniStore.h"

namespace tv {

// The packages by name; the values are the numbers the selection page shows.
enum PackageKind : int {
    pkApplication = 1,
    pkDatabaseServer = 2,
    pkDatabaseFiles = 3,
    pkDataUpdate = 4,
    pkCompanionApp = 5,
};

// The manifest's keys of the product editions, in the order of the edition drop-down.
constexpr const char* EditionKeys[] = {"Brisa", "Solan", "Tavik"};
// "Brisa, Solan oder Tavik": the editions as the usage text names them.
std::string EditionsListed();
// Whether a single seat of `edition` brings its databases with its own installer.
bool SingleSeatBringsItsDatabases(const std::string& edition);

// What the parameters page (or a command line) decided, captured when the run starts: the
// run works from it, never from the window's fields.
struct InstallRequest {
    PackageKind Kind = pkApplication;
    std::string Folder;
    bool SingleSeat = false;    // the application as a single seat, not a network client
    std::string Edition;        // the manifest's key: "Brisa", "Solan" or "Tavik"
    std::string Archives;       // a database run's archives, ";" between names
    std::string ServerPassword; // the server's SYSDBA password; empty: the built-in one
};

enum class ServerFolder { Installation, Updates };

struct Installer {
    const char* FileName;
    ServerFolder Folder;
    std::string (*Parameters)(const InstallRequest& request); // after the program's path
};

// The application's update, run instead of its installer when the application is there.
extern const Installer ApplicationUpdate;

enum class EditionShown { Never, Always, ForSingleSeat };
// How the parameters page checks the folder before anything is fetched. MustBeWritable: an
// installer makes it, so it must exist as a folder that takes new files or be one that
// can be made.
enum class FolderCheck { None, OfferToCreate, MustExistWithACheckedArchive, MustBeWritable };
enum class ArchiveSource { None, ClientDatabases, CheckedUpdates };
// What a success does beyond its text on the info page.
enum class AfterSuccess { Nothing, SingleSeatDatabases, ServerPorts, DatabaseAliases };
// How detection tells that the package stands installed.
enum class DetectedBy {
    ApplicationKey,      // its uninstall key, its folder and program; a single seat's databases
    ServerConfiguration, // firebird.conf in the folder, with the ports a run sets
    RecordedDatabases,   // the record of a run that ended well, its files, the aliases
    UninstallerInFolder, // the uninstaller its installer leaves in the folder
};
// The registry values (under the setup key) where a package's database run records what
// it installed, for detection and for the next run.
struct RecordNames {
    const char* Edition;
    const char* Folder;
    const char* Files; // "name|size" with ";" between them
};
// What a run told to install without /EDITION hears: the refusal, and what the manifest's
// section offers instead.
struct MissingEdition {
    const char* Text;
    const char* Offered;
};

struct PackageRow {
    PackageKind Kind;
    const char* Product;           // in detection's log lines
    const Installer* Setup;        // null for a package of archives
    const Installer* Update;       // run instead of Setup where the package is installed
    const char* ProgramFolderName; // the preset below the programs folder; null: the data folder
    bool ShowsApplicationPanel;    // client or single seat (the switch /TYPE)
    bool ShowsUpdateList;
    EditionShown Edition;
    FolderCheck Check;
    ArchiveSource Archives;
    const char* ArchiveSection;    // the manifest's section naming its database run's archives
    const RecordNames* Record;     // where its database run records them; null: none
    MissingEdition EditionRefusal; // for a database run without /EDITION
    bool TakesServerPassword;      // the switch /SYSDBAPASSWORD
    DetectedBy Detects;
    AfterSuccess Then;
    const char* SuccessKey; // the [Msg] text of the info page
};

// Every package's row, in the selection page's order.
std::span<const PackageRow> PackageRows();
// The row of a package; null for a number that names none.
const PackageRow* FindPackage(int kind);
// The package that installs a single seat (the switch /TYPE), whose databases follow it.
const PackageRow& SingleSeatPackage();

// A made-up row added to the table for as long as this lives: tests show with it that a
// package is a row. Never used by the program.
class AddedPackageRow {
public:
    explicit AddedPackageRow(const PackageRow& row);
    ~AddedPackageRow();
    AddedPackageRow(const AddedPackageRow&) = delete;
    AddedPackageRow& operator=(const AddedPackageRow&) = delete;
};

// The archives that `manifest` names for `edition` (for every edition when empty) in every
// package's section, each once and exactly as a run reads it, blanks and all; names of
// blanks alone are left out.
std::vector<std::string> ListedArchives(const IniStore& manifest, const std::string& edition = "");

enum class InstallerOutcome { Succeeded, SucceededRestartNeeded, Aborted, Failed };

struct ExitCodeMeaning {
    std::uint32_t Code;
    InstallerOutcome Outcome;
    const char* Meaning; // in the installers' own words, for the run log
};

// What an installer's exit code means; null for a code the installers do not document.
const ExitCodeMeaning* FindExitCode(std::uint32_t code);

} // namespace tv
