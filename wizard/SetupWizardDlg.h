// TSetupWizardDlg: the wizard as a controller of plain state. It owns the text table and
// the run's state; its property setters act. The window only mirrors `Form` and delivers
// the user's input through Dispatch. A run's files and its database set are the run
// engine's (run/), which it plans, starts, stops and hears through events; the package
// source, the unpacker and the run records are parts below it that know nothing of it.
// Member functions live in the file of their concern in wizard/.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/EventLoop.h"
#include "host/Host.h"
#include "host/ProcessRunner.h"
#include "host/ZipExtractor.h"
#include "install/ArchiveUnpacker.h"
#include "install/FirebirdConfig.h"
#include "install/InstallerRun.h"
#include "install/PackageTable.h"
#include "run/Layout.h"
#include "run/RunEngine.h"
#include "run/RunRecords.h"
#include "source/PackageSource.h"
#include "util/IniStore.h"
#include "util/RunLog.h"
#include "wizard/Form.h"

namespace tv {

class TSetupWizardDlg : private RunEvents {
public:
    TSetupWizardDlg(Host& host, EventLoop& loop);
    ~TSetupWizardDlg() override;
    TSetupWizardDlg(const TSetupWizardDlg&) = delete;
    TSetupWizardDlg& operator=(const TSetupWizardDlg&) = delete;

    // The text template loaded at creation; the one carried in the program unless replaced before.
    void SetTextTemplate(std::vector<std::string> lines) { FTextTemplate = std::move(lines); }

    Form& GetForm() { return FForm; }
    const Form& GetForm() const { return FForm; }

    // Every user event enters here: a failure that escapes the handler goes to
    // ApplicationEventsException.
    template <class Handler> void Dispatch(Handler&& handler) {
        try {
            handler();
        } catch (const std::exception& e) {
            ApplicationEventsException(e.what());
        }
    }

    // Start and end (wizard/Wizard.cpp)
    void FormCreate();
    void ApplicationEventsIdle();
    void ApplicationEventsException(const std::string& message);
    void FormClose();
    // The title bar's close: true when the window may close now.
    bool FormCloseQuery();
    // Closes the window; the program ends.
    void Close();
    // The program was asked to stop (a signal, a close request without a window): a
    // running installation is aborted as after a confirmed Cancel, without a question;
    // otherwise the wizard closes.
    void StopRequest();
    // The start found a package source: a manifest with content, no critical error.
    bool HasPackageSource() const;
    // True once a run has begun: its state never returns to idle.
    bool RunStarted() const { return FInstallState != isIdle; }
    bool StopWasRequested() const { return FStopRequested; }
    // A manifest was refused (its signature, its release) and none was used since: the
    // start found one, but may not use it.
    bool ManifestRefused() const { return FManifestRefused; }
    // The parameters page was refused by the system, not for its values: the folder
    // could not be made (rights, a read-only medium, a missing device).
    bool FolderRefusedBySystem() const { return FFolderRefusedBySystem; }
    // An installer of the last run asked for the machine's restart to complete it.
    bool RestartNeeded() const { return FRestartNeeded; }
    // Unattended: a single seat whose application is installed gets its missing databases
    // after the update, so that the same command run again completes the installation.
    bool CompleteSingleSeat = false;
    // The offline package set's folder when it is not the program's (/SOURCE): its
    // "install.ini" and its "Packages" folder, or the files beside the manifest. Set
    // before FormCreate.
    std::string SourceFolder;
    // The database server's SYSDBA password for its installer; empty: the built-in one.
    std::string ServerPassword;
    // Every event of the run goes here; the program opens it.
    RunLog& Log() { return FLog; }

    // Navigation and reporting (wizard/Pages.cpp)
    void NextBtnClick();
    void PrevPage();
    void CloseBtnClick();
    // "Abbrechen" in the window that shows the start waiting for the update server.
    void ConnectWaitCancelClick();
    void ShowInfo(const std::string& text);
    void ShowError(const std::string& text);
    void AddErrorLine(const std::string& text, bool clear);
    // The outcome page's text and its list as one line; empty while another page shows.
    std::string OutcomeText() const;

    // Selection page (wizard/Selection.cpp)
    void DoAction(int senderTag);

    // Parameters page (wizard/Params.cpp)
    void edtFolderRightButtonClick();
    void cbAppVersChange();
    void MarkAllBtnClick(int senderTag);

    // Properties
    bool AppInstalled() const { return FAppInstalled; }
    // Whether a run of package `kind` updates the installed application rather than
    // installing it: the parameters page is skipped and the row's update installer runs.
    bool UpdatesInstalled(int kind) const {
        const PackageRow* package = FindPackage(kind);
        return package && package->Update && FAppInstalled;
    }
    void SetAppInstalled(bool value) { FAppInstalled = value; }
    bool Online() const { return FOnline; }
    void SetOnline(bool value);
    bool Offline() const { return !FOnline; }
    bool AllowOffline() const { return FAllowOffline; }
    void SetAllowOffline(bool value);
    int Page() const { return FPage; }
    void SetPage(int value);
    int InstallType() const { return FInstallType; }
    void SetInstallType(int value);
    int InstallState() const { return FInstallState; }
    void SetInstallState(int value);

    // What tests and the window may read of the state.
    const std::string& ErrorMsg() const { return FErrorMsg; }
    const std::string& AppType() const { return FAppType; }
    const std::string& TempFolder() const { return FTempFolder; }
    const std::string& IniFileName() const { return FIniFileName; }
    const std::string& DefaultFolder() const { return FDefaultFolder; }
    bool CriticalError() const { return FCriticalError; }
    bool SrvInstalled() const { return FSrvInstalled; }
    const std::string& SrvFolder() const { return FSrvFolder; }
    const std::string& ConfigFile() const { return FConfigFile; }
    const std::string& DataBaseFolder() const { return FDataBaseFolder; }
    const std::string& UninstallCommand() const { return UnInstallProc.CommandLine; }
    int PrevInstallType() const { return FPrevInstallType; }
    const std::string& HelpFile() const { return FHelpFile; }

    // Texts of the table (wizard/TextTable.cpp)
    std::string GetWizardText(const std::string& key) const;
    std::string GetMsg(const std::string& key) const;

    // Parameters page operations (wizard/Params.cpp)
    void PrepareParamsPage(int type);
    bool IsAppInstalled();
    bool ValidateParams();
    void FillUpdateFileList(int type);
    bool HasCheckedUpdateFile() const;
    std::string GetCheckedUpdateFiles() const;

    // The run (wizard/InstallRun.cpp)
    void StartInstall();
    // What the pages ask of the package they show; throws Failure for none.
    InstallRequest PageRequest() const;
    // The start reads this machine only: no server, no package set, nothing written (/DETECT).
    bool LocalOnly = false;
    void InstallProcTerminate(std::uint32_t exitCode);
    // The system refused to wait for the installer: its outcome is unknown.
    void InstallProcWaitFailed(const std::string& reason);
    void UnInstallProcTerminate(std::uint32_t exitCode);
    // True while the uninstaller that an abort started still runs.
    bool RollbackRunning() const { return UnInstallProc.State() == psWaiting; }

    // One handler per installer package (wizard/Installers.cpp); StartInstall reaches the
    // same through the package table, whose rows hold each installer.
    void FBConfigBtnClick();

    // Database files (wizard/Databases.cpp): the run engine has them on its own thread, and
    // its end comes as an event.
    void InstallDatabases(const std::string& targetFolder, const std::string& archives);
    // A stop or a Cancel once the names have begun: logged, and the run goes on to its end.
    bool StopWaitsForNames();

    // Package source (wizard/Mode.cpp, wizard/Download.cpp)
    // True while the start's login and manifest request run (or the Online button's): the
    // mode is settled when the server has answered.
    bool Connecting() const { return FEngineStep == EngineStep::Connecting; }
    // The start goes to the server even where an offline set lies beside the program
    // (/LAYOUT). Set before FormCreate.
    bool ServerOnly = false;
    // Where the offline manifest lies, with a trailing delimiter, and its package files.
    std::string OfflineFolder() const;
    std::string OfflinePackageFolder() const;
    // The lines of a manifest this program may use, from `source`; keeps a signed one's
    // serial as this machine's newest. Throws Failure for one it may not use.
    std::vector<std::string> TrustedManifestLines(const ManifestFile& manifest, const std::string& source);
    void OnlineBtnClick();
    void OfflineBtnClick();
    void IdWebDAVWorkBegin(WorkMode mode, std::int64_t workCountMax);
    void IdWebDAVWork(WorkMode mode, std::int64_t workCount);
    const std::string& SetupFolder() const { return FSetupFolder; }
    const IniStore& InstallIni() const { return *FInstallIni; }
    // The manifest's lines, with the digest section read; throws for a malformed one.
    void LoadManifest(const std::vector<std::string>& lines);
    HttpClient& WebDAV() { return FSource.Client(); }

    // The offline package set (wizard/Layout.cpp)
    // Makes `folder` an offline package set from the server's manifest, as an online run
    // would fetch it: the program itself, "install.ini" with its signature, and in
    // "Packages" every file it lists (an edition's archives alone when `edition` names
    // one). Each file is verified, a broken transfer resumed, a verified file kept; nothing
    // else in the folder is touched. The files are had by the run engine; the run's state
    // tells the outcome once it has ended.
    void MakeLayout(const std::string& folder, const std::string& edition);

    // The parts the run uses.
    PackageSource& Source() { return FSource; }
    RunEngine& Engine() { return FEngine; }
    const RunRecords& Records() const { return FRecords; }

private:
    void InitWizard();
    void BuildPackageList();
    void UpdateAppType();
    // The run engine's events, on the window's thread.
    void RunShows(const RunView& view) override;
    void RunLine(const std::string& line, bool clear) override { AddErrorLine(line, clear); }
    void RunNamesBegun() override;
    void RunEnded(const RunEnd& end) override;
    // A Cancel confirmed or a stop: a run on the engine ends at its next safe point, any
    // other (an installer's end awaited, the start) now.
    void AbortRun();
    // What the engine does for the run now.
    enum class EngineStep { None, Connecting, AcquireInstaller, AcquireForSingleSeat, Databases, Layout };
    EngineStep FEngineStep = EngineStep::None;
    // The server's answer to the login and the manifest's request: the mode is settled.
    void ServerAnswered(const RunEnd& end);
    // The mode is settled: the package folder, and the log's line.
    void ModeSettled();
    // Starts the installer of the run's package, or its database run.
    void ContinueInstall();
    // A transfer's progress on the bar and the speed line.
    void ShowTransfer(const TransferProgress& progress);
    void ShowOutcomePage(const std::string& heading, const std::string& text);
    void Succeeded();
    // True when the run's installer is followed by the single seat's database run, which
    // goes into the application's folder.
    bool SingleSeatDatabasesDue() const;
    // The manifest's archives of the request's edition for a single seat.
    std::string SingleSeatArchives() const;
    std::string NoSingleSeatDatabasesText() const;
    // The error page's reason for a step that failed without a word.
    std::string UnreportedReason() const;
    // What a run stopped at its installer's end leaves undone (or the installer's failure),
    // as a line an administrator can act on; empty for nothing.
    std::string UndoneAfterStop(const InstallerEnd& end) const;
    void InstallSingleSeatDatabases();
    // The package the user chose; a single seat's databases follow under the application's.
    const PackageRow* ChosenPackage() const {
        return FindPackage(FPrevInstallType == -1 ? FInstallType : FPrevInstallType);
    }
    // Every file a run of `package` uses for FRequest: its installer (the update's for an
    // installed application) and its archives (a single seat's that follow).
    std::vector<std::string> RunFiles(const PackageRow& package) const;
    // Offline, the package folder lies on another volume than the temporary folder: the
    // run copies a verified archive before it unpacks it (RunPlan::CopyFromPackageFolder).
    bool CopiesFromPackageFolder() const;
    // The plan of a run of the package files `names`: a database run into `targetFolder`, or
    // the files only had where it is empty (an installer, or a single seat's archives before
    // its installer runs).
    RunPlan PlanRun(const std::vector<std::string>& names, const std::string& targetFolder);
    // The refusal of a run that would write `bytes` of `what` ("die Datenbanken") into
    // `folder` without the room for them and a margin; empty when there is room (or the
    // volume does not say).
    std::string SpaceShortage(const std::string& folder, std::uint64_t bytes, const char* what);
    void Aborted();
    // The layout's files are had: the program and the manifest follow, and the outcome.
    void FinishLayout(const RunEnd& end);
    void WriteAliasEntries();
    // A server installed over a registered one: the aliases of its databases.conf are kept
    // before its installer runs, and those the installer dropped are put back after it.
    void KeepServerAliases();
    void RestoreServerAliases(const std::string& serverFolder);
    void LogChanges(const std::vector<ConfChange>& changes);
    // Has one installer (downloaded online) and then starts it with the window hidden, for
    // FRequest.
    void RunInstaller(const Installer& installer);
    void StartInstaller(const Installer& installer, const std::string& path);
    const Installer* FInstaller = nullptr; // the one being had
    void RunPackageInstaller(const PackageRow& package);
    // What the parameters page decided, for the package of `package`.
    InstallRequest RequestFromPage(const PackageRow& package) const;

    Host& FHost;
    std::vector<std::string> FTextTemplate;
    EventLoop& FEventLoop;
    Form FForm;

    // State.
    std::unique_ptr<IniStore> FInstallIni;
    std::unique_ptr<IniStore> FMemIni;
    std::string FErrorMsg;
    std::string FIniFileName;
    std::string FAppType;
    std::string FConfigFile;
    std::string FSrvFolder;
    std::string FDataBaseFolder;
    std::string FDefaultFolder = "Norvano 6";
    std::string FTempFolder;
    std::string FSetupFolder;
    bool FCriticalError = false;
    bool FSrvInstalled = false;
    bool FAllowOffline = false;
    bool FOnline = false;
    bool FAppInstalled = false;
    int FPage = tsSelect;
    int FInstallState = isIdle;
    int FPrevInstallType = -1;
    int FInstallType = 0;                // becomes 1 when the package list is built
    InstallRequest FRequest;             // the run's, captured when it starts
    std::vector<std::string> FRunFiles;  // the files of a database run's archives
    std::vector<ConfAlias> FKeptAliases; // the registered server's, while its reinstallation runs
    bool FStopRequested = false;
    bool FManifestRefused = false;
    bool FFolderRefusedBySystem = false;
    bool FRestartNeeded = false;
    ManifestFile FServerManifest; // as the server sent it, while online
    RunLog FLog;

    // Parts and components
    PackageSource FSource;
    ArchiveUnpacker FUnpacker;
    ProcessRunner InstallProc;
    ProcessRunner UnInstallProc;
    ProcessRunner RunApp;
    // Declared after the parts it uses: it stops before they go.
    RunEngine FEngine;
    RunRecords FRecords;
    LayoutRun FLayout;

    // The application's help file: registered, never opened.
    std::string FHelpFile;
    // The folder picker: its title is set at start, its folder is the one picked last.
    std::string FFolderDlgTitle;
    std::string FFolderDlgDirectory;
};

} // namespace tv
