// What a program start asks of the machine besides the wizard's own questions: one
// installation at a time, the request to stop from outside (a signal, Ctrl+Break, a close
// request), and the system's name for the run log. One implementation per platform.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/EventLoop.h"
#include "host/Host.h"

namespace tv {

// Held while this program installs; others of its kind cannot take it.
class InstallationLock {
public:
    virtual ~InstallationLock() = default;
};

// The machine's installation lock: on Windows a named mutex for the whole machine, on
// POSIX a locked file in /run/lock (TVINSTALL_LOCK_FOLDER names another, for tests that
// run side by side), whatever temporary folder a run has. Null when it cannot be taken:
// `problem` then says why the lock cannot be made, or stays empty where another
// installation holds it. Either way nothing may be installed: a lock that cannot be made
// proves nothing about another run.
std::unique_ptr<InstallationLock> LockInstallation(std::string& problem);

// From now on, a request to stop (SIGTERM, SIGINT and SIGHUP; on Windows Ctrl+C,
// Ctrl+Break, the console's close, the log-off and the shutdown) no longer ends the program
// but raises StopRequested. Where the system ends the process as soon as it was told
// (Windows' close, log-off and shutdown), the telling waits for NoteRunEnded.
void CatchStopRequests();
bool StopRequested();
// The run has ended, its log is written: the program may be ended now.
void NoteRunEnded();

// This platform's host, with `dialogs` for its messages (a program without a window).
std::unique_ptr<Host> MakePlatformHost(Dialogs& dialogs);

// The operating system with its version and word size, for the log's head.
std::string SystemDescription();

// The value of environment variable `name` (empty when unset), which is then removed from
// this program's environment: no program it starts inherits it (a password).
std::string TakeEnvironmentVariable(const char* name);

// Turns a raised stop request into one call of `onStop` on the user-interface thread:
// the signal itself may do nothing but set a flag.
class StopWatcher {
public:
    StopWatcher(EventLoop& loop, std::function<void()> onStop);
    ~StopWatcher();
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

private:
    std::atomic<bool> FEnd{false};
    std::thread FThread;
};

} // namespace tv
