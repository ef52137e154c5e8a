// Online and offline mode and downloads, against the nginx test bed and the fixture server.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "host/Registry.h"
#include "source/ManifestSignature.h"
#include "source/ServerConfig.h"
#include "wizard/Session.h"

#include <gtest/gtest.h>

#include "fixtures/FixtureServer.h"
#include "fixtures/NginxServer.h"
#include "fixtures/TestCertificates.h"
#include "support/Await.h"
#include "support/Environment.h"
#include "support/Files.h"
#include "support/HeardEvents.h"
#include "support/MuteListener.h"
#include "support/OrdinaryUser.h"
#include "support/WizardFixture.h"
#include "util/TextFile.h"

namespace tv {
namespace {

using namespace testbed;
namespace fs = std::filesystem;

const std::string OnlineManifest = "[UpdFileDescr]\r\nBrisa=Online A;Online B\r\n";
const std::string OfflineManifest = "[UpdFileDescr]\r\nBrisa=Offline A\r\n";

class ModeTest : public WizardFixture {
protected:
    static void SetUpTestSuite() { FServer = new NginxServer(); }
    static void TearDownTestSuite() { delete FServer; }

    void SetUp() override {
        CertificateFolder();
        PointAt(FServer->Origin().substr(8), FServer->Origin() + "/login");
        std::ofstream(FServer->InstallationFolder() + "/install.ini", std::ios::binary) << OnlineManifest;
        FManifestBytes = OfflineManifest;
    }
    void TearDown() override {
        for (const char* name : {"TVINSTALL_SERVER", "TVINSTALL_LOGIN_URL", "TVINSTALL_USER"})
            unsetenv(name);
    }
    static void PointAt(const std::string& server, const std::string& login) {
        setenv("TVINSTALL_SERVER", server.c_str(), 1);
        setenv("TVINSTALL_LOGIN_URL", login.c_str(), 1);
        setenv("TVINSTALL_USER", NginxServer::User, 1);
    }
    std::string Descriptions() { return Dlg().InstallIni().ReadString("UpdFileDescr", "Brisa", "<none>"); }
    // Requests nginx logged so far whose line holds `what`.
    static int Logged(const std::string& what) {
        int count = 0;
        for (const std::string& line : FServer->LogLines())
            count += line.find(what) != std::string::npos;
        return count;
    }
    void ExpectOffline() { ExpectOfflineFrom(FHost.ProgramDir + "Packages" + PathDelimiter); }
    void ExpectOfflineFrom(const std::string& packages) {
        EXPECT_FALSE(Dlg().Online());
        EXPECT_TRUE(Dlg().Offline());
        EXPECT_EQ(F().Caption, "Tarvo Installation [ Offline Modus ]");
        EXPECT_TRUE(F().OfflineBtn.Down);
        EXPECT_FALSE(F().OnlineBtn.Down);
        EXPECT_EQ(Dlg().SetupFolder(), packages);
    }
    void ExpectOnline() {
        EXPECT_TRUE(Dlg().Online());
        EXPECT_EQ(F().Caption, "Tarvo Installation [ Online Modus ]");
        EXPECT_TRUE(F().OnlineBtn.Down);
        EXPECT_FALSE(F().OfflineBtn.Down);
        EXPECT_EQ(Dlg().SetupFolder(), FHost.Temp + PathDelimiter);
    }
    // A login page nobody answers: the discard port, which no test server ever takes.
    static std::string DeadLogin() { return "https://127.0.0.1:9/login"; }

    static NginxServer* FServer;
};
NginxServer* ModeTest::FServer = nullptr;

TEST_F(ModeTest, StartWithManifestBesideTheProgramIsOfflineWithoutARequest) {
    int before = Logged("");
    Create();
    ExpectOffline();
    EXPECT_EQ(Dlg().Page(), tsSelect);
    EXPECT_TRUE(F().OnlineBtn.Visible);
    EXPECT_TRUE(F().OfflineBtn.Visible);
    EXPECT_TRUE(F().FBConfigBtn.Visible);
    EXPECT_EQ(Descriptions(), "Offline A");
    EXPECT_EQ(Logged(""), before);
}

#ifndef _WIN32
// Another program may hold the manifest locked: its failure is recorded, shown nowhere.
TEST_F(ModeTest, AnUnreadableOfflineManifestIsRecordedAndShownNowhere) {
    if (testbed::RanAsAnOrdinaryUser()) return;
    Create();
    fs::permissions(IniBesideProgram(), fs::perms::none);
    Click([](auto& d) { d.OfflineBtnClick(); });
    fs::permissions(IniBesideProgram(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Dlg().Page(), tsSelect); // no error page
    EXPECT_TRUE(FHost.Boxes.empty());
    EXPECT_NE(Dlg().ErrorMsg().find("install.ini"), std::string::npos) << Dlg().ErrorMsg();
    EXPECT_TRUE(Dlg().InstallIni().Empty());
    EXPECT_FALSE(Dlg().HasPackageSource());
}
#endif

// /SOURCE: the offline set elsewhere, with its Packages folder or its files beside the
// manifest; the program's own folder is not read.
TEST_F(ModeTest, AnOfflineSetElsewhereIsReadFromThere) {
    const fs::path share = FMachine / "share";
    for (const bool withPackagesFolder : {true, false}) {
        SCOPED_TRACE(withPackagesFolder);
        fs::remove_all(share);
        fs::create_directories(withPackagesFolder ? share / "Packages" : share);
        std::ofstream(share / "install.ini", std::ios::binary)
            << "[UpdFileDescr]\r\nBrisa=Von der Freigabe\r\n";
        FSourceFolder = share.string();
        Create();
        ExpectOfflineFrom(share.string() + PathDelimiter +
                          (withPackagesFolder ? "Packages" + std::string(1, PathDelimiter) : ""));
        EXPECT_EQ(Dlg().IniFileName(), (share / "install.ini").string());
        EXPECT_EQ(Descriptions(), "Von der Freigabe");
    }
}

// With keys built in, a manifest is used only as the publisher signed it, fresh and in
// order, offline and online; a refused one offers nothing, and a used one's serial is kept.
TEST_F(ModeTest, OnlyASignedManifestInOrderIsUsed) {
    const KeyPair publisher = MakeSigningKeys(), stranger = MakeSigningKeys();
    FTrustedKeys = {publisher.PublicPem};
    auto release = [](int serial, const char* expires) {
        return "[Release]\r\nSerial=" + std::to_string(serial) + "\r\nExpires=" + expires + "\r\n";
    };
    const std::string fresh = release(5, "2099-01-01T00:00:00Z");
    const struct {
        const char* Name;
        std::string Manifest;
        std::optional<std::string> SignedBy; // the private key; none: no signature file
        std::string Tail;                    // bytes added after signing
        const char* KeptSerial;              // this machine's before the start
        const char* Refusal;                 // null: used
    } cases[] = {
        {"signed and fresh", fresh, publisher.PrivatePem, "", "4", nullptr},
        {"a changed byte", fresh, publisher.PrivatePem, " ", nullptr,
         "seine Signatur stimmt nicht (verändert, oder von einem unbekannten Schlüssel signiert)."},
        {"a key not built in", fresh, stranger.PrivatePem, "", nullptr,
         "seine Signatur stimmt nicht (verändert, oder von einem unbekannten Schlüssel signiert)."},
        {"no signature", fresh, std::nullopt, "", nullptr, "es ist nicht signiert (install.ini.sig fehlt)."},
        {"replayed with a lower serial", fresh, publisher.PrivatePem, "", "9",
         "es ist älter (Serial 5) als das zuletzt auf diesem Rechner verwendete (Serial 9)."},
        {"expired", release(6, "2020-01-01T00:00:00Z"), publisher.PrivatePem, "", nullptr,
         "es ist am 2020-01-01T00:00:00Z abgelaufen."},
        {"no [Release]", "", publisher.PrivatePem, "", nullptr, "der Abschnitt [Release] fehlt."},
    };
    for (const bool online : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (online ? ", online" : ", offline"));
            const std::string bytes = (online ? OnlineManifest : OfflineManifest) + c.Manifest;
            const std::string folder =
                online ? FServer->InstallationFolder() : (FMachine / "program").string();
            const std::string source =
                online ? InstallationFolderAddress() + "install.ini" : IniBesideProgram();
            std::ofstream(folder + "/install.ini", std::ios::binary) << bytes << c.Tail;
            fs::remove(folder + "/install.ini.sig");
            if (c.SignedBy) std::ofstream(folder + "/install.ini.sig") << SignManifest(bytes, *c.SignedBy);
            FManifestBytes = online ? OfflineManifest + release(10, "2099-01-01T00:00:00Z") : bytes + c.Tail;
            if (online) // the offline set beside the program is good and newer; the server's is the case's
                std::ofstream(IniBesideProgram() + ".sig")
                    << SignManifest(FManifestBytes, publisher.PrivatePem);
            FHost.RegistryText.clear();
            if (online) Create();
            FHost.RegistryText = c.KeptSerial ? "Windows Registry Editor Version 5.00\r\n" +
                                                    RegistryValueText("SOFTWARE\\Norvano\\Setup",
                                                                      "ManifestSerial", c.KeptSerial)
                                              : "";
            if (online)
                Click([](auto& d) { d.OnlineBtnClick(); });
            else
                Create();
            if (!c.Refusal) {
                EXPECT_EQ(Dlg().Page(), tsSelect);
                EXPECT_EQ(Descriptions(), online ? "Online A;Online B" : "Offline A");
                EXPECT_NE(FHost.RegistryText.find("\"ManifestSerial\"=\"5\""), std::string::npos)
                    << FHost.RegistryText;
                continue;
            }
            EXPECT_EQ(Dlg().Page(), tsInfo);
            EXPECT_EQ(F().lblStatusInfo.Caption,
                      "Das Paketverzeichnis " + source + " wird nicht verwendet: " + c.Refusal);
            // Offline nothing is offered; online the start falls back to the offline set.
            EXPECT_EQ(Descriptions(), online ? "Offline A" : "<none>");
        }
    }
    fs::remove(IniBesideProgram() + ".sig");
    fs::remove(FServer->InstallationFolder() + "/install.ini.sig");
}

// Refused online with no offline set to fall back on: the run has failed, not merely
// found no source.
TEST_F(ModeTest, ARefusedManifestWithoutFallBackFailsTheRun) {
    FTrustedKeys = {MakeSigningKeys().PublicPem};
    FStartOffline = false;
    Create(); // the server's manifest carries no signature
    EXPECT_FALSE(Dlg().HasPackageSource());
    EXPECT_TRUE(Dlg().ManifestRefused());
    EXPECT_EQ(ExitCodeOf(Dlg()), ecInstallFailed);
    FTrustedKeys.clear();
    Create();
    EXPECT_FALSE(Dlg().ManifestRefused());
}

TEST_F(ModeTest, StartOnlineLogsInAndFetchesTheManifest) {
    FStartOffline = false;
    int logins = Logged("POST /login");
    Create();
    ExpectOnline();
    EXPECT_EQ(Dlg().Page(), tsSelect);
    EXPECT_FALSE(F().OnlineBtn.Visible);
    EXPECT_FALSE(F().OfflineBtn.Visible);
    EXPECT_FALSE(F().FBConfigBtn.Visible);
    EXPECT_EQ(Descriptions(), "Online A;Online B");
    EXPECT_FALSE(Dlg().CriticalError());
    EXPECT_EQ(Logged("POST /login"), logins + 1);
}

TEST_F(ModeTest, FolderNamedLikeTheManifestBesideTheProgramStartsOnline) {
    FStartOffline = false;
    fs::create_directories(fs::path(IniBesideProgram()) / "not a manifest");
    Create();
    ExpectOnline();
    EXPECT_EQ(Descriptions(), "Online A;Online B");
    EXPECT_FALSE(F().OnlineBtn.Visible);
    EXPECT_EQ(Dlg().Page(), tsSelect);
}

TEST_F(ModeTest, StartWhoseFetchFailsIsOfflineWithAnEmptyManifest) {
    FStartOffline = false;
    fs::remove(FServer->InstallationFolder() + "/install.ini");
    Create();
    ExpectOffline();
    EXPECT_EQ(Descriptions(), "<none>");
    EXPECT_EQ(Dlg().Page(), tsInfo);
    EXPECT_EQ(F().lblInfo.Caption, "Fehler");
    EXPECT_EQ(F().lblStatusInfo.Caption, "HTTP/1.1 404 Not Found");
    EXPECT_FALSE(F().OnlineBtn.Visible);
    EXPECT_FALSE(Dlg().CriticalError());
    Click([](auto& d) { d.CloseBtnClick(); });
    EXPECT_EQ(Dlg().Page(), tsSelect);
    EXPECT_FALSE(F().Closed);
    EXPECT_FALSE(F().OnlineBtn.Visible);
}

TEST_F(ModeTest, StartWhoseManifestRedirectsForeverFailsAsAnyFetch) {
    FStartOffline = false;
    std::ofstream(FServer->Root() + "/redirect-loop") << "on";
    Create();
    fs::remove(FServer->Root() + "/redirect-loop");
    ExpectOffline();
    EXPECT_EQ(Dlg().Page(), tsInfo);
    EXPECT_EQ(F().lblStatusInfo.Caption, "Zu viele Weiterleitungen (15) beim Abruf von " + FServer->Origin() +
                                             "/users/norvano/installation/install.ini");
    EXPECT_FALSE(Dlg().HasPackageSource()); // nothing to install, never an empty success
}

TEST_F(ModeTest, StartWhoseLoginFailsIsACriticalError) {
    FStartOffline = false;
    PointAt(FServer->Origin().substr(8), DeadLogin());
    Create();
    EXPECT_TRUE(Dlg().CriticalError());
    EXPECT_TRUE(Dlg().Online());
    EXPECT_FALSE(Dlg().Offline());
    EXPECT_EQ(F().Caption, "Tarvo Installation [ Online Modus ]");
    EXPECT_EQ(Dlg().Page(), tsInfo);
    EXPECT_EQ(F().lblStatusInfo.Caption,
              "Connect zum Updateserver ist fehlgeschlagen. Programm wird beeendet");
    ASSERT_EQ(F().ErrList.Items.size(), 1u);
    EXPECT_NE(F().ErrList.Items[0].find("Connection refused"), std::string::npos);
    EXPECT_TRUE(Dlg().InstallIni().Empty());
    Click([](auto& d) { d.CloseBtnClick(); });
    EXPECT_TRUE(F().Closed);
}

TEST_F(ModeTest, StartWaitingForTheServerShowsItselfAndCancelFallsBack) {
    FStartOffline = false;
    Create(); // a start that the server answers at once leaves the small window hidden
    EXPECT_FALSE(F().ConnectWait.Visible);

    // Cancelled while the login waits for a server that never answers, and while the
    // manifest's request does: both as after any failed connection.
    MuteListener mute(false); // takes the connection and never answers
    std::atomic<bool> fetching{false}, released{false};
    FixtureServer stalling([&](Exchange& x) {
        if (x.Request.Method == "POST") {
            x.Send(Answer("HTTP/1.1 200 OK"));
            return;
        }
        fetching = true;
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        x.Close();
    });
    const std::string muteServer = "127.0.0.1:" + std::to_string(mute.Port());
    const struct {
        std::string Server;
        std::function<bool()> Due;
    } cases[] = {
        {muteServer, [&] { return mute.Knocked(); }},
        {stalling.Origin().substr(8), [&] { return fetching.load(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Server);
        PointAt(c.Server, "https://" + c.Server + "/login");
        std::string shown;
        std::thread user([&] {
            Await(c.Due, "the start waits for the server");
            FLoop.Post([&] {
                if (FDlg->GetForm().ConnectWait.Visible) shown = FDlg->GetForm().ConnectWait.Caption;
                FDlg->Dispatch([this] { FDlg->ConnectWaitCancelClick(); });
            });
        });
        auto start = std::chrono::steady_clock::now();
        Create();
        auto waited = std::chrono::steady_clock::now() - start;
        user.join();
        EXPECT_EQ(shown, "Verbindung zum Update-Server wird hergestellt \u2026\n\r" + c.Server);
        // Ended by the cancel, not by the time-out that ends a request nobody answers.
        EXPECT_LT(waited, std::chrono::milliseconds(DefaultReadTimeoutMs / 2));
        EXPECT_FALSE(F().ConnectWait.Visible);
        EXPECT_TRUE(Dlg().CriticalError());
        EXPECT_EQ(F().lblStatusInfo.Caption,
                  "Connect zum Updateserver ist fehlgeschlagen. Programm wird beeendet");
    }
    released = true;
}

// The mode buttons, from either mode, with the server answering or failing: the mode they
// end in, the manifest read there, what the page and a box say, and the requests made.
TEST_F(ModeTest, ModeButtonsFromEitherModeWithTheServerAnsweringOrFailing) {
    using Button = void (TSetupWizardDlg::*)();
    const Button online = &TSetupWizardDlg::OnlineBtnClick, offline = &TSetupWizardDlg::OfflineBtnClick;
    const std::string installIni = FServer->InstallationFolder() + "/install.ini";
    const std::string connectFailed =
        "Connect zum Updateserver ist fehlgeschlagen. Offlinemodus wird eingeschaltet";
    const struct {
        const char* Name;
        bool StartOnline;             // no manifest beside the program
        bool OnlineFirst;             // Online pressed once before
        std::function<void()> Change; // the server or the offline manifest, before the click
        Button Click;
        bool Online;    // the mode it ends in
        PageIndex Page; // the page it ends on
        std::string Descriptions;
        const char* Status;  // lblStatusInfo; null: not checked
        const char* Box;     // the one box shown; null: none
        const char* Error;   // part of the one line in the error list; null: none checked
        int Logins, Fetches; // requests made by the click; -1: not checked
    } cases[] = {
        {"Online from offline", false, false, [] {}, online, true, tsSelect, "Online A;Online B", nullptr,
         nullptr, nullptr, 1, 1},
        {"Online whose fetch fails reads the offline manifest anew", false, false,
         [&] {
             fs::remove(installIni);
             std::ofstream(IniBesideProgram(), std::ios::binary) << "[UpdFileDescr]\r\nBrisa=Offline B\r\n";
         },
         online, false, tsInfo, "Offline B", "HTTP/1.1 404 Not Found", nullptr, nullptr, -1, 1},
        {"Online whose login fails shows a box after going offline", false, false,
         [&] { PointAt(FServer->Origin().substr(8), DeadLogin()); }, online, false, tsSelect, "Offline A",
         nullptr, connectFailed.c_str(), "refused", 0, 0},
        {"Online while online fetches again without a new login", true, false,
         [&] { std::ofstream(installIni, std::ios::binary) << "[UpdFileDescr]\r\nBrisa=Changed\r\n"; },
         online, true, tsSelect, "Changed", nullptr, nullptr, nullptr, 0, 1},
        {"a fetch failing while online falls back offline", false, true, [&] { fs::remove(installIni); },
         online, false, tsInfo, "Offline A", "HTTP/1.1 404 Not Found", nullptr, nullptr, 0, 1},
        {"Offline while online closes the connection", false, true, [] {}, offline, false, tsSelect,
         "Offline A", nullptr, nullptr, nullptr, 0, 0},
        {"Offline while offline reads the manifest anew", false, false,
         [&] { std::ofstream(IniBesideProgram(), std::ios::binary) << "[UpdFileDescr]\r\nBrisa=Edited\r\n"; },
         offline, false, tsSelect, "Edited", nullptr, nullptr, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ofstream(installIni, std::ios::binary) << OnlineManifest;
        PointAt(FServer->Origin().substr(8), FServer->Origin() + "/login");
        FStartOffline = !c.StartOnline;
        Create();
        if (c.OnlineFirst) Click([](auto& d) { d.OnlineBtnClick(); });
        c.Change();
        const int logins = Logged("POST /login"),
                  fetches = Logged("GET /users/norvano/installation/install.ini");
        Click([&](auto& d) { (d.*c.Click)(); });

        if (c.Online) {
            ExpectOnline();
        } else {
            ExpectOffline();
            EXPECT_TRUE(F().FBConfigBtn.Visible); // shown whenever offline mode is available
        }
        EXPECT_EQ(Dlg().WebDAV().Connected(), c.Online);
        EXPECT_EQ(Dlg().Page(), c.Page);
        EXPECT_EQ(Descriptions(), c.Descriptions);
        if (c.Status) {
            EXPECT_EQ(F().lblStatusInfo.Caption, c.Status);
        }
        if (c.Box) {
            ASSERT_EQ(FHost.Boxes.size(), 1u);
            EXPECT_EQ(FHost.Boxes[0].Message, c.Box);
            EXPECT_EQ(FHost.Boxes[0].Type, MsgDlgType::Error);
            EXPECT_EQ(FHost.Boxes[0].Buttons, unsigned(mbOK));
        } else {
            EXPECT_TRUE(FHost.Boxes.empty());
        }
        if (c.Error) {
            ASSERT_EQ(F().ErrList.Items.size(), 1u);
            EXPECT_NE(F().ErrList.Items[0].find(c.Error), std::string::npos) << F().ErrList.Items[0];
        }
        if (c.Logins >= 0) {
            EXPECT_EQ(Logged("POST /login"), logins + c.Logins);
        }
        if (c.Fetches >= 0) {
            EXPECT_EQ(Logged("GET /users/norvano/installation/install.ini"), fetches + c.Fetches);
        }
        // From the page that said why the switch failed, Close leads back to the selection.
        if (c.Page == tsInfo) {
            Click([](auto& d) { d.CloseBtnClick(); });
            EXPECT_EQ(Dlg().Page(), tsSelect);
            EXPECT_TRUE(F().OnlineBtn.Visible);
            EXPECT_FALSE(F().Closed);
        }
        FHost.Boxes.clear();
    }
    FStartOffline = true;
}

// Clicks that arrive while the Online button's manifest is on its way (the wizard pumps
// messages meanwhile): another Online waits for nothing and asks nothing; Offline ends
// the fetch, and the wizard stands offline with the offline manifest. The fetch has ended
// on its own thread by the time the Offline click returns: the connection it writes with
// is never closed under it from the window's thread.
TEST_F(ModeTest, ClicksDuringTheOnlineButtonsFetch) {
    const struct {
        const char* Name;
        void (TSetupWizardDlg::*During)();
        bool Online;
        std::string Descriptions;
    } cases[] = {
        {"Online again", &TSetupWizardDlg::OnlineBtnClick, true, "Online C"},
        {"Offline", &TSetupWizardDlg::OfflineBtnClick, false, "Offline A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::atomic<bool> fetching{false}, released{false};
        FixtureServer server([&](Exchange& x) {
            if (x.Request.Method == "POST") {
                x.Send(Answer("HTTP/1.1 200 OK"));
                return;
            }
            fetching = true;
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            x.Send(Answer("HTTP/1.1 200 OK", "[UpdFileDescr]\r\nBrisa=Online C\r\n"));
        });
        PointAt(server.Origin().substr(8), server.Origin() + "/login");
        Create();
        std::atomic<bool> clicked{false}, fetchGoesOn{false};
        std::thread user([&] {
            Await([&] { return fetching.load(); }, "the manifest's request");
            FLoop.Post([&] {
                FDlg->Dispatch([&] { ((*FDlg).*c.During)(); });
                fetchGoesOn = FDlg->Engine().Running();
                clicked = true;
            });
            Await([&] { return clicked.load(); }, "the click taken during the fetch");
            released = true;
        });
        Click([](auto& d) { d.OnlineBtnClick(); });
        user.join();
        EXPECT_TRUE(clicked);
        EXPECT_EQ(fetchGoesOn, c.Online);
        if (c.Online)
            ExpectOnline();
        else
            ExpectOffline();
        EXPECT_EQ(Descriptions(), c.Descriptions);
        EXPECT_TRUE(FHost.Boxes.empty());
        int posts = 0, gets = 0;
        for (const ReceivedRequest& request : server.Requests())
            (request.Method == "POST" ? posts : gets) += 1;
        EXPECT_EQ(posts, 1); // the click during the fetch made no request of its own
        EXPECT_EQ(gets, 1);
        released = true;
    }
}

TEST_F(ModeTest, OnlineButtonWhoseLoginFailsOnALaterClickFallsBackOffline) {
    // The login page takes the first POST and refuses the second.
    std::atomic<int> posts{0};
    FixtureServer login([&](Exchange& x) {
        if (++posts == 1)
            x.Send(Answer("HTTP/1.1 200 OK"));
        else
            x.Send(Answer("HTTP/1.1 503 Service Unavailable"));
    });
    PointAt(FServer->Origin().substr(8), login.Origin() + "/login");
    Create();
    Click([](auto& d) { d.OnlineBtnClick(); });
    ExpectOnline();
    Dlg().WebDAV().Disconnect(); // the server hung up meanwhile: the next click logs in again
    Click([](auto& d) { d.OnlineBtnClick(); });
    ExpectOffline();
    EXPECT_EQ(Descriptions(), "Offline A");
    ASSERT_EQ(FHost.Boxes.size(), 1u);
    EXPECT_EQ(FHost.Boxes[0].Message,
              "Connect zum Updateserver ist fehlgeschlagen. Offlinemodus wird eingeschaltet");
    ASSERT_EQ(F().ErrList.Items.size(), 1u);
    EXPECT_EQ(F().ErrList.Items[0], "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(posts, 2);
}

TEST_F(ModeTest, ManifestEncodingsGiveTheSameDescriptions) {
    const std::string text = "[UpdFileDescr]\r\nBrisa=Ersatzteile für Händler;Größen\r\n";
    for (TextEncoding encoding :
         {TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Utf16BeBom, TextEncoding::Ansi}) {
        FManifestBytes = EncodeText(text, encoding);
        Create();
        EXPECT_EQ(Descriptions(), "Ersatzteile für Händler;Größen") << static_cast<int>(encoding);
        std::ofstream(FServer->InstallationFolder() + "/install.ini", std::ios::binary) << FManifestBytes;
        Click([](auto& d) { d.OnlineBtnClick(); });
        EXPECT_EQ(Descriptions(), "Ersatzteile für Händler;Größen") << static_cast<int>(encoding);
    }
}

TEST_F(ModeTest, FolderNamedLikeTheManifestIsNoManifestForTheOfflineButton) {
    Create();
    fs::remove(IniBesideProgram());
    fs::create_directory(IniBesideProgram());
    Click([](auto& d) { d.OfflineBtnClick(); });
    EXPECT_TRUE(Dlg().InstallIni().Empty());
    EXPECT_EQ(Dlg().ErrorMsg(), "");
    EXPECT_EQ(F().Caption, "Tarvo Installation [ Offline Modus ]");
    fs::remove(IniBesideProgram());
}

// --- downloads -----------------------------------------------------------------------

// A download as a run has its installer: by the run engine on its own thread, through the
// wizard's package source once it is online.
class DownloadTest : public ModeTest {
protected:
    void SetUp() override {
        ModeTest::SetUp();
        Create();
        Click([](auto& d) { d.OnlineBtnClick(); });
    }
    // The path the download wrote; none when it failed (the failure in `failure`) or was
    // stopped. FRun is the run while it goes on; FHeard what it told.
    std::optional<std::string> Download(const std::string& baseUrl, const std::string& name,
                                        std::string* failure = nullptr) {
        ArchiveUnpacker unpacker(Dlg().Log()); // none is unpacked
        RunEngine run(FLoop, FHeard, Dlg().Source(), unpacker, Dlg().Log());
        run.OnTransferStep = OnTransferStep;
        RunPlan plan;
        plan.Files = {{name, baseUrl}};
        plan.AreArchives = false;
        plan.Online = true;
        plan.TempFolder = FHost.Temp;
        plan.Connect = [this] {
            if (BeforeConnect) BeforeConnect();
            return Dlg().Source().Connect();
        };
        plan.Texts.Download = "Download";
        plan.Texts.FileName = "Datei %s";
        plan.Texts.DownloadFailed = "Der Download von %s ist fehlgeschlagen.";
        FHeard = {};
        FRun = &run;
        run.Start(std::move(plan));
        Pump([this] { return FHeard.End.has_value(); }, "the download's end");
        FRun = nullptr;
        if (failure) *failure = FHeard.End->Failure;
        if (FHeard.End->Outcome != RunOutcome::Succeeded) return std::nullopt;
        return FHeard.End->Paths.at(name);
    }
    bool Aborted() const { return FHeard.End && FHeard.End->Outcome == RunOutcome::Aborted; }
    // The bar's steps of the download as the page shows them: (maximum, position).
    std::vector<std::pair<long long, long long>> Bar() const {
        std::vector<std::pair<long long, long long>> steps;
        for (const RunView& view : FHeard.Views)
            if (view.Shown == RunView::Bar::Download)
                steps.emplace_back(view.DownloadMax, view.DownloadPosition);
        return steps;
    }
    testbed::HeardEvents FHeard;
    RunEngine* FRun = nullptr;
    std::function<void(const std::string&, const TransferProgress&)> OnTransferStep;
    std::function<void()> BeforeConnect; // on the run's thread, as it logs in
};

TEST_F(DownloadTest, BarCountsThousandsOfBytesAndHidesAtTheEnd) {
    std::ofstream(FServer->InstallationFolder() + "/nv_setup.exe", std::ios::binary)
        << std::string(5'234'567, 'n');
    EXPECT_EQ(Download(InstallationFolderAddress(), "nv_setup.exe"),
              PackageFilePath(FHost.Temp, "nv_setup.exe"));
    EXPECT_EQ(fs::file_size(FHost.Temp + "/nv_setup.exe"), 5'234'567u);
    ASSERT_FALSE(Bar().empty());
    EXPECT_EQ(Bar().back(), std::make_pair(5234LL, 5234LL));
    const RunView& shown = FHeard.Views.front();
    EXPECT_EQ(shown.Caption, "Download");
    EXPECT_EQ(shown.FileLine, "Datei nv_setup.exe");
    EXPECT_EQ(FHeard.Views.back().Shown, RunView::Bar::None); // the bar hides at the end
}

TEST_F(DownloadTest, UnknownLengthGivesMaximumZero) {
    FixtureServer chunked([](Exchange& x) {
        x.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + std::string(2000, 'c') +
               "\r\n0\r\n\r\n");
    });
    PointAt(chunked.Origin().substr(8), chunked.Origin() + "/login");
    Dlg().WebDAV().Disconnect();
    EXPECT_TRUE(Download(InstallationFolderAddress(), "fb32.exe"));
    ASSERT_FALSE(Bar().empty());
    EXPECT_EQ(Bar().back(), std::make_pair(0LL, 2LL));
}

// A server that is not ours may send more than listed, without end, or next to nothing:
// the download fails at once (or after its further tries), and nothing of it stays.
TEST_F(DownloadTest, HostileAnswersFailWithoutFillingTheDiskOrHoldingTheRun) {
    const std::string endlessChunks = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string chunk = "100000\r\n" + std::string(0x100000, 'e') + "\r\n";
    const struct {
        const char* Name;
        std::function<void(Exchange&)> Answer;
        std::string Failure; // its beginning
        bool Retried;
    } cases[] = {
        {"larger than listed", [](Exchange& x) { x.Send(Answer("HTTP/1.1 200 OK", std::string(5000, 'l'))); },
         "Die Datei x.zip wird größer als im Paketverzeichnis angegeben (1000 Bytes): der Download wurde "
         "abgebrochen.",
         false},
        {"chunks without end",
         [&](Exchange& x) {
             for (bool more = x.SendWhileOpen(endlessChunks); more;)
                 more = x.SendWhileOpen(chunk);
         },
         "Auf dem Laufwerk von ", false},
        {"a byte now and then",
         [](Exchange& x) {
             x.Send("HTTP/1.1 200 OK\r\nContent-Length: 60\r\n\r\n");
             for (int i = 0; i < 60 && x.SendWhileOpen("s"); ++i)
                 std::this_thread::sleep_for(std::chrono::milliseconds(250));
         },
         "Der Server 127.0.0.1 liefert weniger als 10 Bytes in 1 s: die Übertragung gilt als abgebrochen",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FixtureServer hostile([&](Exchange& x) {
            if (x.Request.Method == "POST")
                x.Send(Answer("HTTP/1.1 200 OK"));
            else
                c.Answer(x);
        });
        PointAt(hostile.Origin().substr(8), hostile.Origin() + "/login");
        Dlg().WebDAV().Disconnect();
        Dlg().LoadManifest({"[Size]", "x.zip=1000"});
        // The limits shortened, the disk's margin just below what is free now.
        Dlg().WebDAV().SlowWindow = std::chrono::seconds(1);
        Dlg().WebDAV().SlowBytes = 10;
        Dlg().Source().RetryPauseUnit = std::chrono::milliseconds(1);
        const auto space = fs::space(FHost.Temp);
        Dlg().Source().FreeSpaceMargin = space.available - 20 * 1024 * 1024;
        const std::string log = (FMachine / "download.log").string();
        ASSERT_TRUE(Dlg().Log().Open(log));
        const std::string name = c.Retried                                     ? "slow.zip"
                                 : std::string(c.Name) == "larger than listed" ? "x.zip"
                                                                               : "endless.zip";
        std::string failure;
        EXPECT_FALSE(Download(InstallationFolderAddress(), name, &failure));
        EXPECT_EQ(failure.substr(0, c.Failure.size()), c.Failure) << failure;
        EXPECT_FALSE(fs::exists(FHost.Temp + "/" + name));
        EXPECT_FALSE(fs::exists(FHost.Temp + "/" + name + ".tvnew"));
        const std::string text = testbed::ReadAll(log);
        EXPECT_EQ(text.find("Versuch 5 von 5") != std::string::npos, c.Retried) << text;
        EXPECT_EQ(text.find("Versuch 1 von 5") != std::string::npos, c.Retried) << text;
    }
}

// Every download is bounded in time: a server that drips below the floor or falls silent
// is given up within one budget shared by all the tries of the file, while a slow but
// steady line and a break with a fast resume complete. The bounds are scaled down as one:
// the floor of 8 KiB/s checked every second (in the program every 20 s), a silence of 1 s
// (30 s), a budget of 3 s (90 s).
TEST_F(DownloadTest, SlowOrSilentServersAreGivenUpWithinOneBudgetAndSteadyLinesComplete) {
#ifdef _WIN32
    // Under Wine a busy machine hands a socket's bytes over a second late or more: the
    // windows and the budget are twice as long there, the floor's rate the same.
    constexpr int Scale = 2;
#else
    constexpr int Scale = 1;
#endif
    constexpr size_t Body = 96 * 1024;
    const std::string body(Body, 'b');
    std::atomic<bool> done{false};
    // Sends `bytes` in pieces of `piece` bytes every 250 ms while the client listens.
    const auto drip = [&done](Exchange& x, const std::string& bytes, size_t piece) {
        for (size_t at = 0; at < bytes.size() && !done; at += piece) {
            if (!x.SendWhileOpen(bytes.substr(at, piece))) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    };
    // A silent server says nothing until the row has ended: it waits for that event.
    std::mutex ended;
    std::condition_variable rowEnded;
    const auto silence = [&] {
        std::unique_lock<std::mutex> lock(ended);
        rowEnded.wait(lock, [&done] { return done.load(); });
    };
    // The head of a whole answer, or of the rest from the range the request asks for.
    const auto head = [&body](Exchange& x, size_t& from) {
        const auto range = x.Request.Headers.find("range");
        from = range == x.Request.Headers.end() ? 0 : std::stoul(range->second.substr(6));
        if (from == 0)
            return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nETag: \"v1\"\r\n\r\n";
        return "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(body.size() - from) +
               "\r\nContent-Range: bytes " + std::to_string(from) + "-" + std::to_string(body.size() - 1) +
               "/" + std::to_string(body.size()) + "\r\nETag: \"v1\"\r\n\r\n";
    };
    const std::string tooSlow = "Der Update-Server ist zu langsam oder antwortet nicht: der Download von ";
    const struct {
        const char* Name;
        std::function<void(Exchange&)> Answer;
        std::string Failure; // its beginning; empty: the download completes
        bool Retried;
    } cases[] = {
        {"a drip below the floor (4 KiB/s)",
         [&](Exchange& x) {
             size_t from = 0;
             x.Send(head(x, from));
             drip(x, body.substr(from), 1024);
         },
         tooSlow, true},
        {"a stall after the headers",
         [&](Exchange& x) {
             size_t from = 0;
             x.Send(head(x, from));
             silence();
         },
         tooSlow, true},
        {"a stall in the body, and in every try after it",
         [&](Exchange& x) {
             size_t from = 0;
             x.Send(head(x, from) + (from == 0 ? body.substr(0, 1024) : ""));
             silence();
         },
         tooSlow, true},
        {"a drip above the floor (16 KiB/s), a small body",
         [&](Exchange& x) {
             size_t from = 0;
             x.Send(head(x, from).replace(std::string("HTTP/1.1 200 OK\r\nContent-Length: ").size(),
                                          std::to_string(Body).size(), std::to_string(32 * 1024)));
             drip(x, body.substr(0, 32 * 1024), 4 * 1024);
         },
         "", false},
        {"a steady 32 KiB/s",
         [&](Exchange& x) {
             size_t from = 0;
             x.Send(head(x, from));
             drip(x, body.substr(from), 8 * 1024);
         },
         "", false},
        {"a break, then a fast resume",
         [&](Exchange& x) {
             size_t from = 0;
             x.Send(head(x, from) + body.substr(from, from == 0 ? Body / 2 : Body));
             if (from == 0) x.Cut();
         },
         "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            const std::lock_guard<std::mutex> lock(ended);
            done = false;
        }
        FixtureServer server([&](Exchange& x) {
            if (x.Request.Method == "POST")
                x.Send(Answer("HTTP/1.1 200 OK"));
            else
                c.Answer(x);
        });
        PointAt(server.Origin().substr(8), server.Origin() + "/login");
        Dlg().WebDAV().Disconnect();
        Dlg().LoadManifest({});
        Dlg().WebDAV().SlowWindow = std::chrono::seconds(Scale);
        Dlg().WebDAV().SlowBytes = Scale * 8 * 1024;
        Dlg().Source().SilenceLimit = std::chrono::seconds(Scale);
        Dlg().Source().RetryBudget = std::chrono::seconds(Scale * 3);
        Dlg().Source().RetryPauseUnit = std::chrono::milliseconds(100);
        // A log of its own per row: Windows removes no file that the last row's log holds open.
        const std::string log = (FMachine / ("bounded-" + std::to_string(&c - cases) + ".log")).string();
        ASSERT_TRUE(Dlg().Log().Open(log));
        std::string failure;
        const auto started = std::chrono::steady_clock::now();
        const bool completed = Download(InstallationFolderAddress(), "line.zip", &failure).has_value();
        const auto took = std::chrono::steady_clock::now() - started;
        {
            const std::lock_guard<std::mutex> lock(ended);
            done = true;
        }
        rowEnded.notify_all();
        const std::string text = testbed::ReadAll(log);
        EXPECT_EQ(text.find("Versuch 1 von 5") != std::string::npos, c.Retried) << text;
        if (c.Failure.empty()) {
            EXPECT_TRUE(completed) << failure;
            EXPECT_EQ(fs::file_size(FHost.Temp + "/line.zip"),
                      std::string(c.Name).find("small") != std::string::npos ? 32u * 1024 : Body);
            fs::remove(FHost.Temp + "/line.zip");
            continue;
        }
        EXPECT_FALSE(completed);
        EXPECT_EQ(failure.substr(0, c.Failure.size()), c.Failure) << failure;
        EXPECT_FALSE(fs::exists(FHost.Temp + "/line.zip"));
        EXPECT_FALSE(fs::exists(FHost.Temp + "/line.zip.tvnew"));
        // Within the silence or the floor's window, then the budget: 4 s here (the program's
        // two minutes), with room for a busy machine.
        EXPECT_LT(took, std::chrono::seconds(Scale * 12));
    }
    Dlg().Source().SilenceLimit = std::chrono::seconds(30);
    Dlg().Source().RetryBudget = std::chrono::seconds(90);
}

// A manifest without end fills no memory.
TEST_F(ModeTest, AManifestWithoutEndIsRefused) {
    FixtureServer endless([](Exchange& x) {
        if (x.Request.Method == "POST") {
            x.Send(Answer("HTTP/1.1 200 OK"));
            return;
        }
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'm') + "\r\n";
        for (bool more = x.SendWhileOpen("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"); more;)
            more = x.SendWhileOpen(chunk);
    });
    PointAt(endless.Origin().substr(8), endless.Origin() + "/login");
    Create();
    Click([](auto& d) { d.OnlineBtnClick(); });
    ExpectOffline();
    EXPECT_EQ(F().lblStatusInfo.Caption,
              "Das Paketverzeichnis des Servers ist größer als 4 MiB: die Antwort wurde abgebrochen.");
}

TEST_F(DownloadTest, FailedLoginReturnsFalseWithoutAPageSwitch) {
    Dlg().WebDAV().Disconnect();
    PointAt(FServer->Origin().substr(8), DeadLogin());
    std::string failure;
    EXPECT_FALSE(Download(InstallationFolderAddress(), "nv_setup.exe", &failure));
    EXPECT_TRUE(FHeard.Views.empty()); // the progress page never showed
    EXPECT_FALSE(fs::exists(FHost.Temp + "/nv_setup.exe"));
    ASSERT_EQ(FHeard.Heard.size(), 2u); // the login's failure, and the download's
    EXPECT_EQ(FHeard.Heard[0].rfind("line ", 0), 0u) << FHeard.Heard[0];
    EXPECT_EQ(failure, "Der Download von nv_setup.exe ist fehlgeschlagen.");
}

TEST_F(DownloadTest, ErrorAnswerKeepsAnOlderCopyAndFailsWithTheStatusLine) {
    std::ofstream(FHost.Temp + "/st_setup.exe") << "an older download";
    std::string failure;
    EXPECT_FALSE(Download(InstallationFolderAddress(), "st_setup.exe", &failure));
    EXPECT_EQ(failure, "HTTP/1.1 404 Not Found");
    // Only a whole download takes the name; nothing of the failed one is left.
    EXPECT_EQ(testbed::ReadAll(FHost.Temp + "/st_setup.exe"), "an older download");
    EXPECT_FALSE(fs::exists(FHost.Temp + "/st_setup.exe.tvnew"));
    ASSERT_FALSE(FHeard.Views.empty());
    EXPECT_EQ(FHeard.Views.back().Shown, RunView::Bar::None);
}

TEST_F(DownloadTest, NamesWithAFolderPartAreRefused) {
    for (const char* name : {"../x.zip", "a/b.zip", "a\\b.zip", "..", ""}) {
        std::string failure;
        EXPECT_FALSE(Download(InstallationFolderAddress(), name, &failure));
        EXPECT_EQ(failure, std::string("Ungültiger Dateiname im Paketverzeichnis: '") + name + "'");
        EXPECT_TRUE(FHeard.Views.empty());
    }
}

TEST_F(DownloadTest, CancelAnsweredYesInsideAProgressEventEndsTheTransfer) {
    std::ofstream(FServer->InstallationFolder() + "/big.zip", std::ios::binary)
        << std::string(30'000'000, 'b');
    // The stop comes inside a progress step, once more than a megabyte has arrived.
    bool stopped = false;
    OnTransferStep = [&](const std::string&, const TransferProgress& step) {
        if (!stopped && !step.Begins && step.Position > 1000) stopped = FRun->Cancel();
    };
    std::string failure;
    bool result = Download(InstallationFolderAddress(), "big.zip", &failure).has_value();
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(result);
    EXPECT_TRUE(Aborted());
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(fs::exists(FHost.Temp + "/big.zip"));
    EXPECT_FALSE(fs::exists(FHost.Temp + "/big.zip.tvnew"));
    fs::remove(FServer->InstallationFolder() + "/big.zip");
}

// A stop that the window handled before a transfer began (after the login, before the
// download's connection opens) ends the transfer before it opens one: no connection is
// made, and nothing waits for a server that does not answer.
TEST_F(DownloadTest, AStopBeforeATransferBeginsOpensNoConnection) {
    MuteListener mute;
    BeforeConnect = [this] { FRun->Cancel(); }; // the stop comes while the run logs in
    HttpTransport& transport = Dlg().WebDAV().Transport();
    const auto told = transport.OnRoute;
    int routes = 0;
    transport.OnRoute = [&](const ProxyRoute& route) {
        if (told) told(route);
        ++routes;
    };
    const std::string target = FHost.Temp + "/nv_setup.exe";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Download(mute.Address(), "nv_setup.exe"));
    EXPECT_TRUE(Aborted());
    const auto waited = std::chrono::steady_clock::now() - start;
    transport.OnRoute = told;
    EXPECT_EQ(routes, 0);
    EXPECT_LT(waited, std::chrono::milliseconds(transport.ReadTimeoutMs / 2));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".tvnew"));
}

TEST_F(DownloadTest, CancelWhileConnectingOrShakingHandsEndsTheRequestAtOnce) {
    for (bool fullQueue : {true, false}) {
        SCOPED_TRACE(fullQueue ? "connect" : "handshake");
        MuteListener mute(fullQueue);
        // The stop comes once the connection is being opened.
        HttpTransport& transport = Dlg().WebDAV().Transport();
        const auto told = transport.OnRoute;
        std::atomic<bool> connecting{false};
        transport.OnRoute = [&](const ProxyRoute& route) {
            if (told) told(route);
            connecting = true;
        };
        std::thread user([&] {
            Await([&] { return connecting.load(); }, "the request opens its connection");
            FLoop.Post([this] { FRun->Cancel(); });
        });
        auto start = std::chrono::steady_clock::now();
        bool result = Download(mute.Address(), "nv_setup.exe").has_value();
        auto waited = std::chrono::steady_clock::now() - start;
        user.join();
        transport.OnRoute = told;
        EXPECT_FALSE(result);
        EXPECT_TRUE(Aborted());
        // Ended by the cancel, not by the time-out that ends a request nobody answers.
        EXPECT_LT(waited, std::chrono::milliseconds(transport.ReadTimeoutMs / 2));
    }
}

} // namespace
} // namespace tv
