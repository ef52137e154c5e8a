#include "host/ZipExtractor.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "host/EntryPipeline.h"
#include "host/FileIo.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Entries this large are inflated on a second thread while the file takes what came before;
// for smaller ones a thread would cost more than it saves.
constexpr std::uint64_t PipelineFrom = 4 * ZipReader::ChunkSize;

// The folder files go to must be there: otherwise the whole archive fails.
void RequireFolder(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(FilePath(folder), ec)) throw ZipError(ZipText::NoSuchDirectory);
}

bool MaskMatches(const std::string& mask, const std::string& name) {
    if (mask == "*.*" || mask == "*") return !name.empty();
    // '*' and '?' over the bare name, without regard to case.
    std::string m = UpperCase(mask), n = UpperCase(name);
    size_t mi = 0, ni = 0, star = std::string::npos, mark = 0;
    while (ni < n.size()) {
        if (mi < m.size() && (m[mi] == '?' || m[mi] == n[ni])) {
            ++mi, ++ni;
        } else if (mi < m.size() && m[mi] == '*') {
            star = mi++;
            mark = ni;
        } else if (star != std::string::npos) {
            mi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (mi < m.size() && m[mi] == '*')
        ++mi;
    return mi == m.size();
}

// The bare name of an entry, or the reason it cannot name a file in the target folder.
bool BareName(const std::string& stored, std::string& name, std::string& reason) {
    name = ExtractFileName(stored);
    if (name.empty() || name == "." || name == "..") {
        reason = "ungültiger Dateiname";
        return false;
    }
    if (!IsWindowsFileName(name)) {
        reason = "ungültiger Dateiname für Windows";
        return false;
    }
    // Such a file would be taken for one of ours that an interrupted run left half written.
    if (IsTemporaryName(name)) {
        reason = "ungültiger Dateiname (so heißen nur halb geschriebene Dateien)";
        return false;
    }
    return true;
}

void ApplyTimeAndAttributes(const ZipEntry& entry, const std::string& path, ZoneCache& zone) {
    std::time_t when = EntryLocalTime(entry, zone);
    std::error_code ec;
    if (when != static_cast<std::time_t>(-1))
        fs::last_write_time(FilePath(path),
                            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)),
                            ec);
    std::uint32_t unixMode = entry.ExternalAttributes >> 16;
    const bool madeOnUnix = (entry.VersionMadeBy >> 8) == 3 && unixMode != 0;
    ApplyStoredAttributes(path, entry.ExternalAttributes & 0xFF, madeOnUnix ? unixMode : 0);
}

// The path under which the file system holds the existing file `target` names.
std::string ExistingTarget(const std::string& target) {
    const std::string bare = ExtractFileName(target);
    return target.substr(0, target.size() - bare.size()) + ExistingFileName(target);
}

} // namespace

ZipExtractor::ZipExtractor() {
    FReader.OnRecognised = [this] {
        if (ItemProgress) ItemProgress(0);
        RequireFolder(AppliedBaseDirectory());
    };
    FReader.OnDirectoryProgress = [this](int progress, bool& abort) {
        if (OnArchiveProgress) OnArchiveProgress(progress, abort);
    };
}
ZipExtractor::~ZipExtractor() = default;

std::string ZipExtractor::AppliedBaseDirectory() const {
    std::string base = BaseDirectory;
    if (base.size() > 1 && (base.back() == '/' || base.back() == '\\') && base[base.size() - 2] != ':')
        base.pop_back();
    return base;
}

void ZipExtractor::SetFileName(const std::string& path) {
    if (path.empty()) {
        FReader.Close();
        return;
    }
    FReader.Open(path);
    bool ignored = false;
    if (OnArchiveProgress) OnArchiveProgress(100, ignored);
}

void ZipExtractor::ExtractFiles(const std::string& mask) {
    if (FReader.FileName().empty() || !FReader.IsOpen()) throw ZipError(ZipText::NoArchive);
    if (!FReader.Usable()) throw ZipError(ZipText::Invalid);
    const std::vector<ZipEntry>& entries = FReader.Entries();
    const size_t count = entries.size();
    if (count == 0) return;
    FCheckedFolder.clear(); // folders may have come or gone since the last archive
    if (FFinishedFiles.empty()) FCleanedFolders.clear();
    try {
        for (size_t i = 1; i <= count; ++i) {
            const ZipEntry& entry = entries[i - 1];
            if (!entry.IsFolder() && MaskMatches(mask, ExtractFileName(entry.FileName))) ExtractEntry(entry);
            bool abort = false;
            if (OnArchiveProgress) OnArchiveProgress(static_cast<int>(i * 100 / count), abort);
            if (abort) throw ZipError(ZipText::UserAbort);
        }
    } catch (...) {
        // Cut short (Cancel, a folder gone): the entries written whole get their names, what
        // was being written goes; the archive fails as a whole, not entry by entry. A held set
        // names nothing.
        try {
            if (HoldFinishedFiles)
                ForgetFinishedFiles();
            else
                NameFinishedFiles(false);
        } catch (...) {
            ForgetFinishedFiles();
        }
        throw;
    }
    if (!HoldFinishedFiles) NameFinishedFiles(true);
    bool ignored = false;
    if (OnArchiveProgress) OnArchiveProgress(100, ignored);
}

std::vector<std::string> ZipExtractor::NameHeldFiles(const std::string& journal) {
    return NameFinishedFiles(true, journal, OnNamesBegin);
}

std::vector<std::string> ZipExtractor::NameFinishedFiles(bool reportFailures, const std::string& journal,
                                                         const std::function<bool()>& namesMayBegin) {
    std::vector<FinishedFile> files;
    files.swap(FFinishedFiles);
    FFinishedNames.clear();
    FileBatch::Naming naming;
    naming.Existing = [this](const std::string& target) {
        // It turned up while the archive was unpacked: the same question as for any existing file.
        std::string name = ExistingTarget(target);
        bool confirm = true;
        if (OnConfirmOverwrite) OnConfirmOverwrite(name, confirm);
        return confirm;
    };
    naming.Waiting = [this] {
        if (ItemProgress) ItemProgress(100);
    };
    naming.Journal = journal;
    naming.NamesMayBegin = namesMayBegin;
    naming.Retrying = OnRefusedForAMoment;
    const std::vector<int> outcomes = FFinished.Commit(naming);
    std::vector<std::string> inUse;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i] == FileBatch::Named && OnItemExtracted) OnItemExtracted(files[i].Entry);
        if (outcomes[i] == EBUSY && !journal.empty()) // a held file that undid the swap
            inUse.push_back(files[i].Target);
        else if (outcomes[i] > 0 && reportFailures && OnItemFailure)
            OnItemFailure(files[i].Entry, FormatText("Datei \"%s\" kann nicht geschrieben werden. %s",
                                                     {files[i].Target, std::strerror(outcomes[i])}));
    }
    return inUse;
}

void ZipExtractor::ForgetFinishedFiles() {
    FFinished.Discard();
    FFinishedFiles.clear();
    FFinishedNames.clear();
}

void ZipExtractor::ExtractEntry(const ZipEntry& entry) {
    if (ItemProgress) ItemProgress(0);
    std::string bare, reason;
    if (!BareName(entry.FileName, bare, reason)) {
        if (OnItemFailure) OnItemFailure(entry, reason);
        return;
    }
    std::string base = AppliedBaseDirectory();
    std::string target = base.empty() || base.back() == '/' || base.back() == '\\' || base.back() == ':'
                             ? base + bare
                             : base + PathDelimiter + bare;
    std::error_code ec;
    std::string folder = ExtractFilePath(target);
    // Archives hold many files per folder: each folder is looked at once per archive, and
    // what an interrupted run left half written there goes then.
    if (folder != FCheckedFolder) {
        RequireFolder(folder);
        // Once while files are held: they are this set's, not an interrupted run's.
        if (FCleanedFolders.insert(folder).second) RemoveLeftoverTemporaries(folder);
        FCheckedFolder = folder;
    }
    // An archive that holds a name twice: the first must have its name before the second is
    // written, so that the second meets it as an existing file. Held, the second replaces it.
    if (FFinishedNames.count(UpperCase(bare))) {
        if (HoldFinishedFiles) {
            std::erase_if(FFinishedFiles, [&](const FinishedFile& held) {
                if (!SameText(ExtractFileName(held.Target), bare)) return false;
                FFinished.Drop(held.Target);
                return true;
            });
            FFinishedNames.erase(UpperCase(bare));
        } else {
            NameFinishedFiles(true);
        }
    }
    bool replace = false;
    if (fs::exists(FilePath(target), ec)) {
        // The question names the file that would be replaced, as the file system holds it,
        // so that a protected file is recognised whatever spelling reached it.
        target = ExistingTarget(target);
        bool confirm = true;
        if (OnConfirmOverwrite) OnConfirmOverwrite(target, confirm);
        if (!confirm) return;
        replace = true;
    }

    try {
        ZipReader::CheckReadable(entry);
        // Found now, not when the set takes its names: a folder is never replaced by a file.
        if (replace && fs::is_directory(FilePath(target), ec))
            throw ZipEntryError(
                FormatText("Datei \"%s\" kann nicht geschrieben werden: ein Ordner dieses Namens ist im Weg.",
                           {target}));
        // The entry is written under a temporary name and named with the rest of the archive
        // once whole: a damaged entry, a full disk or a kill never costs the file it would
        // have replaced, and never leaves half a file under a name.
        ReplacingFile file(target);
        if (int error = file.Open(entry.UncompressedSize)) {
            // The folder went since it was looked at: the archive fails as it would have then.
            if (error == ENOENT) RequireFolder(folder);
            throw ZipEntryError(FormatText("Datei \"%s\" kann nicht erstellt werden. %s",
                                           {Utf8Of(fs::absolute(FilePath(target))), std::strerror(error)}));
        }
        if (entry.UncompressedSize > 0) WriteEntryData(entry, file);
        if (int error = file.Finish())
            throw ZipEntryError(
                FormatText("Datei \"%s\" kann nicht geschrieben werden. %s", {target, std::strerror(error)}));
        ApplyTimeAndAttributes(entry, file.TemporaryPath(), FZone);
        FFinished.Add(file, replace);
        FFinishedFiles.push_back({entry, target});
        FFinishedNames.insert(UpperCase(bare));
    } catch (const ZipEntryError& failure) {
        if (OnItemFailure) OnItemFailure(entry, failure.what());
    }
}

void ZipExtractor::WriteEntryData(const ZipEntry& entry, ReplacingFile& target) {
    std::uint64_t written = 0;
    std::uint32_t crc = 0;
    int reported = 0;
    auto write = [&](const unsigned char* data, size_t size) {
        // More data than declared is damage; it would let an archive write without bound.
        if (size > entry.UncompressedSize - written)
            throw ZipEntryError("beschädigte Daten: mehr Daten als angegeben");
        if (int error = target.Write(data, size))
            throw ZipEntryError(FormatText("Datei \"%s\" kann nicht geschrieben werden. %s",
                                           {target.Path(), std::strerror(error)}));
        written += size;
        int progress = static_cast<int>(written * 100 / entry.UncompressedSize);
        if (progress != reported) {
            reported = progress;
            if (ItemProgress) ItemProgress(progress);
            bool abort = false;
            if (OnArchiveItemProgress) OnArchiveItemProgress(entry, progress, abort);
            // Stops in the middle of the entry: its file goes, the file it would replace stays.
            if (abort) throw ZipError(ZipText::UserAbort);
        }
    };
    // The CRC is taken where the data are made, on the worker for a large entry.
    auto checked = [&crc](Deliver next) {
        return [&crc, next = std::move(next)](const unsigned char* data, size_t size) {
            crc = Crc32(crc, data, size);
            next(data, size);
        };
    };
    if (entry.UncompressedSize < PipelineFrom) {
        FReader.ProduceEntryData(entry, checked(write));
    } else {
        EntryPipeline pipeline([&](const Deliver& put) { FReader.ProduceEntryData(entry, checked(put)); });
        std::vector<unsigned char> block;
        while (pipeline.Next(block))
            write(block.data(), block.size());
    }
    if (written != entry.UncompressedSize)
        throw ZipEntryError("beschädigte Daten: weniger Daten als angegeben");
    if (crc != entry.Crc) throw ZipEntryError("beschädigte Daten: CRC-Fehler");
}

} // namespace tv
