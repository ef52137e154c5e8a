// Online and offline mode: the caption, the package source switched with every fall-back,
// the server login, and the two mode buttons.
#include "wizard/SetupWizardDlg.h"

#include "source/ServerConfig.h"
#include "util/Failure.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

void TSetupWizardDlg::SetOnline(bool value) {
    // A switch while the Online button's request is on its way (Offline clicked meanwhile)
    // ends that request first: the connection belongs to the run's thread until that has
    // ended, and closing it from here would free what the run's thread is writing with.
    if (Connecting() && FEngine.Running()) {
        FEngine.Stop();
        FEngineStep = EngineStep::None;
    }
    FOnline = value;
    FForm.Caption = FormatText("%s [ %s ]",
                               {GetWizardText("Caption"), GetWizardText(value ? "capOnline" : "capOffline")});
    FForm.FBConfigBtn.Visible = FAllowOffline;
    FForm.OnlineBtn.Down = value;
    FForm.OfflineBtn.Down = !value;
    FInstallIni->Clear();
    FSource.ClearDigests();
    FServerManifest = {};

    if (value) {
        // The login and the manifest's request run on the engine's thread; the rest of the
        // switch comes with the server's answer (ServerAnswered).
        FSetupFolder = FTempFolder;
        RunPlan plan;
        plan.FetchesManifest = true;
        plan.Online = true;
        plan.Connect = [this] { return FSource.Connect(); };
        FEngineStep = EngineStep::Connecting;
        FEngine.Start(std::move(plan));
        return;
    }
    FSource.Disconnect();
    FSetupFolder = OfflinePackageFolder();
    // A manifest that cannot be read leaves here: recorded, shown nowhere.
    const ManifestFile manifest = ReadManifestFile(FIniFileName);
    try {
        LoadManifest(TrustedManifestLines(manifest, FIniFileName));
    } catch (const Failure& e) {
        ShowError(e.what()); // a manifest that cannot be trusted offers no package
    }
    ModeSettled();
}

void TSetupWizardDlg::ServerAnswered(const RunEnd& end) {
    // Only the start shows the waiting window; the Online button's request does not.
    const bool fromButton = !FForm.ConnectWait.Visible;
    FForm.ConnectWait.Visible = false;
    if (end.Manifest) {
        try {
            LoadManifest(TrustedManifestLines(*end.Manifest, InstallationFolderAddress() + "install.ini"));
            FServerManifest = *end.Manifest;
        } catch (const std::exception& e) {
            // A manifest that cannot be trusted: no package from the server.
            ShowError(e.what());
            SetOnline(false);
            return;
        }
        ModeSettled();
        return;
    }
    if (end.Outcome == RunOutcome::Failed && !end.LoginFailed) {
        // No manifest: no package from the server.
        ShowError(end.Failure);
        SetOnline(false);
        return;
    }
    // The login failed, or "Abbrechen" in the waiting window: as a failed connection.
    AddErrorLine(end.Failure, true);
    const std::string failed =
        FormatText("%s %s", {GetMsg("msgConnectToCloudFailed"), GetMsg("msgSetOfflineMode")});
    if (fromButton && end.LoginFailed) {
        SetOnline(false);
        FForm.OfflineBtn.Down = true;
        FHost.MessageDlg(failed, MsgDlgType::Error, mbOK);
    } else if (FAllowOffline) {
        ShowError(failed);
        SetOnline(false);
    } else {
        FCriticalError = true;
        ShowError(FormatText("%s %s", {GetMsg("msgConnectToCloudFailed"), GetMsg("msgAppTerminate")}));
        ModeSettled();
    }
}

void TSetupWizardDlg::ModeSettled() {
    FSetupFolder = IncludeTrailingPathDelimiter(FSetupFolder);
    const bool empty = FInstallIni->Empty();
    if (FOnline)
        FLog.Line("Modus: online, Paketverzeichnis von " + InstallationFolderAddress() + "install.ini" +
                  (empty ? " (leer)" : ""));
    else
        FLog.Line("Modus: offline, Paketverzeichnis " + FIniFileName + (empty ? " (fehlt oder leer)" : "") +
                  ", Pakete in " + FSetupFolder);
}

void TSetupWizardDlg::LoadManifest(const std::vector<std::string>& lines) {
    FSource.LoadDigests(lines);
    FInstallIni->SetStrings(lines);
}

namespace {

// The newest manifest serial this machine accepted.
constexpr const char* SerialValue = "ManifestSerial";

} // namespace

std::vector<std::string> TSetupWizardDlg::TrustedManifestLines(const ManifestFile& manifest,
                                                               const std::string& source) {
    std::optional<std::int64_t> highest;
    auto registry = FHost.OpenRegistry();
    if (registry->OpenKeyReadOnly(SetupRegistryKey)) {
        const std::string kept = registry->ReadString(SerialValue);
        if (!kept.empty() && kept.size() <= 18 && kept.find_first_not_of("0123456789") == std::string::npos)
            highest = std::stoll(kept);
    }
    std::optional<ManifestRelease> release;
    std::vector<std::string> lines;
    try {
        lines = FSource.AcceptManifest(manifest, source, highest, release);
    } catch (const Failure&) {
        FManifestRefused = true; // until one is used: the fall-back may have none at all
        throw;
    }
    if (!manifest.Bytes.empty()) FManifestRefused = false;
    if (release && (!highest || release->Serial > *highest)) {
        try {
            FHost.WriteRegistryString(SetupRegistryKey, SerialValue, std::to_string(release->Serial));
        } catch (const Failure& e) {
            // The expiry still holds an old manifest off; the log says what is missing.
            FLog.Line("Die Serial des Paketverzeichnisses kann nicht gespeichert werden: " +
                      std::string(e.what()));
        }
    }
    return lines;
}

std::string TSetupWizardDlg::OfflineFolder() const {
    return SourceFolder.empty() ? FHost.ProgramFolder() : IncludeTrailingPathDelimiter(SourceFolder);
}

std::string TSetupWizardDlg::OfflinePackageFolder() const {
    // The program's own set keeps its "Packages" folder even while it is missing.
    return SourceFolder.empty() ? FHost.ProgramFolder() + "Packages" + PathDelimiter
                                : PackageSetFolder(SourceFolder);
}

void TSetupWizardDlg::OnlineBtnClick() {
    if (FEngine.Running()) return; // one request at a time
    SetOnline(true);
}

void TSetupWizardDlg::OfflineBtnClick() {
    SetOnline(false);
}

} // namespace tv
