/*
 * Opens a ZIP archive and lists its entries, then streams any entry's data out in chunks. Open
 * goes through OpenFile, which runs in this order: FindEndRecord searches the file's tail for the
 * end record, OnRecognised fires, LocateDirectory finds the central directory (the ZIP64 end
 * record overrides it when present), ReadDirectory turns each record into a ZipEntry with a
 * decoded name, and FindEntryData reads the local headers and rejects entries whose bytes overlap.
 * FUsable becomes true only after all of these succeed. Every read goes through TryReadAt, which
 * keeps a window of cached bytes so that neighbouring headers are read from the file only once.
 * EntryLocalTime turns an entry's DOS stamp into a time_t, caching the zone offset for each hour.
 */
#include "host/ZipReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/FileIo.h"
#include "util/Calendar.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Record signatures and fixed sizes (APPNOTE 4.3).
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t EndSignature = 0x06054b50;
constexpr std::uint32_t Zip64EndSignature = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr size_t LocalHeaderSize = 30;   // before the name and the extra field
constexpr size_t CentralHeaderSize = 46; // the least a directory record takes
constexpr size_t EndRecordSize = 22;
constexpr size_t Zip64LocatorSize = 20;
constexpr size_t Zip64EndSize = 56;
// The end record's comment length is a 16-bit field, so the record starts at most this many bytes,
// plus its own 22, before the end of the file.
constexpr size_t MaxCommentSize = 65535;
// General purpose flag bits (APPNOTE 4.4.4) and extra-field ids (4.5, 4.6).
constexpr std::uint16_t EncryptedFlag = 0x0001;
constexpr std::uint16_t StrongEncryptionFlag = 0x0040;
constexpr std::uint16_t Utf8NameFlag = 0x0800;
constexpr std::uint16_t Zip64ExtraId = 0x0001;
constexpr std::uint16_t UnicodePathExtraId = 0x7075;
constexpr std::uint32_t Zip64Escape = 0xFFFFFFFF; // "the value stands in the ZIP64 field"
// Low byte of the external attributes in DOS form; IsFolder tests this bit.
constexpr std::uint32_t DosFolderAttribute = 0x10;
// What a read of a header or a small entry takes in at once: the neighbours' too, yet
// little beside a large entry.
constexpr size_t WindowSize = size_t{16} * 1024;
constexpr int NewestVersionSupported = 64; // 6.4 and later may use features we cannot read
constexpr std::uint16_t AesMethod = 99;    // WinZip's AES encryption stands in the method field

// The compression methods that APPNOTE names, for the user's error list.
std::string MethodName(std::uint16_t method) {
    static const struct {
        std::uint16_t Method;
        const char* Name;
    } names[] = {{1, "Shrink"},    {2, "Reduce"},     {3, "Reduce"},          {4, "Reduce"},
                 {5, "Reduce"},    {6, "Implode"},    {9, "Deflate64"},       {10, "PKWARE DCL Implode"},
                 {12, "BZip2"},    {14, "LZMA"},      {16, "IBM z/OS CMPSC"}, {18, "IBM TERSE"},
                 {19, "IBM LZ77"}, {20, "Zstandard"}, {93, "Zstandard"},      {94, "MP3"},
                 {95, "XZ"},       {96, "JPEG"},      {97, "WavPack"},        {98, "PPMd"}};
    // A linear search is enough for this small table; several methods share a name, and an unknown
    // method is reported by its number alone.
    for (const auto& known : names)
        if (known.Method == method) return "Methode " + std::to_string(method) + ": " + known.Name;
    return "Methode " + std::to_string(method);
}

// Code page 437, 0x80 to 0xFF.
constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// ZIP fields are little-endian: the bytes 0x34, 0x12 read as 0x1234.
std::uint16_t U16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// The low 32 bits come first, then the high 32 bits.
std::uint64_t U64(const unsigned char* p) {
    return U32(p) | static_cast<std::uint64_t>(U32(p + 4)) << 32;
}

// Lead bytes C2–DF take one continuation byte, E0–EF two and F0–F4 three; any other byte of 0x80
// or above, or a continuation byte where a lead byte is expected, fails. hasHigh is set as soon as
// any such byte is met, even when the check then fails.
bool IsValidUtf8(const std::string& s, bool& hasHigh) {
    hasHigh = false;
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        hasHigh = true;
        int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : -1;
        // The sequence must end inside the string: a lone "\xC3" at the end gives i + 1 >= 1 and
        // fails.
        if (extra < 0 || i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

// Each byte becomes exactly one code point: ASCII stays as it is, and 0x80–0xFF are looked up in
// the table.
std::string FromCp437(const std::string& s) {
    std::string out;
    for (char ch : s) {
        auto b = static_cast<unsigned char>(ch);
        AppendUtf8(out, b < 0x80 ? b : Cp437High[b - 0x80]);
    }
    return out;
}

// The stored name's bytes as text: UTF-8 by flag or by content, the Unicode path field
// when its CRC matches the stored name, else code page 437.
std::string DecodeName(const std::string& raw, std::uint16_t flags, const unsigned char* extra,
                       size_t extraSize) {
    // Pure ASCII is valid UTF-8 with hasHigh false, so it passes both returns below and still lets
    // a Unicode path field supply the name.
    bool hasHigh = false;
    bool utf8 = IsValidUtf8(raw, hasHigh);
    if ((flags & Utf8NameFlag) && utf8) return raw;
    if (utf8 && hasHigh) return raw;
    // Walks the extra area as id/size/data fields. A field whose declared size runs past the area
    // ends the walk.
    for (size_t at = 0; at + 4 <= extraSize;) {
        std::uint16_t id = U16(extra + at), size = U16(extra + at + 2);
        if (at + 4 + size > extraSize) break;
        // The field holds a version byte (1), then a CRC-32 of the stored name, then the name in
        // UTF-8; size >= 5 ensures the version and CRC are present.
        if (id == UnicodePathExtraId && size >= 5 && extra[at + 4] == 1) {
            std::uint32_t crc = U32(extra + at + 5);
            std::uint32_t actual = Crc32(0, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
            std::string unicode(reinterpret_cast<const char*>(extra + at + 9), size - 5);
            bool unicodeHigh = false;
            // A CRC that differs from the stored name's means the name changed after the field was
            // written, so the field is passed over.
            if (crc == actual && IsValidUtf8(unicode, unicodeHigh)) return unicode;
        }
        at += 4 + size;
    }
    // Only a string with high bytes that failed the UTF-8 check reaches code page 437 here; plain
    // ASCII is returned as it is.
    return hasHigh ? FromCp437(raw) : raw;
}

} // namespace

// Either the DOS folder bit or a trailing slash or backslash marks a folder.
bool ZipEntry::IsFolder() const {
    return (ExternalAttributes & DosFolderAttribute) != 0 ||
           (!FileName.empty() && (FileName.back() == '/' || FileName.back() == '\\'));
}

// DOS date: year since 1980 in bits 9–15, month in 5–8, day in 0–4. DOS time: hour in 11–15,
// minute in 5–10, seconds halved in 0–4. Example: DosTime 0x6B2F gives hour 13, minute 25 and 15 ×
// 2 = 30 seconds.
std::time_t EntryLocalTime(const ZipEntry& entry, ZoneCache& zone) {
    const int year = ((entry.DosDate >> 9) & 0x7F) + 1980;
    const unsigned month = (entry.DosDate >> 5) & 0x0F, day = entry.DosDate & 0x1F;
    const unsigned hour = entry.DosTime >> 11, minute = (entry.DosTime >> 5) & 0x3F;
    const unsigned second = (entry.DosTime & 0x1F) * 2;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = static_cast<int>(month) - 1;
    local.tm_mday = static_cast<int>(day);
    local.tm_hour = static_cast<int>(hour);
    local.tm_isdst = -1;
    // Values out of their range are left to mktime, which carries them over as it does.
    if (month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59) {
        local.tm_min = static_cast<int>(minute);
        local.tm_sec = static_cast<int>(second);
        return std::mktime(&local);
    }
    // The stamp's date and hour counted as if it were UTC. The zone offset found by mktime for
    // that hour turns it into local time, including any daylight saving.
    const std::int64_t universal = (DaysFromCivil(year, month, day) * 24 + hour) * 3600;
    // Shifting the date left by 5 leaves room for hour 0–23 in five bits, so each date-and-hour
    // pair has its own key.
    const std::uint32_t key = (static_cast<std::uint32_t>(entry.DosDate) << 5) | hour;
    if (!zone.Known || zone.Key != key) {
        const std::time_t topOfHour = std::mktime(&local);
        // mktime could not place the time; ZipExtractor leaves the file's time alone on -1.
        if (topOfHour == static_cast<std::time_t>(-1)) return topOfHour;
        zone = {true, key, static_cast<std::int64_t>(topOfHour) - universal};
    }
    // Entries stamped within the same hour share one mktime call; the minutes and seconds are
    // added back here.
    return static_cast<std::time_t>(universal + zone.Offset + std::int64_t{minute} * 60 + second);
}

// The two chunk buffers hold compressed input and inflated output for ProduceEntryData and are
// reused for every entry.
ZipReader::ZipReader() : FInput(ChunkSize), FOutput(ChunkSize) {}
ZipReader::~ZipReader() = default;

// Both checks run before Close, so a missing or empty file leaves the archive that is open now as
// it was.
void ZipReader::Open(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(FilePath(path), ec)) throw ZipError(ZipText::FileNotFound);
    if (fs::file_size(FilePath(path), ec) == 0) throw ZipError(ZipText::BadStream);
    Close();
    FFileName = path;
    OpenFile(path);
}

void ZipReader::Close() {
    FArchive.reset();
    FWindow.clear();
    FEntries.clear();
    FUsable = false;
    FFileName.clear();
}

// The low byte of VersionNeeded is the version times ten, so 64 stands for 6.4. Only stored (0)
// and deflated (8) data can be produced, since ProduceEntryData inflates any method that is not 0;
// this check has to come first.
void ZipReader::CheckReadable(const ZipEntry& entry) {
    if ((entry.VersionNeeded & 0xFF) >= NewestVersionSupported)
        throw ZipEntryError("Cannot extract file - newer version required");
    if (entry.Flags & (EncryptedFlag | StrongEncryptionFlag) || entry.Method == AesMethod)
        throw ZipEntryError("Cannot extract file - invalid password (die Datei ist verschlüsselt)");
    if (entry.Method != 0 && entry.Method != 8)
        throw ZipEntryError("Cannot extract file - unsupported compression method (" +
                            MethodName(entry.Method) + ")");
}

bool ZipReader::TryReadAt(std::uint64_t offset, void* buffer, size_t size) {
    // Checked without adding offset and size, so huge values cannot wrap past the file size.
    if (offset > FArchiveSize || size > FArchiveSize - offset) return false;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // A request that lies wholly inside the cached window is served from memory.
    if (offset >= FWindowStart && offset - FWindowStart <= FWindow.size() &&
        size <= FWindow.size() - (offset - FWindowStart)) {
        std::copy_n(FWindow.data() + (offset - FWindowStart), size, bytes);
        return true;
    }
    // Large reads bypass the window and leave it as it was.
    if (size >= WindowSize)
        return SeekTo(FArchive.get(), offset) && std::fread(bytes, 1, size, FArchive.get()) == size;
    // The window is reloaded from the offset, up to 16 KiB or the end of the file. Example: in a
    // 10000-byte archive, a 30-byte read at 9000 loads 1000 bytes.
    FWindow.resize(static_cast<size_t>(std::min<std::uint64_t>(WindowSize, FArchiveSize - offset)));
    if (!SeekTo(FArchive.get(), offset) ||
        std::fread(FWindow.data(), 1, FWindow.size(), FArchive.get()) != FWindow.size()) {
        // A failed reload empties the window, so stale bytes are never served for the new
        // position.
        FWindow.clear();
        return false;
    }
    FWindowStart = offset;
    std::copy_n(FWindow.data(), size, bytes);
    return true;
}

// Used for the archive's structure, where a failed read makes the whole archive invalid; entry
// reads use TryReadAt and fail only their own entry.
void ZipReader::ReadAt(std::uint64_t offset, void* buffer, size_t size) {
    if (!TryReadAt(offset, buffer, size)) throw ZipError(ZipText::Invalid);
}

void ZipReader::OpenFile(const std::string& path) {
    std::FILE* file = tv::OpenFile(path, "rb");
    if (!file)
        throw ZipError(FormatText("Datei %s kann nicht geöffnet werden. %s",
                                  {Utf8Of(fs::absolute(FilePath(path))), std::strerror(errno)}));
    FArchive.reset(file);
    // Reads go through the window or are large: the C library's own buffer would only copy.
    std::setvbuf(file, nullptr, _IONBF, 0);
    FWindow.clear();
    std::error_code ec;
    FArchiveSize = fs::file_size(FilePath(path), ec);

    // The end record is found before OnRecognised fires, so the callback runs only for a file that
    // has one; ZipExtractor checks its target folder there, before the directory is read.
    const std::uint64_t endOffset = FindEndRecord();
    if (OnRecognised) OnRecognised();
    const DirectoryPlace place = LocateDirectory(endOffset);
    // Checked before ReadDirectory allocates place.Size bytes and reserves place.Count entries.
    if (place.Count > MaxEntries || place.Size > MaxDirectorySize)
        throw ZipError(FormatText("Das Archiv %s hat zu viele Einträge (höchstens %s).",
                                  {path, std::to_string(MaxEntries)}));
    ReadDirectory(place);
    FindEntryData();
    FUsable = true;
}

std::uint64_t ZipReader::FindEndRecord() {
    // The kind: a ZIP archive ends with its end record, whatever its name says.
    const size_t tail =
        static_cast<size_t>(std::min<std::uint64_t>(FArchiveSize, EndRecordSize + MaxCommentSize));
    std::vector<unsigned char> end(tail);
    ReadAt(FArchiveSize - tail, end.data(), tail);
    // Scans backwards from the last offset where a whole 22-byte record fits, so the signature
    // nearest the end wins. A file shorter than 22 bytes starts at 0 and the loop never runs.
    for (size_t at = tail >= EndRecordSize ? tail - EndRecordSize + 1 : 0; at-- > 0;)
        if (U32(&end[at]) == EndSignature) return FArchiveSize - tail + at;
    throw ZipError(ZipText::UnhandledType);
}

ZipReader::DirectoryPlace ZipReader::LocateDirectory(std::uint64_t endOffset) {
    unsigned char end[EndRecordSize];
    ReadAt(endOffset, end, sizeof end);
    // In the end record, the total entry count sits at offset 10, the directory size at 12 and its
    // offset at 16.
    DirectoryPlace place{U16(end + 10), U32(end + 12), U32(end + 16)};
    // A ZIP64 locator just before the end record names the ZIP64 end record, whose
    // values replace the 16- and 32-bit ones.
    if (endOffset >= Zip64LocatorSize) {
        unsigned char locator[Zip64LocatorSize];
        ReadAt(endOffset - Zip64LocatorSize, locator, sizeof locator);
        if (U32(locator) == Zip64LocatorSignature) {
            unsigned char zip64[Zip64EndSize];
            // The locator's 8-byte field at offset 8 gives the position of the ZIP64 end record.
            ReadAt(U64(locator + 8), zip64, sizeof zip64);
            if (U32(zip64) != Zip64EndSignature) throw ZipError(ZipText::Invalid);
            place = {U64(zip64 + 32), U64(zip64 + 40), U64(zip64 + 48)};
        }
    }
    // A count the directory cannot hold would have us read far past it.
    if (place.Offset > FArchiveSize || place.Size > FArchiveSize - place.Offset ||
        place.Count > place.Size / CentralHeaderSize)
        throw ZipError(ZipText::Invalid);
    return place;
}

void ZipReader::ReadDirectory(const DirectoryPlace& place) {
    // The directory is read in one piece, bounded by the MaxDirectorySize check in OpenFile.
    std::vector<unsigned char> directory(static_cast<size_t>(place.Size));
    ReadAt(place.Offset, directory.data(), directory.size());
    FEntries.reserve(static_cast<size_t>(place.Count));
    size_t at = 0;
    for (std::uint64_t k = 1; k <= place.Count; ++k) {
        // Each record must fit and carry its signature before any of its fields is read.
        if (at + CentralHeaderSize > directory.size() || U32(&directory[at]) != CentralHeaderSignature)
            throw ZipError(ZipText::Invalid);
        const unsigned char* p = &directory[at];
        ZipEntry entry;
        entry.VersionMadeBy = U16(p + 4);
        entry.VersionNeeded = U16(p + 6);
        entry.Flags = U16(p + 8);
        entry.Method = U16(p + 10);
        entry.DosTime = U16(p + 12);
        entry.DosDate = U16(p + 14);
        entry.Crc = U32(p + 16);
        entry.CompressedSize = U32(p + 20);
        entry.UncompressedSize = U32(p + 24);
        size_t nameSize = U16(p + 28), extraSize = U16(p + 30), commentSize = U16(p + 32);
        entry.ExternalAttributes = U32(p + 38);
        entry.LocalHeaderOffset = U32(p + 42);
        // The name, extra field and comment must also fit before the name is copied.
        if (at + CentralHeaderSize + nameSize + extraSize + commentSize > directory.size())
            throw ZipError(ZipText::Invalid);
        std::string raw(reinterpret_cast<const char*>(p + CentralHeaderSize), nameSize);
        const unsigned char* extra = p + CentralHeaderSize + nameSize;
        // ZIP64 values replace the escaped sizes and offset before FindEntryData uses them.
        ReadZip64Fields(entry, extra, extraSize);
        entry.FileName = DecodeName(raw, entry.Flags, extra, extraSize);
        FEntries.push_back(std::move(entry));
        at += CentralHeaderSize + nameSize + extraSize + commentSize;
        bool abort = false;
        // Example: the 3rd of 8 records reports 3 × 100 / 8 = 37.
        if (OnDirectoryProgress) OnDirectoryProgress(static_cast<int>(k * 100 / place.Count), abort);
        if (abort) throw ZipError(ZipText::UserAbort);
    }
}

// Only escaped fields have a value in the field, in the order below. Example: if only the
// compressed size is escaped, the first 8 bytes are the compressed size.
void ZipReader::ReadZip64Fields(ZipEntry& entry, const unsigned char* extra, size_t extraSize) {
    // The sizes and the offset stand in the ZIP64 field, in this order, where the record
    // holds the escape value.
    for (size_t e = 0; e + 4 <= extraSize;) {
        std::uint16_t id = U16(extra + e), size = U16(extra + e + 2);
        if (e + 4 + size > extraSize) break;
        if (id == Zip64ExtraId) {
            const unsigned char* value = extra + e + 4;
            size_t left = size;
            for (std::uint64_t* field :
                 {&entry.UncompressedSize, &entry.CompressedSize, &entry.LocalHeaderOffset}) {
                if (*field != Zip64Escape) continue;
                if (left < 8) throw ZipError(ZipText::Invalid);
                *field = U64(value);
                value += 8;
                left -= 8;
            }
        }
        e += 4 + size;
    }
}

// DataOffset is set only when the local header can be read and carries its signature; otherwise it
// stays 0, which ProduceEntryData takes as a damaged header.
void ZipReader::FindEntryData() {
    // Each entry's data begin after its local header, whose name and extra field may differ
    // in length from the directory's.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (ZipEntry& entry : FEntries) {
        unsigned char local[LocalHeaderSize];
        std::uint64_t headerEnd = entry.LocalHeaderOffset + LocalHeaderSize;
        if (TryReadAt(entry.LocalHeaderOffset, local, sizeof local) && U32(local) == LocalHeaderSignature) {
            headerEnd += U16(local + 26) + U16(local + 28);
            entry.DataOffset = headerEnd;
        }
        // A damaged local header fails its entry only: its span is the least it takes.
        if (!entry.IsFolder() || entry.CompressedSize > 0)
            spans.push_back({entry.LocalHeaderOffset, headerEnd + entry.CompressedSize});
    }
    // Entries that share their bytes let a small archive write without bound (a "zip bomb").
    std::sort(spans.begin(), spans.end());
    // After sorting by start, each span is compared with the one before it: a start below the
    // previous end is an overlap.
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            throw ZipError(ZipText::Invalid, "Einträge überlappen sich, eine Zip-Bombe");
}

void ZipReader::ProduceEntryData(const ZipEntry& entry,
                                 const std::function<void(const unsigned char*, size_t)>& deliver) {
    // Zero is the value FindEntryData leaves when the local header could not be read.
    if (entry.DataOffset == 0) throw ZipEntryError(ZipText::Invalid); // the local header is damaged
    if (entry.DataOffset > FArchiveSize || entry.CompressedSize > FArchiveSize - entry.DataOffset)
        throw ZipEntryError(ZipText::Invalid);
    std::uint64_t at = entry.DataOffset, left = entry.CompressedSize;
    // Reads the next piece of the compressed bytes, at most one buffer's worth, and returns 0 once
    // CompressedSize bytes have been read.
    auto readChunk = [&]() -> size_t {
        size_t n = static_cast<size_t>(std::min<std::uint64_t>(left, FInput.size()));
        if (n == 0) return 0;
        if (!TryReadAt(at, FInput.data(), n)) throw ZipEntryError(ZipText::Invalid);
        at += n;
        left -= n;
        return n;
    };
    if (entry.Method == 0) {
        while (size_t n = readChunk())
            deliver(FInput.data(), n);
        return;
    }
    RawInflate& inflater = FInflater;
    // Reset for each entry, so no state carries over from the entry before.
    inflater.Reset();
    for (bool finished = false; !finished;) {
        if (inflater.NeedsInput()) {
            size_t n = readChunk();
            // The compressed bytes ran out before the inflater reported the end of the stream.
            if (n == 0) throw ZipEntryError("beschädigte Daten: unvollständig");
            inflater.Input(FInput.data(), n);
        }
        std::string damage;
        size_t produced = inflater.Inflate(FOutput.data(), FOutput.size(), finished, damage);
        // The inflater reports damage as text, which becomes this entry's failure.
        if (!damage.empty()) throw ZipEntryError(damage);
        if (produced > 0) deliver(FOutput.data(), produced);
    }
}

} // namespace tv
