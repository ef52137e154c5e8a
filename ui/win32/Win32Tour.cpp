/*
 * Answers a WizardTour's questions about the running Win32 wizard and carries out its actions
 * there. Win32Surface reads texts, checks, items and progress from the controls with window
 * messages. It acts by posting or sending the messages a user's input would cause, and it reaches
 * the open dialog through the program's dialogs. Win32Tour builds the surface, builds the tour
 * over it, and stores the tour in a file-level pointer. A thread timer's callback then ticks that
 * tour every TickMs. End and the destructor stop the timer and clear the pointer, so no tick
 * reaches a tour that has ended.
 */
#include "ui/win32/Win32Tour.h"

#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "host/win32/Wide.h"
#include "ui/win32/Controls.h"
#include "ui/win32/Screenshot.h"
#include "ui/win32/TextFit.h"
#include "ui/win32/Win32WizardProgram.h"
#include "util/Strings.h"

namespace tv {

namespace {

std::string TextOf(HWND control) {
    return Narrow(WindowText(control));
}

std::string Untangled(const std::string& text) { // a static control's CR LF, printed as LF
    return ReplaceAll(text, "\r\n", "\n");
}

class Win32Surface : public TourSurface {
public:
    // Keeps references only, so the program and its window must outlive the surface.
    explicit Win32Surface(Win32WizardProgram& program) : FProgram(program), FWindow(program.Window()) {}

    std::string WindowTitle() override { return TextOf(FWindow.Handle()); }
    bool WindowShown() override { return IsWindowVisible(FWindow.Handle()); }
    std::string PageName() override { return FWindow.PageName(); }

    std::string Text(const std::string& control) override {
        // Only a group has a control named with ".frame". For any other control this is null, and
        // the control's own text is read.
        HWND frame = FWindow.Control(control + ".frame"); // a group box's title is its frame's
        return Untangled(TextOf(frame ? frame : FWindow.Control(control)));
    }
    bool Shown(const std::string& control) override { return IsWindowVisible(FWindow.Control(control)); }
    bool Checked(const std::string& control) override {
        return SendMessageW(FWindow.Control(control), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    // Queued, as the mouse delivers it: a click that opens a dialog must not hold up the
    // timer that answers it.
    void Click(const std::string& control) override {
        PostMessageW(FWindow.Control(control), BM_CLICK, 0, 0);
    }
    std::vector<std::string> PackageButtons() override { return FWindow.PackageButtonNames(); }
    std::vector<std::string> Items(const std::string& control) override {
        std::vector<std::string> items;
        for (const std::wstring& item : ItemTexts(FWindow.Control(control)))
            items.push_back(Untangled(Narrow(item)));
        return items;
    }
    int ItemIndex(const std::string& control) override {
        return static_cast<int>(SendMessageW(FWindow.Control(control), CB_GETCURSEL, 0, 0));
    }
    void Choose(const std::string& control, int index) override {
        // As the drop-down list does it: select, then tell the box's parent.
        HWND box = FWindow.Control(control);
        SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL sends no notification itself, so the parent gets the CBN_SELCHANGE, with
        // the box's id, that a choice from the list would send.
        SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
    }
    double Progress(const std::string& bar) override {
        HWND progress = FWindow.Control(bar);
        auto max = SendMessageW(progress, PBM_GETRANGE, FALSE, 0);
        // PBM_GETRANGE with FALSE gives the upper limit. A bar at 30 of 120 reports 0.25, and a
        // range of 0 reports 0 instead of dividing by zero.
        return max > 0 ? double(SendMessageW(progress, PBM_GETPOS, 0, 0)) / double(max) : 0;
    }

    DialogKind OpenDialog(std::string& caption, std::string& text, std::string& defaultButton) override {
        const Win32Dialogs& dialogs = FProgram.Dialogs();
        // No dialog, or one that is hidden, counts as none; the out parameters are then left as
        // they were.
        if (!dialogs.OpenDialog() || !IsWindowVisible(dialogs.OpenDialog())) return DialogKind::None;
        caption = TextOf(dialogs.OpenDialog());
        // For a folder picker only the caption is filled in, and text and defaultButton stay
        // untouched.
        if (dialogs.OpenIsPicker()) return DialogKind::FolderPicker;
        text = dialogs.OpenText();
        defaultButton = dialogs.DefaultButtonCaption();
        return DialogKind::Message;
    }
    void PressDefaultButton() override {
        const Win32Dialogs& dialogs = FProgram.Dialogs();
        // Posted, so the dialog handles the click in its own message loop and not inside this
        // call.
        PostMessageW(dialogs.OpenDialog(), TDM_CLICK_BUTTON, static_cast<WPARAM>(dialogs.DefaultButton()), 0);
    }
    void CancelDialog() override { PostMessageW(FProgram.Dialogs().OpenDialog(), WM_COMMAND, IDCANCEL, 0); }

    std::vector<std::string> UnreadableTexts() override {
        return tv::UnreadableTexts(FWindow.Handle(), FWindow.Dpi());
    }
    bool SaveScreenshot(const std::string& file, bool dialog) override {
        // `dialog` chooses the open dialog's window instead of the wizard's.
        return tv::SaveScreenshot(dialog ? FProgram.Dialogs().OpenDialog() : FWindow.Handle(), file);
    }
    void Quit(int code) override { PostQuitMessage(code); }

private:
    Win32WizardProgram& FProgram;
    Win32WizardWindow& FWindow;
};

WizardTour* RunningTour = nullptr; // a thread timer's callback has no context of its own

void CALLBACK TourTick(HWND, UINT, UINT_PTR, DWORD) {
    // The pointer is null once End or the destructor has run, so a tick that is still queued does
    // nothing.
    if (RunningTour) RunningTour->Tick();
}

} // namespace

Win32Tour::Win32Tour(Win32WizardProgram& program, const std::string& screenshotFolder)
    : FSurface(std::make_unique<Win32Surface>(program)),
      FTour(std::make_unique<WizardTour>(*FSurface, screenshotFolder)) {
    // Set before the timer starts, so the first tick already finds the tour.
    RunningTour = FTour.get();
    // With no window, this is a thread timer whose id the system picks. Its WM_TIMER runs TourTick
    // when the event loop dispatches messages on this thread.
    FTimer = SetTimer(nullptr, 0, WizardTour::TickMs, TourTick);
}

Win32Tour::~Win32Tour() {
    // End sets FTimer to 0, so a timer that End already killed is not killed twice.
    if (FTimer) KillTimer(nullptr, FTimer);
    RunningTour = nullptr;
}

int Win32Tour::End() {
    if (FTimer) KillTimer(nullptr, FTimer);
    FTimer = 0;
    RunningTour = nullptr;
    // The timer is already stopped and the pointer cleared, so no tick can run while the tour
    // ends. Its result is returned.
    return FTour->End();
}

} // namespace tv
