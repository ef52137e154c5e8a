// One inflate candidate on every entry of one archive, in memory: each entry inflated and its
// CRC-32 checked as the extractor does it, so that only the inflate and its checksum are
// timed. Streaming candidates go through the extractor's own RawInflate (built against
// the candidate: ISA-L where TV_WITH_ISAL is defined, zlib otherwise) in blocks of 256
// KiB; libdeflate (TV_WITH_LIBDEFLATE), which inflates whole buffers only, gets each
// entry's whole output at once. bench/inflate-candidates.sh builds it once per candidate.
// Usage: inflate_candidate NAME ARCHIVE   (prints seconds per GiB of output)
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef TV_WITH_LIBDEFLATE
#include <libdeflate.h>
#else
#include "host/RawInflate.h"
#endif

namespace {

struct Entry {
    size_t Data = 0; // where its compressed bytes start in the archive
    size_t Packed = 0;
    size_t Size = 0;
    std::uint32_t Crc = 0;
};

std::uint32_t Le(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

// The deflated entries of an archive without ZIP64 records, from its central directory.
std::vector<Entry> DeflatedEntries(const std::vector<unsigned char>& zip) {
    size_t end = zip.size() - 22;
    while (end > 0 && Le(&zip[end], 4) != 0x06054b50)
        --end;
    std::vector<Entry> entries;
    size_t at = Le(&zip[end + 16], 4);
    for (std::uint32_t n = Le(&zip[end + 10], 2); n > 0; --n) {
        const unsigned char* h = &zip[at];
        if (Le(h, 2) != 0x4b50 || Le(h + 2, 2) != 0x0201) break;
        const size_t local = Le(h + 42, 4);
        if (Le(h + 10, 2) == 8)
            entries.push_back({local + 30 + Le(&zip[local + 26], 2) + Le(&zip[local + 28], 2), Le(h + 20, 4),
                               Le(h + 24, 4), Le(h + 16, 4)});
        at += 46 + Le(h + 28, 2) + Le(h + 30, 2) + Le(h + 32, 2);
    }
    return entries;
}

#ifdef TV_WITH_LIBDEFLATE
bool InflateEntry(const unsigned char* in, const Entry& entry, std::vector<unsigned char>& out) {
    static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    out.resize(entry.Size);
    size_t produced = 0;
    if (libdeflate_deflate_decompress(decompressor, in, entry.Packed, out.data(), out.size(), &produced) !=
            LIBDEFLATE_SUCCESS ||
        produced != entry.Size)
        return false;
    return libdeflate_crc32(0, out.data(), out.size()) == entry.Crc;
}
#else
bool InflateEntry(const unsigned char* in, const Entry& entry, std::vector<unsigned char>& out) {
    static tv::RawInflate inflater;
    inflater.Reset();
    inflater.Input(in, entry.Packed);
    out.resize(256 * 1024);
    std::uint32_t crc = 0;
    size_t total = 0;
    bool finished = false;
    while (!finished) {
        std::string damage;
        const size_t produced = inflater.Inflate(out.data(), out.size(), finished, damage);
        if (!damage.empty() || (produced == 0 && !finished && inflater.NeedsInput())) return false;
        crc = tv::Crc32(crc, out.data(), produced);
        total += produced;
    }
    return total == entry.Size && crc == entry.Crc;
}
#endif

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: inflate_candidate NAME ARCHIVE\n");
        return 2;
    }
    std::ifstream file(argv[2], std::ios::binary);
    const std::vector<unsigned char> zip{std::istreambuf_iterator<char>(file), {}};
    const std::vector<Entry> entries = zip.size() > 22 ? DeflatedEntries(zip) : std::vector<Entry>{};
    if (entries.empty()) {
        std::fprintf(stderr, "%s: no deflated entry\n", argv[2]);
        return 1;
    }
    std::vector<unsigned char> out;
    double least = 1e9;
    double bytes = 0;
    for (int round = 0; round < 3; ++round) {
        bytes = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const Entry& entry : entries) {
            if (!InflateEntry(&zip[entry.Data], entry, out)) {
                std::fprintf(stderr, "%s: an entry did not inflate to its size and CRC\n", argv[1]);
                return 1;
            }
            bytes += static_cast<double>(entry.Size);
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        least = seconds < least ? seconds : least;
    }
    std::printf("%s %.2f\n", argv[1], least / (bytes / (1 << 30)));
    return 0;
}
