// Reading a whole file in tests: the empty text for a file that is not (yet) there; how
// much this process has read; and a new folder of a test's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>

namespace tv::testbed {

// The root of this system's file tree, as an absolute folder name begins.
#ifdef _WIN32
constexpr const char* FileRoot = "C:\\";
#else
constexpr const char* FileRoot = "/";
#endif

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes this process has read through the system so far (Linux's /proc/self/io); none
// where the system does not say.
inline std::optional<std::uint64_t> BytesReadSoFar() {
    std::ifstream in("/proc/self/io");
    for (std::string name; in >> name;) {
        std::uint64_t value = 0;
        in >> value;
        if (name == "rchar:") return value;
    }
    return std::nullopt;
}

// A folder in the temporary folder that this call created, never one that was there: a
// folder left by a run that was killed, perhaps as another user under the same process
// id, would refuse or mislead this one.
inline std::filesystem::path NewTempFolder(const std::string& prefix) {
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        const auto folder = std::filesystem::temp_directory_path() / (prefix + "-" + suffix);
        if (std::filesystem::create_directory(folder)) return folder;
    }
    throw std::runtime_error("no new folder could be made for " + prefix);
}

} // namespace tv::testbed
