// The command line: what each switch presets, and the German message that names a
// switch or value the program cannot mean.
#include "wizard/Switches.h"

#include <gtest/gtest.h>

#include "support/Files.h"
#include "util/Paths.h"

namespace tv {
namespace {

using testbed::FileRoot;

TEST(Switches, ReadsEverySwitchCaseInsensitivelyWithQuotedValues) {
    const SetupSwitches switches = ParseSwitches(
        {"/package=1", "/Type=single",
         std::string("/DIR=\"") + FileRoot + "Program Files" + PathDelimiter + "Norvano 6\"",
         "/edition=solan", "/log=" + std::string(FileRoot) + "Logs" + PathDelimiter + "setup.log",
         "/verysilent"});
    EXPECT_EQ(switches.Package, 1);
    EXPECT_EQ(switches.SingleSeat, true);
    EXPECT_EQ(switches.Folder, std::string(FileRoot) + "Program Files" + PathDelimiter + "Norvano 6");
    EXPECT_EQ(switches.Edition, "solan");
    EXPECT_EQ(switches.LogFile, std::string(FileRoot) + "Logs" + PathDelimiter + "setup.log");
    EXPECT_EQ(switches.Mode, RunMode::VerySilent);

    EXPECT_EQ(ParseSwitches({"/PACKAGE=4", "/FILES=a.zip; b.zip;;", "/SILENT"}).Files,
              (std::vector<std::string>{"a.zip", "b.zip"}));
    EXPECT_TRUE(ParseSwitches({"/PACKAGE=4", "/FILES=all"}).Files.empty());
    // /VERYSILENT wins over /SILENT in either order.
    EXPECT_EQ(ParseSwitches({"/PACKAGE=2", "/VERYSILENT", "/SILENT"}).Mode, RunMode::VerySilent);
    EXPECT_FALSE(ParseSwitches({}).Unattended());
    EXPECT_TRUE(ParseSwitches({"/?"}).Help);
    EXPECT_TRUE(ParseSwitches({"/help", "/VERYSILENT"}).Help); // the usage, even without a package
    EXPECT_TRUE(ParseSwitches({"--help"}).Help);
    EXPECT_TRUE(ParseSwitches({"-H"}).Help);
    EXPECT_TRUE(ParseSwitches({"--version", "/VERYSILENT"}).Version); // the version, even without a package
    EXPECT_EQ(ParseSwitches({"/PACKAGE=2", "/SYSDBAPASSWORD=\"Site 7!\""}).ServerPassword, "Site 7!");

    const SetupSwitches proxied = ParseSwitches(
        {"/PACKAGE=2", "/proxy=Proxy.Example:3128", "/PROXYUSER=DOMAIN\\setup", "/PROXYPASSWORD=\"a b\""});
    EXPECT_EQ(proxied.Proxy, "Proxy.Example:3128");
    EXPECT_EQ(proxied.ProxyUser, "DOMAIN\\setup");
    EXPECT_EQ(proxied.ProxyPassword, "a b");
    EXPECT_EQ(ParseSwitches({"/PACKAGE=2", "/PROXY=direct"}).Proxy, "DIRECT");
    EXPECT_FALSE(ParseSwitches({"/PACKAGE=2", "/PROXYUSER=u"}).ProxyPassword); // then the environment's

    // A layout needs no package and never shows a window.
    const SetupSwitches layout =
        ParseSwitches({std::string("/LAYOUT=") + FileRoot + "Offline", "/EDITION=Solan"});
    EXPECT_EQ(layout.Layout, std::string(FileRoot) + "Offline");
    EXPECT_EQ(layout.Mode, RunMode::VerySilent);
}

TEST(Switches, RefusesWhatTheyCannotMeanNamingIt) {
    const struct {
        std::vector<std::string> Arguments;
        std::string Message;
    } cases[] = {
        {{"/PACKAGE=1", "/FOO"}, "Unbekannter Schalter: \"/FOO\""},
        {{"-PACKAGE=1"}, "Unbekannter Schalter: \"-PACKAGE=1\""},
        {{"/"}, "Unbekannter Schalter: \"/\""},
        {{"/PACKAGE=6"}, "Ungültiger Wert für den Schalter /PACKAGE: \"6\""},
        {{"/PACKAGE=0"}, "Ungültiger Wert für den Schalter /PACKAGE: \"0\""},
        {{"/PACKAGE=12"}, "Ungültiger Wert für den Schalter /PACKAGE: \"12\""},
        {{"/PACKAGE="}, "Der Schalter /PACKAGE braucht einen Wert."},
        {{"/PACKAGE=1", "/TYPE=SERVER"}, "Ungültiger Wert für den Schalter /TYPE: \"SERVER\""},
        {{"/PACKAGE=1", "/DIR"}, "Der Schalter /DIR braucht einen Wert."},
        {{"/PACKAGE=1", "/SILENT=yes"}, "Ungültiger Wert für den Schalter /SILENT: \"yes\""},
        {{"/VERYSILENT"}, "Ohne Rückfragen braucht die Installation den Schalter /PACKAGE."},
        // A switch the package does not use.
        {{"/PACKAGE=4", "/TYPE=SINGLE"}, "Der Schalter /TYPE gilt nur für Paket 1."},
        {{"/PACKAGE=3", "/TYPE=SINGLE", "/EDITION=Solan"}, "Der Schalter /TYPE gilt nur für Paket 1."},
        {{"/PACKAGE=2", "/EDITION=Solan"}, "Der Schalter /EDITION gilt nicht für Paket 2."},
        {{"/PACKAGE=5", "/EDITION=Solan", "/VERYSILENT"}, "Der Schalter /EDITION gilt nicht für Paket 5."},
        {{"/PACKAGE=1", "/EDITION=Solan"}, "Der Schalter /EDITION gilt für Paket 1 nur mit /TYPE=SINGLE."},
        {{"/PACKAGE=1", "/TYPE=CLIENT", "/EDITION=Solan"},
         "Der Schalter /EDITION gilt für Paket 1 nur mit /TYPE=SINGLE."},
        {{"/PACKAGE=3", "/FILES=a.zip"}, "Der Schalter /FILES gilt nur für Paket 4."},
        {{"/PACKAGE=3", "/EDITION=Solan", "/edition=Tavik"}, "Der Schalter /EDITION ist mehrfach angegeben."},
        {{"/PACKAGE=3", "/PACKAGE=3"}, "Der Schalter /PACKAGE ist mehrfach angegeben."},
        {{"/PACKAGE=3", "/DIR=Daten"},
         "Der Ordner des Schalters /DIR ist unbrauchbar (kein vollständiger Pfad): \"Daten\""},
        {{"/PACKAGE=2", "/PROXY=proxy"}, "Der Schalter /PROXY braucht host:port oder DIRECT: \"proxy\""},
        {{"/PACKAGE=2", "/PROXY=http://u:p@proxy:3128"},
         "Der Schalter /PROXY braucht host:port oder DIRECT: \"http://u:***@proxy:3128\""},
        {{"/PACKAGE=2", "/PROXY=socks5://proxy:1080"},
         "Der Schalter /PROXY braucht host:port oder DIRECT: \"socks5://proxy:1080\""},
        {{"/PACKAGE=2", "/PROXY=proxy:3128", "/PROXYPASSWORD=x"},
         "Der Schalter /PROXYPASSWORD gilt nur zusammen mit /PROXYUSER."},
        {{"/PACKAGE=2", "/PROXY=DIRECT", "/PROXYUSER=u"},
         "Der Schalter /PROXYUSER gilt nicht mit /PROXY=DIRECT."},
        {{"/LAYOUT=Offline"},
         "Der Ordner des Schalters /LAYOUT ist unbrauchbar (kein vollständiger Pfad): \"Offline\""},
        {{std::string("/LAYOUT=") + FileRoot + "Offline", "/PACKAGE=3"},
         "Der Schalter /LAYOUT installiert nichts: /PACKAGE, /TYPE, /DIR, /FILES und /SOURCE gelten nicht "
         "mit ihm."},
        {{"/PACKAGE=3", "/DIR=..\\Daten"},
         "Der Ordner des Schalters /DIR ist unbrauchbar (kein vollständiger Pfad): \"..\\Daten\""},
        // Every path switch: absolute, and no longer than Windows opens without a prefix.
        {{"/PACKAGE=5", "/LOG=./setup.log"},
         "Die Datei des Schalters /LOG ist unbrauchbar (kein vollständiger Pfad): \"./setup.log\""},
        {{"/PACKAGE=3", "/DIR=" + std::string(FileRoot) + std::string(247, 'd')},
         "Der Ordner des Schalters /DIR ist unbrauchbar (länger als 247 Zeichen): \"" +
             std::string(FileRoot) + std::string(247, 'd') + "\""},
        {{"/LAYOUT=" + std::string(FileRoot) + std::string(150, 'a') + PathDelimiter + std::string(150, 'b')},
         "Der Ordner des Schalters /LAYOUT ist unbrauchbar (länger als 247 Zeichen): \"" +
             std::string(FileRoot) + std::string(150, 'a') + PathDelimiter + std::string(150, 'b') + "\""},
        // Misspelt or prefixed otherwise, a password's value is never repeated.
        {{"--proxy-password=geheim"}, "Unbekannter Schalter: \"--proxy-password=***\""},
        {{"/PROXY PASSWORD=geheim"}, "Unbekannter Schalter: \"/PROXY PASSWORD=***\""},
        {{"/PACKAGE=3", "/SYSDBAPASSWORD=x"}, "Der Schalter /SYSDBAPASSWORD gilt nur für Paket 2."},
        {{"/PACKAGE=2", "/SYSDBAPASSWORD=a\"b"},
         "Das Kennwort für den Datenbankserver (/SYSDBAPASSWORD oder TVINSTALL_SYSDBA_PASSWORD) darf weder "
         "Anführungszeichen noch Zeilenumbrüche enthalten."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        try {
            ParseSwitches(c.Arguments);
            ADD_FAILURE() << "accepted";
        } catch (const SwitchError& e) {
            EXPECT_EQ(e.what(), c.Message);
        }
    }
}

// The part named for a path with a backslash: none on Windows, the part itself elsewhere.
const char* Backslashed(const char* part) {
#ifdef _WIN32
    (void)part;
    return nullptr;
#else
    return part;
#endif
}

// A folder that Windows cannot hold is refused on every system, as archive entries are.
TEST(Switches, DirMustBeAFolderWindowsCanHold) {
    const struct {
        const char* Folder;  // below the root
        const char* Refused; // the part named, or null: accepted
    } cases[] = {
        // A backslash separates names on Windows; inside a POSIX name (also at its end) it
        // makes one that Windows cannot hold.
        {"Daten\\Solan", Backslashed("Daten\\Solan")},
        {"Daten\\", Backslashed("Daten\\")},
        {"Daten/./Solan/", nullptr},
        {"Daten/Sol?an", "Sol?an"},
        {"Daten/Solan.", "Solan."},
        {"Daten /Solan", "Daten "},
        {"Daten/CON", "CON"},
        {"Daten/com1.db/x", "com1.db"},
        {"Da|ten", "Da|ten"},
    };
    for (const auto& c : cases) {
        const std::string folder = std::string(FileRoot) + c.Folder;
        SCOPED_TRACE(folder);
        try {
            EXPECT_EQ(ParseSwitches({"/PACKAGE=3", "/DIR=" + folder}).Folder, folder);
            EXPECT_EQ(c.Refused, nullptr) << "accepted";
        } catch (const SwitchError& e) {
            ASSERT_NE(c.Refused, nullptr) << e.what();
            EXPECT_EQ(e.what(), "Der Ordner des Schalters /DIR ist unbrauchbar (ein Name, den Windows nicht "
                                "speichern kann: " +
                                    std::string(c.Refused) + "): \"" + folder + "\"");
        }
    }
}

} // namespace
} // namespace tv
