/*
 * Thin POSIX file helpers: opening and seeking by 64-bit offset, applying an entry's stored
 * permissions, and telling whether two paths share a device.
 */
#include "host/FileIo.h"

#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

namespace tv {

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

// fseeko takes an off_t offset rather than fseek's long.
bool SeekTo(std::FILE* file, std::uint64_t offset) {
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::string ExistingFileName(const std::string& path) {
    return ExtractFileName(path);
}

void ApplyStoredAttributes(const std::string& path, std::uint32_t dosAttributes, std::uint32_t unixMode) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // A stored Unix mode wins, cut to its 0777 permission bits; otherwise a DOS read-only flag
    // only takes write away from everyone. Failures land in ec and are ignored.
    if (unixMode != 0) {
        fs::permissions(FilePath(path), static_cast<fs::perms>(unixMode & 0777), ec);
    } else if (dosAttributes & DosReadOnly) {
        fs::permissions(FilePath(path),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove, ec);
    }
}

std::optional<bool> OnOneVolume(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // Either path not statable gives nullopt rather than false.
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return std::nullopt;
    return first.st_dev == second.st_dev;
}

} // namespace tv
