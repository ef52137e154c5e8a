// Files that appear whole or not at all. The bytes go to a temporary file beside the
// target; the target's name is given only once the data are complete, in one rename that
// replaces nothing unless the caller decided so. A kill at any moment leaves the old file,
// the new one, or none (and a temporary that a later run removes). A power cut loses
// nothing named: the data reach the disk before the name does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Smaller files are written without reserving their size first: one call more would cost
// more than the file system's own placement saves.
constexpr std::uint64_t ReserveFrom = 1 << 20;

// The name a file is written under until it is whole, and the one an existing file is kept
// under while a set takes its names; an archive entry of either kind of name is refused, so
// that no file of ours is ever taken for a leftover, nor one for ours.
std::string TemporaryNameOf(const std::string& path);
std::string BackupNameOf(const std::string& path);
bool IsTemporaryName(const std::string& name);
// Removes what an interrupted run left half written in `folder`.
void RemoveLeftoverTemporaries(const std::string& folder);

// The system's calls for the steps; each returns 0 or the system's error number.
// Names `temporary` as `target`. Without `replace` an existing target stays and the
// answer is EEXIST: a name that turned up meanwhile is never lost.
int NameFile(const std::string& temporary, const std::string& target, bool replace);
// Brings the data of the files written in `folder` to the disk (on Windows each file is
// flushed as it is finished, and this does nothing).
int FlushFileData(const std::string& folder);
// Brings `folder`'s names to the disk.
int FlushFolder(const std::string& folder);
// Brings the data of one file, written through another handle, to the disk.
int FlushFile(const std::string& path);
// Whether another program has `path` open, so that replacing it now would fail or go unseen
// by that program (a database server's attached file): 0 when none has, EBUSY when one has,
// else the system's error number (ENOENT for a file that is not there).
int FileInUse(const std::string& path);

// A refusal that may pass in a moment (a virus scanner's look at a fresh file, a program
// closing one): a sharing, access or lock violation.
bool IsMomentaryRefusal(int error);
// Calls `step` again while it answers a momentary refusal, a few times over about three
// seconds; `retrying` hears of each refusal before the wait for the next try. Its last answer.
int RetryRefused(const std::function<int()>& step, const std::function<void(int error)>& retrying);

class ReplacingFile {
public:
    // `ownerOnly`: readable by its owner alone (POSIX; on Windows the folder's security
    // decides), whatever an existing target allowed.
    explicit ReplacingFile(std::string path, bool ownerOnly = false);
    // Without a commit (or a hand-over to a batch) the temporary goes, the target stays.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary (a leftover of that name is emptied). `finalSize`, when known,
    // is reserved at once, so that a large file is laid out in one piece.
    int Open(std::uint64_t finalSize = 0);
    int Write(const void* data, size_t size);
    // The data are complete: the temporary is closed, not yet named.
    int Finish();
    // Finishes, flushes and names the file at once, replacing an existing one (whose
    // permissions it takes): for single files such as a configuration.
    int Commit();
    // The temporary is someone else's to name or remove from now on.
    std::string Release();

    const std::string& Path() const { return FPath; }
    const std::string& TemporaryPath() const { return FTemporary; }

private:
    // Gives the open temporary the existing target's permissions and owner (POSIX; on
    // Windows it inherits the folder's security, as the file it replaces did).
    int TakeOverPermissions();
    std::string FPath;
    std::string FTemporary;
    std::intptr_t FHandle = -1; // a descriptor or a HANDLE
    bool FOwnsTemporary = false;
    bool FOwnerOnly = false;
    bool FLarge = false;            // reserved at its opening
    std::uint64_t FWritten = 0;     // bytes written so far
    std::uint64_t FWrittenBack = 0; // of which the disk was asked to start on
};

// Finished files named together: their data are flushed once for all (a flush per file
// would cost a small file many times its writing), then each takes its name, then the
// folders' names are flushed. What the user is told was written is on the disk.
//
// With a journal the names are a swap that is undone whole: each existing target is moved
// aside to its backup name first, then every new file takes its name, and the backups go
// only once every name is on the disk. A step that fails (a file another program holds)
// undoes every step taken: the folder then holds what it held when the swap began. Each step
// reaches the disk before the next, and the journal says what the steps are and which way
// the swap goes, so that the next run finishes a swap cut off on its way, or ends the
// undoing of one that failed.
class FileBatch {
public:
    // The outcome of one file: named, kept out (an existing target that is not replaced),
    // or the system's error number.
    static constexpr int Named = 0;
    static constexpr int KeptOut = -1;
    static constexpr int NotNamed = -2; // the names were called off, or undone after another's failure

    FileBatch() = default;
    // Removes every temporary not yet named: a batch cut short names nothing.
    ~FileBatch();
    FileBatch(const FileBatch&) = delete;
    FileBatch& operator=(const FileBatch&) = delete;

    // Takes over a finished file; `replace` when its target may be written over.
    void Add(ReplacingFile& file, bool replace);
    size_t Size() const { return FItems.size(); }
    // Removes the file of `target` from the batch, and its temporary.
    void Drop(const std::string& target);

    struct Naming {
        // Decides a target that exists where none was expected (true replaces it; it gets the
        // target's path).
        std::function<bool(const std::string& target)> Existing;
        // Called now and then while the disk catches up.
        std::function<void()> Waiting;
        // Where the journal goes; empty: each file replaces its target in one step, and a
        // failure leaves the files named before it.
        std::string Journal;
        // Once the data are on the disk, before the journal and the first step: false calls
        // the names off (NotNamed), and every temporary goes.
        std::function<bool()> NamesMayBegin;
        // A step that another program refused for a moment, about to be tried again.
        std::function<void(const std::string& path, int error)> Retrying;
    };
    // Names every file; the outcome of each, in the order they were added. A journal that
    // cannot be written fails every file (its error number), and nothing is named.
    std::vector<int> Commit(const Naming& naming);
    // Removes every temporary not yet named.
    void Discard();

    struct Item {
        std::string Temporary;
        std::string Target;
        bool Replace;
    };

private:
    std::vector<Item> FItems;
};

struct JournalEnd {
    std::vector<std::string> Named; // the targets named now
    // The swap was undone: the folder holds what it held when the swap began. Error and ErrorPath: the step
    // of the finishing that failed (none where the cut came while it was undone already).
    bool Undone = false;
    int Error = 0;
    std::string ErrorPath;
};
// Ends the swap of a run that was cut off while it named its files: one cut off on its way
// is finished (each temporary still there takes its name, the backups go), one cut off while
// it was undone is undone; should a step of the finishing fail, the swap is undone instead.
// Then the journal goes. Throws Failure when the journal cannot be read or the swap cannot be
// ended (the journal then stays for the next try). `retrying` as for a batch.
JournalEnd CompleteJournal(const std::string& journal,
                           const std::function<void(const std::string& path, int error)>& retrying = {});

// Throws Failure naming the file and the system's reason; the target is then unchanged.
// `ownerOnly` as for ReplacingFile: for a file that holds what others must not read.
void ReplaceFileContent(const std::string& path, std::string_view bytes, bool ownerOnly = false);

} // namespace tv
