// The install run: its start, the InstallState property (the one place where an
// outcome becomes visible and has consequences), and the ends of installer processes.
#include "wizard/SetupWizardDlg.h"

#include <algorithm>
#include <filesystem>

#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

void TSetupWizardDlg::StartInstall() {
    const PackageRow* package = FindPackage(FInstallType);
    if (!package) return;
    // A new run reports its own failures only, and never rolls back what succeeded before.
    FErrorMsg.clear();
    FRestartNeeded = false;
    FPrevInstallType = -1; // a run the user starts follows none
    UnInstallProc.CommandLine.clear();
    FRequest = RequestFromPage(*package);
    FLog.Line(RequestLine(FRequest));
    FEngine.DropHandedOn();
    // Nothing is begun that could not end: a file the signed manifest does not vouch for,
    // or a single seat whose databases cannot follow (its installer would leave an
    // application without them; offline they are had and checked whole now, and those
    // copied from another volume wait in the temporary folder for its database run).
    try { // a malformed list (an empty or a folder name) fails the run it belongs to, visibly
        FErrorMsg = FSource.Unvouched(RunFiles(*package));
        if (FErrorMsg.empty() && SingleSeatDatabasesDue()) {
            const std::vector<std::string> archives = SplitTokens(SingleSeatArchives(), ';');
            if (archives.empty()) {
                FErrorMsg = NoSingleSeatDatabasesText();
            } else {
                // Online they are downloaded after the installer, where the room is checked.
                RunPlan plan = PlanRun(archives, "");
                FErrorMsg = FEngine.Refusal(plan, !FOnline);
                if (FErrorMsg.empty() && !FOnline) { // had before the installer runs; a copy can be stopped
                    SetInstallState(isRunning);
                    FEngineStep = EngineStep::AcquireForSingleSeat;
                    FEngine.Start(std::move(plan));
                    return; // the installer follows at the run's end
                }
            }
        }
    } catch (const Failure& e) {
        FErrorMsg = e.what();
    }
    if (!FErrorMsg.empty()) {
        SetInstallState(isFailed);
        return;
    }
    ContinueInstall();
}

void TSetupWizardDlg::ContinueInstall() {
    const PackageRow* package = FindPackage(FInstallType);
    if (!package) return;
    if (package->Then == AfterSuccess::ServerPorts) KeepServerAliases();
    if (package->Setup)
        RunPackageInstaller(*package);
    else
        InstallDatabases(FRequest.Folder, FRequest.Archives);
}

std::vector<std::string> TSetupWizardDlg::RunFiles(const PackageRow& package) const {
    std::vector<std::string> files;
    if (package.Setup)
        files.emplace_back(UpdatesInstalled(package.Kind) ? package.Update->FileName
                                                          : package.Setup->FileName);
    for (const std::string& archive :
         SplitTokens(SingleSeatDatabasesDue() ? SingleSeatArchives() : FRequest.Archives, ';'))
        files.push_back(archive);
    return files;
}

void TSetupWizardDlg::SetInstallState(int value) {
    // A run has one outcome: once aborted, nothing makes it a success.
    if (FInstallState == isAborted && value == isSucceeded) {
        FLog.Line("Der Lauf wurde abgebrochen: er endet nicht als erfolgreich.");
        return;
    }
    FInstallState = value;
    // A database run still under way ends with the run (a failure of the window's own).
    if (value != isRunning) FEngine.Stop();
    // A run's copies go with its end; a single seat's wait for its database run.
    if (value != isRunning && !(value == isSucceeded && SingleSeatDatabasesDue())) FEngine.DropHandedOn();
    FForm.CloseBtn.Caption = GetWizardText("CloseBtn");
    FForm.CloseBtn.Visible = true; // hidden while a set took its names
    FForm.BackBtn.Visible = true;
    switch (value) {
    case isRunning:
        FForm.NextBtn.Visible = false;
        FForm.BackBtn.Visible = false;
        FForm.CloseBtn.Caption = GetWizardText("CancelBtn");
        break;
    case isSucceeded:
        Succeeded();
        break;
    case isAborted:
        Aborted();
        break;
    case isFailed: {
        FForm.Visible = true;
        // A step that failed without a word still leaves the page a reason to show; one that
        // the list below holds already is not said twice.
        const std::vector<std::string>& listed = FForm.ErrList.Items;
        std::string text = GetMsg("InstallError");
        if (FErrorMsg.empty())
            text += "\n\r" + UnreportedReason();
        else if (std::find(listed.begin(), listed.end(), FErrorMsg) == listed.end())
            text += "\n\r" + FErrorMsg;
        ShowError(text);
        // A single seat's databases that failed after its application: the line that completes it.
        if (FPrevInstallType == pkApplication)
            AddErrorLine(RunRecords::SingleSeatCompletionLine(FRequest.Edition), false);
        break;
    }
    default:
        break;
    }
}

std::string TSetupWizardDlg::UnreportedReason() const {
    std::string text = "Der Grund wurde nicht gemeldet.";
    if (FLog.IsOpen())
        text += FormatText(" Das Protokoll %s nennt die Schritte des Laufs.", {FLog.FileName()});
    return text;
}

void TSetupWizardDlg::Succeeded() {
    const std::string& folder = FRequest.Folder;
    FForm.lblStatusInfo.Caption = GetMsg("InstallSuccess");
    UnInstallProc.CommandLine = UninstallCommandLine(folder);
    FForm.lblInfo.Caption = GetWizardText("capInfo");
    const PackageRow* package = FindPackage(FInstallType);
    if (!package) return;
    try {
        if (UpdatesInstalled(package->Kind)) {
            FLog.Line("Die Aktualisierung der Anwendung wurde erfolgreich durchgeführt.");
            UnInstallProc.CommandLine.clear(); // an update is never undone: the application was there before
            if (SingleSeatDatabasesDue()) return; // what is missing follows (InstallProcTerminate)
            // The window: a single seat whose databases are not all there says so, and how to
            // complete it, instead of ending.
            const RunRecord record = FRecords.ReadOrNone(*SingleSeatPackage().Record);
            if (const std::string missing =
                    record.Edition.empty() ? "" : FRecords.MissingSingleSeat(record.Edition);
                !missing.empty()) {
                FForm.Visible = true;
                ShowInfo("Die Anwendung wurde aktualisiert. " + missing + " " +
                         RunRecords::SingleSeatCompletionLine(record.Edition));
                return;
            }
            Close(); // the update is done: the program ends
            return;
        }
        // Installers ran with the window hidden; database runs never hide it.
        if (package->Setup) FForm.Visible = true;
        // The single seat's databases follow as a run of their own (InstallProcTerminate).
        if (SingleSeatDatabasesDue()) return;
        if (!package->Setup)
            FRecords.Write(RunRecords::NamesOf(ChosenPackage()),
                           RunRecords::Of(FRequest.Edition, FDataBaseFolder, FRunFiles));
        std::string successKey = package->SuccessKey;
        switch (package->Then) {
        case AfterSuccess::SingleSeatDatabases:
            if (FRequest.SingleSeat) successKey = "SingleInstallSuccess";
            break;
        case AfterSuccess::ServerPorts:
            FSrvFolder = folder;
            FConfigFile = IncludeTrailingPathDelimiter(FSrvFolder) + "firebird.conf";
            for (const ConfKeyValue& port : ServerPorts)
                LogChanges(SetFirebirdConfValue(FConfigFile, port.Key, port.Value));
            RestoreServerAliases(FSrvFolder);
            FSrvInstalled = true;
            break;
        case AfterSuccess::DatabaseAliases:
            if (FPrevInstallType == pkApplication) { // the end of a single seat's follow-up run
                FPrevInstallType = -1;
                successKey = "SingleInstallSuccess";
            } else { // a single seat's databases are not the server's
                WriteAliasEntries();
            }
            break;
        case AfterSuccess::Nothing:
            break;
        }
        ShowInfo(GetMsg(successKey));
    } catch (const std::exception& e) {
        // The package is in place but its configuration is not: the user must learn that.
        FErrorMsg = e.what();
        SetInstallState(isFailed);
    }
}

void TSetupWizardDlg::InstallSingleSeatDatabases() {
    // The single seat gets its databases in its own folder.
    const std::string target = FRecords.SingleSeatFolder(FRequest, FAppInstalled);
    if (FAppInstalled) { // completing an installation: what is there stays, a folder gone comes back
        FLog.Line(FRecords.MissingSingleSeat(FRequest.Edition) + " Sie werden nachinstalliert.");
        std::error_code ignored; // a folder that cannot be made fails the extraction, which says so
        std::filesystem::create_directories(FilePath(target), ignored);
    }
    // Noted before the first file: a run cut short leaves a record that says so.
    FRecords.Write(*SingleSeatPackage().Record, {FRequest.Edition, ExcludeTrailingPathDelimiter(target), {}});
    FDataBaseFolder = target;
    FPrevInstallType = pkApplication;
    SetInstallType(pkDatabaseFiles);
    InstallDatabases(target, SingleSeatArchives());
}

void TSetupWizardDlg::WriteAliasEntries() {
    std::string configFile;
    if (FSrvInstalled) {
        configFile = IncludeTrailingPathDelimiter(FSrvFolder) + "databases.conf";
    } else {
        auto registry = FHost.OpenRegistry();
        std::string root;
        if (GetFirebirdRoot(*registry, root))
            configFile = IncludeTrailingPathDelimiter(root) + "databases.conf";
    }
    if (configFile.empty()) return;
    FConfigFile = configFile;
    LogChanges(WriteDatabaseAliases(FConfigFile, FDataBaseFolder));
}

void TSetupWizardDlg::KeepServerAliases() {
    FKeptAliases.clear();
    std::string root;
    auto registry = FHost.OpenRegistry();
    if (!GetFirebirdRoot(*registry, root)) return;
    const std::string conf = IncludeTrailingPathDelimiter(root) + "databases.conf";
    try {
        FKeptAliases = ReadAliases(conf);
    } catch (const Failure& e) {
        FLog.Line("Die Aliase des installierten Servers können nicht gelesen werden: " +
                  std::string(e.what()));
        return;
    }
    if (!FKeptAliases.empty())
        FLog.Line(FormatText("Die Aliase des installierten Servers werden aufbewahrt: %d aus %s",
                             {std::to_string(FKeptAliases.size()), conf}));
}

void TSetupWizardDlg::RestoreServerAliases(const std::string& serverFolder) {
    const std::string conf = IncludeTrailingPathDelimiter(serverFolder) + "databases.conf";
    for (const ConfAlias& alias : RestoreAliases(conf, FKeptAliases))
        FLog.Line(FormatText("Firebird-Konfiguration %s: Alias %s wiederhergestellt (\"%s\")",
                             {conf, alias.Name, alias.Value}));
    FKeptAliases.clear();
}

void TSetupWizardDlg::LogChanges(const std::vector<ConfChange>& changes) {
    for (const ConfChange& change : changes)
        FLog.Line(ConfChangeLine(change));
}

void TSetupWizardDlg::Aborted() {
    // Closing the connection ends a request in whatever phase it is (connect, handshake,
    // request, answer): a connection still being made is not yet "connected".
    FSource.Interrupt();
    if (!UnInstallProc.CommandLine.empty()) {
        // What was installed in this run goes again: the user and the log must read it.
        FLog.CommandLine("Deinstallationsprogramm", UnInstallProc.CommandLine);
        AddErrorLine("Die in diesem Lauf installierte Anwendung wird wieder entfernt.", false);
        try {
            UnInstallProc.Run();
        } catch (const std::exception& e) {
            AddErrorLine(e.what(), false); // the abort is still shown, with the reason below it
        }
        UnInstallProc.CommandLine.clear();
    }
    FForm.Visible = true;
    ShowInfo(GetMsg("InstallAborted"));
}

void TSetupWizardDlg::InstallProcTerminate(std::uint32_t exitCode) {
    const InstallerEnd end = JudgeInstallerEnd(exitCode);
    FLog.Line(end.LogLine);
    if (FInstallState == isAborted) return; // stopped while it ran: it was left to finish, the abort stands
    if (FStopRequested) { // the program was asked to end while the installer ran: nothing further starts
        const std::string undone = UndoneAfterStop(end);
        SetInstallState(isAborted);
        if (!undone.empty()) AddErrorLine(undone, false); // on the page and in the log
        return;
    }
    if (!end.Failure.empty()) FErrorMsg = end.Failure;
    SetInstallState(end.State);
    if (end.RestartNeeded && FInstallState == isSucceeded) {
        FRestartNeeded = true;
        AddErrorLine("Der Rechner muss neu gestartet werden, um die Installation abzuschließen.", false);
    }
    if (FInstallState == isSucceeded && SingleSeatDatabasesDue()) InstallSingleSeatDatabases();
}

std::string TSetupWizardDlg::UndoneAfterStop(const InstallerEnd& end) const {
    if (end.State != isSucceeded) return end.Failure;
    if (SingleSeatDatabasesDue())
        return FormatText(
            "Nicht ausgeführt: die Datenbanken der Einzelplatzversion (Edition %s: %s nach %s). "
            "Die Anwendung ist installiert; ihre Datenbanken fehlen. %s",
            {FRequest.Edition, SingleSeatArchives(), FRecords.SingleSeatFolder(FRequest, FAppInstalled),
             RunRecords::SingleSeatCompletionLine(FRequest.Edition)});
    const PackageRow* package = FindPackage(FInstallType);
    if (package && package->Then == AfterSuccess::ServerPorts)
        return FormatText("Nicht ausgeführt: die Anschlüsse des Datenbankservers in %s.",
                          {IncludeTrailingPathDelimiter(FRequest.Folder) + "firebird.conf"});
    return "";
}

std::string TSetupWizardDlg::NoSingleSeatDatabasesText() const {
    return FormatText("Für die Einzelplatzversion der Edition %s sind im Paketverzeichnis keine "
                      "Datenbankdateien aufgeführt; die Installation wurde nicht begonnen.",
                      {FRequest.Edition});
}

std::string TSetupWizardDlg::SingleSeatArchives() const {
    return FInstallIni->ReadString("DBFileListSingle", FRequest.Edition, "");
}

bool TSetupWizardDlg::SingleSeatDatabasesDue() const {
    const PackageRow* package = FindPackage(FInstallType);
    if (!package || !SingleSeatDatabasesFollow(*package, FRequest)) return false;
    // An update brings no databases; unattended, those not in place follow it.
    return !FAppInstalled || (CompleteSingleSeat && !FRecords.MissingSingleSeat(FRequest.Edition).empty());
}

void TSetupWizardDlg::InstallProcWaitFailed(const std::string& reason) {
    FLog.Line("Das Ende des Installationsprogramms ist unbekannt: " + reason);
    // Nothing tells whether the installer succeeded: a failure the user can read, never a hidden window.
    FErrorMsg = reason;
    SetInstallState(isFailed);
}

void TSetupWizardDlg::UnInstallProcTerminate(std::uint32_t exitCode) {
    UnInstallProc.CommandLine.clear();
    FLog.Line(FormatText("Das Deinstallationsprogramm endete mit Code %d", {std::to_string(exitCode)}));
    AddErrorLine(exitCode == 0
                     ? std::string("Die Anwendung wurde wieder entfernt.")
                     : FormatText("Das Deinstallationsprogramm endete mit Code %d: die Anwendung ist "
                                  "womöglich nicht vollständig entfernt.",
                                  {std::to_string(exitCode)}),
                 false);
}

} // namespace tv
