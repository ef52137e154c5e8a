// Whole install runs through the controller with the stand-in installers, offline from
// the package folder and online from the nginx test bed.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/Registry.h"
#include "source/ManifestSignature.h"
#include "source/PackageDigests.h"
#include "support/FileHolder.h"
#include "support/Files.h"
#include "util/Strings.h"
#include "wizard/Session.h"
#include "wizard/Switches.h"

#include "fixtures/FixtureServer.h"
#include "fixtures/NginxServer.h"
#include "fixtures/TestCertificates.h"
#include "support/Archives.h"
#include "support/Await.h"
#include "support/OrdinaryUser.h"
#include "support/WizardFixture.h"

namespace tv {
namespace {

using namespace testbed;
namespace fs = std::filesystem;

const std::string AppKey =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "{6B2E91A4-3F7D-4C58-9E0A-71D4C2B85F13}_is1]\r\n";

class InstallRunTest : public WizardFixture {
protected:
    void SetUp() override {
        fs::create_directories(FMachine / "program" / "Packages");
        fs::create_directories(FMachine / "programs");
        fs::create_directories(FMachine / "data");
        for (const char* name : {"nv_setup.exe", "nv_update.exe", "fb32.exe", "st_setup.exe"})
            fs::copy_file(std::string(TV_STUB_DIR) + "/" + name, FMachine / "program" / "Packages" / name);
        FHost.ProgramFiles = (FMachine / "programs").string();
        FRegistry = (FMachine / "registry.reg").string();
        setenv("TVINSTALL_REGISTRY", FRegistry.c_str(), 1);
        setenv("TVSTUB_LOG", (FMachine / "stub.log").c_str(), 1);
        unsetenv("TVSTUB_EXIT_CODE");
        FManifestBytes =
            "[DBFileListSingle]\r\nSolan=db_base.zip\r\n[DBFileListClient]\r\nBrisa=db_base.zip\r\n";
        MakeZip((FMachine / "program" / "Packages" / "db_base.zip").string(),
                {{"db/nv.db", std::string(200000, 'n')}, {"db/etg_parts.db", "parts"}});
        Create();
        Dlg().ApplicationEventsIdle();
    }
    void TearDown() override {
        for (const char* name : {"TVINSTALL_REGISTRY", "TVSTUB_LOG", "TVSTUB_EXIT_CODE"})
            unsetenv(name);
    }
    // The window: choose a package, go to its parameters, press Install, wait for the installer's end.
    void Install(PackageKind type, const std::string& folder = "") {
        Click([type](auto& d) { d.DoAction(type); });
        Dlg().ApplicationEventsIdle();
        Click([](auto& d) { d.NextBtnClick(); });
        if (!folder.empty()) F().edtFolder.Text = folder;
        Click([](auto& d) { d.NextBtnClick(); });
        AwaitOutcome();
    }
    // The parameters page's choice of a single seat of edition Solan, taken as the idle pass takes it.
    void ChooseSingleSeatOfSolan() {
        F().rbClient.Checked = false;
        F().rbSingle.Checked = true;
        F().cbAppVers.ItemIndex = 1;
        Dlg().ApplicationEventsIdle();
    }
    std::vector<std::string> LogLines() {
        std::ifstream in(FMachine / "stub.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // `request` reaches the wizard as the window delivers it while the first installer runs,
    // which ends only once the wizard has taken the request; `run` starts the installation.
    void WhileTheInstallerRuns(const std::function<void()>& request, const std::function<void()>& run) {
        const fs::path release = FMachine / "release-installer";
        setenv("TVSTUB_HOLD", release.string().c_str(), 1);
        std::atomic<bool> taken{false};
        std::thread user([&] {
            if (testbed::Await([&] { return !LogLines().empty(); }, "the installer starts")) {
                FLoop.Post([&] {
                    Dlg().Dispatch(request);
                    taken = true;
                });
                testbed::Await([&] { return taken.load(); }, "the wizard takes the request");
            }
            std::ofstream{release};
        });
        run();
        user.join();
        unsetenv("TVSTUB_HOLD");
    }
    void ExpectOutcome(const std::string& text) {
        EXPECT_EQ(Dlg().Page(), tsInfo);
        EXPECT_TRUE(F().Visible);
        EXPECT_EQ(F().lblStatusInfo.Caption, text);
        EXPECT_FALSE(F().BackBtn.Visible);
        EXPECT_FALSE(F().NextBtn.Visible);
        EXPECT_EQ(F().CloseBtn.Caption, "Ok");
    }
    std::string FRegistry;
};

TEST_F(InstallRunTest, ClientInstallationFromThePackageFolder) {
    const std::string folder = (FMachine / "programs" / "Norvano 6").string();
    Install(pkApplication);
    ExpectOutcome("Die Installation des Norvano Client wurde erfolgreich durchgeführt.");
    EXPECT_EQ(F().lblInfo.Caption, "Info");
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0],
              "nv_setup.exe\t/SILENT\t/ALLUSERS\t/DIR=" + folder + "\t/TYPE=Client\t/Task=desktopicon");
    EXPECT_TRUE(fs::exists(folder + "/unins000.exe"));
    EXPECT_EQ(Dlg().UninstallCommand(), "\"" + folder + "/unins000.exe\" /silent");
    Click([](auto& d) { d.CloseBtnClick(); });
    EXPECT_EQ(Dlg().Page(), tsSelect);
}

TEST_F(InstallRunTest, SingleSeatOfBrisaInstallsNoDatabases) {
    F().rbClient.Checked = false;
    F().rbSingle.Checked = true;
    Install(pkApplication);
    ExpectOutcome("Die Installation der Norvano Einzelplatzversion wurde erfolgreich durchgeführt.");
    EXPECT_NE(LogLines()[0].find("/TYPE=Single"), std::string::npos);
    EXPECT_FALSE(fs::exists(FMachine / "programs" / "Norvano 6" / "System" / "db" / "nv.db"));
    EXPECT_EQ(Dlg().InstallType(), pkApplication);
}

TEST_F(InstallRunTest, SingleSeatOfSolanUnpacksItsDatabasesIntoTheApplication) {
    ChooseSingleSeatOfSolan();
    ASSERT_EQ(Dlg().AppType(), "Solan");
    Install(pkApplication);
    ExpectOutcome("Die Installation der Norvano Einzelplatzversion wurde erfolgreich durchgeführt.");
    const fs::path db = FMachine / "programs" / "Norvano 6" / "System" / "db";
    EXPECT_EQ(testbed::ReadAll(db / "nv.db"), std::string(200000, 'n'));
    EXPECT_EQ(testbed::ReadAll(db / "etg_parts.db"), "parts");
    EXPECT_EQ(Dlg().PrevInstallType(), -1);
    EXPECT_EQ(Dlg().InstallType(), pkDatabaseFiles); // the parameters page now shows the database files
    EXPECT_EQ(F().edtFolder.Text, "/srv/Daten");
    EXPECT_TRUE(F().Packages[0].Button.Checked);
    EXPECT_TRUE(fs::exists(FMachine / "program" / "Packages" / "db_base.zip")); // offline archives stay
}

// A single seat whose databases could not follow is not begun: no application without them.
TEST_F(InstallRunTest, SingleSeatWhoseDatabasesCannotFollowRunsNoInstaller) {
    const struct {
        int Edition;
        const char* Failure;
    } cases[] = {
        {2, "Für die Einzelplatzversion der Edition Tavik sind im Paketverzeichnis keine Datenbankdateien "
            "aufgeführt; die Installation wurde nicht begonnen."},
        {1, "Die Datei db_base.zip ist nicht vorhanden. Die Installation der Datenbank kann nicht ausgeführt "
            "werden"},
    };
    fs::remove(FMachine / "program" / "Packages" / "db_base.zip");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edition);
        F().rbClient.Checked = false;
        F().rbSingle.Checked = true;
        F().cbAppVers.ItemIndex = c.Edition;
        Dlg().ApplicationEventsIdle();
        Install(pkApplication);
        EXPECT_EQ(Dlg().InstallState(), isFailed);
        EXPECT_EQ(F().lblStatusInfo.Caption,
                  std::string("Bei der Installation ist ein fataler Fehler aufgetreten.\n\r") + c.Failure);
        EXPECT_TRUE(LogLines().empty()); // no installer ran
        EXPECT_FALSE(fs::exists(FMachine / "programs" / "Norvano 6"));
        Click([](auto& d) { d.CloseBtnClick(); });
        Click([](auto& d) { d.DoAction(pkApplication); });
    }
}

// A single seat whose list names an empty or a folder name is a failed run the page shows,
// not a click that does nothing: no installer runs.
TEST_F(InstallRunTest, ASingleSeatWithAMalformedListShowsTheErrorPage) {
    for (const char* list : {"db_base.zip;", "db/base.zip"}) {
        SCOPED_TRACE(list);
        FManifestBytes = std::string("[DBFileListSingle]\r\nSolan=") + list + "\r\n";
        Create();
        ChooseSingleSeatOfSolan();
        Install(pkApplication);
        EXPECT_EQ(Dlg().InstallState(), isFailed);
        EXPECT_EQ(Dlg().Page(), tsInfo);
        EXPECT_NE(F().lblStatusInfo.Caption.find("Ungültiger Dateiname im Paketverzeichnis"),
                  std::string::npos)
            << F().lblStatusInfo.Caption;
        EXPECT_TRUE(LogLines().empty());
    }
}

TEST_F(InstallRunTest, AbortedFollowUpRunRemovesTheApplicationAgain) {
    ChooseSingleSeatOfSolan();
    FHost.BoxAnswers = {mrYes};
    // Cancel is clicked while the first database entry is written.
    ZipExtractor& unzipper = Dlg().Engine().Unpacker().Extractor();
    auto shown = unzipper.OnArchiveItemProgress;
    bool clicked = false;
    unzipper.OnArchiveItemProgress = [&](const ZipEntry& entry, int progress, bool& abort) {
        shown(entry, progress, abort);
        if (!clicked) {
            clicked = true;
            FromTheRun([&] { Dlg().Dispatch([&] { Dlg().CloseBtnClick(); }); });
        }
    };
    Install(pkApplication);
    ASSERT_TRUE(clicked);
    EXPECT_EQ(Dlg().InstallState(), isAborted);
    EXPECT_EQ(F().lblStatusInfo.Caption, "Die Installation wurde durch den Benutzer abgebrochen.");
    EXPECT_TRUE(F().Visible);
    Pump([&] { return LogLines().size() >= 2; }, "the uninstaller starts");
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(LogLines()[1], "unins000.exe\t/silent");
    Pump([&] { return !fs::exists(FMachine / "programs" / "Norvano 6" / "Norvano.exe"); },
         "the uninstaller removes the application");
    EXPECT_FALSE(fs::exists(FMachine / "programs" / "Norvano 6" / "Norvano.exe"));
    EXPECT_EQ(Dlg().UninstallCommand(), "");
    // The rollback is no secret: the page says what was removed again, and how it ended.
    Pump([&] { return !Dlg().RollbackRunning(); }, "the rollback ends");
    EXPECT_EQ(F().ErrList.Items, (std::vector<std::string>{"Die in diesem Lauf installierte Anwendung wird "
                                                           "wieder entfernt.",
                                                           "Die Anwendung wurde wieder entfernt."}));
}

TEST_F(InstallRunTest, AStopRequestWaitsForTheInstallerAndNamesTheDatabasesLeftUndone) {
    ChooseSingleSeatOfSolan();
    WhileTheInstallerRuns([this] { Dlg().StopRequest(); }, [this] { Install(pkApplication); });
    EXPECT_EQ(Dlg().InstallState(), isAborted);
    EXPECT_EQ(F().lblStatusInfo.Caption, "Die Installation wurde durch den Benutzer abgebrochen.");
    // The installer ran to its end and stays; nothing further started, not even its removal.
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(fs::exists(FMachine / "programs" / "Norvano 6" / "Norvano.exe"));
    EXPECT_FALSE(fs::exists(FMachine / "programs" / "Norvano 6" / "System" / "db" / "nv.db"));
    ASSERT_EQ(F().ErrList.Items.size(), 1u);
    EXPECT_EQ(
        F().ErrList.Items[0],
        "Nicht ausgeführt: die Datenbanken der Einzelplatzversion (Edition Solan: db_base.zip "
        "nach " +
            (FMachine / "programs" / "Norvano 6" / "System" / "db").string() +
            "/). Die Anwendung ist installiert; ihre Datenbanken fehlen. Nachholen mit: tvinstall /PACKAGE=1 "
            "/TYPE=SINGLE /EDITION=Solan /VERYSILENT");
}

// The window is hidden while an installer runs: a close request then comes from the system
// or a management tool. Nobody is asked; the run waits for the installer and ends aborted.
TEST_F(InstallRunTest, ACloseRequestWhileAnInstallerRunsWaitsForItWithoutAQuestion) {
    WhileTheInstallerRuns([this] { EXPECT_FALSE(Dlg().FormCloseQuery()); },
                          [this] { Install(pkCompanionApp); });
    EXPECT_TRUE(FHost.Boxes.empty());
    EXPECT_EQ(Dlg().InstallState(), isAborted);
    EXPECT_EQ(LogLines().size(), 1u); // the installer ran to its end, and nothing after it
    EXPECT_TRUE(Dlg().StopWasRequested());
}

TEST_F(InstallRunTest, CancelQuestionAnsweredNoLetsTheRunGoOn) {
    ChooseSingleSeatOfSolan();
    FHost.BoxAnswers = {mrNo};
    ZipExtractor& unzipper = Dlg().Engine().Unpacker().Extractor();
    auto shown = unzipper.OnArchiveItemProgress;
    unzipper.OnArchiveItemProgress = [&](const ZipEntry& entry, int progress, bool& abort) {
        shown(entry, progress, abort);
        if (FHost.Boxes.empty()) FromTheRun([&] { Dlg().Dispatch([&] { Dlg().CloseBtnClick(); }); });
    };
    Install(pkApplication);
    EXPECT_EQ(FHost.Boxes.size(), 1u);
    ExpectOutcome("Die Installation der Norvano Einzelplatzversion wurde erfolgreich durchgeführt.");
}

TEST_F(InstallRunTest, UpdateOfAnInstalledApplicationEndsTheProgram) {
    std::ofstream(FRegistry) << "Windows Registry Editor Version 5.00\r\n" << AppKey;
    FHost.RegistryText = "Windows Registry Editor Version 5.00\r\n" + AppKey;
    Create();
    ASSERT_TRUE(Dlg().AppInstalled());
    WhileTheInstallerRuns([this] { EXPECT_FALSE(F().Visible); }, // hidden while it runs
                          [this] {
                              Click([](auto& d) { d.NextBtnClick(); });
                              AwaitOutcome();
                          });
    EXPECT_TRUE(F().Closed);
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0], "nv_update.exe\t/SILENT\t/NOCANCEL");
}

TEST_F(InstallRunTest, ServerInstallationSetsItsPortsAndTakesTheLaterAliases) {
    const std::string server = (FMachine / "programs" / "Firebird 3").string();
    Install(pkDatabaseServer);
    ExpectOutcome("Der Datenbankserver wurde erfolgreich installiert.");
    EXPECT_EQ(LogLines()[0],
              "fb32.exe\t/SILENT\t/Dir=" + server +
                  "\t/SYSDBANAME=SYSDBA\t/SYSDBAPASSWORD=qb4-KT29vz\t/COMPONENTS=ServerComponent\t"
                  "/TASKS=UseServiceTask,UseSuperServerTask\\UseGuardianTask,AutoStartTask,"
                  "EnableLegacyClientAuth");
    std::string conf = testbed::ReadAll(server + "/firebird.conf");
    EXPECT_NE(conf.find("\r\nRemoteServicePort=3050\r\n"), std::string::npos);
    EXPECT_NE(conf.find("\r\nRemoteAuxPort=3051\r\n"), std::string::npos);
    EXPECT_TRUE(Dlg().SrvInstalled());

    Click([](auto& d) { d.CloseBtnClick(); });
    Install(pkDatabaseFiles, (FMachine / "data").string());
    ExpectOutcome("Die Datenbanken wurde erfolgreich installiert.");
    EXPECT_NE(testbed::ReadAll(server + "/databases.conf")
                  .find("nv_sec=" + (FMachine / "data").string() + "/nv_sec.db\r\n"),
              std::string::npos);
    EXPECT_EQ(Dlg().ConfigFile(), server + "/databases.conf");
}

TEST_F(InstallRunTest, CompanionApplication) {
    Install(pkCompanionApp);
    ExpectOutcome("Das Programm Stockado wurde erfolgreich installiert.");
    EXPECT_EQ(LogLines()[0],
              "st_setup.exe\t/SILENT\t/ALLUSERS\t/DIR=" + (FMachine / "programs" / "Stockado 6").string());
}

TEST_F(InstallRunTest, ExitCodesDecideTheOutcome) {
    const std::string error = "Bei der Installation ist ein fataler Fehler aufgetreten.\n\r";
    const struct {
        const char* Code;
        int State;
        std::string Text;
    } cases[] = {
        {"0", isSucceeded, "Das Programm Stockado wurde erfolgreich installiert."},
        // A documented failure names its code and meaning: the page never lacks a reason.
        {"1", isFailed, error + "Das Installationsprogramm endete mit Code 1: Setup failed to initialize."},
        {"2", isAborted, "Die Installation wurde durch den Benutzer abgebrochen."},
        {"3", isFailed,
         error +
             "Das Installationsprogramm endete mit Code 3: A fatal error occurred while preparing the next "
             "installation phase."},
        {"4", isFailed,
         error + "Das Installationsprogramm endete mit Code 4: A fatal error occurred during the actual "
                 "installation."},
        {"5", isAborted, "Die Installation wurde durch den Benutzer abgebrochen."},
        {"6", isFailed, error + "Das Installationsprogramm endete mit dem unbekannten Code 6."},
        {"255", isFailed, error + "Das Installationsprogramm endete mit dem unbekannten Code 255."},
#ifdef _WIN32
        // A restart is needed: passed on as such, never a failure.
        {"3010", isSucceeded, "Das Programm Stockado wurde erfolgreich installiert."},
#else
        {"3010", isFailed, error + "Das Installationsprogramm endete mit dem unbekannten Code 194."},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        // A failure of the run before must not lend its detail to this one.
        Click([](auto&) -> void { throw std::runtime_error("an earlier failure"); });
        setenv("TVSTUB_EXIT_CODE", c.Code, 1);
        Install(pkCompanionApp);
        EXPECT_EQ(Dlg().InstallState(), c.State);
        EXPECT_TRUE(F().Visible);
        EXPECT_EQ(Dlg().Page(), tsInfo);
        EXPECT_EQ(F().lblStatusInfo.Caption, c.Text);
        EXPECT_EQ(F().lblInfo.Caption, c.State == isFailed ? "Fehler" : "Info");
        const bool restart = std::string(c.Code) == "3010" && c.State == isSucceeded;
        EXPECT_EQ(Dlg().RestartNeeded(), restart);
        EXPECT_EQ(F().ErrList.Items,
                  restart
                      ? std::vector<std::string>{"Der Rechner muss neu gestartet werden, um die Installation "
                                                 "abzuschließen."}
                      : std::vector<std::string>{});
        Click([](auto& d) { d.CloseBtnClick(); });
        Click([](auto& d) { d.DoAction(pkApplication); });
    }
}

TEST_F(InstallRunTest, InstallerWhoseEndCannotBeAwaitedFailsTheRunAndTheWindowComesBack) {
    std::signal(SIGCHLD, SIG_IGN); // the system reaps the installer: the wait for it fails
    Install(pkApplication);
    std::signal(SIGCHLD, SIG_DFL);
    ExpectOutcome("Bei der Installation ist ein fataler Fehler aufgetreten.\n\r"
                  "Das Ende des gestarteten Programms kann nicht abgewartet werden: No child processes");
    EXPECT_EQ(Dlg().InstallState(), isFailed);
}

TEST_F(InstallRunTest, MissingInstallerOfflineNamesItsPath) {
    fs::remove(FMachine / "program" / "Packages" / "fb32.exe");
    Install(pkDatabaseServer);
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    EXPECT_EQ(F().lblStatusInfo.Caption,
              "Bei der Installation ist ein fataler Fehler aufgetreten.\n\rDie Datei " + FHost.ProgramDir +
                  "Packages/fb32.exe ist nicht vorhanden. "
                  "Setup kann nicht ausgeführt werden.");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(InstallRunTest, EarlierSuccessIsNeverRolledBackByALaterAbort) {
    Install(pkCompanionApp);
    ASSERT_EQ(Dlg().InstallState(), isSucceeded);
    Click([](auto& d) { d.CloseBtnClick(); });
    setenv("TVSTUB_EXIT_CODE", "2", 1);
    Install(pkApplication);
    EXPECT_EQ(Dlg().InstallState(), isAborted);
    EXPECT_FALSE(Dlg().RollbackRunning());
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find("unins000"), std::string::npos) << line;
    EXPECT_TRUE(fs::exists(FMachine / "programs" / "Stockado 6" / "unins000.exe"));
}

TEST_F(InstallRunTest, UnwritableServerConfigurationIsReportedAndTheWindowComesBack) {
    Click([](auto& d) { d.DoAction(pkDatabaseServer); });
    Click([](auto& d) { d.NextBtnClick(); });
    const std::string server = F().edtFolder.Text;
    fs::create_directories(server);
    fs::create_directory(server + "/firebird.conf.tvnew"); // the rewrite cannot be made
    std::ofstream(server + "/firebird.conf") << "#RemoteServicePort = 3050\r\n";
    // The installer writes its own firebird.conf over ours; the blocked rewrite stays blocked.
    Click([](auto& d) { d.NextBtnClick(); });
    AwaitOutcome();
    EXPECT_TRUE(F().Visible);
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    EXPECT_NE(F().lblStatusInfo.Caption.find("firebird.conf"), std::string::npos)
        << F().lblStatusInfo.Caption;
}

TEST_F(InstallRunTest, ConfigurationToolStartsOnlyWhenItIsThere) {
    // Absent, or a folder of its name: nothing starts, and the page stays as it was.
    const fs::path tool = FMachine / "program" / "Kelvaro" / "Kelvaro.exe";
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder of its name" : "absent");
        if (folder) fs::create_directories(tool);
        Click([](auto& d) { d.FBConfigBtnClick(); });
        EXPECT_FALSE(fs::exists(FMachine / "kelvaro.txt"));
        EXPECT_EQ(Dlg().Page(), tsSelect);
        EXPECT_TRUE(FHost.Boxes.empty());
        EXPECT_EQ(Dlg().ErrorMsg(), "");
        EXPECT_TRUE(LogLines().empty());
    }
    fs::remove(tool);
    std::ofstream(tool) << "#!/bin/sh\necho started > '" << (FMachine / "kelvaro.txt").string() << "'\n";
    fs::permissions(tool, fs::perms::owner_all);
    Click([](auto& d) { d.FBConfigBtnClick(); });
    // Its line, not only its file: the shell makes the file before it writes.
    testbed::Await([&] { return testbed::ReadAll(FMachine / "kelvaro.txt") == "started\n"; },
                   "the tool starts and writes its line");
    EXPECT_EQ(Dlg().ErrorMsg(), "");
}

// --- online --------------------------------------------------------------------------

class OnlineRunTest : public InstallRunTest {
protected:
    static void SetUpTestSuite() { FServer = new NginxServer(); }
    static void TearDownTestSuite() { delete FServer; }
    void SetUp() override {
        CertificateFolder();
        FServer->PointProgramHere();
        std::ofstream(FServer->InstallationFolder() + "/install.ini")
            << "[DBFileListClient]\r\nBrisa=db_base.zip;missing.zip\r\n";
        for (const char* name : {"nv_setup.exe", "st_setup.exe"})
            fs::copy_file(std::string(TV_STUB_DIR) + "/" + name, FServer->InstallationFolder() + "/" + name,
                          fs::copy_options::overwrite_existing);
        fs::copy_file(std::string(TV_STUB_DIR) + "/nv_update.exe",
                      FServer->UpdatesFolder() + "/nv_update.exe", fs::copy_options::overwrite_existing);
        FStartOffline = false;
        InstallRunTest::SetUp();
        MakeZip(FServer->InstallationFolder() + "/db_base.zip", {{"nv.db", "main"}, {"etg_aw.db", "aw"}});
        ASSERT_TRUE(Dlg().Online());
    }
    void TearDown() override {
        InstallRunTest::TearDown();
        NginxServer::ForgetServer();
    }
    static NginxServer* FServer;
};
NginxServer* OnlineRunTest::FServer = nullptr;

// Whole runs of every package, online and offline: what the window shows of each, event by
// event as the window reflects them (a bar with its file, the unpacking, hidden while an
// installer runs), and one end page with the outcome.
struct WholeRow {
    const char* Name;
    PackageKind Package;
    bool SingleSeat;
    bool Online;
    std::vector<std::string> Shown;
};
void PrintTo(const WholeRow& row, std::ostream* out) {
    *out << row.Name;
}

class WholeRunTest : public OnlineRunTest, public ::testing::WithParamInterface<WholeRow> {
protected:
    void SetUp() override {
        OnlineRunTest::SetUp();
        const std::string manifest =
            "[DBFileListSingle]\r\nSolan=db_base.zip\r\n[DBFileListClient]\r\nBrisa="
            "db_base.zip\r\n[UpdFileList]\r\nBrisa=upd_parts.zip\r\n[UpdFileDescr]\r\n"
            "Brisa=Ersatzteile\r\n";
        std::ofstream(FServer->InstallationFolder() + "/install.ini") << manifest;
        fs::copy_file(std::string(TV_STUB_DIR) + "/fb32.exe", FServer->InstallationFolder() + "/fb32.exe",
                      fs::copy_options::overwrite_existing);
        for (const std::string& folder :
             {FServer->InstallationFolder(), (FMachine / "program" / "Packages").string()}) {
            MakeZip(folder + "/db_base.zip", {{"nv.db", "main"}, {"etg_aw.db", "aw"}});
            MakeZip(folder + "/upd_parts.zip", {{"etg_parts.db", "parts"}});
        }
        if (!GetParam().Online) { // the same set beside the program, and the offline button
            FManifestBytes = manifest;
            FStartOffline = true;
        }
        Create();
        Dlg().ApplicationEventsIdle();
        ASSERT_EQ(Dlg().Online(), GetParam().Online);
    }
    void TearDown() override {
        OnlineRunTest::TearDown();
        fs::remove(FServer->InstallationFolder() + "/fb32.exe");
        fs::remove(FServer->InstallationFolder() + "/upd_parts.zip");
    }
    // What the window shows of the run now; empty for what is not the run's.
    std::string Shown() {
        if (!F().Visible) return "hidden";
        if (F().pbDownload.Visible) return "bar " + F().lblFileName.Caption;
        if (F().pbUnzip.Visible) return "unpacking";
        if (Dlg().Page() == tsInfo) return "page: " + F().lblStatusInfo.Caption;
        return "";
    }
};

TEST_P(WholeRunTest, EachPackageShowsItsRunAndEndsOnce) {
    const WholeRow& row = GetParam();
    const std::string log = (FMachine / "run.log").string();
    ASSERT_TRUE(Dlg().Log().Open(log));
    Click([&row](auto& d) { d.DoAction(row.Package); });
    if (row.SingleSeat) ChooseSingleSeatOfSolan();
    Dlg().ApplicationEventsIdle();
    Click([](auto& d) { d.NextBtnClick(); });
    if (row.Package == pkDatabaseFiles || row.Package == pkDataUpdate)
        F().edtFolder.Text = (FMachine / "data").string();
    if (row.Package == pkDataUpdate) Click([](auto& d) { d.MarkAllBtnClick(1); });
    std::vector<std::string> shown;
    const auto look = [&] {
        if (const std::string now = Shown(); !now.empty() && (shown.empty() || shown.back() != now))
            shown.push_back(now);
    };
    FLoop.AfterEachEvent = look;
    Click([](auto& d) { d.NextBtnClick(); });
    look();
    AwaitOutcome();
    look();
    FLoop.AfterEachEvent = nullptr;
    EXPECT_EQ(shown, row.Shown);
    EXPECT_EQ(Dlg().InstallState(), isSucceeded);
    const std::string text = testbed::ReadAll(log);
    size_t pages = 0;
    for (size_t at = text.find("Seite \""); at != std::string::npos; at = text.find("Seite \"", at + 1))
        ++pages;
    EXPECT_EQ(pages, 1u) << text; // one end page
}

const std::string ClientDone = "page: Die Installation des Norvano Client wurde erfolgreich durchgeführt.";
const std::string SingleDone =
    "page: Die Installation der Norvano Einzelplatzversion wurde erfolgreich durchgeführt.";
const std::string ServerDone = "page: Der Datenbankserver wurde erfolgreich installiert.";
const std::string DatabasesDone = "page: Die Datenbanken wurde erfolgreich installiert.";
const std::string UpdateDone = "page: Die Datenbanken wurden erfolgreich aktualisiert.";
const std::string CompanionDone = "page: Das Programm Stockado wurde erfolgreich installiert.";

INSTANTIATE_TEST_SUITE_P(
    Packages, WholeRunTest,
    ::testing::Values(
        WholeRow{"client offline", pkApplication, false, false, {"hidden", ClientDone}},
        WholeRow{
            "client online", pkApplication, false, true, {"bar Datei nv_setup.exe", "hidden", ClientDone}},
        WholeRow{"single seat offline", pkApplication, true, false, {"hidden", "unpacking", SingleDone}},
        WholeRow{"single seat online",
                 pkApplication,
                 true,
                 true,
                 {"bar Datei nv_setup.exe", "hidden", "bar Datei db_base.zip", "unpacking", SingleDone}},
        WholeRow{"server offline", pkDatabaseServer, false, false, {"hidden", ServerDone}},
        WholeRow{
            "server online", pkDatabaseServer, false, true, {"bar Datei fb32.exe", "hidden", ServerDone}},
        WholeRow{"databases offline", pkDatabaseFiles, false, false, {"unpacking", DatabasesDone}},
        WholeRow{"databases online",
                 pkDatabaseFiles,
                 false,
                 true,
                 {"bar Datei db_base.zip", "unpacking", DatabasesDone}},
        WholeRow{"data update offline", pkDataUpdate, false, false, {"unpacking", UpdateDone}},
        WholeRow{"data update online",
                 pkDataUpdate,
                 false,
                 true,
                 {"bar Datei upd_parts.zip", "unpacking", UpdateDone}},
        WholeRow{"companion offline", pkCompanionApp, false, false, {"hidden", CompanionDone}},
        WholeRow{"companion online",
                 pkCompanionApp,
                 false,
                 true,
                 {"bar Datei st_setup.exe", "hidden", CompanionDone}}),
    [](const ::testing::TestParamInfo<WholeRow>& info) {
        std::string name;
        for (const char* c = info.param.Name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

TEST_F(OnlineRunTest, InstallerIsDownloadedIntoTheTemporaryFolderAndRunFromThere) {
    Install(pkApplication);
    ExpectOutcome("Die Installation des Norvano Client wurde erfolgreich durchgeführt.");
    EXPECT_TRUE(fs::exists(FHost.Temp + "/nv_setup.exe"));
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(OnlineRunTest, DatabaseRunWhoseSecondArchiveFailsToDownloadWritesNothing) {
    Install(pkDatabaseFiles, (FMachine / "data").string());
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    EXPECT_EQ(F().lblStatusInfo.Caption,
              "Bei der Installation ist ein fataler Fehler aufgetreten.\n\rHTTP/1.1 404 Not Found");
    EXPECT_TRUE(fs::is_empty(FMachine / "data"));          // the first archive was not unpacked either
    EXPECT_FALSE(fs::exists(FHost.Temp + "/db_base.zip")); // its download is gone
    EXPECT_FALSE(fs::exists(FHost.Temp + "/missing.zip"));
}

// Before anything is fetched, the temporary folder must have room for the downloads as the
// manifest's sizes give them: short of it nothing is fetched.
TEST_F(OnlineRunTest, DownloadsWithoutRoomInTheTemporaryFolderAreNotBegun) {
    Dlg().LoadManifest({"[DBFileListClient]", "Brisa=db_base.zip", "[Size]", "db_base.zip=300000000"});
    FHost.Free = 200'000'000;
    Install(pkDatabaseFiles, (FMachine / "data").string());
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    EXPECT_EQ(
        F().lblStatusInfo.Caption,
        "Bei der Installation ist ein fataler Fehler aufgetreten.\n\rAuf dem Laufwerk von " + FHost.Temp +
            " ist nicht genug Platz frei: die Downloads brauchen 364,4 MiB (mit Reserve), frei sind 190,7 "
            "MiB. Es wurde nichts geschrieben.");
    EXPECT_FALSE(fs::exists(FHost.Temp + "/db_base.zip"));
    EXPECT_TRUE(fs::is_empty(FMachine / "data"));
}

// Without keys a manifest whose digests leave out an archive still offers it, unchecked,
// online as offline.
TEST_F(OnlineRunTest, WithoutKeysAnArchiveTheDigestsLeaveOutIsTakenUnchecked) {
    MakeZip(FServer->InstallationFolder() + "/db_extra.zip", {{"nv_ebay.db", "ebay"}});
    Dlg().LoadManifest({"[DBFileListClient]", "Brisa=db_base.zip;db_extra.zip", "[SHA256]",
                        "db_base.zip=" + FileSha256(FServer->InstallationFolder() + "/db_base.zip")});
    Install(pkDatabaseFiles, (FMachine / "data").string());
    ASSERT_EQ(Dlg().InstallState(), isSucceeded) << F().lblStatusInfo.Caption;
    EXPECT_EQ(ReadAll(FMachine / "data" / "nv_ebay.db"), "ebay");
    EXPECT_EQ(ReadAll(FMachine / "data" / "nv.db"), "main");
}

TEST_F(OnlineRunTest, CancelDuringTheServerDownloadIsAnAbortNotAFailure) {
    std::ofstream(FServer->InstallationFolder() + "/fb32.exe", std::ios::binary)
        << std::string(40'000'000, 'f');
    CancelDuringTransferAfter(1'000'000);
    Install(pkDatabaseServer);
    EXPECT_EQ(Dlg().InstallState(), isAborted);
    EXPECT_EQ(F().lblStatusInfo.Caption, "Die Installation wurde durch den Benutzer abgebrochen.");
    EXPECT_EQ(F().lblInfo.Caption, "Info");
    EXPECT_TRUE(LogLines().empty());
    fs::remove(FServer->InstallationFolder() + "/fb32.exe");
}

std::string Sha256Text(const std::string& bytes) {
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.HexDigest();
}

// A download that breaks in its body goes on where it stopped, against nginx (ranges, strong
// ETags): the connection is cut from the client's side once, after half the file.
TEST_F(OnlineRunTest, ABrokenDownloadIsContinuedOrStartedAnewAndCancelActsDuringThePause) {
    const std::string served = FServer->InstallationFolder() + "/fb32.exe";
    const std::string copy = FHost.Temp + "/fb32.exe";
    const std::string log = (FMachine / "run.log").string();
    // The stand-in installer, so that the run goes on to start what arrived; the replacement
    // is the same program with bytes after its end.
    const std::string stub = testbed::ReadAll(std::string(TV_STUB_DIR) + "/fb32.exe");
    const std::string replaced = stub + std::string(100'000, 'r');
    const auto half = static_cast<std::int64_t>(stub.size() / 2);
    enum class Between { Nothing, ReplaceTheFile, Cancel };
    const struct {
        const char* Name;
        Between Then;
        const std::string& Expected;
        const char* SecondAnswer; // the status of the try after the cut, in the run log
    } cases[] = {
        {"continued", Between::Nothing, stub, ": 206, "},
        {"replaced on the server: anew", Between::ReplaceTheFile, replaced, ": 200, "},
        {"cancelled during the pause", Between::Cancel, stub, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ofstream(served, std::ios::binary) << stub;
        std::ofstream(FServer->InstallationFolder() + "/install.ini")
            << "[SHA256]\r\nfb32.exe=" << Sha256Text(c.Expected) << "\r\n";
        fs::remove(copy);
        fs::remove(FMachine / "stub.log");
        Create();
        ASSERT_TRUE(Dlg().Log().Open(log));
        bool cut = false;
        std::thread user; // clicks Cancel once the pause before the next try has begun
        FHost.BoxAnswers = {mrYes};
        Dlg().Engine().OnTransferStep = [&](const std::string&, const TransferProgress& step) {
            if (cut || step.Begins || step.Position * 1000LL < half) return;
            cut = true;
            Dlg().WebDAV().Transport().Close(); // as a line that breaks
            if (c.Then == Between::ReplaceTheFile) std::ofstream(served, std::ios::binary) << replaced;
            if (c.Then == Between::Cancel)
                user = std::thread([&] {
                    testbed::Await(
                        [&] { return testbed::ReadAll(log).find("Versuch 1 von 5") != std::string::npos; },
                        "the pause before the next try");
                    FLoop.Post([this] { Dlg().Dispatch([this] { Dlg().CloseBtnClick(); }); });
                });
        };
        const auto started = std::chrono::steady_clock::now();
        Install(pkDatabaseServer);
        const auto took = std::chrono::steady_clock::now() - started;
        if (user.joinable()) user.join();
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("Download fb32.exe abgebrochen bei "), std::string::npos) << text;
        EXPECT_NE(text.find("Versuch 1 von 5 in 1 s"), std::string::npos);
        if (c.Then == Between::Cancel) {
            EXPECT_EQ(Dlg().InstallState(), isAborted);
            EXPECT_LT(took, std::chrono::milliseconds(900)); // the pause did not hold it
            EXPECT_TRUE(LogLines().empty());
            continue;
        }
        EXPECT_EQ(Dlg().InstallState(), isSucceeded) << F().lblStatusInfo.Caption;
        EXPECT_EQ(testbed::ReadAll(copy), c.Expected);
        EXPECT_NE(text.find(std::string("/users/norvano/installation/fb32.exe") + c.SecondAnswer),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Prüfsumme von fb32.exe stimmt"), std::string::npos);
    }
    fs::remove(served);
}

// Answers nginx never gives, from the scriptable server: the first try of the installer is
// cut at its middle; what the server does with the range of the next try decides the rest.
TEST_F(InstallRunTest, ARangeTheServerIgnoresOrMisstatesStartsTheFileAnew) {
    const std::string body = testbed::ReadAll(std::string(TV_STUB_DIR) + "/st_setup.exe");
    const std::string half = body.substr(0, body.size() / 2);
    enum class Range { Ignored, Misstated };
    const struct {
        const char* Name;
        Range Server;
        int Outcome;
        int Requests; // of the installer
    } cases[] = {
        {"ignored: the whole file again", Range::Ignored, isSucceeded, 2},
        // cut, misstated (anew), cut again, misstated again: the run fails
        {"misstated twice", Range::Misstated, isFailed, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string whole = Answer("HTTP/1.1 200 OK", body, "ETag: \"v1\"\r\n");
        testbed::FixtureServer server([&](testbed::Exchange& x) {
            const std::string& target = x.Request.Target;
            if (target == "/login") return x.Send(Answer("HTTP/1.1 200 OK", "ok"));
            if (target.find("install.ini") != std::string::npos)
                return x.Send(Answer("HTTP/1.1 200 OK",
                                     "[SHA256]\r\nst_setup.exe=" +
                                         FileSha256(std::string(TV_STUB_DIR) + "/st_setup.exe") + "\r\n"));
            const bool ranged = x.Request.Headers.count("range") > 0;
            if (!ranged) {
                x.Send(whole.substr(0, whole.size() - body.size() + half.size()));
                return x.Cut();
            }
            EXPECT_EQ(x.Request.Headers.at("if-range"), "\"v1\"");
            if (c.Server == Range::Ignored) return x.Send(whole);
            x.Send(Answer("HTTP/1.1 206 Partial Content", body.substr(7),
                          "Content-Range: bytes 7-" + std::to_string(body.size() - 1) + "/" +
                              std::to_string(body.size()) + "\r\n"));
        });
        setenv("TVINSTALL_SERVER", server.Origin().substr(8).c_str(), 1);
        setenv("TVINSTALL_LOGIN_URL", (server.Origin() + "/login").c_str(), 1);
        FStartOffline = false;
        fs::remove(FMachine / "stub.log");
        fs::remove(FHost.Temp + "/st_setup.exe");
        Create();
        ASSERT_TRUE(Dlg().Online());
        Install(pkCompanionApp);
        EXPECT_EQ(Dlg().InstallState(), c.Outcome) << F().lblStatusInfo.Caption;
        int requests = 0;
        for (const auto& request : server.Requests())
            requests += request.Target.find("st_setup.exe") != std::string::npos ? 1 : 0;
        EXPECT_EQ(requests, c.Requests);
        if (c.Outcome == isFailed) {
            // The first failure is what the user reads; nothing ran.
            EXPECT_EQ(F().lblStatusInfo.Caption,
                      "Bei der Installation ist ein fataler Fehler aufgetreten.\n\r"
                      "Verbindung zu 127.0.0.1 wurde während der Übertragung abgebrochen");
            EXPECT_TRUE(LogLines().empty());
        }
    }
    unsetenv("TVINSTALL_SERVER");
    unsetenv("TVINSTALL_LOGIN_URL");
}

// The manifest's digests: a listed file is checked before it is run or unpacked, online as
// it arrives and offline in the package folder; a wrong one fails the run and runs nothing.
const std::string WrongDigest(64, 'a');
const std::string Mismatch = "Bei der Installation ist ein fataler Fehler aufgetreten.\n\rDie Datei %s ist "
                             "beschädigt oder wurde verändert (Prüfsumme stimmt nicht).";

TEST_F(InstallRunTest, ListedDigestsAreCheckedInThePackageFolder) {
    const fs::path packages = FMachine / "program" / "Packages";
    const struct {
        PackageKind Kind;
        const char* File;
        bool Right;
    } cases[] = {{pkCompanionApp, "st_setup.exe", false},
                 {pkDatabaseFiles, "db_base.zip", false},
                 {pkCompanionApp, "st_setup.exe", true},
                 {pkDatabaseFiles, "db_base.zip", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + (c.Right ? " right" : " wrong"));
        fs::remove_all(FMachine / "data");
        fs::create_directories(FMachine / "data");
        fs::remove(FMachine / "stub.log");
        FManifestBytes = "[DBFileListClient]\r\nBrisa=db_base.zip\r\n[sha256]\r\n" + UpperCase(c.File) +
                         " = " + (c.Right ? FileSha256((packages / c.File).string()) : WrongDigest) + "\r\n";
        Create();
        Install(c.Kind, (FMachine / "data").string());
        if (c.Right) {
            EXPECT_NE(Dlg().InstallState(), isFailed) << F().lblStatusInfo.Caption;
            continue;
        }
        EXPECT_EQ(Dlg().InstallState(), isFailed);
        EXPECT_EQ(F().lblStatusInfo.Caption, FormatText(Mismatch, {c.File}));
        EXPECT_TRUE(LogLines().empty());                       // nothing ran
        EXPECT_FALSE(fs::exists(FMachine / "data" / "nv.db")); // nothing unpacked
        EXPECT_TRUE(fs::exists(packages / c.File));            // the package folder is never touched
    }
}

TEST_F(InstallRunTest, AMalformedDigestOrSizeLineIsAnErrorAtManifestLoad) {
    const std::string digest = "0123456789012345678901234567890123456789012345678901234567890123";
    const struct {
        const char* Section;
        std::string Lines;
        std::string Named; // the line the message names
    } cases[] = {
        {"SHA256", "st_setup.exe=abc", "st_setup.exe=abc"},
        {"SHA256", "=" + digest, "=" + digest},
        {"SHA256", "st_setup.exe", "st_setup.exe"},
        {"SHA256", "st_setup.exe=" + digest.substr(0, 63) + "x",
         "st_setup.exe=" + digest.substr(0, 63) + "x"},
        {"Size", "st_setup.exe=12a", "st_setup.exe=12a"},
        {"Size", "st_setup.exe=-1", "st_setup.exe=-1"},
        {"Size", "st_setup.exe=", "st_setup.exe="},
        {"Size", "st_setup.exe=1234567890123456789", "st_setup.exe=1234567890123456789"},
        {"Size", "st_setup.exe=10\r\nST_SETUP.EXE=11", "ST_SETUP.EXE=11"}, // two sizes for one file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Lines);
        FManifestBytes = std::string("[DBFileListClient]\r\nBrisa=db_base.zip\r\n[") + c.Section + "]\r\n" +
                         c.Lines + "\r\n";
        Create();
        EXPECT_EQ(Dlg().Page(), tsInfo);
        EXPECT_EQ(F().lblStatusInfo.Caption, std::string("Ungültige Zeile im Abschnitt [") + c.Section +
                                                 "] des Paketverzeichnisses: \"" + c.Named + "\"");
        EXPECT_FALSE(Dlg().HasPackageSource());
    }
}

TEST_F(OnlineRunTest, ADownloadIsCheckedAsItArrivesAndAMatchingCopyIsNotFetchedAgain) {
    const std::string served = FServer->InstallationFolder() + "/st_setup.exe";
    const std::string copy = FHost.Temp + "/st_setup.exe";
    const std::string log = (FMachine / "run.log").string();
    for (bool right : {false, true, true}) {
        std::ofstream(FServer->InstallationFolder() + "/install.ini")
            << "[SHA256]\r\nst_setup.exe=" << (right ? FileSha256(served) : WrongDigest) << "\r\n";
        Create();
        ASSERT_TRUE(Dlg().Log().Open(log));
        const bool present = fs::exists(copy);
        Install(pkCompanionApp);
        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!right) {
            EXPECT_EQ(F().lblStatusInfo.Caption, FormatText(Mismatch, {"st_setup.exe"}));
            EXPECT_FALSE(fs::exists(copy)); // the wrong copy went
            EXPECT_TRUE(LogLines().empty());
            EXPECT_NE(text.find("Prüfsumme von st_setup.exe stimmt nicht: erwartet " + WrongDigest +
                                ", erhalten " + FileSha256(served)),
                      std::string::npos);
            continue;
        }
        ExpectOutcome("Das Programm Stockado wurde erfolgreich installiert.");
        EXPECT_EQ(text.find("GET " + FServer->Origin() + "/users/norvano/installation/st_setup.exe") ==
                      std::string::npos,
                  present)
            << text;
        EXPECT_EQ(text.find("nicht erneut geladen") != std::string::npos, present);
    }
}

// A folder's files and their bytes, to show that a refused run changed nothing.
std::map<std::string, std::string> FolderContent(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[entry.path().lexically_relative(folder).string()] =
            entry.is_regular_file() ? testbed::ReadAll(entry.path()) : "<folder>";
    return files;
}

// What a program with keys runs or unpacks is what its signed manifest vouches for, and a
// database run writes nothing until every archive is had and checked; online and offline,
// each refusal comes before anything runs or is written.
TEST_F(OnlineRunTest, OnlyWhatTheSignatureVouchesForIsUsedAndADatabaseSetLandsWhole) {
    const KeyPair publisher = MakeSigningKeys();
    enum class After { Nothing, Swap, Cut }; // what befalls the second archive after signing
    const std::string unlisted = "Die Datei %s ist im signierten Paketverzeichnis nicht mit Prüfsumme und "
                                 "Größe aufgeführt und wird nicht verwendet.";
    const struct {
        const char* Name;
        bool Signed;
        PackageKind Kind;
        std::vector<std::string> Listed; // the files the manifest lists with digest and size
        After Then;
        std::string Refusal; // empty: the run succeeds
    } cases[] = {
        {"an installer not listed",
         true,
         pkCompanionApp,
         {"db_base.zip", "db_more.zip"},
         After::Nothing,
         FormatText(unlisted, {"st_setup.exe"})},
        {"an archive not listed",
         true,
         pkDatabaseFiles,
         {"db_base.zip", "st_setup.exe"},
         After::Nothing,
         FormatText(unlisted, {"db_more.zip"})},
        {"the second archive swapped",
         true,
         pkDatabaseFiles,
         {"db_base.zip", "db_more.zip"},
         After::Swap,
         FormatText(Mismatch, {"db_more.zip"}).substr(Mismatch.find("Die Datei"))},
        {"the second archive cut to half",
         true,
         pkDatabaseFiles,
         {"db_base.zip", "db_more.zip"},
         After::Cut,
         "Die Datei db_more.zip ist beschädigt oder wurde verändert: sie ist kleiner als im Paketverzeichnis "
         "angegeben (%s statt %s Bytes)."},
        {"unsigned, the second archive cut to half",
         false,
         pkDatabaseFiles,
         {},
         After::Cut,
         "Unhandled Archive Type"}, // the extractor's text; the error list names the archive
        {"the set as signed: an installer", true, pkCompanionApp, {"st_setup.exe"}, After::Nothing, ""},
        {"the set as signed: the databases",
         true,
         pkDatabaseFiles,
         {"db_base.zip", "db_more.zip"},
         After::Nothing,
         ""},
    };
    const fs::path data = FMachine / "data";
    for (const bool online : {false, true}) {
        const fs::path packages =
            online ? fs::path(FServer->InstallationFolder()) : FMachine / "program" / "Packages";
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (online ? ", online" : ", offline"));
            MakeZip((packages / "db_base.zip").string(),
                    {{"nv.db", "new main"}, {"etg_parts.db", "new parts"}});
            MakeZip((packages / "db_more.zip").string(), {{"etg_more.db", std::string(1000, 'm')}});
            std::string manifest = "[DBFileListClient]\r\nBrisa=db_base.zip;db_more.zip\r\n";
            if (c.Signed) {
                std::string digests = "[SHA256]\r\n", sizes = "[Size]\r\n";
                for (const std::string& name : c.Listed) {
                    digests += name + "=" + FileSha256((packages / name).string()) + "\r\n";
                    sizes += name + "=" + std::to_string(fs::file_size(packages / name)) + "\r\n";
                }
                manifest += digests + sizes + "[Release]\r\nSerial=3\r\nExpires=2099-01-01T00:00:00Z\r\n";
            }
            const fs::path manifestFolder = online ? packages : FMachine / "program";
            std::ofstream(manifestFolder / "install.ini", std::ios::binary) << manifest;
            fs::remove(manifestFolder / "install.ini.sig");
            if (c.Signed)
                std::ofstream(manifestFolder / "install.ini.sig")
                    << SignManifest(manifest, publisher.PrivatePem);
            const fs::path second = packages / "db_more.zip";
            if (c.Then == After::Swap) // the same size, other bytes
                MakeZip(second.string(), {{"etg_more.db", std::string(1000, 'x')}});
            const std::uintmax_t listedSize = fs::file_size(second);
            if (c.Then == After::Cut) fs::resize_file(second, listedSize / 2);
            const std::string refusal =
                FormatText(c.Refusal, {std::to_string(fs::file_size(second)), std::to_string(listedSize)});
            FTrustedKeys =
                c.Signed ? std::vector<std::string>{publisher.PublicPem} : std::vector<std::string>{};
            FStartOffline = !online;
            FManifestBytes = manifest;
            fs::remove_all(data);
            fs::create_directories(data);
            std::ofstream(data / "nv.db") << "live";
            std::ofstream(data / "etg_parts.db") << "old parts";
            const auto before = FolderContent(data);
            fs::remove(FMachine / "stub.log");
            Create();
            ASSERT_EQ(Dlg().Online(), online);
            Install(c.Kind, data.string());
            if (c.Refusal.empty()) {
                EXPECT_EQ(Dlg().InstallState(), isSucceeded) << F().lblStatusInfo.Caption;
                const bool databases = c.Kind == pkDatabaseFiles;
                EXPECT_EQ(testbed::ReadAll(data / "etg_more.db"), databases ? std::string(1000, 'm') : "");
                EXPECT_EQ(LogLines().size(), databases ? 0u : 1u);
            } else {
                EXPECT_EQ(Dlg().InstallState(), isFailed);
                EXPECT_EQ(F().lblStatusInfo.Caption,
                          "Bei der Installation ist ein fataler Fehler aufgetreten.\n\r" + refusal);
                EXPECT_TRUE(LogLines().empty()); // nothing ran
                EXPECT_EQ(FolderContent(data), before);
            }
            for (const char* name : {"db_base.zip", "db_more.zip"}) // the run's downloads are gone
                EXPECT_FALSE(fs::exists(FHost.Temp + "/" + name)) << name;
        }
        fs::remove(FMachine / "program" / "install.ini.sig");
        fs::remove(packages / "install.ini.sig");
    }
    FTrustedKeys.clear();
}

} // namespace
} // namespace tv

namespace tv {
namespace {

std::vector<std::string> FolderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The signed size first: an installer or archive larger or smaller than listed is refused
// before a byte of it is read, copied, run or unpacked, whether it is read where it lies
// or copied from another volume; the refusal names both sizes.
TEST_F(InstallRunTest, AFileOfAnotherSizeThanListedIsRefusedBeforeItIsRead) {
    const fs::path packages = FMachine / "program" / "Packages";
    enum class Size { Right, Larger, Smaller };
    const struct {
        PackageKind Kind;
        const char* File;
        bool OneVolume;
        Size Has;
    } cases[] = {
        {pkDatabaseFiles, "db_base.zip", true, Size::Larger},
        {pkDatabaseFiles, "db_base.zip", false, Size::Larger},
        {pkDatabaseFiles, "db_base.zip", true, Size::Smaller},
        {pkDatabaseFiles, "db_base.zip", false, Size::Smaller},
        {pkCompanionApp, "st_setup.exe", true, Size::Larger},
        {pkCompanionApp, "st_setup.exe", true, Size::Smaller},
        {pkDatabaseFiles, "db_base.zip", true, Size::Right},
        {pkDatabaseFiles, "db_base.zip", false, Size::Right},
        {pkCompanionApp, "st_setup.exe", true, Size::Right},
    };
    constexpr std::uint64_t Huge = std::uint64_t{8} << 30; // sparse: no room taken
    for (const auto& c : cases) {
        const fs::path file = packages / c.File;
        const std::string right = testbed::ReadAll(file);
        SCOPED_TRACE(std::string(c.File) + (c.OneVolume ? " where it lies" : " from another volume") +
                     (c.Has == Size::Larger    ? ", larger"
                      : c.Has == Size::Smaller ? ", smaller"
                                               : ", right"));
        FManifestBytes = "[DBFileListClient]\r\nBrisa=db_base.zip\r\n[SHA256]\r\n" + std::string(c.File) +
                         "=" + FileSha256(file.string()) + "\r\n[Size]\r\n" + c.File + "=" +
                         std::to_string(right.size()) + "\r\n";
        const std::uint64_t has = c.Has == Size::Larger    ? Huge
                                  : c.Has == Size::Smaller ? right.size() / 2
                                                           : right.size();
        fs::resize_file(file, has);
        fs::remove_all(FMachine / "data");
        fs::create_directories(FMachine / "data");
        fs::remove(FMachine / "stub.log");
        FHost.OneVolume = c.OneVolume;
        Create();
        const std::optional<std::uint64_t> before = testbed::BytesReadSoFar();
        Install(c.Kind, (FMachine / "data").string());
        const std::optional<std::uint64_t> after = testbed::BytesReadSoFar();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << right;
        if (c.Has == Size::Right) {
            EXPECT_EQ(Dlg().InstallState(), isSucceeded) << F().lblStatusInfo.Caption;
            continue;
        }
        EXPECT_EQ(Dlg().InstallState(), isFailed);
        EXPECT_EQ(
            F().lblStatusInfo.Caption,
            FormatText("Bei der Installation ist ein fataler Fehler aufgetreten.\n\rDie Datei %s ist "
                       "beschädigt oder wurde verändert: sie ist %s als im Paketverzeichnis angegeben (%s "
                       "statt %s Bytes).",
                       {c.File, c.Has == Size::Larger ? "größer" : "kleiner", std::to_string(has),
                        std::to_string(right.size())}));
        EXPECT_TRUE(LogLines().empty());                                       // nothing ran
        EXPECT_TRUE(fs::is_empty(FMachine / "data"));                          // nothing unpacked
        EXPECT_EQ(FolderNames(FMachine / "temp"), std::vector<std::string>{}); // nothing copied
        // The 8 GiB were not read: the refusal came before the file's bytes.
        if (c.Has == Size::Larger && before && after) {
            EXPECT_LT(*after - *before, std::uint64_t{64} << 20);
        }
    }
    FHost.OneVolume.reset();
}

class DatabaseRunTest : public InstallRunTest {
protected:
    void RunDatabases(const std::string& list) {
        Dlg().LoadManifest({"[DBFileListClient]", "Brisa=" + list});
        Install(pkDatabaseFiles, (FMachine / "data").string());
    }
    // The eight aliases, each naming its database in the data folder.
    void ExpectEveryAliasIn(const std::string& conf) {
        for (const char* alias :
             {"nv_sec", "nv", "nv_img", "nv_ebay", "etg_cars", "etg_parts", "etg_aw", "etg_svg"})
            EXPECT_NE(conf.find(std::string("\n") + alias + "=" + (FMachine / "data").string() + "/" + alias +
                                ".db\r\n"),
                      std::string::npos)
                << alias << " in\n"
                << conf;
    }
};

TEST_F(DatabaseRunTest, LiveDatabasesAreKeptAndListed) {
    std::ofstream(FMachine / "data" / "nv.db") << "live";
    std::ofstream(FMachine / "data" / "etg_parts.db") << "old parts";
    RunDatabases("db_base.zip");
    ExpectOutcome("Die Datenbanken wurde erfolgreich installiert.");
    EXPECT_EQ(testbed::ReadAll(FMachine / "data" / "nv.db"), "live");
    EXPECT_EQ(testbed::ReadAll(FMachine / "data" / "etg_parts.db"), "parts");
    EXPECT_EQ(F().ErrList.Items, std::vector<std::string>{"Datei " + (FMachine / "data").string() +
                                                          "/nv.db ist vorhanden und wurde nicht ersetzt."});
}

TEST_F(DatabaseRunTest, SecondArchiveMissingOfflineFailsBeforeAnyIsWritten) {
    RunDatabases("db_base.zip;missing.zip");
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    EXPECT_EQ(F().lblStatusInfo.Caption, "Bei der Installation ist ein fataler Fehler aufgetreten.\n\rDie "
                                         "Datei missing.zip ist nicht vorhanden. "
                                         "Die Installation der Datenbank kann nicht ausgeführt werden");
    EXPECT_FALSE(fs::exists(FMachine / "data" / "etg_parts.db"));
}

TEST_F(DatabaseRunTest, TrailingSeparatorFailsAtTheEmptyNameBeforeAnyIsWritten) {
    RunDatabases("db_base.zip;");
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    EXPECT_EQ(F().lblStatusInfo.Caption, "Bei der Installation ist ein fataler Fehler aufgetreten.\n\r"
                                         "Ungültiger Dateiname im Paketverzeichnis: '' (Abschnitt "
                                         "[DBFileListClient], Edition Brisa)");
    EXPECT_FALSE(fs::exists(FMachine / "data" / "etg_parts.db"));
}

TEST_F(DatabaseRunTest, EntryThatCannotBeWrittenFailsTheRunAndNoneIsNamed) {
    fs::create_directory(FMachine / "data" / "etg_parts.db"); // a folder where a database belongs
    RunDatabases("db_base.zip");
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    ASSERT_EQ(F().ErrList.Items.size(), 1u);
    EXPECT_EQ(F().ErrList.Items[0].rfind("Datei db/etg_parts.db wurde nicht entpackt: ", 0), 0u)
        << F().ErrList.Items[0];
    // Said once: in the list, not again in the text above it.
    EXPECT_EQ(F().lblStatusInfo.Caption, "Bei der Installation ist ein fataler Fehler aufgetreten.");
    EXPECT_EQ(FolderNames(FMachine / "data"),
              std::vector<std::string>{"etg_parts.db"}); // nothing else written
}

TEST_F(DatabaseRunTest, MissingTargetFolderFailsWithTheExtractorsMessage) {
    Dlg().LoadManifest({"[DBFileListClient]", "Brisa=db_base.zip"});
    Click([](auto& d) { d.DoAction(pkDatabaseFiles); });
    Dlg().InstallDatabases((FMachine / "nowhere").string(), "db_base.zip");
    AwaitOutcome();
    EXPECT_EQ(F().lblStatusInfo.Caption,
              "Bei der Installation ist ein fataler Fehler aufgetreten.\n\rDirectory does not exist");
}

// Faults of the machine during a run: each ends with a clear text and loses nothing the
// run did not itself bring.

// A file-size limit for the test's life, with the signal ignored as the program does, so
// writes past it fail with EFBIG.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int);
};

// An empty list installs nothing, says so and succeeds at once; the server still learns
// where the edition's databases belong, as after any database run.
TEST_F(DatabaseRunTest, AnEmptyListSucceedsAtOnceAndStillWritesTheAliases) {
    const std::string server = (FMachine / "programs" / "Firebird 3").string();
    Install(pkDatabaseServer);
    Click([](auto& d) { d.CloseBtnClick(); });
    RunDatabases("");
    ExpectOutcome("Die Datenbanken wurde erfolgreich installiert.");
    EXPECT_EQ(F().ErrList.Items,
              std::vector<std::string>{"Für die Edition Brisa sind im Paketverzeichnis keine "
                                       "Datenbankdateien aufgeführt: es wurden keine Dateien "
                                       "installiert."});
    EXPECT_TRUE(FolderNames(FMachine / "data").empty());
    EXPECT_EQ(LogLines().size(), 1u); // the server's installer, nothing after it
    ExpectEveryAliasIn(testbed::ReadAll(server + "/databases.conf"));
}

// A server installed over a registered one: the installer writes a databases.conf of its
// own, and the aliases of the one before come back, each with its block of settings.
TEST_F(DatabaseRunTest, AServerInstalledAgainKeepsItsAliases) {
    const std::string conf = (FMachine / "programs" / "Firebird 3" / "databases.conf").string();
    ASSERT_TRUE(Dlg().Log().Open((FMachine / "run.log").string()));
    Install(pkDatabaseServer);
    // The server stands registered, as its installer leaves it.
    FHost.WriteRegistryString("SOFTWARE\\Firebird Project\\Firebird Server\\Instances", "DefaultInstance",
                              (FMachine / "programs" / "Firebird 3").string() + "/");
    Click([](auto& d) { d.CloseBtnClick(); });
    RunDatabases("");
    Click([](auto& d) { d.CloseBtnClick(); });
    std::ofstream(conf, std::ios::app) << "lager = \"/srv/lager.fdb\"\r\n{\r\n  ReadOnly = 1\r\n}\r\n";

    Install(pkDatabaseServer);
    ExpectOutcome("Der Datenbankserver wurde erfolgreich installiert.");
    const std::string after = testbed::ReadAll(conf);
    ExpectEveryAliasIn(after);
    EXPECT_NE(after.find("lager = \"/srv/lager.fdb\"\r\n{\r\n  ReadOnly = 1\r\n}\r\n"), std::string::npos)
        << after;
    const std::string log = testbed::ReadAll(FMachine / "run.log");
    EXPECT_NE(log.find("Firebird-Konfiguration " + conf + ": Alias nv_sec wiederhergestellt (\"" +
                       (FMachine / "data").string() + "/nv_sec.db\")"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Alias lager wiederhergestellt (\"/srv/lager.fdb\")"), std::string::npos) << log;

    // Once more: the same file, no alias twice.
    Click([](auto& d) { d.CloseBtnClick(); });
    Install(pkDatabaseServer);
    EXPECT_EQ(testbed::ReadAll(conf), after);
}

// A data update replaces the files its archives bring and says so; the server's
// configuration (ports, aliases) stays byte for byte as the runs before left it.
TEST_F(DatabaseRunTest, ADataUpdateReplacesItsFilesAndLeavesTheServersConfigurationAlone) {
    const std::string server = (FMachine / "programs" / "Firebird 3").string();
    const fs::path data = FMachine / "data";
    Install(pkDatabaseServer);
    Click([](auto& d) { d.CloseBtnClick(); });
    RunDatabases("db_base.zip");
    ExpectOutcome("Die Datenbanken wurde erfolgreich installiert.");
    Click([](auto& d) { d.CloseBtnClick(); });
    const std::string firebirdConf = testbed::ReadAll(server + "/firebird.conf");
    const std::string databasesConf = testbed::ReadAll(server + "/databases.conf");
    ASSERT_NE(databasesConf.find("etg_parts="), std::string::npos);

    MakeZip((FMachine / "program" / "Packages" / "upd_parts.zip").string(),
            {{"etg_parts.db", "parts of May"}});
    Dlg().LoadManifest({"[UpdFileList]", "Brisa=upd_parts.zip", "[UpdFileDescr]", "Brisa=Ersatzteile Mai"});
    Click([](auto& d) { d.DoAction(pkDataUpdate); });
    Dlg().ApplicationEventsIdle();
    Click([](auto& d) { d.NextBtnClick(); });
    F().edtFolder.Text = data.string();
    Click([](auto& d) { d.MarkAllBtnClick(1); });
    Click([](auto& d) { d.NextBtnClick(); });
    AwaitOutcome();
    ExpectOutcome("Die Datenbanken wurden erfolgreich aktualisiert.");
    EXPECT_EQ(testbed::ReadAll(data / "etg_parts.db"), "parts of May");
    EXPECT_EQ(testbed::ReadAll(data / "nv.db"), std::string(200000, 'n'));
    EXPECT_EQ(testbed::ReadAll(server + "/firebird.conf"), firebirdConf);
    EXPECT_EQ(testbed::ReadAll(server + "/databases.conf"), databasesConf);
}

TEST_F(DatabaseRunTest, DamagedEntryKeepsTheDatabaseItWouldHaveReplaced) {
    std::ofstream(FMachine / "data" / "etg_parts.db") << "old parts";
    const fs::path archive = FMachine / "program" / "Packages" / "db_bad.zip";
    MakeZip(archive.string(), {{"etg_parts.db", "NEW PARTS DATA", false}});
    std::string bytes = testbed::ReadAll(archive);
    bytes[bytes.find("NEW PARTS DATA")] = 'X'; // the stored data no longer matches its CRC
    std::ofstream(archive, std::ios::binary) << bytes;
    RunDatabases("db_bad.zip");
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    ASSERT_EQ(F().ErrList.Items.size(), 1u);
    EXPECT_EQ(F().ErrList.Items[0], "Datei etg_parts.db wurde nicht entpackt: beschädigte Daten: CRC-Fehler");
    EXPECT_EQ(testbed::ReadAll(FMachine / "data" / "etg_parts.db"), "old parts");
    EXPECT_EQ(FolderNames(FMachine / "data"), std::vector<std::string>{"etg_parts.db"});
}

// A stop acts inside a large entry, not after it: the entry goes unwritten, and nothing of
// it stays. Counted in the entry's progress reports, not in seconds: a slow disk makes
// each report late, never the stop.
TEST_F(DatabaseRunTest, CancelInsideALargeEntryEndsItAtOnce) {
    std::ofstream(FMachine / "data" / "nv.db") << "live";
    MakeZip((FMachine / "program" / "Packages" / "db_big.zip").string(),
            {{"nv.db", std::string(8'000'000, 'n')}, {"etg_parts.db", std::string(8'000'000, 'p')}});
    FHost.BoxAnswers = {mrYes};
    ZipExtractor& unzipper = Dlg().Engine().Unpacker().Extractor();
    auto shown = unzipper.OnArchiveItemProgress;
    bool clicked = false;
    int reportsAfterTheClick = 0;
    unzipper.OnArchiveItemProgress = [&](const ZipEntry& entry, int progress, bool& abort) {
        if (clicked) ++reportsAfterTheClick;
        if (!clicked && progress >= 5) {
            clicked = true;
            FromTheRun([&] { Dlg().Dispatch([&] { Dlg().CloseBtnClick(); }); });
        }
        shown(entry, progress, abort);
    };
    RunDatabases("db_big.zip");
    ASSERT_TRUE(clicked);
    EXPECT_EQ(Dlg().InstallState(), isAborted);
    EXPECT_EQ(reportsAfterTheClick, 0); // the report that carried the click ended the entry
    EXPECT_EQ(FolderNames(FMachine / "data"), std::vector<std::string>{"nv.db"}); // no temporary left
    EXPECT_EQ(testbed::ReadAll(FMachine / "data" / "nv.db"), "live");
}

// A package folder on another volume than the temporary folder (a share, a stick) is read
// once: each archive is copied into the temporary folder while its digest runs and unpacked
// from that verified copy. A copy that fails its digest, or a stop during the copy, leaves
// neither the copy nor a file in the data folder; on the temporary folder's own volume the
// archive is read where it lies.
TEST_F(DatabaseRunTest, AnArchiveOnAnotherVolumeIsUnpackedFromItsVerifiedCopy) {
    const fs::path packages = FMachine / "program" / "Packages";
    const fs::path data = FMachine / "data";
    // Stored, over three blocks of the copy: a stop acts between them.
    MakeZip((packages / "db_base.zip").string(),
            {{"db/nv.db", std::string(3'000'000, 'n'), false}, {"db/etg_parts.db", "parts"}});
    const std::string digest = FileSha256((packages / "db_base.zip").string());
    enum class Way { Whole, SameVolume, WrongDigest, Stop, NoRoom };
    const struct {
        const char* What;
        Way How;
        int State;
        bool Copied;      // the log names the copy
        const char* Says; // in the outcome page's text
    } cases[] = {
        {"another volume", Way::Whole, isSucceeded, true, "erfolgreich"},
        {"the temporary folder's volume", Way::SameVolume, isSucceeded, false, "erfolgreich"},
        {"a copy that fails its digest", Way::WrongDigest, isFailed, true,
         "Die Datei db_base.zip ist beschädigt oder wurde verändert (Prüfsumme stimmt nicht)."},
        {"stopped during the copy", Way::Stop, isAborted, true, "abgebrochen"},
        {"no room for the copy", Way::NoRoom, isFailed, false,
         "ist nicht genug Platz frei: die Kopien brauchen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(data);
        fs::create_directories(data);
        FManifestBytes = "[DBFileListClient]\r\nBrisa=db_base.zip\r\n[sha256]\r\ndb_base.zip=" +
                         (c.How == Way::WrongDigest ? WrongDigest : digest) + "\r\n";
        FHost.OneVolume = c.How == Way::SameVolume;
        FHost.Free = c.How == Way::NoRoom ? std::optional<std::uint64_t>(1'000'000) : std::nullopt;
        Create();
        const std::string log =
            (FMachine / ("run-" + std::to_string(static_cast<int>(c.How)) + ".log")).string();
        ASSERT_TRUE(Dlg().Log().Open(log));
        if (c.How == Way::Stop) CancelDuringTransferAfter(0);
        Install(pkDatabaseFiles, data.string());
        EXPECT_EQ(Dlg().InstallState(), c.State) << F().lblStatusInfo.Caption;
        EXPECT_EQ(testbed::ReadAll(log).find("Kopie db_base.zip: ") != std::string::npos, c.Copied);
        EXPECT_EQ(FolderNames(FMachine / "temp"), std::vector<std::string>{}); // no copy, no partial one
        if (c.State == isSucceeded) {
            EXPECT_EQ(testbed::ReadAll(data / "nv.db"), std::string(3'000'000, 'n'));
            EXPECT_EQ(testbed::ReadAll(data / "etg_parts.db"), "parts");
        } else {
            EXPECT_EQ(FolderNames(data), std::vector<std::string>{});
        }
        EXPECT_NE(F().lblStatusInfo.Caption.find(c.Says), std::string::npos) << F().lblStatusInfo.Caption;
        EXPECT_TRUE(fs::exists(packages / "db_base.zip")); // the package folder is never touched
    }
    FHost.OneVolume.reset();
    FHost.Free.reset();
}

// A single seat from another volume has its archives copied before its installer runs,
// and its database run unpacks those copies: one copy per archive. Whatever the
// installer's end, no copy stays in the temporary folder.
TEST_F(DatabaseRunTest, ASingleSeatFromAnotherVolumeCopiesEachArchiveOnceBeforeItsInstaller) {
    const fs::path packages = FMachine / "program" / "Packages";
    const fs::path db = FMachine / "programs" / "Norvano 6" / "System" / "db";
    const std::string digest = FileSha256((packages / "db_base.zip").string());
    const struct {
        const char* What;
        const char* InstallerExit;
        int State;
    } cases[] = {
        {"the installer succeeds", "0", isSucceeded},
        {"the installer fails", "4", isFailed},
        {"the installer is cancelled", "5", isAborted},
    };
    FHost.OneVolume = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        fs::remove_all(FMachine / "programs");
        fs::create_directories(FMachine / "programs");
        setenv("TVSTUB_EXIT_CODE", c.InstallerExit, 1);
        FManifestBytes =
            "[DBFileListSingle]\r\nSolan=db_base.zip\r\n[sha256]\r\ndb_base.zip=" + digest + "\r\n";
        Create();
        const std::string log = (FMachine / (std::string("single-") + c.InstallerExit + ".log")).string();
        ASSERT_TRUE(Dlg().Log().Open(log));
        Dlg().ApplicationEventsIdle();
        ChooseSingleSeatOfSolan();
        ASSERT_EQ(Dlg().AppType(), "Solan");
        Install(pkApplication);
        EXPECT_EQ(Dlg().InstallState(), c.State) << F().lblStatusInfo.Caption;
        const std::string lines = testbed::ReadAll(log);
        const size_t copy = lines.find("Kopie db_base.zip: ");
        EXPECT_NE(copy, std::string::npos) << lines;
        EXPECT_EQ(lines.find("Kopie db_base.zip: ", copy + 1), std::string::npos) << lines; // once
        EXPECT_LT(copy, lines.find("Installationsprogramm: ")) << lines;                    // before it
        EXPECT_EQ(FolderNames(FMachine / "temp"), std::vector<std::string>{});
        EXPECT_EQ(fs::exists(db / "nv.db"), c.State == isSucceeded);
    }
    unsetenv("TVSTUB_EXIT_CODE");
    FHost.OneVolume.reset();
}

// What the data folder holds: each name with its bytes.
std::map<std::string, std::string> FolderContents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : FolderNames(folder))
        contents[name] = testbed::ReadAll(folder / name);
    return contents;
}

// While the second archive is copied, the first is unpacked on a thread of its own, and
// the set still lands whole or not at all: the first archive's entries are all extracted
// before the second copy may go on (a run that did one after the other would never get
// there), and a stop during that copy, a copy that fails its digest or a damaged entry of
// the first archive each leave the folder as it was, with the entry's line on the page.
TEST_F(DatabaseRunTest, AnArchiveIsUnpackedWhileTheNextIsCopiedAndTheSetStillLandsWhole) {
    const fs::path packages = FMachine / "program" / "Packages";
    const fs::path data = FMachine / "data";
    const std::string first = (packages / "db_first.zip").string();
    MakeZip(first, {{"etg_aw.db", std::string(300000, 'a'), false}, {"etg_cars.db", "cars"}}); // stored
    const std::string good = testbed::ReadAll(first);
    std::string damaged = good;
    damaged[damaged.find("aaaa")] = 'x'; // the archive reads, the entry fails its CRC
    MakeZip((packages / "db_second.zip").string(), {{"etg_svg.db", std::string(3'000'000, 's'), false}});
    std::ofstream(data / "nv.db") << "live";
    std::ofstream(data / "etg_aw.db") << "old aw";
    const std::map<std::string, std::string> before = FolderContents(data);
    enum class Way { Whole, Stop, SecondWrong, FirstDamaged };
    const struct {
        const char* What;
        Way How;
        int State;
        const char* Says; // on the outcome page
    } cases[] = {
        {"the whole set", Way::Whole, isSucceeded, "erfolgreich"},
        {"stopped during the second copy", Way::Stop, isAborted, "abgebrochen"},
        {"the second copy fails its digest", Way::SecondWrong, isFailed,
         "Die Datei db_second.zip ist beschädigt oder wurde verändert (Prüfsumme stimmt nicht)."},
        {"an entry of the first archive damaged", Way::FirstDamaged, isFailed,
         "Datei etg_aw.db wurde nicht entpackt: beschädigte Daten: CRC-Fehler"},
    };
    FHost.OneVolume = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::ofstream(first, std::ios::binary) << (c.How == Way::FirstDamaged ? damaged : good);
        FManifestBytes =
            "[DBFileListClient]\r\nBrisa=db_first.zip;db_second.zip\r\n[sha256]\r\ndb_first.zip=" +
            FileSha256(first) + "\r\ndb_second.zip=" +
            (c.How == Way::SecondWrong ? WrongDigest : FileSha256((packages / "db_second.zip").string())) +
            "\r\n";
        Create();
        std::mutex guard;
        std::set<std::string> unpackedAside; // the first archive's entries, off the run's own thread
        ZipExtractor& unzipper = Dlg().Engine().Unpacker().Extractor();
        const auto shown = unzipper.OnArchiveItemProgress;
        std::thread::id run;
        unzipper.OnArchiveItemProgress = [&](const ZipEntry& entry, int progress, bool& abort) {
            {
                const std::lock_guard<std::mutex> held(guard);
                if (std::this_thread::get_id() != run) unpackedAside.insert(entry.FileName);
            }
            shown(entry, progress, abort);
        };
        const auto firstUnpacked = [&] {
            const std::lock_guard<std::mutex> held(guard);
            return unpackedAside == std::set<std::string>{"etg_aw.db", "etg_cars.db"};
        };
        bool waited = false;
        FHost.BoxAnswers = {mrYes};
        Dlg().Engine().OnTransferStep = [&](const std::string& archive, const TransferProgress& step) {
            {
                const std::lock_guard<std::mutex> held(guard);
                run = std::this_thread::get_id(); // every copy runs there
            }
            // Once the second copy's bar moves.
            if (waited || archive != "db_second.zip" || step.Begins || step.Position == 0) return;
            waited = true;
            if (c.How == Way::Stop) FromTheRun([this] { Dlg().Dispatch([this] { Dlg().CloseBtnClick(); }); });
            if (c.How == Way::Whole)
                testbed::Await(firstUnpacked, "the first archive unpacked during the second copy");
        };
        Install(pkDatabaseFiles, data.string());
        EXPECT_EQ(Dlg().InstallState(), c.State) << F().lblStatusInfo.Caption;
        EXPECT_TRUE(waited);
        std::string page = F().lblStatusInfo.Caption;
        for (const std::string& line : F().ErrList.Items)
            page += "\n" + line;
        EXPECT_NE(page.find(c.Says), std::string::npos) << page;
        EXPECT_EQ(FolderNames(FMachine / "temp"), std::vector<std::string>{}); // no copy left
        if (c.State == isSucceeded) {
            EXPECT_TRUE(firstUnpacked());
            EXPECT_EQ(testbed::ReadAll(data / "etg_aw.db"), std::string(300000, 'a'));
            EXPECT_EQ(testbed::ReadAll(data / "etg_svg.db"), std::string(3'000'000, 's'));
            EXPECT_EQ(testbed::ReadAll(data / "nv.db"), "live");
            fs::remove(data / "etg_cars.db");
            fs::remove(data / "etg_svg.db");
            std::ofstream(data / "etg_aw.db") << "old aw";
        } else {
            EXPECT_EQ(FolderContents(data), before);
        }
    }
    FHost.OneVolume.reset();
}

// A set of two archives that cannot land whole: stopped inside the second, the second
// damaged, or too little room for the set. Each time the folder stays byte for byte as it
// was: the first archive's files are not named either.
TEST_F(DatabaseRunTest, ASetThatCannotLandWholeLeavesTheFolderByteForByte) {
    const fs::path data = FMachine / "data";
    const std::string second = (FMachine / "program" / "Packages" / "db_second.zip").string();
    MakeZip(second, {{"etg_aw.db", "new aw"}, {"etg_svg.db", std::string(300000, 's'), false}}); // stored
    const std::string good = testbed::ReadAll(second);
    std::string damaged = good;
    damaged[damaged.find("ssss")] = 'x'; // the archive reads, the entry fails its CRC
    std::ofstream(data / "nv.db") << "live";
    std::ofstream(data / "etg_parts.db") << "old parts";
    std::ofstream(data / "etg_aw.db") << "old aw";
    const std::map<std::string, std::string> before = FolderContents(data);
    enum class Cut { Stop, Damage, Room };
    const struct {
        const char* What;
        Cut How;
        int State;
        const char* Says; // in the outcome page's text
    } cases[] = {
        {"stopped inside the second archive", Cut::Stop, isAborted, "abgebrochen"},
        {"the second archive damaged", Cut::Damage, isFailed,
         "Datei etg_svg.db wurde nicht entpackt: beschädigte Daten"},
        {"too little room", Cut::Room, isFailed, "ist nicht genug Platz frei: die Datenbanken brauchen"},
    };
    ZipExtractor& unzipper = Dlg().Engine().Unpacker().Extractor();
    const auto shown = unzipper.OnArchiveItemProgress;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::ofstream(second, std::ios::binary) << (c.How == Cut::Damage ? damaged : good);
        FHost.Free = c.How == Cut::Room ? std::optional<std::uint64_t>(1'000'000) : std::nullopt;
        bool clicked = false;
        unzipper.OnArchiveItemProgress = [&](const ZipEntry& entry, int progress, bool& abort) {
            if (c.How == Cut::Stop && !clicked && entry.FileName == "etg_svg.db") {
                clicked = true;
                FHost.BoxAnswers = {mrYes};
                FromTheRun([&] { Dlg().Dispatch([&] { Dlg().CloseBtnClick(); }); });
            }
            shown(entry, progress, abort);
        };
        RunDatabases("db_base.zip;db_second.zip");
        EXPECT_EQ(Dlg().InstallState(), c.State);
        std::string shownText = F().lblStatusInfo.Caption;
        for (const std::string& line : F().ErrList.Items)
            shownText += "\n" + line;
        EXPECT_NE(shownText.find(c.Says), std::string::npos) << shownText;
        EXPECT_EQ(FolderContents(data), before);
        Click([](auto& d) { d.CloseBtnClick(); });
    }
    unzipper.OnArchiveItemProgress = shown;
    FHost.Free.reset();
    RunDatabases("db_base.zip;db_second.zip"); // and with nothing in the way, the whole set
    ExpectOutcome("Die Datenbanken wurde erfolgreich installiert.");
    EXPECT_EQ(FolderNames(data),
              (std::vector<std::string>{"etg_aw.db", "etg_parts.db", "etg_svg.db", "nv.db"}));
    EXPECT_EQ(testbed::ReadAll(data / "etg_aw.db"), "new aw");
    // Read where they lie (one volume with the temporary folder), the archives stay: only
    // the run's own downloads and copies go once unpacked.
    EXPECT_EQ(testbed::ReadAll(second), good);
    EXPECT_TRUE(fs::exists(FMachine / "program" / "Packages" / "db_base.zip"));
}

// A run cut off while its set takes its names (killed as it waits for a database that another
// program took after the plan was checked) leaves a journal: the package does not stand
// installed, and the next run finishes the set before anything else.
TEST_F(DatabaseRunTest, ARunCutOffWhileItsSetTakesItsNamesIsCompletedByTheNext) {
    const fs::path data = FMachine / "data";
    const std::string log = (FMachine / "run.log").string();
    std::ofstream(data / "etg_parts.db") << "old parts";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ZipExtractor& unzipper = Dlg().Engine().Unpacker().Extractor();
        std::unique_ptr<testbed::FileHolder> user;
        unzipper.OnArchiveItemProgress = [&](const ZipEntry& entry, int, bool&) {
            if (entry.FileName == "db/etg_parts.db" && !user)
                user = std::make_unique<testbed::FileHolder>(data / "etg_parts.db");
        };
        // The kill, mid-names; the other program lets go as this process ends.
        unzipper.OnRefusedForAMoment = [](const std::string&, int) { _exit(9); };
        RunDatabases("db_base.zip");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << status;
    EXPECT_TRUE(ArchiveUnpacker::HasInterruptedSet(data.string()));
    EXPECT_EQ(testbed::ReadAll(data / "etg_parts.db"), "old parts"); // not yet moved aside
    EXPECT_TRUE(fs::exists(data / "etg_parts.db.tvnew"));
    EXPECT_TRUE(fs::exists(data / "nv.db.tvnew"));
    F().edtFolder.Text = data.string();
    Click([](auto& d) { d.DoAction(pkDatabaseFiles); });
    F().edtFolder.Text = data.string();
    EXPECT_FALSE(DetectionLine(Dlg(), FHost, false));

    ASSERT_TRUE(Dlg().Log().Open(log));
    RunDatabases("db_base.zip");
    ExpectOutcome("Die Datenbanken wurde erfolgreich installiert.");
    EXPECT_FALSE(ArchiveUnpacker::HasInterruptedSet(data.string()));
    EXPECT_EQ(FolderNames(data), (std::vector<std::string>{"etg_parts.db", "nv.db"}));
    EXPECT_EQ(testbed::ReadAll(data / "etg_parts.db"), "parts");
    const std::string text = testbed::ReadAll(log);
    EXPECT_NE(text.find("Der vorige Lauf wurde unterbrochen, während er Dateien in " + data.string()),
              std::string::npos)
        << text;
    EXPECT_TRUE(DetectionLine(Dlg(), FHost, false));
    // What the next run into the folder looks at before its archives are had.
    EXPECT_EQ(Dlg().Records().FilesIn(data.string() + "/"),
              (std::vector<std::string>{"nv.db", "etg_parts.db"}));
    EXPECT_TRUE(Dlg().Records().FilesIn((FMachine / "elsewhere").string()).empty());
}

// A single seat whose databases failed after its application: the same command run again
// (unattended) completes them, keeping what is there; a third run only updates. The
// window's update says what is missing instead.
TEST_F(DatabaseRunTest, ASingleSeatRunAgainCompletesItsDatabasesAndThenChangesNothing) {
    const fs::path application = FMachine / "programs" / "Norvano 6";
    const fs::path db = application / "System" / "db";
    FHost.RegistryText = "Windows Registry Editor Version 5.00\r\n";
    auto singleSeat = [this](bool unattended) {
        Dlg().CompleteSingleSeat = unattended;
        ChooseSingleSeatOfSolan();
        if (!Dlg().AppInstalled()) return Install(pkApplication);
        Click([](auto& d) { d.NextBtnClick(); }); // an installed application is updated at once
        AwaitOutcome();
    };
    // nv.db's data no longer match their CRC: the archive reads, the entry fails.
    const std::string archive = (FMachine / "program" / "Packages" / "db_base.zip").string();
    MakeZip(archive, {{"db/nv.db", std::string(200000, 'n'), false}, {"db/etg_parts.db", "parts"}});
    const std::string good = testbed::ReadAll(archive);
    std::string damaged = good;
    damaged[damaged.find("nnnn")] = 'x';
    std::ofstream(archive, std::ios::binary) << damaged;
    singleSeat(true);
    std::ofstream(archive, std::ios::binary) << good;
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    EXPECT_FALSE(fs::exists(db / "nv.db"));
    EXPECT_EQ(F().ErrList.Items.back(),
              "Nachholen mit: tvinstall /PACKAGE=1 /TYPE=SINGLE /EDITION=Solan /VERYSILENT");
    // What the installer left, as the wizard's registry shows it.
    FHost.RegistryText += "\r\n" + AppKey + "\"InstallLocation\"=\"" + application.string() + "\"\r\n";

    Create();
    singleSeat(false);
    EXPECT_EQ(
        F().lblStatusInfo.Caption,
        "Die Anwendung wurde aktualisiert. Die Datenbanken der Einzelplatzversion (Edition Solan) sind nicht "
        "vollständig installiert. Nachholen mit: tvinstall /PACKAGE=1 /TYPE=SINGLE /EDITION=Solan "
        "/VERYSILENT");
    EXPECT_FALSE(fs::exists(db / "nv.db"));

    std::ofstream(db / "etg_parts.db") << "changed since";
    Create();
    singleSeat(true);
    EXPECT_EQ(Dlg().InstallState(), isSucceeded) << F().lblStatusInfo.Caption;
    EXPECT_EQ(F().lblStatusInfo.Caption,
              "Die Installation der Norvano Einzelplatzversion wurde erfolgreich durchgeführt.");
    EXPECT_EQ(testbed::ReadAll(db / "nv.db"), std::string(200000, 'n'));
    EXPECT_EQ(testbed::ReadAll(db / "etg_parts.db"), "changed since"); // kept, as every file there

    Create();
    singleSeat(true);
    EXPECT_TRUE(F().Closed); // updated, and nothing to complete
    const std::vector<std::string> started = LogLines();
    EXPECT_EQ(std::count(started.begin(), started.end(), "nv_update.exe\t/SILENT\t/NOCANCEL"), 3);
    EXPECT_EQ(started.size(), 4u); // the installer, then three updates
}

TEST_F(DatabaseRunTest, FileSizeLimitWhileUnpackingNamesNothingAndKeepsTheOldDatabase) {
    std::ofstream(FMachine / "data" / "etg_parts.db") << "old parts";
    std::ofstream(FMachine / "data" / "nv.db") << "live";
    MakeZip((FMachine / "program" / "Packages" / "db_big.zip").string(),
            {{"etg_parts.db", std::string(3'000'000, 'p')},
             {"etg_aw.db", "aw"},
             {"etg_cars.db", std::string(3'000'000, 'c')}}); // a new file, written in place
    {
        FileSizeLimit limit(1'000'000);
        RunDatabases("db_big.zip");
    }
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    ASSERT_EQ(F().ErrList.Items.size(), 2u);
    for (int i : {0, 1}) {
        const std::string name = i == 0 ? "etg_parts.db" : "etg_cars.db";
        EXPECT_EQ(F().ErrList.Items[i], "Datei " + name + " wurde nicht entpackt: Datei \"" +
                                            (FMachine / "data" / name).string() +
                                            "\" kann nicht geschrieben werden. File too large");
    }
    EXPECT_EQ(testbed::ReadAll(FMachine / "data" / "etg_parts.db"), "old parts");
    EXPECT_EQ(testbed::ReadAll(FMachine / "data" / "nv.db"), "live");
    // The set lands whole or not at all: the entry that fit is not named either.
    EXPECT_EQ(FolderNames(FMachine / "data"), (std::vector<std::string>{"etg_parts.db", "nv.db"}));
}

// A database that another process holds open (a connected user's server) refuses the run
// before a byte: the page says which file and what to do, and the folder is unchanged.
TEST_F(DatabaseRunTest, ADatabaseAnotherProcessHoldsOpenRefusesTheRunBeforeAByte) {
    const fs::path data = FMachine / "data";
    std::ofstream(data / "etg_parts.db") << "old parts";
    std::ofstream(data / "nv.db") << "live"; // held too, and never replaced: no reason to refuse
    const std::map<std::string, std::string> before = FolderContents(data);
    testbed::FileHolder server(data / "nv.db");
    testbed::FileHolder user(data / "etg_parts.db");
    RunDatabases("db_base.zip");
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    // The page's text says what to do, short enough for it; the list names each file.
    EXPECT_EQ(
        F().lblStatusInfo.Caption,
        "Bei der Installation ist ein fataler Fehler aufgetreten.\n\rDie Datenbanken sind noch geöffnet: "
        "Alle Anwender müssen Norvano beenden, denn der Datenbankserver hält sie offen, solange "
        "Verbindungen bestehen. An den Datenbanken wurde nichts verändert.");
    EXPECT_EQ(F().ErrList.Items, std::vector<std::string>{"Von einem anderen Programm geöffnet: " +
                                                          (data / "etg_parts.db").string()});
    EXPECT_EQ(FolderContents(data), before);
}

TEST_F(DatabaseRunTest, ReadOnlyDataFolderFailsAndChangesNothing) {
    if (testbed::RanAsAnOrdinaryUser()) return;
    std::ofstream(FMachine / "data" / "nv.db") << "live";
    fs::permissions(FMachine / "data", fs::perms::owner_read | fs::perms::owner_exec);
    RunDatabases("db_base.zip");
    fs::permissions(FMachine / "data", fs::perms::owner_all);
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    ASSERT_EQ(F().ErrList.Items.size(), 2u);
    EXPECT_EQ(F().ErrList.Items[0],
              "Datei " + (FMachine / "data").string() + "/nv.db ist vorhanden und wurde nicht ersetzt.");
    EXPECT_EQ(F().ErrList.Items[1], "Datei db/etg_parts.db wurde nicht entpackt: Datei \"" +
                                        (FMachine / "data" / "etg_parts.db").string() +
                                        "\" kann nicht erstellt werden. Permission denied");
    // The list says why: the page's text above it does not say it again.
    EXPECT_EQ(F().lblStatusInfo.Caption, "Bei der Installation ist ein fataler Fehler aufgetreten.");
    EXPECT_EQ(testbed::ReadAll(FMachine / "data" / "nv.db"), "live");
    EXPECT_EQ(FolderNames(FMachine / "data"), std::vector<std::string>{"nv.db"});
}

// A stop has one outcome, whenever it comes: a Cancel confirmed in the window or a stop
// signal, while the last archive is unpacked, while the set is flushed before its names,
// or once the names have begun. Before the names the run ends aborted: the folder as it was,
// no record, and a single seat's application removed again. Once they have begun, the
// names and the record end the run as succeeded, and the log says when the stop came.
enum class StopMoment { Unpacking, Flush, Names };
struct StopRow {
    const char* Name;
    bool SingleSeat;
    bool ByCancel; // else a stop signal
    StopMoment Moment;
};
void PrintTo(const StopRow& row, std::ostream* out) {
    *out << row.Name;
}

class StopMomentTest : public InstallRunTest, public ::testing::WithParamInterface<StopRow> {
protected:
    // The request, as the window or the signal watcher delivers it between two events.
    void Request() {
        FRequests++;
        FHost.BoxAnswers = {mrYes}; // the Cancel confirmed
        FromTheRun([this] {
            Dlg().Dispatch([this] { GetParam().ByCancel ? Dlg().CloseBtnClick() : Dlg().StopRequest(); });
        });
    }
    int FRequests = 0;
};

TEST_P(StopMomentTest, TheRunHasOneOutcome) {
    const StopRow& row = GetParam();
    const fs::path application = FMachine / "programs" / "Norvano 6";
    const fs::path folder = row.SingleSeat ? application / "System" / "db" : FMachine / "data";
    const std::string log = (FMachine / "run.log").string();
    ASSERT_TRUE(Dlg().Log().Open(log));
    ZipExtractor& unzipper = Dlg().Engine().Unpacker().Extractor();
    auto shown = unzipper.OnArchiveItemProgress;
    unzipper.OnArchiveItemProgress = [&](const ZipEntry& entry, int progress, bool& abort) {
        if (row.Moment == StopMoment::Unpacking && FRequests == 0) Request();
        shown(entry, progress, abort);
    };
    auto namesMayBegin = unzipper.OnNamesBegin;
    unzipper.OnNamesBegin = [&] {
        if (row.Moment == StopMoment::Flush) Request();
        const bool begin = namesMayBegin();
        if (row.Moment == StopMoment::Names) Request();
        return begin;
    };
    if (row.SingleSeat) {
        ChooseSingleSeatOfSolan();
        Install(pkApplication);
    } else {
        Dlg().LoadManifest({"[DBFileListClient]", "Brisa=db_base.zip"});
        Install(pkDatabaseFiles, folder.string());
    }
    Pump([&] { return !Dlg().RollbackRunning(); }, "the rollback ends");
    ASSERT_EQ(FRequests, 1);
    const std::string text = testbed::ReadAll(log);
    const auto count = [&text](const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("Seite \""), 1u) << text; // one end page
    RegistrySnapshot registry(RegistryData::Parse(FHost.RegistryText));
    const std::string recorded =
        registry.OpenKeyReadOnly("SOFTWARE\\Norvano\\Setup")
            ? registry.ReadString(row.SingleSeat ? "SingleSeatDatabaseFiles" : "DatabaseFiles")
            : "";
    const std::vector<std::string> started = LogLines();
    const bool uninstalled = std::count(started.begin(), started.end(), "unins000.exe\t/silent") > 0;
    if (row.Moment == StopMoment::Names) {
        EXPECT_EQ(Dlg().InstallState(), isSucceeded);
        EXPECT_EQ(count("nachdem die Dateien ihre Namen zu erhalten begonnen hatten"), 1u) << text;
        EXPECT_EQ(testbed::ReadAll(folder / "nv.db"), std::string(200000, 'n'));
        EXPECT_EQ(recorded, "nv.db|200000;etg_parts.db|5");
        EXPECT_FALSE(uninstalled);
        EXPECT_EQ(fs::exists(application / "Norvano.exe"), row.SingleSeat);
    } else {
        EXPECT_EQ(Dlg().InstallState(), isAborted);
        EXPECT_EQ(F().lblStatusInfo.Caption, "Die Installation wurde durch den Benutzer abgebrochen.");
        EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "the folder is not as it was";
        EXPECT_EQ(recorded, "");
        EXPECT_EQ(uninstalled, row.SingleSeat);
        EXPECT_FALSE(fs::exists(application / "Norvano.exe"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StopMomentTest,
    ::testing::Values(StopRow{"databases, Cancel while unpacking", false, true, StopMoment::Unpacking},
                      StopRow{"databases, signal while unpacking", false, false, StopMoment::Unpacking},
                      StopRow{"databases, Cancel during the flush", false, true, StopMoment::Flush},
                      StopRow{"databases, signal during the flush", false, false, StopMoment::Flush},
                      StopRow{"databases, Cancel during the names", false, true, StopMoment::Names},
                      StopRow{"databases, signal during the names", false, false, StopMoment::Names},
                      StopRow{"single seat, Cancel while unpacking", true, true, StopMoment::Unpacking},
                      StopRow{"single seat, signal while unpacking", true, false, StopMoment::Unpacking},
                      StopRow{"single seat, Cancel during the flush", true, true, StopMoment::Flush},
                      StopRow{"single seat, signal during the flush", true, false, StopMoment::Flush},
                      StopRow{"single seat, Cancel during the names", true, true, StopMoment::Names},
                      StopRow{"single seat, signal during the names", true, false, StopMoment::Names}),
    [](const ::testing::TestParamInfo<StopRow>& info) {
        std::string name;
        for (const char* c = info.param.Name; *c; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        return name;
    });

// A record names files of its own folder, plainly; one that names anything else is no record
// to believe, and then nobody can tell what is installed.
TEST_F(DatabaseRunTest, ARecordIsBelievedOnlyWhereItNamesPlainFiles) {
    const std::string key =
        "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvano\\Setup]\r\n";
    const struct {
        const char* Value;   // as the registry file writes it
        const char* Refused; // what the reason quotes; null: believed
    } cases[] = {
        {"\"DatabaseFiles\"=\"nv.db|5;etg_aw.db|7\"", nullptr},
        {"\"DataUpdateFiles\"=\"etg_parts.db\"", nullptr},
        {"\"DatabaseFiles\"=\"../../../../etc/passwd|1\"", "\"../../../../etc/passwd\" ist kein Dateiname"},
        {"\"DatabaseFiles\"=\"nv.db|5;sub/nv.db|5\"", "\"sub/nv.db\" ist kein Dateiname"},
        {"\"SingleSeatDatabaseFiles\"=\"sub\\\\nv.db\"", "\"sub\\nv.db\" ist kein Dateiname"},
        {"\"DataUpdateFiles\"=\"..|1\"", "\"..\" ist kein Dateiname"},
        {"\"DatabaseFiles\"=\"CON.db|1\"", "\"CON.db\" ist kein Dateiname"},
        {"\"DatabaseFiles\"=\"nv.db.|1\"", "\"nv.db.\" ist kein Dateiname"},
        {"\"DatabaseFiles\"=\"nv.db|viele\"", "ist beschädigt: \"nv.db|viele\""},
        {"\"DatabaseFiles\"=dword:00000001", "Ungültiger Datentyp für 'DatabaseFiles'"},
    };
    for (const auto& c : cases) {
        FHost.RegistryText = key + c.Value + "\r\n";
        if (!c.Refused) {
            EXPECT_NO_THROW(Dlg().Records().CheckAll()) << c.Value;
            continue;
        }
        try {
            Dlg().Records().CheckAll();
            ADD_FAILURE() << c.Value << ": believed";
        } catch (const Failure& e) {
            EXPECT_NE(std::string(e.what()).find(c.Refused), std::string::npos)
                << c.Value << ": " << e.what();
        }
    }
}

TEST_F(OnlineRunTest, DownloadedArchiveThatCannotBeDeletedLeavesTheRunASuccess) {
    // An immutable file: not even the superuser deletes it.
    const fs::path copy = fs::path(FHost.Temp) / "db_base.zip";
    bool locked = false;
    ZipExtractor& unzipper = Dlg().Engine().Unpacker().Extractor();
    unzipper.OnArchiveProgress = [&, shown = unzipper.OnArchiveProgress](int progress, bool& abort) {
        if (!locked) locked = std::system(("chattr +i '" + copy.string() + "' 2>/dev/null").c_str()) == 0;
        shown(progress, abort);
    };
    Dlg().LoadManifest({"[DBFileListClient]", "Brisa=db_base.zip"});
    Install(pkDatabaseFiles, (FMachine / "data").string());
    if (locked) std::system(("chattr -i '" + copy.string() + "'").c_str());
    if (!locked) GTEST_SKIP() << "this file system has no immutable files";
    ExpectOutcome("Die Datenbanken wurde erfolgreich installiert.");
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_EQ(testbed::ReadAll(FMachine / "data" / "etg_aw.db"), "aw");
}

TEST_F(OnlineRunTest, FileSizeLimitWhileDownloadingRemovesThePartialFile) {
    MakeZip(FServer->InstallationFolder() + "/db_base.zip", {{"nv.db", std::string(3'000'000, 'n'), false}});
    {
        FileSizeLimit limit(1'000'000);
        Install(pkDatabaseFiles, (FMachine / "data").string());
    }
    EXPECT_EQ(Dlg().InstallState(), isFailed);
    EXPECT_EQ(F().lblStatusInfo.Caption,
              "Bei der Installation ist ein fataler Fehler aufgetreten.\n\rDie Datei " + FHost.Temp +
                  "/db_base.zip kann nicht geschrieben werden: File too large");
    EXPECT_FALSE(fs::exists(FHost.Temp + "/db_base.zip"));
    EXPECT_TRUE(fs::is_empty(FMachine / "data"));
}

// A package is a row: a made-up sixth one (training data: a package of archives with a
// manifest section and a record of its own) and its entries in the text table are all
// that the selection page, the run, its record, detection, the switches, the usage text
// and a layout need.
TEST_F(DatabaseRunTest, AMadeUpSixthPackageIsOneRow) {
    static constexpr RecordNames TrainingRecord{"TrainingEdition", "TrainingFolder", "TrainingFiles"};
    const PackageKind training = static_cast<PackageKind>(6);
    const AddedPackageRow sixth(
        {.Kind = training,
         .Product = "Schulungsdaten",
         .Setup = nullptr,
         .Update = nullptr,
         .ProgramFolderName = nullptr,
         .ShowsApplicationPanel = false,
         .ShowsUpdateList = false,
         .Edition = EditionShown::Always,
         .Check = FolderCheck::OfferToCreate,
         .Archives = ArchiveSource::ClientDatabases,
         .ArchiveSection = "TrainingFileList",
         .Record = &TrainingRecord,
         .EditionRefusal = {"Die Schulungsdaten (Paket 6) brauchen den Schalter /EDITION",
                            "Editionen mit Schulungsdaten"},
         .TakesServerPassword = false,
         .Detects = DetectedBy::RecordedDatabases,
         .Then = AfterSuccess::Nothing,
         .SuccessKey = "TrainingInstallSuccess"});
    FTemplate.clear();
    for (const std::string& line : TextTemplateLines()) {
        FTemplate.push_back(line == "count=5" ? "count=6" : line);
        if (line == "[Msg]")
            FTemplate.push_back("TrainingInstallSuccess=Die Schulungsdaten wurden erfolgreich installiert.");
    }
    FTemplate.insert(FTemplate.end(), {"[opt6]", "Caption=Schulungsdaten", "Description=Übungsdatenbanken"});
    MakeZip((FMachine / "program" / "Packages" / "training.zip").string(), {{"training.db", "train"}});
    FManifestBytes = "[TrainingFileList]\r\nBrisa=training.zip\r\n";
    Create();
    Dlg().ApplicationEventsIdle();
    ASSERT_EQ(F().Packages.size(), 6u);
    EXPECT_EQ(F().Packages[5].Button.Caption, "6 - Schulungsdaten");

    const fs::path data = FMachine / "data";
    Install(training, data.string());
    ExpectOutcome("Die Schulungsdaten wurden erfolgreich installiert.");
    EXPECT_EQ(testbed::ReadAll(data / "training.db"), "train");
    RegistrySnapshot registry(RegistryData::Parse(FHost.RegistryText));
    ASSERT_TRUE(registry.OpenKeyReadOnly(SetupRegistryKey));
    EXPECT_EQ(registry.ReadString("TrainingFiles"), "training.db|5");
    EXPECT_EQ(registry.ReadString("TrainingEdition"), "Brisa");
    const std::optional<std::string> installed = DetectionLine(Dlg(), FHost, false);
    ASSERT_TRUE(installed);
    EXPECT_NE(installed->find("6 - Schulungsdaten: Edition Brisa in " + data.string()), std::string::npos)
        << *installed;

    EXPECT_EQ(ParseSwitches({"/PACKAGE=6", "/EDITION=Brisa", "/VERYSILENT"}).Package, 6);
    EXPECT_NE(SwitchUsage().find("das Paket 1 bis 6,"), std::string::npos);
    const std::vector<std::string> listed = ListedArchives(Dlg().InstallIni());
    EXPECT_NE(std::find(listed.begin(), listed.end(), "training.zip"), listed.end()); // laid out too
}

} // namespace
} // namespace tv
