// Database files and the data update: archives fetched one by one and unpacked into
// the data folder; the run ends once, with its outcome.
#include "wizard/SetupWizardDlg.h"

#include <algorithm>
#include <filesystem>

#include "source/ServerConfig.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

// What a database run keeps free beyond what it writes: the file system's own bookkeeping,
// and whatever else writes to the volume meanwhile.
std::uint64_t SpaceMargin(std::uint64_t bytes) {
    return (std::uint64_t{64} << 20) + bytes / 20;
}

} // namespace

std::string TSetupWizardDlg::SpaceShortage(const std::string& folder, std::uint64_t bytes, const char* what) {
    const std::optional<std::uint64_t> free = FHost.FreeSpace(folder);
    if (!free) return ""; // a volume that cannot say stops nothing; a full one fails the write
    const std::uint64_t needed = bytes + SpaceMargin(bytes);
    FLog.Line(FormatText("Platz auf dem Laufwerk von %s: %s gebraucht (%s und Reserve), %s frei",
                         {folder, MebibyteText(needed), what, MebibyteText(*free)}));
    if (*free >= needed) return "";
    return FormatText(
        "Auf dem Laufwerk von %s ist nicht genug Platz frei: %s brauchen %s (mit Reserve), frei "
        "sind %s. Es wurde nichts geschrieben.",
        {folder, what, MebibyteText(needed), MebibyteText(*free)});
}

void TSetupWizardDlg::InstallDatabases(const std::string& targetFolder, const std::string& archives) {
    SetInstallState(isRunning);
    FDataBaseFolder = targetFolder;
    FRunFiles.clear();
    const std::vector<std::string> names = SplitTokens(archives, ';');
    // The run succeeds without an archive; the user must not read that files were installed.
    if (names.empty())
        AddErrorLine(
            ChosenPackage() && ChosenPackage()->Archives == ArchiveSource::CheckedUpdates
                ? std::string("Die gewählten Einträge nennen im Paketverzeichnis kein Archiv: es wurden "
                              "keine Dateien installiert.")
                : FormatText("Für die Edition %s sind im Paketverzeichnis keine Datenbankdateien "
                             "aufgeführt: es wurden keine Dateien installiert.",
                             {FAppType}),
            false);
    RunPlan plan = PlanRun(names, targetFolder);
    // An archive that cannot be had at all (not in the offline folder, not listed by the
    // server), or no room for the downloads or copies, stops the run before anything.
    if (const std::string failure = FEngine.Refusal(plan); !failure.empty()) {
        FErrorMsg = failure;
        SetInstallState(isFailed);
        return;
    }
    FEngineStep = EngineStep::Databases;
    FEngine.Start(std::move(plan));
}

RunPlan TSetupWizardDlg::PlanRun(const std::vector<std::string>& names, const std::string& targetFolder) {
    RunPlan plan;
    for (const std::string& name : names)
        plan.Files.push_back({name, InstallationFolderAddress()});
    plan.TargetFolder = targetFolder;
    plan.Online = FOnline;
    plan.PackageFolder = FSetupFolder;
    plan.TempFolder = FTempFolder;
    plan.CopyFromPackageFolder = CopiesFromPackageFolder();
    plan.Connect = [this] { return FSource.Connect(); };
    if (!targetFolder.empty()) {
        // Until the run's success records it, the package does not stand installed.
        plan.BeforeNames = [this, names = RunRecords::NamesOf(ChosenPackage()),
                            record =
                                RunRecord{FRequest.Edition, ExcludeTrailingPathDelimiter(targetFolder), {}}] {
            FRecords.Write(names, record);
        };
        // Before its archives are had, what earlier runs put there is what the set replaces.
        plan.Replaces = FRecords.FilesIn(targetFolder);
        // A single seat completed beside its working application keeps what is there.
        plan.KeepExisting = FPrevInstallType == pkApplication && FAppInstalled;
        plan.RoomFor = [this, targetFolder](std::uint64_t bytes) {
            return SpaceShortage(targetFolder, bytes, "die Datenbanken");
        };
    }
    plan.Texts.Download = GetWizardText("capDownload");
    plan.Texts.Unzip = GetWizardText("capUnzip");
    plan.Texts.FileName = GetWizardText("capFileName");
    plan.Texts.DownloadFailed = GetMsg("msgDownloadFailed");
    plan.Texts.FileKept = GetMsg("msgFileSkiped");
    plan.Texts.Missing = [text = GetMsg("msgZipFileFailed")](const std::string& path) {
        return FormatText(text, {ExtractFileName(path)});
    };
    const PackageRow* chosen = ChosenPackage();
    plan.Texts.ListedIn =
        FormatText("Abschnitt [%s], Edition %s",
                   {chosen && chosen->ArchiveSection ? chosen->ArchiveSection : "", FRequest.Edition});
    plan.RoomForCopies = [this](std::uint64_t bytes) {
        return SpaceShortage(FTempFolder, bytes, FOnline ? "die Downloads" : "die Kopien");
    };
    return plan;
}

void TSetupWizardDlg::RunShows(const RunView& view) {
    if (FInstallState != isRunning) return; // the run's end has shown its page
    const bool download = view.Shown == RunView::Bar::Download;
    const bool unzip = view.Shown == RunView::Bar::Unzip;
    FForm.pbDownload.Visible = download;
    FForm.pbDownload.Max = view.DownloadMax;
    FForm.pbDownload.Position = download ? view.DownloadPosition : 0;
    FForm.pbUnzip.Visible = unzip;
    FForm.pbUnzip.Max = 100;
    FForm.pbUnzip.Position = unzip ? view.UnzipPosition : 0;
    if (view.Shown == RunView::Bar::None) return;
    FForm.lblProgress.Caption = view.Caption;
    FForm.lblFileName.Caption = view.FileLine;
    FForm.lblSpeed.Caption = view.Speed;
    SetPage(tsProgress);
}

void TSetupWizardDlg::RunNamesBegun() {
    // The names and the record are one step that no stop ends halfway: Cancel is not offered.
    if (FInstallState == isRunning) FForm.CloseBtn.Visible = false;
}

void TSetupWizardDlg::RunEnded(const RunEnd& end) {
    const EngineStep step = std::exchange(FEngineStep, EngineStep::None);
    if (step == EngineStep::Connecting) {
        ServerAnswered(end);
        return;
    }
    FForm.CloseBtn.Visible = true;
    if (FInstallState != isRunning) return; // ended already, by a failure of the window's own
    FRunFiles = end.Files;
    switch (end.Outcome) {
    case RunOutcome::Succeeded:
        if (step == EngineStep::AcquireForSingleSeat) {
            ContinueInstall();
        } else if (step == EngineStep::AcquireInstaller && FInstaller) {
            StartInstaller(*FInstaller, end.Paths.at(FInstaller->FileName));
        } else if (step == EngineStep::Layout) {
            FinishLayout(end);
        } else {
            SetInstallState(isSucceeded);
        }
        break;
    case RunOutcome::Failed:
        FErrorMsg = end.Failure;
        if (step == EngineStep::Layout) { // no window: the log says why
            FLog.Line("Fehler: " + FErrorMsg);
            FInstallState = isFailed;
            break;
        }
        SetInstallState(isFailed);
        break;
    case RunOutcome::Aborted:
        SetInstallState(isAborted);
        break;
    }
}

void TSetupWizardDlg::AbortRun() {
    // The run may have ended while the question was open: its outcome stands.
    if (FInstallState != isRunning) return;
    if (!FEngine.Running()) {
        SetInstallState(isAborted);
        return;
    }
    if (!FEngine.Cancel()) StopWaitsForNames();
}

bool TSetupWizardDlg::StopWaitsForNames() {
    if (FInstallState != isRunning || !FEngine.NamesBegun()) return false;
    FLog.Line(
        "Die Aufforderung kam, nachdem die Dateien ihre Namen zu erhalten begonnen hatten: die Übernahme "
        "wird abgeschlossen, abbrechen lässt sie sich nicht mehr.");
    return true;
}

bool TSetupWizardDlg::CopiesFromPackageFolder() const {
    return !FOnline && !FHost.OnOneVolume(FSetupFolder, FTempFolder).value_or(true);
}

} // namespace tv
