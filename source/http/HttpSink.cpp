#include "source/http/HttpSink.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/FileIo.h"
#include "util/Failure.h"

namespace tv {

namespace {
// Pieces are gathered to this size before they are written; larger pieces go straight to
// the file. Not larger: on Linux 6 a write of 1 MiB costs the page cache several times
// what eight of 128 KiB do (large folios), 4.3 s against 1.9 s for a 1 GiB download.
constexpr size_t FileBufferSize = size_t{128} * 1024;
} // namespace

void MemorySink::Write(const char* data, size_t size) {
    if (size > FLimit - Data.size()) throw Failure(FTooLarge);
    Data.append(data, size);
}

FileSink::FileSink(const std::string& path, const std::string& shownPath)
    : FPath(path), FShownPath(shownPath.empty() ? path : shownPath) {
    FFile = OpenFile(path, "wb");
    if (!FFile) Fail();
    // Our own gathering instead of the C library's: a large piece is written from where it
    // lies, not copied first.
    std::setvbuf(FFile, nullptr, _IONBF, 0);
    FBuffer.reserve(FileBufferSize);
}

FileSink::~FileSink() {
    if (!FFile) return;
    WriteGathered(); // as far as it goes: a file not closed reports nothing
    std::fclose(FFile);
}

void FileSink::Fail() const {
    throw Failure("Die Datei " + FShownPath + " kann nicht geschrieben werden: " + std::strerror(errno));
}

void FileSink::Write(const char* data, size_t size) {
    if (!FFile) Fail();
    const bool direct = size >= FileBufferSize / 2;
    if (direct || FBuffer.size() + size > FileBufferSize) Flush();
    if (direct) {
        if (std::fwrite(data, 1, size, FFile) != size) Fail();
    } else {
        FBuffer.insert(FBuffer.end(), data, data + size);
    }
    FSize += size;
}

bool FileSink::WriteGathered() {
    const bool written = std::fwrite(FBuffer.data(), 1, FBuffer.size(), FFile) == FBuffer.size();
    FBuffer.clear();
    return written;
}

void FileSink::Flush() {
    if (!WriteGathered()) Fail();
}

void FileSink::Mark() {
    FMark = FSize;
}

void FileSink::Restart() {
    FMark = 0;
    Rewind();
}

void FileSink::Rewind() {
    if (!FFile) Fail();
    Flush();
    std::error_code ec;
    std::filesystem::resize_file(FilePath(FPath), FMark, ec);
    if (ec) throw Failure("Die Datei " + FShownPath + " kann nicht gekürzt werden: " + ec.message());
    if (!SeekTo(FFile, FMark)) Fail();
    FSize = FMark;
}

void FileSink::Close() {
    if (!FFile) return;
    const bool written = WriteGathered();
    const int error = errno;
    std::FILE* file = FFile;
    FFile = nullptr;
    if (std::fclose(file) != 0 || !written) {
        errno = written ? errno : error;
        Fail();
    }
}

} // namespace tv
