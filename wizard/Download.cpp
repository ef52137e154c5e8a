// The progress of the update server's transfers that the window itself waits for (the
// start's login and manifest): the bar and the speed line.
#include "wizard/SetupWizardDlg.h"

namespace tv {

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
