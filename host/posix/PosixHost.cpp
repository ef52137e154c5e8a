#include "host/posix/PosixHost.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "host/AtomicFile.h"
#include "host/Cpu.h"
#include "host/TempFolder.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"

namespace tv {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string CurrentDirectory() {
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    return ec ? std::string() : dir;
}

// The system's temporary folder: TMPDIR where it names a folder by its full path, else /tmp.
std::string SystemTempFolder() {
    const std::string tmpdir = Environment("TMPDIR");
    return !tmpdir.empty() && tmpdir.front() == '/' ? tmpdir : "/tmp";
}

} // namespace

PosixHost::PosixHost(Dialogs& dialogs) : WindowedHost(dialogs) {
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string PosixHost::TempFolder() {
    return TempFolderByRule(
        {Environment("TMP"), Environment("TEMP"), SystemTempFolder(), [](const std::string& path) {
             std::error_code ec;
             auto canonical = std::filesystem::canonical(path, ec);
             return ec ? path : canonical.string();
         }});
}

std::string PosixHost::ProgramFilesFolder() {
    auto registry = OpenRegistry();
    return ProgramFilesFromRegistry(*registry);
}

bool PosixHost::Is64Bits() {
    return ProcessorHasLongMode();
}

namespace {

// The registry file's text; empty for a file that is not there (a new machine).
std::string RegistryFileBytes(const std::string& path) {
    std::error_code ec;
    if (path.empty() ||
        std::filesystem::status(FilePath(path), ec).type() == std::filesystem::file_type::not_found)
        return {};
    return ReadFileBytes(path);
}

} // namespace

std::unique_ptr<Registry> PosixHost::OpenRegistry() {
    // Never taken for an empty one: what is installed would be unknown, not absent.
    const std::string path = Environment("TVINSTALL_REGISTRY");
    std::string bytes;
    try {
        bytes = RegistryFileBytes(path);
    } catch (const Failure& e) {
        throw Failure("Die Registry ist nicht lesbar: " + std::string(e.what()));
    }
    try {
        // The file holds what a 32-bit program sees.
        return std::make_unique<RegistrySnapshot>(RegistryData::Parse(bytes), Is64Bits());
    } catch (const Failure& e) {
        throw Failure(FormatText("Die Registry-Datei %s ist nicht lesbar: %s", {path, e.what()}));
    }
}

void PosixHost::WriteRegistryString(const std::string& path, const std::string& name,
                                    const std::string& value) {
    const std::string file = Environment("TVINSTALL_REGISTRY");
    if (file.empty()) throw Failure("Es gibt keine Registry-Datei (TVINSTALL_REGISTRY ist nicht gesetzt).");
    // Written back in the form it was read in; a new file as the demo machines have it.
    const DecodedText decoded = DecodeTextPreferringUtf8(RegistryFileBytes(file));
    TextLines text{SplitLines(decoded.Text), decoded.Encoding};
    if (text.Lines.empty()) text.Lines.emplace_back("Windows Registry Editor Version 5.00");
    // Added at the end: a later value of a key wins.
    for (const std::string& line : SplitLines(RegistryValueText(path, name, value)))
        text.Lines.push_back(line);
    ReplaceFileContent(file, JoinTextLines(text));
}

std::string PosixHost::ProgramFolder() {
    const std::string file = ProgramFile();
    if (file.empty()) return IncludeTrailingPathDelimiter(CurrentDirectory());
    return IncludeTrailingPathDelimiter(std::filesystem::path(file).parent_path().string());
}

std::string PosixHost::ProgramFile() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

} // namespace tv
