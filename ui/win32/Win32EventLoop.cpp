/*
 * Hands calls from any thread to the user-interface thread and runs that thread's message pump.
 * Post queues a call under a mutex and posts WM_RUN_POSTED to a message-only window. The window
 * procedure finds the loop through the window's user data and runs one queued call per message,
 * then OnPump. Drain empties the thread's queue and only records a quit message. RunUntil repeats
 * draining, the idle pass and waiting until quit or `done`.
 */
#include "ui/win32/Win32EventLoop.h"

namespace tv {

namespace {

// Post sends one of these per queued call, and RunPosted takes one call per message, so the calls
// run in the order they were posted.
constexpr UINT WM_RUN_POSTED = WM_APP + 1;
const wchar_t* const MessageClass = L"TvPostedCalls";

} // namespace

Win32EventLoop::Win32EventLoop() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = MessageProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = MessageClass;
    RegisterClassW(&windowClass); // a second loop finds the class already there
    FMessageWindow = CreateWindowExW(0, MessageClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     windowClass.hInstance, nullptr);
    // MessageProc reaches the loop only through this pointer, so it is set before any Post can
    // queue a message.
    SetWindowLongPtrW(FMessageWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Win32EventLoop::~Win32EventLoop() {
    // Calls posted before this loop went must not reach it afterwards.
    SetWindowLongPtrW(FMessageWindow, GWLP_USERDATA, 0);
    DestroyWindow(FMessageWindow);
}

LRESULT CALLBACK Win32EventLoop::MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_RUN_POSTED) {
        // After the destructor clears the pointer, messages still queued find null and run
        // nothing.
        if (auto* loop = reinterpret_cast<Win32EventLoop*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            loop->RunPosted();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Win32EventLoop::Post(std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> lock(FLock);
        FPosted.push_back(std::move(fn));
    }
    // Posted after the lock is released, so the UI thread never waits on FLock while the posting
    // thread still holds it.
    PostMessageW(FMessageWindow, WM_RUN_POSTED, 0, 0);
}

void Win32EventLoop::RunPosted() {
    std::function<void()> fn;
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FPosted.empty()) return;
        // The call is moved out under the lock but run outside it; a call that Posts again would
        // otherwise lock the non-recursive mutex twice.
        fn = std::move(FPosted.front());
        FPosted.pop_front();
    }
    fn();
    // What a posted call changed (an installer's end) must reach the screen.
    if (OnPump) OnPump();
}

void Win32EventLoop::Handle(MSG& message) {
    // Alt combinations arrive as WM_SYSKEYDOWN; a shortcut that is used up never reaches dialog
    // navigation or the window.
    if (message.message == WM_SYSKEYDOWN && OnShortcut && OnShortcut(message)) return;
    if (DialogWindow && IsDialogMessageW(DialogWindow, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

void Win32EventLoop::Drain() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) { // only marks the program as ending
            FQuitSeen = true;
            FQuitCode = static_cast<int>(message.wParam);
            continue;
        }
        Handle(message);
    }
}

void Win32EventLoop::ProcessMessages() {
    if (OnPump) OnPump();
    Drain();
}

void Win32EventLoop::WaitUntil(const std::function<bool()>& done) {
    RunUntil([&] {
        if (OnPump) OnPump();
        return done();
    });
}

int Win32EventLoop::RunUntil(const std::function<bool()>& done) {
    // With `done` null (Run), only a quit message ends the loop.
    auto finished = [&] { return FQuitSeen || (done && done()); };
    for (;;) {
        Drain();
        if (finished()) return FQuitSeen ? FQuitCode : 0;
        if (OnIdle) OnIdle();
        if (finished()) return FQuitSeen ? FQuitCode : 0;
        // The idle pass may have queued work of its own; wait only when there is none.
        MSG message;
        // PM_NOREMOVE only looks, so the next Drain still handles the message.
        if (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) continue;
        // With a `done` to ask, the wait ends after at most 20 ms; without one, WaitMessage sleeps
        // until input arrives.
        if (done)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        else
            WaitMessage();
    }
}

} // namespace tv
