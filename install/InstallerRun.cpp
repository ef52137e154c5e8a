/*
 * Turns an install request and an installer's end into text. It builds the command lines for
 * running and uninstalling, judges an exit code through PackageTable's exit-code table, and writes
 * the run log's lines for a request and for a configuration change. FindPackage supplies the row
 * that decides which details of a request a log line names.
 */
#include "install/InstallerRun.h"

#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

InstallStateValue StateOf(InstallerOutcome outcome) {
    switch (outcome) {
    case InstallerOutcome::Succeeded:
    case InstallerOutcome::SucceededRestartNeeded:
        return isSucceeded;
    case InstallerOutcome::Aborted:
        return isAborted;
    case InstallerOutcome::Failed:
        break;
    }
    // Failed, and any value outside the enumeration, end up here.
    return isFailed;
}

// Whether the package works with the request's edition (the server and the companion never do).
bool EditionUsed(const InstallRequest& request) {
    const PackageRow* package = FindPackage(request.Kind);
    // An empty edition or an unknown package number is never reported as used.
    if (request.Edition.empty() || !package) return false;
    return package->Edition == EditionShown::Always ||
           (package->Edition == EditionShown::ForSingleSeat && request.SingleSeat);
}

} // namespace

std::string QuotedPath(const std::string& path) {
    return "\"" + path + "\"";
}

// For example, 3010 gives isSucceeded, an empty reason and the restart flag set. Code 4 gives
// isFailed with the log line plus "." as its reason, and code 7 gives the unknown-code text.
// Cancel codes 2 and 5 give isAborted with no reason.
InstallerEnd JudgeInstallerEnd(std::uint32_t exitCode) {
    const ExitCodeMeaning* meaning = FindExitCode(exitCode);
    const std::string code = std::to_string(exitCode);
    const std::string logLine = FormatText("Das Installationsprogramm endete mit Code %d: %s",
                                           {code, meaning ? meaning->Meaning : "nicht dokumentiert"});
    // A code the installers do not document: a failure the user can read, never a hidden window.
    if (!meaning)
        return {isFailed, FormatText("Das Installationsprogramm endete mit dem unbekannten Code %d.", {code}),
                logLine};
    // A documented failure is a reason too: the page shows the code and its meaning.
    return {StateOf(meaning->Outcome), meaning->Outcome == InstallerOutcome::Failed ? logLine + "." : "",
            logLine, meaning->Outcome == InstallerOutcome::SucceededRestartNeeded};
}

std::string InstallerCommandLine(const std::string& path, const Installer& installer,
                                 const InstallRequest& request) {
    return QuotedPath(path) + " " + installer.Parameters(request);
}

std::string UninstallCommandLine(const std::string& folder) {
    // Runs "unins000.exe" from the folder with "/silent".
    return QuotedPath(IncludeTrailingPathDelimiter(folder) + "unins000.exe") + " /silent";
}

bool SingleSeatDatabasesFollow(const PackageRow& package, const InstallRequest& request) {
    // A single seat of "Solan" gives true; "Brisa" gives false because its installer brings the
    // databases itself. Only the row whose Then is SingleSeatDatabases qualifies.
    return package.Then == AfterSuccess::SingleSeatDatabases && request.SingleSeat &&
           !SingleSeatBringsItsDatabases(request.Edition);
}

std::string SingleSeatDatabaseFolder(const std::string& applicationFolder) {
    // "C:\Norvano 6" becomes "C:\Norvano 6\System\db\" on Windows, always with a trailing
    // delimiter.
    return IncludeTrailingPathDelimiter(applicationFolder) + "System" + PathDelimiter + "db" + PathDelimiter;
}

std::string RequestLine(const InstallRequest& request) {
    const PackageRow* package = FindPackage(request.Kind);
    // For package 1 as a single seat of "Solan", the result reads "..., Einzelplatz, Edition
    // Solan". A client of package 1 never names an edition.
    return FormatText(
        "Installation von Paket %d: Ordner \"%s\"%s%s%s",
        {std::to_string(request.Kind), request.Folder,
         package && package->ShowsApplicationPanel ? (request.SingleSeat ? ", Einzelplatz" : ", Client") : "",
         EditionUsed(request) ? ", Edition " + request.Edition : "",
         request.Archives.empty() ? "" : ", Archive " + request.Archives});
}

std::string ConfChangeLine(const ConfChange& change) {
    // A key new to the file shows its old value as "".
    return FormatText("Firebird-Konfiguration %s: %s \"%s\" -> \"%s\"",
                      {change.File, change.Key, change.OldValue, change.NewValue});
}

} // namespace tv
