/*
 * Answers Host::FreeSpace through std::filesystem::space for the folder or, when it is still to be
 * made, its nearest existing ancestor.
 */
#include <filesystem>

#include "host/Host.h"
#include "util/Paths.h"

namespace tv {

std::optional<std::uint64_t> Host::FreeSpace(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path path = fs::absolute(FilePath(folder), ec);
    if (ec) return std::nullopt;
    while (!fs::exists(path, ec) && path.has_relative_path())
        path = path.parent_path();
    const fs::space_info space = fs::space(path, ec);
    // The all-ones value is how std::filesystem reports a figure it does not know.
    if (ec || space.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
    return static_cast<std::uint64_t>(space.available);
}

} // namespace tv
