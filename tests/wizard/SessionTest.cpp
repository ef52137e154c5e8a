// A start from the command line: the switches preset the pages through the handlers a
// person's input reaches, unattended questions get their documented answers, and the
// exit code follows the outcome.
#include "wizard/Session.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/WizardFixture.h"

namespace tv {
namespace {

class SessionTest : public WizardFixture {
protected:
    void SetUp() override {
        WizardFixture::SetUp();
        Dlg().LoadManifest({"[UpdFileList]", "Solan=a.zip;b.zip;c.zip", "[UpdFileDescr]",
                            "Solan=Modelle;Teile;Zeichnungen"});
    }
    std::vector<bool> Checks() {
        std::vector<bool> checks;
        for (const CheckListEntry& entry : F().cbFileList.Items)
            checks.push_back(entry.Checked);
        return checks;
    }
};

// A /LOG that cannot be written leaves the default log, and says where it is; where the
// default cannot be written either, the warnings say that the run goes without a log and
// never point to a log that is not there.
TEST(RunLogPlace, WhereTheLogStandsIsSaidOnlyWhereItDoes) {
    const std::filesystem::path folder = testbed::NewTempFolder("tv-runlog");
    const std::string nowhere = (folder / "missing" / "setup.log").string();
    const std::string usable = (folder / "tvinstall.log").string();
    const struct {
        const char* Name;
        std::string LogSwitch;
        std::string Standard;
        std::string Told;                // what BeginRunLog returns to be said
        std::vector<std::string> Warned; // what the log's failure warning said
        bool Open;
    } cases[] = {
        {"/LOG writable", usable, nowhere, "", {}, true},
        {"only the default writable",
         nowhere,
         usable,
         "Das Protokoll " + nowhere + " (/LOG) kann nicht geschrieben werden; es steht stattdessen in " +
             usable + ".",
         {},
         true},
        {"neither writable",
         nowhere,
         (folder / "also-missing" / "tvinstall.log").string(),
         "Das Protokoll " + nowhere + " (/LOG) kann nicht geschrieben werden.",
         {"Das Protokoll " + (folder / "also-missing" / "tvinstall.log").string() +
          " kann nicht geschrieben werden; die Installation läuft ohne Protokoll."},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RunLog log;
        std::vector<std::string> warned;
        log.OnFailure = [&warned](const std::string& warning) { warned.push_back(warning); };
        SetupSwitches switches;
        switches.LogFile = c.LogSwitch;
        EXPECT_EQ(BeginRunLog(log, switches, c.Standard, "tvinstall /VERYSILENT", "Test", false), c.Told);
        EXPECT_EQ(warned, c.Warned);
        EXPECT_EQ(log.IsOpen(), c.Open);
    }
    std::filesystem::remove_all(folder);
}

// The run after a kill or a power cut says that the one before did not end, and only then:
// a run whose end line reached the disk ended, even where the power failed before the
// removal of its note did. An end line that a refused run added to the same log is not it.
TEST(RunNote, TheNextRunSaysARunWasCutShortOnlyWhereItsEndLineIsMissing) {
    namespace fs = std::filesystem;
    const fs::path folder = testbed::NewTempFolder("tv-runnote");
    const std::string temp = (folder / "temp").string();
    const std::string note = (folder / "temp" / "tvinstall.running").string();
    const std::string command = "tvinstall /PACKAGE=3 /VERYSILENT";
    enum class Cut { BeforeEndLine, AfterEndLine, None };
    const struct {
        const char* Name;
        Cut At;
        std::string LogSwitch; // the cut run's /LOG
        bool RefusedRunAdds;   // a second start, refused, adds its lines to the same log
        bool OneLineNote;      // the note as an older program wrote it
        bool Noted;
    } cases[] = {
        {"cut before the end line", Cut::BeforeEndLine, "", false, false, true},
        {"cut between the end line and the note's removal", Cut::AfterEndLine, "", false, false, false},
        {"the same with the log named by /LOG", Cut::AfterEndLine, (folder / "setup.log").string(), false,
         false, false},
        {"cut before the end line, a refused start's end line after", Cut::BeforeEndLine, "", true, false,
         true},
        {"a note without its log's name", Cut::AfterEndLine, "", false, true, true},
        {"not cut", Cut::None, "", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(folder);
        fs::create_directories(temp);
        {
            RunLog cut;
            SetupSwitches switches;
            switches.LogFile = c.LogSwitch;
            BeginRunLog(cut, switches, RunLogPath(temp), command, "Test", false);
            MarkRunUnderWay(cut, temp, command);
            const std::string left = testbed::ReadAll(note);
            ASSERT_FALSE(left.empty());
            if (c.RefusedRunAdds) {
                RunLog refused;
                BeginRunLog(refused, {}, RunLogPath(temp), command, "Test", true);
                EndRunLog(refused, ecAlreadyRunning);
            }
            if (c.At != Cut::BeforeEndLine) EndRunLog(cut, ecSuccess);
            if (c.At != Cut::None) // what the disk held when the power failed
                std::ofstream(note, std::ios::binary)
                    << (c.OneLineNote ? left.substr(0, left.find('\n')) : left);
        }
        RunLog next;
        BeginRunLog(next, {}, RunLogPath(temp), command, "Test", false);
        MarkRunUnderWay(next, temp, command);
        const std::string text = testbed::ReadAll(RunLogPath(temp));
        const size_t said = text.find("Der vorige Lauf auf diesem Rechner wurde nicht beendet");
        EXPECT_EQ(said != std::string::npos, c.Noted) << text;
        if (said != std::string::npos) { // the note's first line: how the run before began
            const std::string line = text.substr(said, text.find('\n', said) - said);
            EXPECT_TRUE(line.ends_with("Befehlszeile: " + command)) << line;
        }
        EndRunLog(next, ecSuccess);
        EXPECT_FALSE(fs::exists(note));
    }
    fs::remove_all(folder);
}

TEST_F(SessionTest, SwitchesPresetThePagesAsAPersonWould) {
    SetupSwitches switches = ParseSwitches({"/PACKAGE=4", "/EDITION=norvano solan", "/FILES=C.ZIP;a.zip",
                                            std::string("/DIR=") + testbed::FileRoot + "x"});
    PresetPages(Dlg(), switches);
    EXPECT_EQ(Dlg().InstallType(), pkDataUpdate);
    EXPECT_TRUE(F().Packages[3].Button.Checked);
    EXPECT_EQ(Dlg().AppType(), "Solan");
    EXPECT_EQ(F().cbAppVers.Text, "Norvano Solan");
    EXPECT_EQ(F().edtFolder.Text, std::string(testbed::FileRoot) + "x");
    EXPECT_EQ(Checks(), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(F().gbAppVers.Visible); // the idle pass ran

    // Unattended without /FILES: every archive, as /FILES=ALL.
    switches = ParseSwitches({"/PACKAGE=4", "/EDITION=Solan", "/SILENT"});
    PresetPages(Dlg(), switches);
    EXPECT_EQ(Checks(), (std::vector<bool>{true, true, true}));

    switches = ParseSwitches({"/PACKAGE=1", "/TYPE=SINGLE", "/EDITION=tavik"});
    PresetPages(Dlg(), switches);
    EXPECT_TRUE(F().rbSingle.Checked);
    EXPECT_FALSE(F().rbClient.Checked);
    EXPECT_EQ(Dlg().AppType(), "Tavik");
}

TEST_F(SessionTest, AnEditionOrArchiveThePagesDoNotOfferIsRefused) {
    const struct {
        std::vector<std::string> Arguments;
        const char* Message;
    } cases[] = {
        {{"/PACKAGE=3", "/EDITION=Gold"}, "Unbekannte Edition: \"Gold\""},
        {{"/PACKAGE=4", "/EDITION=Solan", "/FILES=a.zip;d.zip"},
         "Das Archiv d.zip wird für die Edition Solan nicht angeboten."},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(
            {
                try {
                    PresetPages(Dlg(), ParseSwitches(c.Arguments));
                } catch (const SwitchError& e) {
                    EXPECT_STREQ(e.what(), c.Message);
                    throw;
                }
            },
            SwitchError);
    }
}

// Unattended, a run that cannot succeed with the manifest is refused before anything starts.
TEST_F(SessionTest, UnattendedSwitchesMustNameARunTheManifestCanComplete) {
    const struct {
        std::vector<std::string> Manifest;
        std::vector<std::string> Arguments;
        const char* Message; // null: accepted
        const char* Edition; // the edition then
    } cases[] = {
        {{"[DBFileListSingle]", "Solan=a.zip"},
         {"/PACKAGE=1", "/TYPE=SINGLE", "/EDITION=Solan"},
         nullptr,
         "Solan"},
        {{"[DBFileListSingle]", "Solan=a.zip"},
         {"/PACKAGE=1", "/TYPE=SINGLE", "/EDITION=Brisa"},
         nullptr,
         "Brisa"},
        {{"[DBFileListSingle]", "Solan=a.zip", "Tavik=a.zip"},
         {"/PACKAGE=1", "/TYPE=SINGLE"},
         "Die Einzelplatzversion braucht den Schalter /EDITION (Editionen mit Datenbanken für den "
         "Einzelplatz: "
         "Solan, Tavik).",
         nullptr},
        {{"[DBFileListSingle]", "Solan=a.zip", "Tavik= "},
         {"/PACKAGE=1", "/TYPE=SINGLE", "/EDITION=Tavik"},
         "Für die Edition Tavik (/EDITION) bietet das Paketverzeichnis keine Datenbanken für den Einzelplatz "
         "an "
         "(Editionen damit: Solan).",
         nullptr},
        // A single seat's edition is the application's: never taken from the manifest alone.
        {{"[DBFileListSingle]", "Solan=a.zip"},
         {"/PACKAGE=1", "/TYPE=SINGLE"},
         "Die Einzelplatzversion braucht den Schalter /EDITION (Editionen mit Datenbanken für den "
         "Einzelplatz: Solan).",
         nullptr},
        {{}, {"/PACKAGE=1", "/TYPE=CLIENT"}, nullptr, nullptr},
        {{"[DBFileListClient]", "Solan=a.zip"}, {"/PACKAGE=3"}, nullptr, "Solan"},
        {{"[DBFileListClient]", "Solan=a.zip", "Tavik=a.zip;b.zip"},
         {"/PACKAGE=3", "/DIR=" + std::string(testbed::FileRoot) + "Daten"},
         "Die Datenbanken (Paket 3) brauchen den Schalter /EDITION (Editionen mit Datenbanken: Solan, "
         "Tavik).",
         nullptr},
        {{"[UpdFileList]", "Tavik=u.zip"}, {"/PACKAGE=4"}, nullptr, "Tavik"},
        {{"[UpdFileList]", "Tavik=u.zip", "Solan=u.zip"},
         {"/PACKAGE=4"},
         "Das Datenupdate (Paket 4) braucht den Schalter /EDITION (Editionen mit Datenupdates: Solan, "
         "Tavik).",
         nullptr},
        {{},
         {"/PACKAGE=4"},
         "Das Datenupdate (Paket 4) braucht den Schalter /EDITION (Editionen mit Datenupdates: keine).",
         nullptr},
        {{}, {"/PACKAGE=4", "/EDITION=Gold"}, "Unbekannte Edition: \"Gold\"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        Dlg().LoadManifest(c.Manifest);
        SetupSwitches switches = ParseSwitches(c.Arguments);
        try {
            CheckAgainstManifest(Dlg(), switches);
            EXPECT_EQ(c.Message, nullptr) << "accepted";
            if (c.Edition) {
                EXPECT_EQ(switches.Edition, c.Edition);
            }
        } catch (const SwitchError& e) {
            ASSERT_NE(c.Message, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST_F(SessionTest, UnattendedOnlyCreatingAFolderAndStoppingAreAnsweredYes) {
    const std::string log = (FMachine / "temp" / "answers.log").string();
    RunDialogs dialogs(nullptr);
    dialogs.SetLog(Dlg().Log());
    ASSERT_TRUE(Dlg().Log().Open(log));
    dialogs.AnswerUnattended({Dlg().GetMsg("ConfirmCreateFolder"), Dlg().GetMsg("ConfirmCancelInstall")});
    EXPECT_EQ(dialogs.MessageDlg("Der Ordner fehlt. " + Dlg().GetMsg("ConfirmCreateFolder"),
                                 MsgDlgType::Confirmation, mbYesNo),
              mrYes);
    EXPECT_EQ(dialogs.MessageDlg(Dlg().GetMsg("ConfirmCancelInstall"), MsgDlgType::Confirmation, mbYesNo),
              mrYes);
    EXPECT_EQ(dialogs.MessageDlg("Datei ersetzen?", MsgDlgType::Confirmation, mbYesNo), mrNo);
    EXPECT_EQ(dialogs.MessageDlg("Bitte wählen Sie eine Datei.", MsgDlgType::Information, mbOK), mrOk);
    std::string folder = "/unchanged";
    EXPECT_FALSE(dialogs.BrowseForFolder("Ordner", folder));
    EXPECT_EQ(folder, "/unchanged");

    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Meldung (nicht angezeigt): Datei ersetzen? -> Nein"), std::string::npos) << text;
    EXPECT_NE(text.find("Meldung (nicht angezeigt): Bitte wählen Sie eine Datei. -> OK"), std::string::npos);
}

TEST_F(SessionTest, AStopRequestWhileIdleClosesAndCountsAsAnAbort) {
    EXPECT_EQ(ExitCodeOf(Dlg()), ecAborted); // a manifest, nothing run
    Click([](auto& d) { d.StopRequest(); });
    EXPECT_TRUE(F().Closed);
    EXPECT_EQ(ExitCodeOf(Dlg()), ecAborted);

    Dlg().LoadManifest({});
    EXPECT_EQ(ExitCodeOf(Dlg()), ecAborted); // stopped before it could tell
    Create();
    Dlg().LoadManifest({});
    EXPECT_EQ(ExitCodeOf(Dlg()), ecNoPackageSource);
}

} // namespace
} // namespace tv
