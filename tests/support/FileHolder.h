// Another program that holds a file open, as a database server holds an attached database:
// the file_holder fixture beside the test program, started as a process of its own. Held
// from the constructor's return until Release (or the end of the object), which returns once
// the program has ended.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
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
        FRelease = signals / "release";
        FProcess = StartProcess("\"" + FileHolderProgram().string() + "\" \"" + file.string() + "\" \"" +
                                FReady.string() + "\" \"" + FRelease.string() + "\"");
        Await([this] { return std::filesystem::exists(FReady); }, "the other program opens " + file.string());
    }
    ~FileHolder() { Release(); }
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    // Tells the program to let go, without waiting for it (a test process that ends at once).
    void LetGo() const { std::ofstream(FRelease) << "go\n"; }
    void Release() {
        if (!FProcess) return;
        LetGo();
        std::uint32_t code = 0;
        std::string failure;
        EXPECT_EQ(FProcess->Wait(code, failure), ChildProcess::WaitOutcome::Ended) << failure;
        EXPECT_EQ(code, 0u) << "file_holder";
        FProcess.reset();
        std::error_code ignored;
        std::filesystem::remove_all(FReady.parent_path(), ignored);
    }

private:
    std::filesystem::path FReady, FRelease;
    std::unique_ptr<ChildProcess> FProcess;
};

} // namespace tv::testbed
