// Reading a whole file in tests: the empty text for a file that is not (yet) there; and
// how much this process has read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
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

} // namespace tv::testbed
