// Program start on Windows: the command line decides between the window (with a person,
// or showing only the progress page) and a run without any window.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "app/TrustedKeys.h"
#include "host/win32/Wide.h"
#include "ui/win32/Win32WizardProgram.h"
#include "wizard/Session.h"

namespace {

// A windowed program has no console of its own; where the caller gave it standard handles (a
// script or a management agent that reads its answer, a redirection), its texts go there
// too, as UTF-8 lines.
void WriteToStandardHandle(DWORD which, const std::string& text) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    const std::string line = text + "\r\n";
    DWORD written = 0;
    WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    tv::ProgramStart start;
    start.TrustedKeys = tv::BuiltInTrustedKeys();
    start.CommandLine = tv::Narrow(GetCommandLineW());
    int count = 0;
    if (LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            start.Arguments.push_back(tv::Narrow(arguments[i]));
        LocalFree(arguments);
    }
    start.Tell = [](const std::string& text, bool error, bool mayShow) {
        WriteToStandardHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE, text);
        if (mayShow)
            MessageBoxW(nullptr, tv::Wide(text).c_str(), L"Norvano Setup",
                        MB_OK | (error ? MB_ICONWARNING : MB_ICONINFORMATION));
    };
    start.RunWindowed = [](const tv::SessionStart& session) {
        tv::Win32WizardProgram program;
        if (std::optional<int> code = program.Start(session)) return *code;
        if (!program.Controller().GetForm().Closed) program.Run();
        return program.Finish();
    };
    return tv::RunProgram(start);
}
