// The parameters page: presets, edition key, update archives, folder picker,
// installed-application test and validation.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/WizardFixture.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Section and key case differs ("solan", "[updfiledescr]"), yet the tests below find Solan's
// archives and descriptions, so lookups ignore case. Tavik lists four archives but only three
// descriptions. Solan's " Teile" keeps its leading blank.
const std::vector<std::string> Manifest = {
    "[UpdFileList]",
    "Brisa=upd_models.zip;upd_parts.zip",
    "solan=a.zip;b.zip;c.zip",
    "Tavik=x.zip;y.zip;z.zip;extra.zip",
    "[updfiledescr]",
    "Brisa=Fahrzeugmodelle;Ersatzteile",
    "Solan=Modelle; Teile;Zeichnungen",
    "Tavik=X;Y;Z",
};

class ParamsTest : public WizardFixture {
protected:
    // Every test starts with this manifest loaded and its own temporary folder.
    void SetUp() override {
        WizardFixture::SetUp();
        Dlg().LoadManifest(Manifest);
        FDir = testbed::NewTempFolder("tv-params");
    }
    void TearDown() override {
        // The owner gets full rights again before removal, so remove_all can enter and clear every
        // subfolder.
        fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(FDir);
    }
    void Choose(PackageKind type) {
        Click([type](auto& d) { d.DoAction(type); });
        // The idle pass is what updates the page's visibility and the edition key after a choice.
        Dlg().ApplicationEventsIdle();
    }
    void SelectEdition(int index) {
        F().cbAppVers.ItemIndex = index;
        // With index -1 the box text is left as it was, which acts like text the user typed.
        if (index >= 0) F().cbAppVers.Text = F().cbAppVers.Items[index];
        Click([](auto& d) { d.cbAppVersChange(); });
    }
    std::vector<std::string> Descriptions() {
        std::vector<std::string> out;
        for (const auto& entry : F().cbFileList.Items)
            out.push_back(entry.Text);
        return out;
    }
    bool Next() {
        Click([](auto& d) { d.NextBtnClick(); });
        // True when the page stayed on parameters, meaning validation held it there.
        return Dlg().Page() == tsParams;
    }

    fs::path FDir;
};

TEST_F(ParamsTest, EachPackagePreparesItsPage) {
    const struct {
        PackageKind Type;
        // App, FileList and Edition are the expected visibility of the application panel, the
        // update list and the edition box.
        bool App, FileList, Edition;
        const char* Folder;
        const char* Default;
    } cases[] = {
        {pkApplication, true, false, false, "/opt/programs/Norvano 6", "Norvano 6"},
        {pkDatabaseServer, false, false, false, "/opt/programs/Firebird 3", "Firebird 3"},
        {pkDatabaseFiles, false, false, true, "/srv/Daten", "/srv/Daten"},
        {pkDataUpdate, false, true, true, "/srv/Daten", "/srv/Daten"},
        {pkCompanionApp, false, false, false, "/opt/programs/Stockado 6", "Stockado 6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        Choose(c.Type == pkApplication ? pkDatabaseServer
                                       : pkApplication); // so that the choice below is a change
        Choose(c.Type);
        EXPECT_EQ(F().pnlApp.Visible, c.App);
        EXPECT_EQ(F().gbFileList.Visible, c.FileList);
        EXPECT_EQ(F().gbAppVers.Visible, c.Edition);
        // Program packages get the programs folder plus their default folder name. Data packages
        // get the full data path as both folder and default.
        EXPECT_EQ(F().edtFolder.Text, c.Folder);
        EXPECT_EQ(Dlg().DefaultFolder(), c.Default);
    }
}

TEST_F(ParamsTest, SingleSeatShowsTheEditionForTheApplication) {
    Dlg().ApplicationEventsIdle();
    EXPECT_FALSE(F().gbAppVers.Visible);
    F().rbClient.Checked = false;
    F().rbSingle.Checked = true;
    Dlg().ApplicationEventsIdle();
    EXPECT_TRUE(F().gbAppVers.Visible);
    Choose(pkCompanionApp);
    EXPECT_FALSE(F().gbAppVers.Visible); // still single seat, but not the application
}

TEST_F(ParamsTest, ProgramsFolderMissingGivesAFolderBelowTheRoot) {
    // With no programs folder, the default name is joined to an empty root, which gives "/Stockado
    // 6".
    FHost.ProgramFiles = "";
    Choose(pkCompanionApp);
    EXPECT_EQ(F().edtFolder.Text, "/Stockado 6");
}

TEST_F(ParamsTest, EditionKeyFollowsTheSelectionAndKeepsItForTypedText) {
    const struct {
        int Index;
        const char* Key;
    } steps[] = {
        {pkApplication, "Solan"}, {pkDatabaseServer, "Tavik"}, {-1, "Tavik"}, {0, "Brisa"}, {-1, "Brisa"}};
    // After index -1 the key stays at the last selected edition, and the idle pass that follows
    // does not replace it.
    for (const auto& step : steps) {
        SelectEdition(step.Index);
        EXPECT_EQ(Dlg().AppType(), step.Key) << step.Index;
        Dlg().ApplicationEventsIdle();
        EXPECT_EQ(Dlg().AppType(), step.Key) << step.Index;
    }
}

TEST_F(ParamsTest, UpdateListIsFilledPerEditionUncheckedForTheDataUpdate) {
    // The first idle pass sets the key to "Brisa", whose two descriptions fill the list.
    Dlg().ApplicationEventsIdle(); // edition key "Brisa"
    Choose(pkDataUpdate);
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Fahrzeugmodelle", "Ersatzteile"}));
    for (const auto& entry : F().cbFileList.Items)
        EXPECT_FALSE(entry.Checked);

    // Changing the edition during a data update refills the list from that edition's descriptions,
    // split at ";" with blanks kept.
    SelectEdition(1); // Solan: refilled, blanks kept
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Modelle", " Teile", "Zeichnungen"}));

    Choose(pkDatabaseFiles); // the database files get the list checked, but never see it
    EXPECT_EQ(F().cbFileList.Items.size(), 3u);
    for (const auto& entry : F().cbFileList.Items)
        EXPECT_TRUE(entry.Checked);
    // Outside the data update, an edition change leaves the hidden list as it was.
    SelectEdition(2); // not the data update: the hidden list stays as it was
    EXPECT_EQ(Descriptions(), (std::vector<std::string>{"Modelle", " Teile", "Zeichnungen"}));
}

TEST_F(ParamsTest, EditionWithoutDescriptionsGivesAnEmptyList) {
    // With no description section the list is empty, so no archive can be checked.
    Dlg().LoadManifest({"[UpdFileList]", "Brisa=a.zip"});
    Dlg().ApplicationEventsIdle();
    Choose(pkDataUpdate);
    EXPECT_TRUE(F().cbFileList.Items.empty());
    EXPECT_FALSE(Dlg().HasCheckedUpdateFile());
}

// GetCheckedUpdateFiles pairs the i-th list entry with the i-th archive and joins the checked
// archives with ";". For example, checks true,false,true against a.zip;b.zip;c.zip give
// "a.zip;c.zip". No check gives the empty string, which is exactly when HasCheckedUpdateFile is
// false.
TEST_F(ParamsTest, CheckedArchivesArePairedByPosition) {
    SelectEdition(1);
    Choose(pkDataUpdate);
    const struct {
        std::vector<bool> Checks;
        const char* Archives;
    } cases[] = {
        {{true, false, true}, "a.zip;c.zip"},
        {{false, false, false}, ""},
        {{false, true, false}, "b.zip"},
        {{true, true, true}, "a.zip;b.zip;c.zip"},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.Checks.size(); ++i)
            F().cbFileList.Items[i].Checked = c.Checks[i];
        EXPECT_EQ(Dlg().GetCheckedUpdateFiles(), c.Archives);
        EXPECT_EQ(Dlg().HasCheckedUpdateFile(), std::string(c.Archives) != "");
    }
}

TEST_F(ParamsTest, ArchivesWithoutACheckListLineCountAsUnchecked) {
    SelectEdition(2); // Tavik: four archives, three descriptions
    Choose(pkDataUpdate);
    // Marking all checks only the three entries, so extra.zip, which has no entry, is never
    // included. No error is recorded for the mismatch.
    Click([](auto& d) { d.MarkAllBtnClick(1); });
    EXPECT_EQ(Dlg().GetCheckedUpdateFiles(), "x.zip;y.zip;z.zip");
    F().cbFileList.Items[1].Checked = false;
    EXPECT_EQ(Dlg().GetCheckedUpdateFiles(), "x.zip;z.zip");
    EXPECT_EQ(Dlg().ErrorMsg(), "");
}

TEST_F(ParamsTest, DescriptionsBeyondTheArchiveListSelectNothing) {
    Dlg().LoadManifest({"[UpdFileList]", "Brisa=a.zip", "[UpdFileDescr]", "Brisa=A;B;C"});
    Dlg().ApplicationEventsIdle();
    Choose(pkDataUpdate);
    // Only the first description has an archive to pair with. B and C add nothing and raise no
    // error.
    Click([](auto& d) { d.MarkAllBtnClick(1); });
    EXPECT_EQ(Dlg().GetCheckedUpdateFiles(), "a.zip");
    F().cbFileList.Items[0].Checked = false;
    EXPECT_EQ(Dlg().GetCheckedUpdateFiles(), "");
}

TEST_F(ParamsTest, ManifestWithAHundredThousandArchivesStaysUsable) {
    std::string names, descriptions;
    // Builds 100000 paired archives and descriptions, separated by ";".
    for (int i = 0; i < 100000; ++i) {
        if (i > 0) {
            names += ';';
            descriptions += ';';
        }
        names += "archive" + std::to_string(i) + ".zip";
        descriptions += "Teil " + std::to_string(i);
    }
    Dlg().LoadManifest({"[UpdFileList]", "Brisa=" + names, "[UpdFileDescr]", "Brisa=" + descriptions});
    Dlg().ApplicationEventsIdle();
    Choose(pkDataUpdate);
    ASSERT_EQ(F().cbFileList.Items.size(), 100000u);
    EXPECT_EQ(F().cbFileList.Items[99999].Text, "Teil 99999");
    Click([](auto& d) { d.MarkAllBtnClick(1); });
    // Checking every entry must give back the original joined string, so order and separators
    // survive at this size.
    EXPECT_EQ(Dlg().GetCheckedUpdateFiles(), names);
}

TEST_F(ParamsTest, MarkAllAndUnmarkAll) {
    Dlg().ApplicationEventsIdle();
    Choose(pkDataUpdate);
    // An argument of 1 checks every entry and 0 unchecks them.
    Click([](auto& d) { d.MarkAllBtnClick(1); });
    for (const auto& entry : F().cbFileList.Items)
        EXPECT_TRUE(entry.Checked);
    Click([](auto& d) { d.MarkAllBtnClick(0); });
    for (const auto& entry : F().cbFileList.Items)
        EXPECT_FALSE(entry.Checked);
}

TEST_F(ParamsTest, FolderPickerAppendsThePackageFolderForProgramPackages) {
    const struct {
        PackageKind Type;
        const char* Picked;
        const char* Folder;
    } cases[] = {
        {pkApplication, "/data/progs", "/data/progs/Norvano 6"},
        {pkDatabaseServer, "/", "/Firebird 3"},
        {pkCompanionApp, "/data", "/data/Stockado 6"},
        {pkDatabaseFiles, "/data", "/data"},
        {pkDataUpdate, "/", "/"},
    };
    for (const auto& c : cases) {
        Choose(c.Type == pkApplication ? pkDatabaseServer : pkApplication);
        Choose(c.Type);
        FHost.PickedFolders = {c.Picked};
        Click([](auto& d) { d.edtFolderRightButtonClick(); });
        EXPECT_EQ(F().edtFolder.Text, c.Folder) << c.Type;
    }
}

TEST_F(ParamsTest, FolderPickerCancelKeepsTheTextAndReopensOnTheLastChoice) {
    Choose(pkDatabaseFiles);
    // The picker's second answer is an empty string, which stands for cancel and leaves the typed
    // text in place. The picker opens first at an empty start and then at the last folder chosen.
    FHost.PickedFolders = {"/first", ""};
    Click([](auto& d) { d.edtFolderRightButtonClick(); });
    F().edtFolder.Text = "typed";
    Click([](auto& d) { d.edtFolderRightButtonClick(); });
    EXPECT_EQ(F().edtFolder.Text, "typed");
    EXPECT_EQ(FHost.PickerStarts, (std::vector<std::string>{"", "/first"}));
}

TEST_F(ParamsTest, InstalledApplicationIsFoundInTheBranchOfTheProcessorWidth) {
    const std::string key = "{6B2E91A4-3F7D-4C58-9E0A-71D4C2B85F13}_is1";
    const std::string wow = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
    const std::string plain = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key;
    // On a 64-bit processor the key is looked for under WOW6432Node, and on a 32-bit one under the
    // plain branch. A key in the other branch does not count.
    const struct {
        const char* Name;
        std::string Key;
        bool Cpu64;
        bool Installed;
    } cases[] = {
        {"64-bit, 32-bit view", wow, true, true},
        {"64-bit, key of a 64-bit installer", plain, true, false},
        {"32-bit", plain, false, true},
        {"32-bit, other branch", wow, false, false},
        {"no key", "SOFTWARE\\Other", true, false},
    };
    for (const auto& c : cases) {
        // The fixture's registry is given in .reg export form. The dialog is recreated after each
        // change because the check runs at creation.
        FHost.RegistryText =
            "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\" + c.Key + "]\r\n";
        FHost.Cpu64 = c.Cpu64;
        Create();
        EXPECT_EQ(Dlg().AppInstalled(), c.Installed) << c.Name;
    }
}

// A box the validation is expected to show: its text, kind and buttons.
struct ExpectedBox {
    std::string Message;
    MsgDlgType Type;
    unsigned Buttons;
};

TEST_F(ParamsTest, DatabaseFolderIsCheckedAndCreatedOnlyOnYes) {
    // A plain file, so that a path below it cannot be created as a folder.
    std::ofstream(FDir / "file") << "x";
    const std::string existing = FDir.string();
    const std::string missing = (FDir / "a" / "b").string();
    const std::string blocked = (FDir / "file" / "sub").string(); // below a file: cannot be made
    auto question = [](const std::string& folder) {
        return ExpectedBox{"Der Ordner " + folder +
                               " ist nicht vorhanden. Möchten sie den Ordner neu anlegen ?",
                           MsgDlgType::Confirmation, mbYesNo};
    };
    auto info = [](const std::string& text) { return ExpectedBox{text, MsgDlgType::Information, mbOK}; };
    const struct {
        const char* Name;
        std::string Folder;
        int Answer;
        bool Result;
        std::vector<ExpectedBox> Boxes;
        // The rows share one dialog and run in order. The No and closed-box rows see the missing
        // folder absent; the Yes row then creates it. The empty folder gets the question, then a
        // message with no system reason.
        bool ExistsAfter;
    } cases[] = {
        {"present", existing, mrYes, true, {}, true},
        {"missing, No",
         missing,
         mrNo,
         false,
         {question(missing), info("Der Ordner " + missing + " ist nicht vorhanden.")},
         false},
        {"missing, box closed",
         missing,
         mrCancel,
         false,
         {question(missing), info("Der Ordner " + missing + " ist nicht vorhanden.")},
         false},
        {"missing, Yes: created", missing, mrYes, true, {question(missing)}, true},
        {"creation failing",
         blocked,
         mrYes,
         false,
         // The system's reason follows the page's text.
         {question(blocked),
          info("Der Ordner " + blocked + " konnte nicht angelegt werden. Grund: Not a directory")},
         false},
        {"empty, Yes",
         "",
         mrYes,
         false,
         {question(""), info("Der Ordner  konnte nicht angelegt werden.")},
         false},
    };
    Choose(pkDatabaseFiles);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FHost.Boxes.clear();
        // The second answer is for the information box that may follow the question.
        FHost.BoxAnswers = {c.Answer, mrOk};
        F().edtFolder.Text = c.Folder;
        EXPECT_EQ(Dlg().ValidateParams(), c.Result);
        ASSERT_EQ(FHost.Boxes.size(), c.Boxes.size());
        for (size_t i = 0; i < c.Boxes.size(); ++i) {
            EXPECT_EQ(FHost.Boxes[i].Message, c.Boxes[i].Message);
            EXPECT_EQ(FHost.Boxes[i].Type, c.Boxes[i].Type);
            EXPECT_EQ(FHost.Boxes[i].Buttons, c.Boxes[i].Buttons);
        }
        // is_directory on an empty path is false, which matches the empty row.
        EXPECT_EQ(fs::is_directory(c.Folder), c.ExistsAfter);
    }
}

TEST_F(ParamsTest, EmptyDatabaseFolderWithYesIsReportedAndKeepsThePage) {
    Choose(pkDatabaseFiles);
    // The first click moves from selection to parameters. The second validates the emptied folder,
    // and after Yes gets the failure box, so two boxes in all.
    Click([](auto& d) { d.NextBtnClick(); });
    F().edtFolder.Text = "";
    FHost.BoxAnswers = {mrYes};
    Click([](auto& d) { d.NextBtnClick(); });
    EXPECT_EQ(FHost.Boxes.size(), 2u);
    EXPECT_EQ(Dlg().Page(), tsParams);
    EXPECT_EQ(Dlg().InstallState(), isIdle);
    // The failed creation is reported in a box. It is not recorded as an error and does not start
    // the run.
    EXPECT_EQ(Dlg().ErrorMsg(), "");
}

TEST_F(ParamsTest, DataUpdateNeedsAnExistingFolderAndACheckedArchive) {
    const std::string existing = FDir.string();
    const std::string missing = (FDir / "missing").string();
    const std::string noFile = "Sie müssen eine Datei für das Datenupdate auswählen";
    const struct {
        const char* Name;
        std::string Folder;
        bool Checked;
        std::string Message; // empty: passes
    } cases[] = {
        {"both missing: only the archive message", missing, false, noFile},
        {"folder missing", missing, true, "Der Ordner " + missing + " ist nicht vorhanden."},
        {"nothing checked", existing, false, noFile},
        {"ready", existing, true, ""},
    };
    Dlg().ApplicationEventsIdle();
    Choose(pkDataUpdate);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FHost.Boxes.clear();
        F().edtFolder.Text = c.Folder;
        // Captured by reference, so the lambda reads the current row's Checked.
        Click([&](auto& d) { d.MarkAllBtnClick(c.Checked ? 1 : 0); });
        EXPECT_EQ(Dlg().ValidateParams(), c.Message.empty());
        if (c.Message.empty()) {
            EXPECT_TRUE(FHost.Boxes.empty());
            continue;
        }
        ASSERT_EQ(FHost.Boxes.size(), 1u);
        EXPECT_EQ(FHost.Boxes[0].Type, MsgDlgType::Information);
        EXPECT_EQ(FHost.Boxes[0].Message, c.Message);
    }
    EXPECT_FALSE(fs::exists(missing)); // never created for the data update
}

TEST_F(ParamsTest, ProgramPackagesPassValidationUnchecked) {
    // Program packages pass validation even with a folder that does not exist, and show no box.
    for (PackageKind type : {pkApplication, pkDatabaseServer, pkCompanionApp}) {
        Choose(type);
        F().edtFolder.Text = "/does/not/exist";
        EXPECT_TRUE(Dlg().ValidateParams()) << type;
    }
    EXPECT_TRUE(FHost.Boxes.empty());
}

} // namespace
} // namespace tv
