/*
 * Wires the Windows program together: the window owns the dialogs, the event loop reflects the
 * form on each pump, idles the run and passes Alt shortcuts to the window, and a quit message ends
 * the loop once the window reports that the wizard has closed.
 */
#include "ui/win32/Win32WizardProgram.h"

namespace tv {

Win32WizardProgram::Win32WizardProgram()
    : FHost(FRunDialogs), FController(FHost, FEventLoop), FWindow(FController) {
    FDialogs.SetOwner(FWindow.Handle());
    FEventLoop.DialogWindow = FWindow.Handle();
    FEventLoop.OnPump = [this] { FWindow.Reflect(); };
    FEventLoop.OnIdle = [this] { FRun.Idle(); };
    FEventLoop.OnShortcut = [this](const MSG& message) { return FWindow.PressShortcut(message); };
    FWindow.OnClosed = [] { PostQuitMessage(0); };
    FWindow.AwaitRunEnd = [this] {
        // Pumps messages until the controller's install state leaves isRunning.
        FEventLoop.RunUntil([this] { return FController.InstallState() != isRunning; });
    };
}

std::optional<int> Win32WizardProgram::Start(const SessionStart& start) {
    bool showWindow = false;
    std::optional<int> code = FRun.Start(start, FRunDialogs, FEventLoop, showWindow);
    if (showWindow) FWindow.Show();
    return code;
}

void Win32WizardProgram::Start() {
    // The window appears only after creation, so an online start reaches the server first.
    FController.Dispatch([this] { FController.FormCreate(); });
    // The loop keeps pumping until the controller no longer reports connecting.
    FEventLoop.WaitUntil([this] { return !FController.Connecting(); });
    FWindow.Reflect();
    if (FController.GetForm().Closed || !FController.GetForm().Visible) return;
    FWindow.Show();
}

} // namespace tv
