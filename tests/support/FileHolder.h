// Another program that holds a file open, as a database server holds an attached database:
// the file_holder fixture beside the test program, started as a process of its own. Held
// from the constructor's return until Release (or the end of the object, or of this
// process), which returns once the program has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "host/ProcessRunner.h"
#include "support/Await.h"
#include "support/Files.h"

namespace tv::testbed {

// The fixture's path: beside this test program, where every build puts it.
inline std::filesystem::path FileHolderProgram() {
#ifdef _WIN32
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / "file_holder.exe";
#else
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "file_holder";
#endif
}

class FileHolder {
public:
    explicit FileHolder(const std::filesystem::path& file) {
        const std::filesystem::path signals = NewTempFolder("tv-holder");
        FReady = signals / "ready";
        LockRelease(signals / "release");
        FProcess = StartProcess("\"" + FileHolderProgram().string() + "\" \"" + file.string() + "\" \"" +
                                FReady.string() + "\" \"" + (signals / "release").string() + "\"");
        Await([this] { return std::filesystem::exists(FReady); }, "the other program opens " + file.string());
    }
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Lets go (the program takes the release lock and ends) and waits for the program's end.
    void Release() {
        if (!FProcess) return;
        UnlockRelease();
        std::uint32_t code = 0;
        std::string failure;
        EXPECT_EQ(FProcess->Wait(code, failure), ChildProcess::WaitOutcome::Ended) << failure;
        EXPECT_EQ(code, 0u) << "file_holder";
        FProcess.reset();
        std::error_code ignored;
        std::filesystem::remove_all(FReady.parent_path(), ignored);
    }

private:
    // The lock the program waits for: held from before its start until Release, or until
    // this process ends.
#ifdef _WIN32
    void LockRelease(const std::filesystem::path& path) {
        FRelease = CreateFileW(path.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED whole{};
        ASSERT_TRUE(FRelease != INVALID_HANDLE_VALUE &&
                    LockFileEx(FRelease, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole));
    }
    void UnlockRelease() {
        CloseHandle(FRelease);
    }
    HANDLE FRelease = INVALID_HANDLE_VALUE;
#else
    void LockRelease(const std::filesystem::path& path) {
        FRelease = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_TRUE(FRelease >= 0 && ::flock(FRelease, LOCK_EX) == 0);
    }
    void UnlockRelease() {
        ::close(FRelease);
    }
    int FRelease = -1;
#endif

    std::filesystem::path FReady;
    std::unique_ptr<ChildProcess> FProcess;
};

} // namespace tv::testbed
