// The archive unpacker on its own: the live-file rule, entry failures, the entry line.
#include "install/ArchiveUnpacker.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/StoredZip.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test its own temporary folder with a "data" subfolder and a run log, and an
// unpacker that writes its lines to that log.
class ArchiveUnpackerTest : public testing::Test {
protected:
    // Members are initialised in declaration order, so FDir is set first and FUnpacker is already
    // built on FLog when this body opens the log file. The log is open before any test calls the
    // unpacker.
    ArchiveUnpackerTest() : FDir(testbed::NewTempFolder("tv-unpacker")) {
        fs::create_directories(FDir / "data");
        FLog.Open((FDir / "run.log").string());
    }
    // The error_code overload is used so that a failing removal cannot throw out of the
    // destructor.
    ~ArchiveUnpackerTest() override {
        std::error_code ec;
        fs::remove_all(FDir, ec);
    }
    std::string Data() const { return (FDir / "data").string(); }

    fs::path FDir;
    RunLog FLog;
    // Declared after FLog, so the log it is handed is constructed before it.
    ArchiveUnpacker FUnpacker{FLog};
};

// Existing files: a live database of any case stays, unless it is empty; a run that
// completes what is missing keeps every file with content.
TEST_F(ArchiveUnpackerTest, LiveDatabasesOfAnyCaseAreKeptUnlessEmptyAndLogged) {
    using Existing = ArchiveUnpacker::Existing;
    // Each case writes its file and keeps it, so later cases run with the earlier files still in
    // the folder. KeepExisting is set per case: "nv_parts.db" with content is Replace when it is
    // false, while "readme.txt" with text is Keep when it is true.
    const struct {
        const char* Name; // below the data folder
        const char* Content;
        bool KeepExisting;
        Existing Expected;
    } cases[] = {
        {"nv.db", "live", false, Existing::Keep},           {"NV_IMG.DB", "live", false, Existing::Keep},
        {"sub/Nv_Sec.db", "live", false, Existing::Keep},   {"nv_sec.db", "", false, Existing::ReplaceEmpty},
        {"nv_parts.db", "parts", false, Existing::Replace}, {"nv.db.bak", "", false, Existing::Replace},
        {"readme.txt", "text", true, Existing::Keep},       {"etg_aw.db", "", true, Existing::ReplaceEmpty},
    };
    for (const auto& c : cases) {
        const fs::path path = FDir / "data" / c.Name;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << c.Content;
        FUnpacker.KeepExisting = c.KeepExisting;
        EXPECT_EQ(FUnpacker.MayOverwrite(path.string()), c.Expected) << c.Name;
    }
    // Only the Keep and ReplaceEmpty cases are expected to leave a log line; the plain Replace of
    // nv_parts.db must leave none.
    const std::string log = testbed::ReadAll(FDir / "run.log");
    EXPECT_NE(log.find("Vorhanden, nicht ersetzt: " + (FDir / "data" / "NV_IMG.DB").string()),
              std::string::npos);
    EXPECT_NE(log.find("Ersetzt, da leer: " + (FDir / "data" / "nv_sec.db").string()), std::string::npos);
    EXPECT_NE(log.find("Vorhanden, nicht ersetzt: " + (FDir / "data" / "readme.txt").string()),
              std::string::npos);
    EXPECT_EQ(log.find("nv_parts.db"), std::string::npos);
}

TEST_F(ArchiveUnpackerTest, EachArchiveReportsItsOwnFirstFailureAndCountsItsFiles) {
    const std::string archive = (FDir / "db_base.zip").string();
    testbed::MakeStoredZip(archive,
                           {{"nv.db", "neu"}, {"sub/", ""}, {"sub/a?.txt", "a"}, {"sub/b.txt", "b"}});
    std::vector<std::string> lines;
    // Only position 0 records a line, so each archive yields one empty line when it opens and then
    // one counted line per file entry.
    FUnpacker.Extractor().ItemProgress = [&](int position) {
        if (position == 0) lines.push_back(FUnpacker.NextEntryLine()); // opening the archive too
    };
    FUnpacker.Extractor().OnItemFailure = [&](const ZipEntry& item, const std::string& reason) {
        FUnpacker.EntryFailed(item, reason);
    };
    // The extractor's overwrite question is answered by MayOverwrite, so the live nv.db written
    // below is refused and keeps "live".
    FUnpacker.Extractor().OnConfirmOverwrite = [&](std::string& name, bool& confirm) {
        confirm = FUnpacker.MayOverwrite(name) != ArchiveUnpacker::Existing::Keep;
    };
    std::ofstream(FDir / "data" / "nv.db") << "live";

    FUnpacker.Unpack(archive, Data());
    EXPECT_EQ(testbed::ReadAll(FDir / "data" / "nv.db"), "live");
    // Only the entry with "?" in its name fails, and its message is the one kept as the first
    // failure.
    EXPECT_EQ(FUnpacker.FirstFailure(),
              "Datei sub/a?.txt wurde nicht entpackt: ungültiger Dateiname für Windows");
    EXPECT_EQ(testbed::ReadAll(FDir / "data" / "b.txt"), "b"); // the rest is written, without folders
    // Four entries give "von 3", because the folder entry "sub/" is not counted: nv.db, sub/a?.txt
    // and sub/b.txt are files 1 to 3.
    EXPECT_EQ(lines, (std::vector<std::string>{"", "db_base.zip \u2013 Datei 1 von 3",
                                               "db_base.zip \u2013 Datei 2 von 3",
                                               "db_base.zip \u2013 Datei 3 von 3"}));

    // The next archive starts without the last one's failure and counts anew.
    const std::string second = (FDir / "db_update.zip").string();
    testbed::MakeStoredZip(second, {{"c.txt", "c"}});
    // The callbacks set above stay in place, so the second Unpack reuses them and only the
    // collected lines need clearing.
    lines.clear();
    FUnpacker.Unpack(second, Data());
    EXPECT_EQ(FUnpacker.FirstFailure(), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"", "db_update.zip \u2013 Datei 1 von 1"}));
    EXPECT_EQ(testbed::ReadAll(FDir / "data" / "c.txt"), "c");
}

// ArchiveFailureLine adds the detail in parentheses only when the ZipError carries one.
TEST(ArchiveFailureLine, NamesTheArchiveAndTheDetailWhenThereIsOne) {
    EXPECT_EQ(ArchiveFailureLine("db.zip", ZipError("Ungültiges Archiv", "kein Endsatz")),
              "Archiv db.zip: Ungültiges Archiv (kein Endsatz)");
    EXPECT_EQ(ArchiveFailureLine("db.zip", ZipError("Ungültiges Archiv")),
              "Archiv db.zip: Ungültiges Archiv");
}

} // namespace
} // namespace tv
