// ZIP reader after PKWARE's APPNOTE, with ZIP64 end records and the Info-ZIP Unicode
// path field: an archive's directory (names in UTF-8, the Unicode path field or code
// page 437; sizes; DOS times) and each entry's data, stored or deflated (RawInflate:
// ISA-L or zlib). It writes nothing: ZipExtractor puts entries into a folder, and any
// other tool may read an archive's content through it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/RawInflate.h"
#include "util/Failure.h"

namespace tv {

// An archive with more entries is refused: its directory alone would take memory without
// bound (a real package holds a few dozen files).
constexpr std::uint64_t MaxEntries = 1'000'000;
// A central directory larger than this is refused for the same reason.
constexpr std::uint64_t MaxDirectorySize = 256ull << 20;

// The fixed texts of a failed opening or extraction, as the user reads them.
namespace ZipText {
inline constexpr const char* FileNotFound = "File not found";
inline constexpr const char* BadStream = "Invalid Stream";
inline constexpr const char* UnhandledType = "Unhandled Archive Type";
inline constexpr const char* NoSuchDirectory = "Directory does not exist";
inline constexpr const char* Invalid = "Invalid file - not a PKZip file";
inline constexpr const char* UserAbort = "Process aborted by user";
inline constexpr const char* NoArchive = "Archive does not exist - Filename is blank";
} // namespace ZipText

// Errors that end an opening or an extraction; the message is the user's text.
class ZipError : public Failure {
public:
    explicit ZipError(const std::string& message, std::string detail = "")
        : Failure(message), FDetail(std::move(detail)) {}
    // What the message's fixed text does not say (why a directory was refused), or empty.
    const std::string& Detail() const { return FDetail; }

private:
    std::string FDetail;
};

struct ZipEntry {
    std::string FileName; // as stored, folder part included, decoded to UTF-8
    std::uint16_t VersionMadeBy = 0;
    std::uint16_t VersionNeeded = 0;
    std::uint16_t Flags = 0;
    std::uint16_t Method = 0;
    std::uint16_t DosTime = 0;
    std::uint16_t DosDate = 0;
    std::uint32_t Crc = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t UncompressedSize = 0;
    std::uint64_t LocalHeaderOffset = 0;
    std::uint64_t DataOffset = 0; // after the local header; 0 when that header is damaged
    std::uint32_t ExternalAttributes = 0;
    bool IsFolder() const;
};

// The local time zone's offset for one hour of entry times (see EntryLocalTime).
struct ZoneCache {
    bool Known = false;
    std::uint32_t Key = 0;
    std::int64_t Offset = 0;
};

// A failure that ends only one entry's extraction; the others go on.
class ZipEntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An entry's local DOS time as seconds since the epoch, as mktime gives it. mktime looks
// the time zone up again on every call (a file-system call per entry): the zone's offset
// is asked once per hour of the archive's times, which is where it can change.
std::time_t EntryLocalTime(const ZipEntry& entry, ZoneCache& zone);

class ZipReader {
public:
    // Data are read and inflated in pieces of this size.
    static constexpr size_t ChunkSize = size_t{256} * 1024;

    ZipReader();
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Once the file shows itself a ZIP archive (by its end record), before the directory is read.
    std::function<void()> OnRecognised;
    // The share of the directory read, 1 to 100; setting abort stops with ZipText::UserAbort.
    std::function<void(int progress, bool& abort)> OnDirectoryProgress;

    // Opens the archive at `path`: its directory and each entry's local header. Throws
    // ZipError for a file that is no readable ZIP archive: a missing or empty file leaves
    // the archive open before as it was; any other stays open (IsOpen) but not Usable.
    void Open(const std::string& path);
    void Close();
    const std::string& FileName() const { return FFileName; }
    bool IsOpen() const { return FArchive != nullptr; }
    bool Usable() const { return FUsable; }
    const std::vector<ZipEntry>& Entries() const { return FEntries; }

    // Throws ZipEntryError for an entry whose data this reader cannot produce (a newer
    // version, encryption, an unknown compression method).
    static void CheckReadable(const ZipEntry& entry);
    // Reads and inflates an entry's data, handing on each piece as it is made; throws
    // ZipEntryError for damaged data. May run on a worker (the buffers are its then).
    void ProduceEntryData(const ZipEntry& entry,
                          const std::function<void(const unsigned char*, size_t)>& deliver);

private:
    // Where the central directory lies and how many records it holds.
    struct DirectoryPlace {
        std::uint64_t Count;
        std::uint64_t Size;
        std::uint64_t Offset;
    };
    // Opening, step by step: the end record (the file's kind), the ZIP64 end record, the
    // directory's records, and each entry's data behind its local header (overlaps refused).
    void OpenFile(const std::string& path);
    std::uint64_t FindEndRecord();
    DirectoryPlace LocateDirectory(std::uint64_t endOffset);
    void ReadDirectory(const DirectoryPlace& place);
    static void ReadZip64Fields(ZipEntry& entry, const unsigned char* extra, size_t extraSize);
    void FindEntryData();
    // Reads `size` bytes at `offset` of the archive: false (or, for ReadAt, ZipError)
    // when they are not all there.
    bool TryReadAt(std::uint64_t offset, void* buffer, size_t size);
    void ReadAt(std::uint64_t offset, void* buffer, size_t size);

    std::string FFileName;
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, FileCloser> FArchive;
    std::uint64_t FArchiveSize = 0;
    // The archive's bytes last read at once from FWindowStart: headers and small entries
    // lie close together and come from here, not from a seek and a read each.
    std::vector<unsigned char> FWindow;
    std::uint64_t FWindowStart = 0;
    std::vector<ZipEntry> FEntries;
    bool FUsable = false;
    RawInflate FInflater; // one for all entries, reset for each
    std::vector<unsigned char> FInput;
    std::vector<unsigned char> FOutput;
};

} // namespace tv
