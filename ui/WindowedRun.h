// What the program of either window does around the wizard: the idle pass (closing an
// unattended run's window once the run has ended), stop requests, and the start from the
// command line. Toolkit-free: `Window` is the Qt or the Windows window.
#pragma once

#include <memory>
#include <optional>

#include "host/Machine.h"
#include "wizard/RunDialogs.h"
#include "wizard/Session.h"
#include "wizard/SetupWizardDlg.h"

namespace tv {

template <class Window> class WindowedRun {
public:
    WindowedRun(TSetupWizardDlg& controller, Window& window) : FController(controller), FWindow(window) {}

    void Idle() {
        FWindow.Deliver([this] {
            FController.ApplicationEventsIdle();
            if (FUnattended && UnattendedRunEnded(FController)) FController.Close();
        });
    }

    // Empty while the program goes on; `showWindow` then says whether a person's window is
    // to appear now (unattended, the progress page appears by itself).
    std::optional<int> Start(const SessionStart& start, RunDialogs& dialogs, EventLoop& loop,
                             bool& showWindow) {
        FUnattended = start.Switches.Unattended();
        FWindow.OnlyProgressPage = FUnattended;
        FStart = KeepingTold(start, FTold);
        FDialogs = &dialogs;
        FStopWatcher = std::make_unique<StopWatcher>(
            loop, [this] { FWindow.Deliver([this] { FController.StopRequest(); }); });
        std::optional<int> code = BeginSession(FController, dialogs, loop, FStart);
        FWindow.Reflect();
        const Form& form = FController.GetForm();
        showWindow = !code && !FUnattended && !form.Closed && form.Visible;
        if (code) return Ended(*code);
        return code;
    }

    // After the loop has ended: the exit code, written to the log (and, unattended, said).
    int Finish() { return Ended(EndSession(FController)); }

private:
    // Unattended (/SILENT), a run that ends with any code but 0 says so last, as one
    // without a window does.
    int Ended(int code) {
        return FUnattended ? TellUnattendedEnd(FStart, FController, *FDialogs, FTold, code) : code;
    }

    TSetupWizardDlg& FController;
    Window& FWindow;
    bool FUnattended = false;
    SessionStart FStart; // as given, its Tell keeping the last error told in FTold
    std::string FTold;
    RunDialogs* FDialogs = nullptr;
    std::unique_ptr<StopWatcher> FStopWatcher; // last: it stops before what it posts to goes
};

} // namespace tv
