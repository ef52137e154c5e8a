// /LAYOUT through the engine: the set's run (run/Layout) planned, started, and finished
// at its end; no window shows it.
#include "wizard/SetupWizardDlg.h"

namespace tv {

void TSetupWizardDlg::MakeLayout(const std::string& folder, const std::string& edition) {
    FInstallState = isRunning;
    try {
        RunPlan plan = PlanRun({}, "");
        FLayout.Plan(plan, folder, edition, FSource, *FInstallIni,
                     FOnline ? FServerManifest : ManifestFile{});
        FEngineStep = EngineStep::Layout;
        FEngine.Start(std::move(plan));
    } catch (const std::exception& e) {
        FErrorMsg = e.what();
        FLog.Line("Fehler: " + FErrorMsg);
        FInstallState = isFailed;
    }
}

void TSetupWizardDlg::FinishLayout(const RunEnd& end) {
    try {
        FLayout.Finish(end);
        FInstallState = isSucceeded;
    } catch (const std::exception& e) {
        FErrorMsg = e.what();
        FLog.Line("Fehler: " + FErrorMsg);
        FInstallState = isFailed;
    }
}

} // namespace tv
