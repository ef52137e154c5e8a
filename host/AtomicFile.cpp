#include "host/AtomicFile.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <set>
#include <thread>
#include <utility>

#include "util/Failure.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TemporarySuffix = ".tvnew";
constexpr std::string_view BackupSuffix = ".tvold";
// How often the window gets a turn while the disk catches up.
constexpr auto WaitingSlice = std::chrono::milliseconds(50);

} // namespace

std::string TemporaryNameOf(const std::string& path) {
    return path + std::string(TemporarySuffix);
}

std::string BackupNameOf(const std::string& path) {
    return path + std::string(BackupSuffix);
}

bool IsTemporaryName(const std::string& name) {
    auto endsIn = [&name](std::string_view suffix) {
        return name.size() > suffix.size() && SameText(name.substr(name.size() - suffix.size()), suffix);
    };
    return endsIn(TemporarySuffix) || endsIn(BackupSuffix);
}

bool IsMomentaryRefusal(int error) {
    return error == EACCES || error == EBUSY || error == EPERM || error == ETXTBSY;
}

int RetryRefused(const std::function<int()>& step, const std::function<void(int error)>& retrying) {
    // About three seconds in all: a scanner's look passes in well under one.
    static constexpr int WaitsMs[] = {250, 500, 750, 750, 750};
    int error = step();
    for (int wait : WaitsMs) {
        if (!IsMomentaryRefusal(error)) break;
        if (retrying) retrying(error);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        error = step();
    }
    return error;
}

void RemoveLeftoverTemporaries(const std::string& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(FilePath(folder.empty() ? "." : folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code ignored; // one that cannot go is overwritten when its name is used again
        if (IsTemporaryName(Utf8Of(it->path().filename())) && it->is_regular_file(ignored))
            fs::remove(it->path(), ignored);
    }
}

FileBatch::~FileBatch() {
    Discard();
}

void FileBatch::Add(ReplacingFile& file, bool replace) {
    std::string target = file.Path();
    FItems.push_back({file.Release(), std::move(target), replace});
}

void FileBatch::Drop(const std::string& target) {
    std::error_code ignored;
    for (auto it = FItems.begin(); it != FItems.end();)
        if (it->Target == target) {
            fs::remove(FilePath(it->Temporary), ignored);
            it = FItems.erase(it);
        } else {
            ++it;
        }
}

void FileBatch::Discard() {
    std::error_code ignored;
    for (const Item& item : FItems)
        fs::remove(FilePath(item.Temporary), ignored);
    FItems.clear();
}

namespace {

// Writes `bytes` as the whole content of `path`, on the disk; 0 or the system's error number.
int WriteWholeFile(const std::string& path, std::string_view bytes, bool ownerOnly = false) {
    ReplacingFile file(path, ownerOnly);
    int error = file.Open();
    if (!error) error = file.Write(bytes.data(), bytes.size());
    if (!error) error = file.Commit();
    return error;
}

// Flushes the names of every folder; 0 or the last error.
int FlushFolders(const std::set<std::string>& folders) {
    int result = 0;
    for (const std::string& folder : folders)
        if (int error = FlushFolder(folder)) result = error;
    return result;
}

// Whether anything stands at `path`, a link to nothing included.
bool Stands(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(FilePath(path), ec));
}

std::error_code Remove(const std::string& path) {
    std::error_code ec;
    fs::remove(FilePath(path), ec);
    return ec;
}

using Retrying = std::function<void(const std::string& path, int error)>;

// The names of a batch given as a swap: the state of each file is what the disk shows (its
// temporary gone: named), so that a run after a cut goes on from wherever it stood.
class NameSwap {
public:
    struct File {
        std::string Temporary;
        std::string Target;
        std::string Backup; // empty: no file stood at the target
        bool Named = false; // a new name this swap gave (a file without a backup only)
    };
    // The journal's first line: the way the swap goes.
    static constexpr const char* Forward = "S";
    static constexpr const char* Undoing = "U";

    NameSwap(std::string journal, const Retrying& retrying)
        : FJournal(std::move(journal)), FRetrying(retrying) {}

    std::vector<File> Files;
    // The file whose step failed, after Finish answered an error.
    size_t Failed = 0;

    // Writes the journal for the way the swap goes; 0 or the system's error number.
    int Record(const char* way) const {
        std::string text = std::string(way) + "\n";
        for (const File& file : Files)
            text += !file.Backup.empty()
                        ? "B\t" + file.Temporary + "\t" + file.Target + "\t" + file.Backup + "\n"
                        : (file.Named ? "M\t" : "N\t") + file.Temporary + "\t" + file.Target + "\n";
        return WriteWholeFile(FJournal, text);
    }

    // Every existing target aside, then every new name; then the backups and the journal go.
    // 0, or the error of the step that failed (Failed says whose): the steps taken are then
    // still in place, for Undo.
    int Finish() {
        for (size_t i = 0; i < Files.size(); ++i) {
            const File& file = Files[i];
            if (file.Backup.empty() || !Stands(file.Temporary) || Stands(file.Backup)) continue;
            // Another program's open file is not moved from under it, even where the system would.
            if (int error = Step(file.Target, [&file] {
                    int inUse = FileInUse(file.Target);
                    return inUse ? inUse : NameFile(file.Target, file.Backup, true);
                }))
                return FailedAt(i, error);
        }
        for (size_t i = 0; i < Files.size(); ++i) {
            File& file = Files[i];
            if (!Stands(file.Temporary)) continue; // named before a cut
            // No name turns up unasked in a swap: one that does fails it.
            if (int error =
                    Step(file.Target, [&file] { return NameFile(file.Temporary, file.Target, false); }))
                return FailedAt(i, error);
            file.Named = file.Backup.empty();
        }
        // Every name is on the disk: what is left to do no failure can undo. A backup or a
        // journal that cannot go stays for a later run, which finds nothing else to do.
        for (const File& file : Files)
            if (!file.Backup.empty()) Remove(file.Backup);
        Remove(FJournal);
        FlushFolder(ExtractFilePath(FJournal));
        return 0;
    }

    // Takes back every step: each backup takes its name again over whatever stands there, each
    // new name goes, each temporary goes. The journal says so first, and goes last. 0 or the
    // error of the step that could not be taken back (the journal then stays).
    int Undo() {
        if (int error = Record(Undoing)) return error;
        for (size_t i = Files.size(); i-- > 0;) {
            const File& file = Files[i];
            int error = 0;
            if (!file.Backup.empty() && Stands(file.Backup))
                error = Step(file.Target, [&file] { return NameFile(file.Backup, file.Target, true); });
            else if (file.Named && Stands(file.Target))
                error = Step(file.Target, [&file] { return Remove(file.Target).value(); });
            if (!error) error = Remove(file.Temporary).value();
            if (!error) error = FlushFolder(ExtractFilePath(file.Target));
            if (error) return error;
        }
        std::error_code ec = Remove(FJournal);
        FlushFolder(ExtractFilePath(FJournal));
        return ec ? ec.value() : 0;
    }

private:
    // One step, tried again while refused for a moment, then on the disk before the next.
    int Step(const std::string& path, const std::function<int()>& step) const {
        int error = RetryRefused(step, [&](int refusal) {
            if (FRetrying) FRetrying(path, refusal);
        });
        return error ? error : FlushFolder(ExtractFilePath(path));
    }
    int FailedAt(size_t index, int error) {
        Failed = index;
        return error;
    }

    std::string FJournal;
    const Retrying& FRetrying;
};

} // namespace

std::vector<int> FileBatch::Commit(const Naming& naming) {
    std::vector<int> outcomes(FItems.size(), Named);
    if (FItems.empty()) return outcomes;
    std::set<std::string> folders;
    for (const Item& item : FItems)
        folders.insert(ExtractFilePath(item.Target));
    // The data before any name: a name on the disk always stands for whole data. Flushing
    // may take seconds after a large file; the window stays live meanwhile.
    int flushed = 0;
    for (const std::string& folder : folders) {
        auto flush = std::async(std::launch::async, [&folder] { return FlushFileData(folder); });
        while (flush.wait_for(WaitingSlice) != std::future_status::ready)
            if (naming.Waiting) naming.Waiting();
        if (int error = flush.get()) flushed = error;
    }
    if (!flushed && naming.NamesMayBegin && !naming.NamesMayBegin()) {
        Discard();
        return std::vector<int>(outcomes.size(), NotNamed);
    }
    const std::vector<Item> items = std::exchange(FItems, {});
    // A target that exists where none was expected is asked about once, before the first step.
    auto replaces = [&naming](const Item& item) {
        return item.Replace || (naming.Existing && naming.Existing(item.Target));
    };
    if (naming.Journal.empty()) {
        for (size_t i = 0; i < items.size(); ++i) {
            const Item& item = items[i];
            int& outcome = outcomes[i];
            outcome =
                flushed
                    ? flushed
                    : RetryRefused([&item] { return NameFile(item.Temporary, item.Target, item.Replace); },
                                   [&](int error) {
                                       if (naming.Retrying) naming.Retrying(item.Target, error);
                                   });
            if (outcome == EEXIST)
                outcome = replaces(item) ? NameFile(item.Temporary, item.Target, true) : KeptOut;
            if (outcome != Named) Remove(item.Temporary);
        }
        if (int error = FlushFolders(folders))
            for (int& outcome : outcomes)
                if (outcome == Named) outcome = error;
        return outcomes;
    }
    NameSwap swap(naming.Journal, naming.Retrying);
    std::vector<size_t> swapped; // of each file of the swap, its place in the batch
    for (size_t i = 0; i < items.size() && !flushed; ++i) {
        const Item& item = items[i];
        const bool exists = Stands(item.Target);
        if (exists && !replaces(item)) {
            outcomes[i] = KeptOut;
            Remove(item.Temporary);
            continue;
        }
        swap.Files.push_back({item.Temporary, item.Target, exists ? BackupNameOf(item.Target) : ""});
        swapped.push_back(i);
    }
    if (!flushed) flushed = swap.Record(NameSwap::Forward);
    if (flushed) {
        for (const Item& item : items)
            Remove(item.Temporary);
        return std::vector<int>(outcomes.size(), flushed);
    }
    if (int error = swap.Finish()) {
        for (size_t place : swapped)
            outcomes[place] = NotNamed;
        outcomes[swapped[swap.Failed]] = error;
        if (int undone = swap.Undo()) outcomes[swapped[swap.Failed]] = undone;
    }
    return outcomes;
}

JournalEnd CompleteJournal(const std::string& journal, const Retrying& retrying) {
    const std::string text = ReadFileBytes(journal);
    NameSwap swap(journal, retrying);
    std::vector<std::string> lines = SplitLines(text);
    // A journal without a way is an older one: its files replaced their targets in one step.
    const bool undoing = !lines.empty() && lines.front() == NameSwap::Undoing;
    if (!lines.empty() && (lines.front() == NameSwap::Forward || undoing)) lines.erase(lines.begin());
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = SplitTokens(line, '\t');
        const std::string kind = fields.empty() ? "" : fields[0];
        const bool known = (fields.size() == 3 && (kind == "R" || kind == "N" || kind == "M")) ||
                           (fields.size() == 4 && kind == "B");
        if (!known) throw Failure(FormatText("Die Datei %s ist beschädigt: \"%s\"", {journal, line}));
        NameSwap::File file{fields[1], fields[2], kind == "B" ? fields[3] : ""};
        // A new name given before the cut: its temporary is gone, its target there. (An older
        // journal's file that replaced its target in one step cannot be taken back: it stays.)
        file.Named =
            kind == "M" || (!undoing && kind == "N" && !Stands(file.Temporary) && Stands(file.Target));
        if (kind == "R" && Stands(file.Temporary) && Stands(file.Target))
            file.Backup = BackupNameOf(file.Target);
        swap.Files.push_back(std::move(file));
    }
    JournalEnd end;
    if (!undoing) {
        std::vector<bool> had;
        for (const NameSwap::File& file : swap.Files)
            had.push_back(Stands(file.Temporary));
        const int error = swap.Finish();
        if (!error) {
            for (size_t i = 0; i < swap.Files.size(); ++i)
                if (had[i]) end.Named.push_back(swap.Files[i].Target);
            return end;
        }
        end.Error = error;
        end.ErrorPath = swap.Files[swap.Failed].Target;
    }
    end.Undone = true;
    if (const int error = swap.Undo())
        throw Failure(FormatText("Die vorigen Dateien in %s können nicht wiederhergestellt werden: %s",
                                 {ExtractFilePath(journal), std::strerror(error)}));
    return end;
}

void ReplaceFileContent(const std::string& path, std::string_view bytes, bool ownerOnly) {
    if (const int error = WriteWholeFile(path, bytes, ownerOnly))
        throw Failure("Die Datei " + path + " konnte nicht geschrieben werden: " + std::strerror(error));
}

} // namespace tv
