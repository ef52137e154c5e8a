// The database run's engine alone: whole runs as the events it posts and their one outcome,
// with a real event loop, the real unpacker and real archives in a folder of their own.
#include "run/RunEngine.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "host/QueueEventLoop.h"
#include "source/PackageDigests.h"
#include "support/Await.h"
#include "support/FileHolder.h"
#include "support/Files.h"
#include "support/HeardEvents.h"
#include "support/StoredZip.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

class RunEngineTest : public testing::Test {
protected:
    RunEngineTest() {
        FDir = testbed::NewTempFolder("tv-run");
        for (const char* folder : {"packages", "temp", "data"})
            fs::create_directories(FDir / folder);
        FLog.Open((FDir / "run.log").string());
    }
    ~RunEngineTest() override {
        FRun.reset(); // before the parts it uses
        std::error_code ec;
        fs::remove_all(FDir, ec);
    }
    std::string Path(const char* folder) const { return (FDir / folder).string(); }
    void Archive(const std::string& name, const std::vector<testbed::StoredEntry>& entries) {
        testbed::MakeStoredZip((FDir / "packages" / name).string(), entries);
    }
    // A data folder holding an old etg_aw.db, and an archive that brings a new one and etg_cars.db.
    void OldSetAndFirstArchive() {
        fs::remove_all(FDir / "data");
        fs::create_directories(FDir / "data");
        std::ofstream(FDir / "data" / "etg_aw.db") << "old aw";
        Archive("db_first.zip", {{"etg_aw.db", std::string(300000, 'a')}, {"etg_cars.db", "cars"}});
    }
    // The manifest lists each archive's digest: a copy from another volume can be verified.
    void ListDigests(const std::vector<std::string>& names) {
        std::vector<std::string> lines{"[SHA256]"};
        for (const std::string& name : names)
            lines.push_back(name + "=" + FileSha256((FDir / "packages" / name).string()));
        FSource.LoadDigests(lines);
    }
    RunPlan Plan(const std::vector<std::string>& archives, bool acquireOnly = false) const {
        RunPlan plan;
        for (const std::string& name : archives)
            plan.Files.push_back({name, ""});
        plan.TargetFolder = acquireOnly ? "" : Path("data");
        plan.PackageFolder = Path("packages");
        plan.TempFolder = Path("temp");
        plan.Texts.Download = "Download";
        plan.Texts.Unzip = "Entpacken";
        plan.Texts.FileName = "Datei %s";
        plan.Texts.DownloadFailed = "Download %s fehlgeschlagen";
        plan.Texts.FileKept = "Datei %s ist vorhanden und wurde nicht ersetzt.";
        plan.Texts.Missing = [](const std::string& path) { return "Die Datei " + path + " fehlt"; };
        return plan;
    }
    // Runs `plan` to its end, handling the run's events as the window's thread does.
    void Run(RunPlan plan) {
        FRun->Start(std::move(plan));
        testbed::Await([this] { return FEvents.End.has_value(); }, "the run's end",
                       [this] { FLoop.WaitAndProcess(20); });
        EXPECT_FALSE(FRun->Running());
    }

    fs::path FDir;
    RunLog FLog;
    QueueEventLoop FLoop;
    testbed::HeardEvents FEvents;
    PackageSource FSource{FLog};
    ArchiveUnpacker FUnpacker{FLog};
    std::unique_ptr<RunEngine> FRun = std::make_unique<RunEngine>(FLoop, FEvents, FSource, FUnpacker, FLog);
};

// What refuses a plan before a byte is written, with the room asked of the temporary
// folder for the copies where they are made.
TEST_F(RunEngineTest, APlanIsRefusedBeforeAByteForWhatCannotBeHad) {
    Archive("db_base.zip", {{"nv.db", std::string(5000, 'n')}});
    ListDigests({"db_base.zip"});
    const std::uint64_t size = fs::file_size(FDir / "packages" / "db_base.zip");
    const std::string other = (FDir / "packages" / "db_other.zip").string();
    const struct {
        const char* Name;
        std::string Archive;
        bool Online;
        bool FromAnotherVolume;
        std::string Refusal; // its end
        std::uint64_t RoomAsked;
    } cases[] = {
        {"a name that leaves its folder", "../db_base.zip", false, false,
         " (Abschnitt [DBFiles], Edition Solan)", 0},
        {"missing from the package folder", "db_other.zip", false, false, "Die Datei " + other + " fehlt", 0},
        {"not listed by the server", "db_other.zip", true, false,
         "Die Datei db_other.zip ist im Paketverzeichnis des Servers nicht aufgeführt. Die Installation der "
         "Datenbank kann nicht ausgeführt werden",
         0},
        {"read where it lies", "db_base.zip", false, false, "", 0},
        {"copied from another volume", "db_base.zip", false, true, "kein Platz", size},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A signed manifest lists what the server has, with each file's size.
        FSource.TrustedKeys = c.Online ? std::vector<std::string>{"signed"} : std::vector<std::string>{};
        RunPlan plan = Plan({c.Archive});
        plan.Online = c.Online;
        plan.CopyFromPackageFolder = c.FromAnotherVolume;
        plan.Texts.ListedIn = "Abschnitt [DBFiles], Edition Solan";
        std::uint64_t asked = 0;
        plan.RoomForCopies = [&](std::uint64_t bytes) {
            asked = bytes;
            return std::string("kein Platz");
        };
        const std::string refusal = FRun->Refusal(plan);
        ASSERT_GE(refusal.size(), c.Refusal.size()) << refusal;
        EXPECT_EQ(refusal.substr(refusal.size() - c.Refusal.size()), c.Refusal) << refusal;
        EXPECT_EQ(c.Refusal.empty(), refusal.empty()) << refusal;
        EXPECT_EQ(asked, c.RoomAsked);
        EXPECT_TRUE(fs::is_empty(FDir / "temp"));
        EXPECT_TRUE(fs::is_empty(FDir / "data"));
    }
}

// Whole runs, each with the events it posts in their order and its one outcome; the data
// folder holds the set whole after a success, and is as before after any other end.
TEST_F(RunEngineTest, WholeRunsPostTheirEventsAndEndOnce) {
    enum class Way { Plain, FromAnotherVolume, TwoArchives, Missing, SecondDamaged, NoRoom };
    const struct {
        const char* What;
        Way How;
        std::vector<std::string> Heard;
    } cases[] = {
        {"one archive where it lies", Way::Plain, {"unpacking Entpacken", "names", "end succeeded"}},
        {"copied from another volume, verified on the way",
         Way::FromAnotherVolume,
         {"bar Datei wird kopiert", "unpacking Entpacken", "names", "end succeeded"}},
        {"two archives, the first unpacked beside the second",
         Way::TwoArchives,
         {"unpacking Entpacken", "names", "end succeeded"}},
        {"an archive missing", Way::Missing, {"end failed"}},
        {"the second archive damaged",
         Way::SecondDamaged,
         {"unpacking Entpacken", "line Datei etg_svg.db wurde nicht entpackt: beschädigte Daten: CRC-Fehler",
          "end failed"}},
        {"no room for the set", Way::NoRoom, {"end failed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        OldSetAndFirstArchive();
        Archive("db_second.zip", {{"etg_svg.db", "svg"}});
        if (c.How == Way::SecondDamaged) { // the archive reads, its entry fails its CRC
            std::string bytes = testbed::ReadAll(FDir / "packages" / "db_second.zip");
            bytes[bytes.find("svg", 40)] = 'x';
            std::ofstream(FDir / "packages" / "db_second.zip", std::ios::binary) << bytes;
        }
        const std::map<std::string, std::string> before{{"etg_aw.db", "old aw"}};
        std::vector<std::string> archives{"db_first.zip"};
        if (c.How == Way::TwoArchives || c.How == Way::SecondDamaged) archives.push_back("db_second.zip");
        if (c.How == Way::Missing) archives.push_back("db_gone.zip");
        RunPlan plan = Plan(archives);
        if (c.How == Way::FromAnotherVolume) {
            ListDigests(archives);
            plan.CopyFromPackageFolder = true;
        }
        if (c.How == Way::NoRoom)
            plan.RoomFor = [](std::uint64_t bytes) {
                return "Kein Platz für " + std::to_string(bytes) + " Bytes";
            };
        FEvents = {};
        Run(std::move(plan));
        EXPECT_EQ(FEvents.Heard, c.Heard);
        std::map<std::string, std::string> after;
        for (const auto& file : fs::directory_iterator(FDir / "data"))
            after[file.path().filename().string()] = testbed::ReadAll(file.path());
        const bool whole = FEvents.End->Outcome == RunOutcome::Succeeded;
        if (whole) {
            EXPECT_EQ(after.at("etg_aw.db"), std::string(300000, 'a'));
            EXPECT_EQ(after.count("etg_svg.db"), c.How == Way::TwoArchives ? 1u : 0u);
        } else {
            EXPECT_EQ(after, before);
            EXPECT_FALSE(FEvents.End->Failure.empty());
        }
        if (c.How == Way::Missing) {
            EXPECT_EQ(FEvents.End->Failure,
                      "Die Datei " + (FDir / "packages" / "db_gone.zip").string() + " fehlt");
        }
        if (c.How == Way::NoRoom) {
            EXPECT_EQ(FEvents.End->Failure, "Kein Platz für 300004 Bytes");
        }
        EXPECT_TRUE(fs::is_empty(FDir / "temp")) << "a copy was left";
        FSource.ClearDigests();
    }
}

// A stop is one token, read at the run's safe points: before the names the run ends aborted
// and the folder is as before; once the names have begun, the token is refused and the run
// ends as the names do.
TEST_F(RunEngineTest, AStopBeforeTheNamesAbortsAndOneAfterThemIsRefused) {
    const struct {
        const char* What;
        bool InTheNames;
        const char* Heard; // the end
    } cases[] = {
        {"while an entry is unpacked", false, "end aborted"},
        {"once the names have begun", true, "end succeeded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        OldSetAndFirstArchive();
        FRun = std::make_unique<RunEngine>(FLoop, FEvents, FSource, FUnpacker, FLog);
        std::optional<bool> taken;
        ZipExtractor& unzipper = FUnpacker.Extractor();
        unzipper.OnArchiveItemProgress =
            [&, shown = unzipper.OnArchiveItemProgress](const ZipEntry& entry, int progress, bool& abort) {
                if (!c.InTheNames && !taken) taken = FRun->Cancel();
                shown(entry, progress, abort);
            };
        unzipper.OnNamesBegin = [&, begin = unzipper.OnNamesBegin] {
            const bool begun = begin();
            if (c.InTheNames) taken = FRun->Cancel();
            return begun;
        };
        FEvents = {};
        Run(Plan({"db_first.zip"}));
        ASSERT_TRUE(taken.has_value());
        EXPECT_EQ(*taken, !c.InTheNames);
        EXPECT_EQ(FEvents.Heard.back(), c.Heard);
        EXPECT_EQ(std::count(FEvents.Heard.begin(), FEvents.Heard.end(), "names"), c.InTheNames ? 1 : 0);
        EXPECT_EQ(testbed::ReadAll(FDir / "data" / "etg_aw.db"),
                  c.InTheNames ? std::string(300000, 'a') : std::string("old aw"));
        EXPECT_EQ(fs::exists(FDir / "data" / "etg_cars.db"), c.InTheNames);
    }
}

// A database another program holds open (a connected user's server) is never replaced under
// it. Held from the start, the plan is refused before a byte; taken once the plan was checked
// and let go as the names wait for it, the set lands whole; taken and kept, the names already
// given are undone. The folder is always whole: unchanged, or the new set. The live nv.db
// is held throughout, and counts for nothing: it is never replaced.
TEST_F(RunEngineTest, AFileAnotherProgramHoldsIsRefusedWaitedForOrUndoneWhole) {
    enum class Hold { FromTheStart, FromTheStartAsRecorded, AfterThePlanUntilARetry, AfterThePlanKept };
    const fs::path data = FDir / "data";
    const fs::path held = data / "etg_parts.db";
    // The page's list names the file; its text says what to do, and what became of the folder.
    const std::string named = "line Von einem anderen Programm geöffnet: " + held.string();
    const std::string inUse =
        "Die Datenbanken sind noch geöffnet: Alle Anwender müssen Norvano beenden, denn "
        "der Datenbankserver hält sie offen, solange Verbindungen bestehen. ";
    const struct {
        const char* What;
        Hold How;
        std::vector<std::string> Heard;
        std::string Failure;
    } cases[] = {
        {"held from the start",
         Hold::FromTheStart,
         {named, "end failed"},
         inUse + "An den Datenbanken wurde nichts verändert."},
        // From another volume an archive is not read before its copy is verified: the
        // records of earlier runs name what the set replaces.
        {"held from the start, named by the records",
         Hold::FromTheStartAsRecorded,
         {named, "end failed"},
         inUse + "An den Datenbanken wurde nichts verändert."},
        {"taken after the plan, let go at the first retry",
         Hold::AfterThePlanUntilARetry,
         {"unpacking Entpacken", "names", "end succeeded"},
         ""},
        {"taken after the plan and kept",
         Hold::AfterThePlanKept,
         {"unpacking Entpacken", "names", named, "end failed"},
         inUse + "Keine Datei wurde ersetzt: der Ordner ist wie vor dem Lauf."},
    };
    Archive("db_second.zip", {{"etg_parts.db", "parts"}});
    ZipExtractor& unzipper = FUnpacker.Extractor();
    const auto logged = unzipper.OnRefusedForAMoment;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        OldSetAndFirstArchive(); // the old etg_aw.db goes aside first: an undo has a step to take back
        std::ofstream(held) << "old parts";
        std::ofstream(data / "nv.db") << "live";
        std::map<std::string, std::string> before;
        for (const auto& file : fs::directory_iterator(data))
            before[file.path().filename().string()] = testbed::ReadAll(file.path());
        const std::string log = (FDir / (std::string("run-") + std::to_string(int(c.How)) + ".log")).string();
        FLog.Open(log);
        testbed::FileHolder server(data / "nv.db");
        std::unique_ptr<testbed::FileHolder> user;
        const bool fromTheStart = c.How == Hold::FromTheStart || c.How == Hold::FromTheStartAsRecorded;
        if (fromTheStart) user = std::make_unique<testbed::FileHolder>(held);
        int refusals = 0;
        unzipper.OnRefusedForAMoment = [&](const std::string& path, int error) {
            logged(path, error);
            ++refusals;
            if (c.How == Hold::AfterThePlanUntilARetry && user) user.reset(); // let go, and gone
        };
        RunPlan plan = Plan({"db_first.zip", "db_second.zip"});
        if (c.How == Hold::FromTheStartAsRecorded) {
            ListDigests({"db_first.zip", "db_second.zip"});
            plan.CopyFromPackageFolder = true;
            plan.Replaces = {"etg_parts.db"};
        }
        if (!fromTheStart) plan.BeforeNames = [&] { user = std::make_unique<testbed::FileHolder>(held); };
        FEvents = {};
        Run(std::move(plan));
        user.reset();
        server.Release();
        EXPECT_EQ(FEvents.Heard, c.Heard);
        EXPECT_EQ(FEvents.End->Failure, c.Failure);
        EXPECT_GT(refusals, 0) << "each file is looked at again before it counts as held";
        std::map<std::string, std::string> after;
        for (const auto& file : fs::directory_iterator(data))
            after[file.path().filename().string()] = testbed::ReadAll(file.path());
        if (c.How == Hold::AfterThePlanUntilARetry) {
            EXPECT_EQ(after, (std::map<std::string, std::string>{{"etg_aw.db", std::string(300000, 'a')},
                                                                 {"etg_cars.db", "cars"},
                                                                 {"etg_parts.db", "parts"},
                                                                 {"nv.db", "live"}}));
        } else {
            EXPECT_EQ(after, before) << "byte for byte what it held when the run began";
        }
        const std::string text = testbed::ReadAll(log);
        EXPECT_NE(text.find("neuer Versuch"), std::string::npos) << text;
        // Refused before a byte: no archive was even opened.
        if (fromTheStart) {
            EXPECT_EQ(text.find("entpackt"), std::string::npos) << text;
            EXPECT_TRUE(fs::is_empty(FDir / "temp")) << "a copy was made";
        }
        FSource.ClearDigests();
    }
    unzipper.OnRefusedForAMoment = logged;
    // A set of no archives replaces nothing: a recorded file held open refuses nothing.
    testbed::FileHolder user(held);
    RunPlan plan = Plan({});
    plan.Replaces = {"etg_parts.db"};
    FEvents = {};
    Run(std::move(plan));
    EXPECT_EQ(FEvents.Heard, std::vector<std::string>{"end succeeded"});
}

// A single seat's archives are had before its installer runs: copied and verified, and kept
// for the run that unpacks them after it, which reads the package folder no more. The
// installer's own acquiring run between them leaves them; a run that ends otherwise drops them.
TEST_F(RunEngineTest, AnAcquiringRunHandsItsVerifiedCopiesToTheRunAfterIt) {
    Archive("db_first.zip", {{"etg_aw.db", "aw"}});
    ListDigests({"db_first.zip"});
    std::ofstream(FDir / "packages" / "setup.exe") << "setup";
    auto acquire = [this] {
        RunPlan plan = Plan({"db_first.zip"}, true);
        plan.CopyFromPackageFolder = true;
        FEvents = {};
        Run(std::move(plan));
        EXPECT_EQ(FEvents.Heard, (std::vector<std::string>{"bar Datei wird kopiert", "end succeeded"}));
        return FEvents.End->Paths.at("db_first.zip");
    };
    const std::string copy = acquire();
    EXPECT_EQ(fs::path(copy).parent_path(), FDir / "temp");
    EXPECT_TRUE(fs::is_empty(FDir / "data"));

    RunPlan installer = Plan({"setup.exe"}, true);
    installer.AreArchives = false;
    FEvents = {};
    Run(std::move(installer));
    EXPECT_TRUE(fs::exists(copy));

    fs::rename(FDir / "packages" / "db_first.zip", FDir / "db_first.zip"); // read no more
    RunPlan apply = Plan({"db_first.zip"});
    apply.CopyFromPackageFolder = true;
    EXPECT_EQ(FRun->Refusal(apply), ""); // had already: no room asked, not missing
    FEvents = {};
    Run(std::move(apply));
    EXPECT_EQ(FEvents.Heard, (std::vector<std::string>{"unpacking Entpacken", "names", "end succeeded"}));
    EXPECT_EQ(testbed::ReadAll(FDir / "data" / "etg_aw.db"), "aw");
    EXPECT_TRUE(fs::is_empty(FDir / "temp")); // the copy went with the run

    fs::rename(FDir / "db_first.zip", FDir / "packages" / "db_first.zip");
    EXPECT_TRUE(fs::exists(acquire()));
    FRun->DropHandedOn();
    EXPECT_TRUE(fs::is_empty(FDir / "temp"));
}

// The run object goes while its run is under way (the window closed): the run stops, and
// nothing it posted reaches anybody afterwards.
TEST_F(RunEngineTest, ARunThatGoesWithItsObjectStopsAndTellsNobody) {
    Archive("db_first.zip", {{"etg_aw.db", std::string(3'000'000, 'a')}});
    std::atomic<bool> unpacking{false}, going{false};
    ZipExtractor& unzipper = FUnpacker.Extractor();
    unzipper.OnArchiveItemProgress = [&, shown = unzipper.OnArchiveItemProgress](const ZipEntry& entry,
                                                                                 int progress, bool& abort) {
        unpacking = true;
        while (!going) // the entry waits for the object's going, and then for its stop
            std::this_thread::yield();
        do
            shown(entry, progress, abort);
        while (!abort);
    };
    FRun->Start(Plan({"db_first.zip"}));
    testbed::Await([&] { return unpacking.load(); }, "the unpacking begins");
    going = true;
    FRun.reset();
    while (FLoop.WaitAndProcess(50)) {
    }
    EXPECT_FALSE(FEvents.End.has_value());
    EXPECT_TRUE(fs::is_empty(FDir / "data")); // stopped before its names
}

} // namespace
} // namespace tv
