// Downloads of package files with the progress page, and the progress of downloads and copies.
#include "wizard/SetupWizardDlg.h"

#include "util/Strings.h"

namespace tv {

std::optional<std::string> TSetupWizardDlg::DownloadFile(const std::string& baseUrl,
                                                         const std::string& fileName,
                                                         const std::string& targetFolder, bool* fetched) {
    std::string target = PackageFilePath(targetFolder, fileName);
    if (fetched) *fetched = false;
    const auto landed = [&](bool whole) { return whole ? std::optional<std::string>(target) : std::nullopt; };
    if (FSource.HasVerifiedCopy(fileName, target)) return landed(FInstallState == isRunning);
    if (!ConnectToServer()) return std::nullopt;
    if (fetched) *fetched = true;

    ShownProgressBar bar(FForm.pbDownload);
    FForm.lblProgress.Caption = GetWizardText("capDownload");
    FForm.lblFileName.Caption = FormatText(GetWizardText("capFileName"), {fileName});
    FForm.lblSpeed.Caption.clear();
    SetPage(tsProgress);
    PumpMessages();

    return landed(FSource.Fetch(baseUrl + fileName, fileName, target));
}

void TSetupWizardDlg::IdWebDAVWorkBegin(WorkMode, std::int64_t workCountMax) {
    ShowTransfer(FSource.WorkBegin(workCountMax));
}

void TSetupWizardDlg::IdWebDAVWork(WorkMode, std::int64_t workCount) {
    ShowTransfer(FSource.Work(workCount));
}

void TSetupWizardDlg::ShowTransfer(const TransferProgress& progress) {
    if (progress.Begins)
        FForm.pbDownload.Max = progress.Max;
    else
        FForm.pbDownload.Position = progress.Position;
    if (progress.LineDue) FForm.lblSpeed.Caption = progress.Line;
    PumpMessages();
}

} // namespace tv
