#include "wizard/Session.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "host/AtomicFile.h"
#include "host/Machine.h"
#include "host/QueueEventLoop.h"
#include "run/Detection.h"
#include "source/ServerConfig.h"
#include "source/http/TlsTransport.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"
#include "util/Version.h"

namespace tv {

namespace {

// The index of the drop-down entry that the switch's `edition` names: the manifest's key
// or the entry's text. Throws SwitchError for one the drop-down does not offer.
int EditionIndex(const ComboBox& editions, const std::string& edition) {
    for (size_t i = 0; i < editions.Items.size(); ++i)
        if (SameText(editions.Items[i], edition) ||
            (i < std::size(EditionKeys) && SameText(EditionKeys[i], edition)))
            return static_cast<int>(i);
    throw SwitchError(FormatText("Unbekannte Edition: \"%s\"", {edition}));
}

// Checks the update archives named by the switch, all when it names none.
void CheckArchives(TSetupWizardDlg& wizard, const std::vector<std::string>& files) {
    Form& form = wizard.GetForm();
    if (files.empty()) {
        wizard.MarkAllBtnClick(1);
        return;
    }
    const std::vector<std::string> names =
        SplitTokens(wizard.InstallIni().ReadString("UpdFileList", wizard.AppType(), ""), ';');
    for (const std::string& file : files) {
        bool offered = false;
        for (size_t i = 0; i < names.size() && i < form.cbFileList.Items.size(); ++i)
            offered = offered || SameText(names[i], file);
        if (!offered)
            throw SwitchError(FormatText("Das Archiv %s wird für die Edition %s nicht angeboten.",
                                         {file, wizard.AppType()}));
    }
    for (size_t i = 0; i < form.cbFileList.Items.size(); ++i) {
        bool named = false;
        for (const std::string& file : files)
            named = named || (i < names.size() && SameText(names[i], file));
        form.cbFileList.Items[i].Checked = named;
    }
}

// The edition keys whose entry in `section` of the manifest names archives.
std::vector<std::string> EditionsListedIn(const TSetupWizardDlg& wizard, const char* section) {
    std::vector<std::string> keys;
    for (const char* key : EditionKeys)
        if (!TrimBlanks(wizard.InstallIni().ReadString(section, key, "")).empty()) keys.emplace_back(key);
    return keys;
}

std::string Listing(const std::vector<std::string>& keys) {
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ", ") + key;
    return text.empty() ? "keine" : text;
}

// An update of the installed application takes no parameters: what the switches said of
// them goes unused, and the log says so.
void LogUnusedByUpdate(TSetupWizardDlg& wizard, const SetupSwitches& switches) {
    if (!wizard.UpdatesInstalled(switches.Package)) return;
    std::string unused;
    if (switches.SingleSeat) unused += " /TYPE";
    if (switches.Folder) unused += " /DIR";
    if (switches.Edition) unused += " /EDITION";
    wizard.Log().Line("Die Anwendung ist installiert: sie wird aktualisiert." +
                      (unused.empty() ? std::string() : " Nicht verwendet:" + unused));
}

// /LAYOUT: the offline package set from the server, through the same connection, manifest
// checks and downloads as an online run; even where an offline set lies beside the program.
std::optional<int> RunLayout(TSetupWizardDlg& wizard, const SetupSwitches& switches) {
    std::string edition;
    if (switches.Edition) {
        edition = EditionKeys[EditionIndex(wizard.GetForm().cbAppVers, *switches.Edition)];
    }
    // Only the server serves a layout (the start went there): a failed connection never
    // falls back to the set beside the program.
    if (!wizard.Online() || !wizard.HasPackageSource()) {
        wizard.Log().Line("Ohne den Update-Server kann kein Offline-Verzeichnis erstellt werden.");
        return wizard.ManifestRefused() ? ecInstallFailed : ecNoPackageSource;
    }
    wizard.MakeLayout(switches.Layout, edition);
    if (wizard.InstallState() == isRunning) return std::nullopt; // its end comes as the run's
    return ExitCodeOf(wizard);
}

// A run that needs an edition which the switches do not name: the section of the manifest
// that lists the editions it could take, and the refusal's words, with and without them.
struct EditionNeed {
    const char* Section;
    MissingEdition Refusal;
};

// Installation and detection ask the same: a single seat (but for an update of the
// installed application, which takes no parameters) and a package that always works with
// an edition need /EDITION (a data update too, where the manifest offers more than one).
std::optional<EditionNeed> EditionNeeded(const SetupSwitches& switches, bool updatesApplication) {
    const bool singleSeat = switches.SingleSeat.value_or(false) && !updatesApplication;
    const PackageRow* package = singleSeat ? &SingleSeatPackage() : FindPackage(switches.Package);
    if (switches.Edition || !package || !package->ArchiveSection) return std::nullopt;
    if (singleSeat || package->Edition == EditionShown::Always)
        return EditionNeed{package->ArchiveSection, package->EditionRefusal};
    return std::nullopt;
}

} // namespace

void CheckAgainstManifest(const TSetupWizardDlg& wizard, SetupSwitches& switches) {
    const Form& form = wizard.GetForm();
    std::optional<std::string> key; // an unknown edition is refused here
    if (switches.Edition) key = EditionKeys[EditionIndex(form.cbAppVers, *switches.Edition)];
    const bool updatesApplication = wizard.UpdatesInstalled(switches.Package);
    if (const std::optional<EditionNeed> need = EditionNeeded(switches, updatesApplication)) {
        const std::vector<std::string> offered = EditionsListedIn(wizard, need->Section);
        // A set of one edition needs no choice, but for a single seat, whose edition is
        // that of the application itself.
        if (offered.size() != 1 || switches.SingleSeat.value_or(false))
            throw SwitchError(
                FormatText("%s (%s: %s).", {need->Refusal.Text, need->Refusal.Offered, Listing(offered)}));
        switches.Edition = offered.front();
        return;
    }
    if (switches.SingleSeat.value_or(false) && !updatesApplication) {
        const std::vector<std::string> offered = EditionsListedIn(wizard, SingleSeatPackage().ArchiveSection);
        if (!SingleSeatBringsItsDatabases(*key) &&
            std::find(offered.begin(), offered.end(), *key) == offered.end())
            throw SwitchError(FormatText("Für die Edition %s (/EDITION) bietet das Paketverzeichnis keine "
                                         "Datenbanken für den Einzelplatz an (Editionen damit: %s).",
                                         {*key, Listing(offered)}));
    }
}

void PresetPages(TSetupWizardDlg& wizard, const SetupSwitches& switches) {
    Form& form = wizard.GetForm();
    if (switches.Package != 0) wizard.DoAction(switches.Package);
    if (switches.Edition) {
        const int index = EditionIndex(form.cbAppVers, *switches.Edition);
        form.cbAppVers.ItemIndex = index;
        form.cbAppVers.Text = form.cbAppVers.Items[static_cast<size_t>(index)];
        wizard.cbAppVersChange();
    }
    if (switches.SingleSeat) {
        form.rbSingle.Checked = *switches.SingleSeat;
        form.rbClient.Checked = !*switches.SingleSeat;
    }
    if (switches.Folder) form.edtFolder.Text = *switches.Folder;
    if (const PackageRow* package = FindPackage(wizard.InstallType());
        package && package->Archives == ArchiveSource::CheckedUpdates && wizard.HasPackageSource() &&
        (switches.Unattended() || !switches.Files.empty()))
        CheckArchives(wizard, switches.Files);
    wizard.ApplicationEventsIdle();
}

std::optional<int> StartWizard(TSetupWizardDlg& wizard, RunDialogs& dialogs, const SetupSwitches& switches) {
    if (wizard.GetForm().Closed) return ExitCodeOf(wizard);
    if (!switches.Unattended()) {
        PresetPages(wizard, switches);
        return std::nullopt;
    }
    // Creating a folder risks nothing; the question to cancel comes only from a request to stop.
    dialogs.AnswerUnattended({wizard.GetMsg("ConfirmCreateFolder"), wizard.GetMsg("ConfirmCancelInstall")});
    if (!switches.Layout.empty()) return RunLayout(wizard, switches);
    if (!wizard.HasPackageSource()) return ExitCodeOf(wizard);
    // The start's message (the server failed, the offline folder serves) is acknowledged as a person would.
    if (wizard.Page() == tsInfo) wizard.Dispatch([&] { wizard.CloseBtnClick(); });
    if (wizard.GetForm().Closed) return ExitCodeOf(wizard);
    SetupSwitches checked = switches;
    CheckAgainstManifest(wizard, checked);
    LogUnusedByUpdate(wizard, checked);
    PresetPages(wizard, checked);
    wizard.Dispatch([&] { wizard.NextBtnClick(); });
    if (!wizard.RunStarted() && wizard.Page() == tsParams) wizard.Dispatch([&] { wizard.NextBtnClick(); });
    // The parameters page refused the switches' values, or the system its folder; its
    // message is in the log.
    if (!wizard.RunStarted()) return wizard.FolderRefusedBySystem() ? ecInstallFailed : ecBadCommandLine;
    return std::nullopt;
}

bool UnattendedRunEnded(const TSetupWizardDlg& wizard) {
    // A rollback under way is part of the run: its end belongs in the log.
    return !wizard.RollbackRunning() &&
           (wizard.GetForm().Closed || (wizard.RunStarted() && wizard.InstallState() != isRunning));
}

int ExitCodeOf(const TSetupWizardDlg& wizard) {
    // A manifest that may not be used fails the run before anything started.
    if (!wizard.RunStarted() && wizard.ManifestRefused()) return ecInstallFailed;
    if (!wizard.RunStarted())
        return wizard.HasPackageSource() || wizard.StopWasRequested() ? ecAborted : ecNoPackageSource;
    switch (wizard.InstallState()) {
    case isSucceeded:
        return wizard.RestartNeeded() ? ecRestartNeeded : ecSuccess;
    case isFailed:
        return ecInstallFailed;
    default:
        return ecAborted;
    }
}

std::string RunLogPath(const std::string& tempFolder) {
    return IncludeTrailingPathDelimiter(tempFolder) + "tvinstall.log";
}

std::string BeginRunLog(RunLog& log, const SetupSwitches& switches, const std::string& standard,
                        const std::string& commandLine, const std::string& system, bool append) {
    auto open = [&](const std::string& path) { return append ? log.Append(path) : log.Open(path); };
    std::string instead;
    if (!switches.LogFile.empty()) {
        // A /LOG that cannot be written still leaves a log: the default one, which says why.
        auto warn = std::move(log.OnFailure);
        log.OnFailure = nullptr;
        const bool opened = open(switches.LogFile);
        log.OnFailure = std::move(warn);
        if (!opened)
            instead = FormatText(
                "Das Protokoll %s (/LOG) kann nicht geschrieben werden; es steht stattdessen in %s.",
                {switches.LogFile, standard});
    }
    // Where the default fails as well, its own warning said that the run goes without a log.
    if ((switches.LogFile.empty() || !instead.empty()) && !open(standard) && !instead.empty())
        instead = FormatText("Das Protokoll %s (/LOG) kann nicht geschrieben werden.", {switches.LogFile});
    log.Line(ProgramTitle());
    if (!instead.empty()) log.Line(instead);
    log.Line("System: " + system);
    log.Line("Kryptografie: " + TlsLibraryReport());
    log.CommandLine("Befehlszeile", commandLine);
    const char* mode = !switches.Layout.empty() ? "Offline-Verzeichnis erstellen (/LAYOUT), ohne Fenster"
                       : switches.Mode == RunMode::VerySilent ? "ohne Fenster (/VERYSILENT)"
                       : switches.Mode == RunMode::Silent     ? "nur Fortschritt (/SILENT)"
                                                              : "mit Fenster";
    log.Line(std::string("Ablauf: ") + mode);
    return instead;
}

std::optional<int> BeginSession(TSetupWizardDlg& wizard, RunDialogs& dialogs, EventLoop& loop,
                                const SessionStart& start) {
    dialogs.SetLog(wizard.Log());
    const SetupSwitches& switches = start.Switches;
    wizard.Log().OnFailure = [&start, mayShow = !switches.Unattended()](const std::string& warning) {
        if (start.Tell) start.Tell(warning, true, mayShow);
    };
    const std::string logMoved = BeginRunLog(wizard.Log(), switches, RunLogPath(start.TempFolder),
                                             start.CommandLine, SystemDescription(), false);
    if (!logMoved.empty() && start.Tell) start.Tell(logMoved, true, false);
    MarkRunUnderWay(wizard.Log(), start.TempFolder, start.CommandLine);
    // A set named on the command line is the set, or there is none: never the server instead.
    auto refuse = [&](const std::string& reason, int code) {
        const std::string text = reason + ". " + NotBegunText;
        wizard.Log().Line(text);
        if (start.Tell) start.Tell(text, true, !switches.Unattended());
        wizard.Close();
        return EndRunLog(wizard.Log(), code);
    };
    if (!switches.Source.empty() &&
        !FileExists(IncludeTrailingPathDelimiter(switches.Source) + "install.ini"))
        return refuse(
            FormatText("Im Ordner des Schalters /SOURCE liegt kein Paketverzeichnis \"install.ini\" (der "
                       "Ordner fehlt, ist leer oder nicht erreichbar): %s",
                       {switches.Source}),
            ecNoPackageSource);
    try {
        wizard.Records().CheckAll();
    } catch (const Failure& e) {
        return refuse(e.what(), ecInstallFailed);
    }
    wizard.SourceFolder = switches.Source;
    wizard.CompleteSingleSeat = switches.Unattended();
    wizard.Source().TrustedKeys = start.TrustedKeys;
    // Taken out of the environment in any case: no installer the wizard starts may read it.
    const std::string environmentPassword = TakeEnvironmentVariable(ProxyPasswordVariable);
    wizard.Source().UseProxy(
        {switches.Proxy, switches.ProxyUser, switches.ProxyPassword.value_or(environmentPassword)});
    // Likewise: the switch wins, and a value the installer cannot take is refused below.
    const std::string serverPassword = TakeEnvironmentVariable(ServerPasswordVariable);
    wizard.ServerPassword = switches.ServerPassword.value_or(serverPassword);
    wizard.ServerOnly = !switches.Layout.empty();
    wizard.Dispatch([&] { wizard.FormCreate(); });
    // The switches act on the settled mode: the server's answer first.
    loop.WaitUntil([&wizard] { return !wizard.Connecting(); });
    std::optional<int> code;
    try {
        CheckServerPassword(wizard.ServerPassword);
        code = StartWizard(wizard, dialogs, switches);
    } catch (const SwitchError& e) {
        wizard.Log().Line(e.what());
        if (start.Tell) start.Tell(e.what(), true, !switches.Unattended());
        code = ecBadCommandLine;
    }
    if (!code && switches.Unattended() && UnattendedRunEnded(wizard)) code = ExitCodeOf(wizard);
    if (!code) return std::nullopt;
    wizard.Close();
    return EndRunLog(wizard.Log(), *code);
}

std::optional<std::string> DetectionLine(TSetupWizardDlg& wizard, Host& host, bool anyEdition) {
    const InstallRequest request = wizard.PageRequest();
    const PackageRow& package = *FindPackage(request.Kind);
    const Detection detection =
        DetectInstalled(package, request, anyEdition, host, wizard.Records(), wizard.Log());
    if (!detection.Installed) return std::nullopt;
    const std::vector<PackageOption>& shown = wizard.GetForm().Packages;
    const size_t index = static_cast<size_t>(package.Kind) - 1;
    const std::string caption =
        index < shown.size() ? shown[index].Button.Caption : std::to_string(package.Kind);
    return FormatText("Installiert: %s: %s (%s)", {caption, detection.Where, ProgramTitle()});
}

int EndSession(TSetupWizardDlg& wizard) {
    wizard.Close();
    return EndRunLog(wizard.Log(), ExitCodeOf(wizard));
}

namespace {

// Without a window nobody reads a page: a run that does not end in 0 says on standard error,
// in one line a script can keep, its exit code, why, and where its log stands.
int TellExit(const std::function<void(const std::string&, bool, bool)>& tell, const RunLog& log, int code,
             const std::string& reason) {
    if (code == ecSuccess || !tell) return code;
    const std::string why = reason.empty() ? std::string("der Grund steht im Protokoll.") : OneLine(reason);
    tell(FormatText("Exit-Code %d (%s): %s | Protokoll: %s", {std::to_string(code), ExitCodeText(code), why,
                                                              log.IsOpen() ? log.FileName() : "keines"}),
         true, false);
    return code;
}

// /VERYSILENT: the wizard on a loop of posted calls, with no window toolkit at all.
int RunWithoutWindow(const SessionStart& start) {
    RunDialogs dialogs(nullptr);
    std::unique_ptr<Host> host = MakePlatformHost(dialogs);
    QueueEventLoop loop;
    TSetupWizardDlg wizard(*host, loop);
    std::string told;
    const SessionStart session = KeepingTold(start, told);
    // Watching from the start: the first download already runs inside the start.
    StopWatcher watcher(loop, [&wizard] { wizard.Dispatch([&wizard] { wizard.StopRequest(); }); });
    std::optional<int> code = BeginSession(wizard, dialogs, loop, session);
    if (!code) {
        loop.WaitUntil([&wizard] { return UnattendedRunEnded(wizard); });
        code = EndSession(wizard);
    }
    return TellUnattendedEnd(start, wizard, dialogs, told, *code);
}

// Whether the arguments ask for a run without questions, read before they could be parsed:
// /LAYOUT and /DETECT never show a window either.
bool NamesUnattended(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments)
        if (SameText(argument, "/VERYSILENT") || SameText(argument, "/SILENT") ||
            SameText(argument, "/DETECT") || SameText(argument.substr(0, 8), "/LAYOUT="))
            return true;
    return false;
}

// The /LOG file of arguments that could not all be parsed; empty for the default.
std::string LogFileNamed(const std::vector<std::string>& arguments) {
    constexpr std::string_view name = "/LOG=";
    std::string file;
    for (const std::string& argument : arguments)
        if (argument.size() > name.size() && SameText(argument.substr(0, name.size()), name))
            file = argument.substr(name.size());
    if (file.size() >= 2 && file.front() == '"' && file.back() == '"') file = file.substr(1, file.size() - 2);
    return CommandLinePathProblem(file).empty() ? file : ""; // the same rule as the parsed switch
}

std::string TempFolderOfHost() {
    RunDialogs none(nullptr);
    return MakePlatformHost(none)->TempFolder();
}

// A program that ends before any run says why (with `usage` after it, where the command
// line was wrong), and adds it to the end of the log: a run that is still going keeps its
// log where it is.
int EndBeforeRun(const ProgramStart& program, const SessionStart& start, const std::string& text, int code,
                 bool mayShow, const std::string& usage = "") {
    program.Tell(usage.empty() ? text : text + "\n\n" + usage, true, mayShow);
    RunLog log;
    const std::string logMoved = BeginRunLog(log, start.Switches, RunLogPath(start.TempFolder),
                                             start.CommandLine, SystemDescription(), true);
    if (!logMoved.empty()) program.Tell(logMoved, true, false);
    log.Line(text);
    EndRunLog(log, code);
    return mayShow ? code : TellExit(program.Tell, log, code, text);
}

// /DETECT keeps a log of its own beside the runs' logs and adds to it: a management tool
// asks often, and its questions must never push a run's log out of those kept. Past this
// size it starts anew, keeping its own earlier ones.
constexpr std::uintmax_t DetectionLogLimit = std::uintmax_t{1} << 20;

// /DETECT: this machine's answer in the management tools' terms. Installed: exit code 0 and
// one line on standard output; not installed: exit code 0 and nothing there (what is
// missing goes to the log); cannot tell: 1603 and the reason on standard error. It reads
// this machine only, waits for no other run and leaves its note of an interrupted run.
int RunDetection(const SessionStart& start) {
    RunDialogs dialogs(nullptr);
    std::unique_ptr<Host> host = MakePlatformHost(dialogs);
    QueueEventLoop loop;
    TSetupWizardDlg wizard(*host, loop);
    const SetupSwitches& switches = start.Switches;
    const std::string standard = IncludeTrailingPathDelimiter(start.TempFolder) + "tvinstall-detect.log";
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(FilePath(standard), ec);
    const bool append = !switches.LogFile.empty() || ec || size < DetectionLogLimit;
    BeginRunLog(wizard.Log(), switches, standard, start.CommandLine, SystemDescription(), append);
    wizard.LocalOnly = true;
    int code = ecSuccess;
    std::string reason;
    try {
        // The command line is checked as an installation checks it, but for what only a
        // manifest can tell. Without one, a data update without /EDITION asks for any edition; a
        // single seat's edition is never guessed, not even where an application is installed.
        CheckServerPassword(switches.ServerPassword.value_or(""));
        const PackageRow* package = FindPackage(switches.Package);
        const bool checkedUpdates = package && package->Archives == ArchiveSource::CheckedUpdates;
        if (const std::optional<EditionNeed> need = EditionNeeded(switches, false); need && !checkedUpdates)
            throw SwitchError(std::string(need->Refusal.Text) + ".");
        wizard.Records().CheckAll();
        wizard.Dispatch([&] { wizard.FormCreate(); });
        PresetPages(wizard, switches);
        const std::optional<std::string> installed =
            DetectionLine(wizard, *host, !switches.Edition && checkedUpdates);
        if (installed && start.Tell) start.Tell(*installed, false, false);
    } catch (const SwitchError& e) {
        reason = e.what();
        code = ecBadCommandLine;
    } catch (const std::exception& e) {
        reason = "Ob das Paket installiert ist, lässt sich nicht feststellen: " + std::string(e.what());
        code = ecInstallFailed;
    }
    if (!reason.empty()) wizard.Log().Line(reason);
    wizard.Close();
    EndRunLog(wizard.Log(), code);
    return TellExit(start.Tell, wizard.Log(), code, reason);
}

} // namespace

int RunProgram(const ProgramStart& program) {
    SessionStart start;
    start.CommandLine = program.CommandLine;
    start.Tell = program.Tell;
    start.TrustedKeys = program.TrustedKeys;
    start.TempFolder = TempFolderOfHost();
    try {
        start.Switches = ParseSwitches(program.Arguments);
    } catch (const SwitchError& e) {
        start.Switches.LogFile = LogFileNamed(program.Arguments);
        return EndBeforeRun(program, start, e.what(), ecBadCommandLine, !NamesUnattended(program.Arguments),
                            SwitchUsage());
    }
    const bool mayShow = !start.Switches.Unattended();
    if (start.Switches.Help || start.Switches.Version) {
        program.Tell(start.Switches.Help ? SwitchUsage() : ProgramTitle(), false, mayShow);
        return ecSuccess;
    }
    if (start.Switches.Detect) return RunDetection(start);
    if (start.Switches.Mode != RunMode::VerySilent && program.CanShowWindow && !program.CanShowWindow())
        return EndBeforeRun(program, start, NoDisplayText, ecBadCommandLine, false);
    CatchStopRequests();
    std::string lockProblem;
    const std::unique_ptr<InstallationLock> lock = LockInstallation(lockProblem);
    if (!lock && lockProblem.empty())
        return EndBeforeRun(program, start, AlreadyRunningText, ecAlreadyRunning, mayShow);
    if (!lock)
        return EndBeforeRun(program, start, lockProblem + ". " + NotBegunText, ecInstallFailed, mayShow);
    if (start.Switches.Mode == RunMode::VerySilent) return RunWithoutWindow(start);
    return program.RunWindowed(start);
}

namespace {

// The line of a run's note that names its log; the first line is the one logged.
constexpr std::string_view MarkedLogKey = "\nProtokoll: ";

// The end line's mark of the run that held the note: the one line that tells, beside
// lines that refused runs add to the same log, that this run ended.
std::string RunEndMark(const std::string& began) {
    return "; Lauf vom " + began;
}

// Whether the run that left `note` ended after all: its end line reached the disk, but a
// power cut came before the note's removal did. `log` is this run's, already opened, which
// moved a log of the same name to its first earlier number.
bool NotedRunEnded(const RunLog& log, const std::string& note) {
    constexpr std::string_view began = "Beginn ";
    const size_t comma = note.find(", Befehlszeile: ");
    const size_t key = note.rfind(MarkedLogKey);
    if (note.rfind(began, 0) != 0 || comma == std::string::npos || key == std::string::npos) return false;
    const std::string path = note.substr(key + MarkedLogKey.size());
    const std::string file = path == log.FileName() ? EarlierRunLogName(path, 1) : path;
    try {
        return ReadFileBytes(file).find(RunEndMark(note.substr(began.size(), comma - began.size()))) !=
               std::string::npos;
    } catch (const Failure&) {
        return false; // a log that is gone or unreadable proves nothing
    }
}

} // namespace

void MarkRunUnderWay(RunLog& log, const std::string& tempFolder, const std::string& commandLine) {
    log.RunMarker = IncludeTrailingPathDelimiter(tempFolder) + "tvinstall.running";
    if (FileExists(log.RunMarker)) {
        std::string earlier;
        try {
            earlier = ReadFileBytes(log.RunMarker);
        } catch (const Failure& e) {
            earlier = e.what();
        }
        if (!NotedRunEnded(log, earlier))
            log.Line(
                "Der vorige Lauf auf diesem Rechner wurde nicht beendet (abgebrochen, beendet erzwungen oder "
                "Stromausfall); was er begonnen hat, ist womöglich unvollständig: " +
                earlier.substr(0, earlier.rfind(MarkedLogKey)));
    }
    log.RunBegan = TimeStamp();
    try {
        // On the disk at once: a power cut is one of the ends it is there to tell.
        ReplaceFileContent(log.RunMarker,
                           FormatText("Beginn %s, Befehlszeile: %s%s%s",
                                      {log.RunBegan, MaskSecrets(commandLine), MarkedLogKey, log.FileName()}),
                           true); // private, as the logs are
    } catch (const Failure& e) {
        log.Line(e.what());
        log.RunMarker.clear();
    }
}

int EndRunLog(RunLog& log, int exitCode) {
    log.Line(
        FormatText("Ende: Exit-Code %d (%s)%s", {std::to_string(exitCode), ExitCodeText(exitCode),
                                                 log.RunMarker.empty() ? "" : RunEndMark(log.RunBegan)}));
    // The log and the run's end are on the disk before the exit code is. The note goes after
    // the end line: a power cut between the two leaves a note whose run's end line the next
    // run finds, so that it neither loses the end nor takes this run for cut short.
    if (log.IsOpen()) FlushFile(log.FileName());
    if (!log.RunMarker.empty()) {
        std::error_code ignored; // one that stays only makes the next run say more than needed
        if (std::filesystem::remove(FilePath(log.RunMarker), ignored))
            FlushFolder(ExtractFilePath(log.RunMarker));
    }
    NoteRunEnded();
    return exitCode;
}

SessionStart KeepingTold(const SessionStart& start, std::string& told) {
    SessionStart keeping = start;
    keeping.Tell = [tell = start.Tell, &told](const std::string& text, bool error, bool mayShow) {
        if (error) told = text;
        if (tell) tell(text, error, mayShow);
    };
    return keeping;
}

int TellUnattendedEnd(const SessionStart& start, TSetupWizardDlg& wizard, const RunDialogs& dialogs,
                      const std::string& told, int code) {
    // The outcome page first; a refused start has told its reason, a refused page its message.
    std::string reason = wizard.OutcomeText();
    if (reason.empty()) reason = !told.empty() ? told : dialogs.LastMessage();
    return TellExit(start.Tell, wizard.Log(), code, reason);
}

} // namespace tv
