// A set's names as a swap, on every platform: whatever moment a cut leaves on the disk, the
// next run makes the set whole (the new one where the swap went forward, the old one where it
// was being undone); a batch whose step fails leaves its folder unchanged.
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "host/AtomicFile.h"
#include "support/FileHolder.h"
#include "support/Files.h"
#include "support/OrdinaryUser.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

class NameSwapTest : public testing::Test {
protected:
    NameSwapTest() : FDir(testbed::NewTempFolder("tv-swap")) {}
    ~NameSwapTest() override {
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }
    std::string At(const std::string& name) const { return (FDir / name).string(); }
    void Lay(const Files& files) {
        for (const auto& entry : fs::directory_iterator(FDir))
            fs::remove(entry.path());
        for (const auto& [name, bytes] : files)
            std::ofstream(FDir / name, std::ios::binary) << bytes;
    }
    Files Contents() const {
        Files files;
        for (const auto& entry : fs::directory_iterator(FDir))
            files[entry.path().filename().string()] = testbed::ReadAll(entry.path());
        return files;
    }
    // The journal of the set below, as a swap writes it: its way first, then a line a file.
    std::string Journal(const char* way, bool cNamed = false) const {
        return std::string(way) + "\nB\t" + At("a.db.tvnew") + "\t" + At("a.db") + "\t" + At("a.db.tvold") +
               "\nB\t" + At("b.db.tvnew") + "\t" + At("b.db") + "\t" + At("b.db.tvold") + "\n" +
               (cNamed ? "M\t" : "N\t") + At("c.db.tvnew") + "\t" + At("c.db") + "\n";
    }

    fs::path FDir;
};

// The set: a.db and b.db replace old files, c.db is new.
const Files OldSet{{"a.db", "old a"}, {"b.db", "old b"}};
const Files NewSet{{"a.db", "new a"}, {"b.db", "new b"}, {"c.db", "new c"}};
// The new files before any of them has its name.
const Files Temporaries{{"a.db.tvnew", "new a"}, {"b.db.tvnew", "new b"}, {"c.db.tvnew", "new c"}};

Files Joined(Files files, const Files& more) {
    files.insert(more.begin(), more.end());
    return files;
}

TEST_F(NameSwapTest, EveryMomentACutLeavesEndsInAWholeSet) {
    const struct {
        const char* Moment;
        Files Disk; // the journal aside
        const char* Way;
        bool CNamed;
        const Files& Whole; // what the next run leaves
    } cases[] = {
        {"the journal written, no step taken", Joined(OldSet, Temporaries), "S", false, NewSet},
        {"a backup made, its name not yet given",
         Joined({{"a.db.tvold", "old a"}, {"b.db", "old b"}}, Temporaries), "S", false, NewSet},
        {"every backup made", Joined({{"a.db.tvold", "old a"}, {"b.db.tvold", "old b"}}, Temporaries), "S",
         false, NewSet},
        {"half the names given",
         {{"a.db", "new a"},
          {"a.db.tvold", "old a"},
          {"b.db.tvold", "old b"},
          {"b.db.tvnew", "new b"},
          {"c.db.tvnew", "new c"}},
         "S",
         false,
         NewSet},
        {"every name given, the backups still there",
         Joined(NewSet, {{"a.db.tvold", "old a"}, {"b.db.tvold", "old b"}}), "S", false, NewSet},
        {"every name given, one backup gone",
         {{"a.db", "new a"}, {"b.db", "new b"}, {"c.db", "new c"}, {"b.db.tvold", "old b"}},
         "S",
         false,
         NewSet},
        {"an undo begun, nothing taken back",
         Joined(NewSet, {{"a.db.tvold", "old a"}, {"b.db.tvold", "old b"}}), "U", true, OldSet},
        {"an undo that restored one backup",
         {{"a.db", "new a"}, {"b.db", "old b"}, {"c.db", "new c"}, {"a.db.tvold", "old a"}},
         "U",
         true,
         OldSet},
        {"an undo that restored every backup, the new file still there",
         {{"a.db", "old a"}, {"b.db", "old b"}, {"c.db", "new c"}},
         "U",
         true,
         OldSet},
        {"an undo of a swap that had given no new name yet",
         Joined({{"a.db.tvold", "old a"}, {"b.db", "old b"}}, Temporaries), "U", false, OldSet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Moment);
        Lay(c.Disk);
        const std::string journal = At(TemporaryNameOf("tvinstall-satz"));
        std::ofstream(journal, std::ios::binary) << Journal(c.Way, c.CNamed);
        const JournalEnd end = CompleteJournal(journal);
        EXPECT_EQ(Contents(), c.Whole);
        EXPECT_EQ(end.Undone, &c.Whole == &OldSet);
        EXPECT_EQ(end.Error, 0);
        // The journal goes: a later run finds nothing left to end.
        EXPECT_FALSE(fs::exists(journal));
    }
}

// A journal of the kind an earlier version wrote (no way, each file replacing its target in
// one step) is still finished.
TEST_F(NameSwapTest, AnOlderJournalIsFinished) {
    Lay({{"a.db", "old a"}, {"b.db", "new b"}, {"a.db.tvnew", "new a"}, {"c.db.tvnew", "new c"}});
    const std::string journal = At(TemporaryNameOf("tvinstall-satz"));
    std::ofstream(journal, std::ios::binary) << "R\t" + At("a.db.tvnew") + "\t" + At("a.db") + "\nR\t" +
                                                    At("b.db.tvnew") + "\t" + At("b.db") + "\nN\t" +
                                                    At("c.db.tvnew") + "\t" + At("c.db") + "\n";
    const JournalEnd end = CompleteJournal(journal);
    EXPECT_EQ(Contents(), NewSet);
    EXPECT_EQ(end.Named, (std::vector<std::string>{At("a.db"), At("c.db")}));
}

// A batch whose second target another program holds open: the names wait for it a few
// seconds, then every step taken is undone. Each refusal is heard before its retry; let go
// meanwhile, the set lands whole. A cut while it is held leaves a journal that the next run,
// with the file still held, ends by undoing.
TEST_F(NameSwapTest, AHeldTargetIsWaitedForOrTheSwapIsUndone) {
    enum class Hold { Kept, LetGoAtTheFirstRetry, KeptThroughACut };
    for (Hold how : {Hold::Kept, Hold::LetGoAtTheFirstRetry, Hold::KeptThroughACut}) {
        SCOPED_TRACE(static_cast<int>(how));
        Lay(OldSet);
        std::deque<ReplacingFile> files;
        FileBatch batch;
        for (const auto& [name, bytes] : NewSet) {
            ReplacingFile& file = files.emplace_back(At(name));
            ASSERT_EQ(file.Open(), 0);
            ASSERT_EQ(file.Write(bytes.data(), bytes.size()), 0);
            ASSERT_EQ(file.Finish(), 0);
            batch.Add(file, true);
        }
        auto user = std::make_unique<testbed::FileHolder>(FDir / "b.db");
        const std::string journal = At(TemporaryNameOf("tvinstall-satz"));
        std::vector<std::string> heard;
        FileBatch::Naming naming;
        naming.Journal = journal;
        naming.Retrying = [&](const std::string& path, int error) {
            heard.push_back(path);
            EXPECT_EQ(error, EBUSY);
            if (how == Hold::LetGoAtTheFirstRetry) user.reset();
        };
        if (how == Hold::KeptThroughACut) {
            // The cut: the journal of a swap whose first backup was made, as a run left it.
            fs::rename(At("a.db"), At("a.db.tvold"));
            std::ofstream(journal, std::ios::binary) << Journal("S");
            const JournalEnd end = CompleteJournal(journal, naming.Retrying);
            EXPECT_TRUE(end.Undone);
            EXPECT_EQ(end.Error, EBUSY);
            EXPECT_EQ(end.ErrorPath, At("b.db"));
            batch.Discard();
        } else {
            const std::vector<int> outcomes = batch.Commit(naming);
            if (how == Hold::Kept) {
                EXPECT_EQ(outcomes, (std::vector<int>{FileBatch::NotNamed, EBUSY, FileBatch::NotNamed}));
            } else {
                EXPECT_EQ(outcomes, std::vector<int>(3, FileBatch::Named));
            }
        }
        user.reset();
        EXPECT_EQ(Contents(), how == Hold::LetGoAtTheFirstRetry ? NewSet : OldSet);
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front(), At("b.db"));
        EXPECT_EQ(heard.size() > 1, how != Hold::LetGoAtTheFirstRetry);
    }
}

TEST_F(NameSwapTest, AFileInUseIsToldFromOneThatIsNot) {
    Lay({{"a.db", "a"}});
    EXPECT_EQ(FileInUse(At("a.db")), 0);
    EXPECT_EQ(FileInUse(At("gone.db")), ENOENT);
    {
        testbed::FileHolder user(FDir / "a.db");
        EXPECT_EQ(FileInUse(At("a.db")), EBUSY);
    }
    EXPECT_EQ(FileInUse(At("a.db")), 0);
}

#ifndef _WIN32
// Where no lease can be had (a file of another owner, a file system without leases), the open
// files of the processes /proc shows tell instead: here a file of root's, held by a process of
// the same ordinary user.
TEST_F(NameSwapTest, AFileOfAnotherOwnerIsFoundOpenThroughProc) {
    if (testbed::RanAsAnOrdinaryUser()) return;
    const std::string others = "/etc/passwd";
    struct stat owner {};
    if (::stat(others.c_str(), &owner) != 0 || owner.st_uid == ::getuid())
        GTEST_SKIP() << "no file of another owner to hold";
    EXPECT_EQ(FileInUse(others), 0);
    testbed::FileHolder user(others);
    EXPECT_EQ(FileInUse(others), EBUSY);
}
#endif

} // namespace
} // namespace tv
