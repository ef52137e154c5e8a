/*
 * Offers file and path helpers. The existence and size checks report failure as false instead of
 * throwing. Names and folders are split at either slash, and a command-line path is checked for
 * being absolute, short enough and made of names that Windows can store.
 */
#include "util/Paths.h"

#include <cstring>
#include <filesystem>

#include "util/Strings.h"

namespace tv {

namespace {
// Both slashes count, whatever PathDelimiter is.
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}
} // namespace

bool FileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload turns any failure into false instead of throwing.
    return !path.empty() && std::filesystem::is_regular_file(FilePath(path), ec);
}

bool FileHasContent(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(FilePath(path), ec);
    // On error, file_size returns the largest uintmax_t, so ec is checked as well as size; a
    // directory or a missing file yields false.
    return FileExists(path) && !ec && size > 0;
}

bool IsEmptyFile(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(FilePath(path), ec);
    return FileExists(path) && !ec && size == 0;
}

bool DirectoryExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(FilePath(path), ec);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    // An empty path becomes the delimiter alone.
    if (out.empty() || out.back() != PathDelimiter) out += PathDelimiter;
    return out;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    // Only one trailing delimiter is removed.
    if (!out.empty() && out.back() == PathDelimiter) out.pop_back();
    return out;
}

std::string ExtractFileName(std::string_view path) {
    size_t i = path.size();
    // Scans back to the last slash of either kind: C:\dir/a.txt gives a.txt here and C:\dir/ from
    // ExtractFilePath. Without a slash, the whole path is returned here and an empty one there.
    while (i > 0 && !IsSeparator(path[i - 1]))
        --i;
    return std::string(path.substr(i));
}

std::string ExtractFilePath(std::string_view path) {
    size_t i = path.size();
    while (i > 0 && !IsSeparator(path[i - 1]))
        --i;
    return std::string(path.substr(0, i));
}

namespace {

// A stem that Windows opens as a device, whatever extension follows: writing "COM1.db"
// would talk to a port, not create a file.
bool IsDeviceName(const std::string& name) {
    // The stem runs to the first dot and loses its trailing spaces: "nul .txt" gives NUL.
    std::string stem = UpperCase(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ')
        stem.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (stem == device) return true;
    if (stem.rfind("COM", 0) != 0 && stem.rfind("LPT", 0) != 0) return false;
    const std::string number = stem.substr(3);
    // Exactly one digit counts: COM0 and LPT9 are devices, COM10 is not.
    if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3"; // superscript one to three
}

} // namespace

bool IsWindowsFileName(const std::string& name) {
    // The name must not be empty.
    if (name.back() == '.' || name.back() == ' ') return false;
    // A separator inside a name: what a POSIX name may hold, Windows reads as two names.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"|?*\\/", c) != nullptr) return false;
    return !IsDeviceName(name);
}

std::string CommandLinePathProblem(const std::string& pathText) {
    const std::filesystem::path path = FilePath(pathText);
    if (!path.is_absolute()) return "kein vollständiger Pfad";
    size_t characters = 0; // UTF-8: every byte but a continuation byte starts one
    for (const char c : pathText)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    // Counted in characters, not bytes: C:\ä counts 4.
    if (characters > MaxCommandLinePathLength)
        return FormatText("länger als %d Zeichen", {std::to_string(MaxCommandLinePathLength)});
    // Normalising resolves dot parts, and relative_path drops the drive and root, so only the
    // names are checked; an empty part left by a trailing separator is skipped.
    for (const std::filesystem::path& part : path.lexically_normal().relative_path()) {
        const std::string name = Utf8Of(part);
        if (!name.empty() && !IsWindowsFileName(name))
            return "ein Name, den Windows nicht speichern kann: " + name;
    }
    // An empty answer means no problem was found.
    return "";
}

} // namespace tv
