// The HTTP client's progress handlers while no run holds the client: the bar and the speed
// line. A run's transfers are the engine's, whose views the page shows (RunShows).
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
}

} // namespace tv
