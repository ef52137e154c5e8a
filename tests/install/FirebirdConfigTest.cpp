// databases.conf and firebird.conf edited on disk, byte for byte.
#include "install/FirebirdConfig.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/Files.h"

#include "host/Registry.h"
#include "util/TextFile.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Fixture with a temporary folder holding two data folders, "Daten" and "Neu", the path of
// databases.conf in it, and "Daten" as the default data folder.
class FirebirdConfigTest : public testing::Test {
protected:
    void SetUp() override {
        FDir = testbed::NewTempFolder("tv-firebird");
        fs::create_directories(FDir / "Daten");
        fs::create_directories(FDir / "Neu");
        FConf = (FDir / "databases.conf").string();
        FData = (FDir / "Daten").string();
    }
    void TearDown() override {
        // Owner permissions are restored first because one test removes the write permission from
        // the folder, and without it remove_all could not delete the entries.
        fs::permissions(FDir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(FDir);
    }
    void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // The 29 lines that an alias-free file receives, for a data folder.
    static std::string AliasBlock(const std::string& folder) {
        // nv_sec comes first with no block. Each of the seven other aliases takes four lines
        // (alias, "{", SecurityDatabase line, "}"), so 1 + 7 × 4 = 29 lines, each ended by CRLF.
        std::string out = "nv_sec=" + folder + "/nv_sec.db\r\n";
        for (const char* alias : {"nv", "nv_img", "nv_ebay", "etg_cars", "etg_parts", "etg_aw", "etg_svg"})
            out += std::string(alias) + "=" + folder + "/" + alias +
                   ".db\r\n{\r\nSecurityDatabase=nv_sec\r\n}\r\n";
        return out;
    }

    fs::path FDir;
    std::string FConf;
    std::string FData;
};

TEST_F(FirebirdConfigTest, AliasFreeFileGetsTwentyNineLinesAndASecondRunReplacesThemInPlace) {
    const std::string head = "# Your databases\r\n#employee = $(dir_sampleDb)/employee.fdb\r\n";
    Write(FConf, head);
    WriteDatabaseAliases(FConf, FData);
    std::string first = testbed::ReadAll(FConf);
    EXPECT_EQ(first, head + AliasBlock(FData));
    // The head's two comment lines plus the 29 alias lines give 31 lines.
    EXPECT_EQ(SplitLines(first).size(), 2u + 29u);

    const std::string other = (FDir / "Neu").string();
    // The result must equal AliasBlock(other): the trailing "/" is not doubled, and the second run
    // rewrites the existing 29 lines instead of appending another block.
    WriteDatabaseAliases(FConf, other + "/"); // a trailing delimiter is not doubled
    EXPECT_EQ(testbed::ReadAll(FConf), head + AliasBlock(other));
}

// Firebird ends a value at "#" and trims its ends: such a data folder is written quoted,
// every other one as it is.
TEST_F(FirebirdConfigTest, AFolderFirebirdWouldCutIsWrittenInQuotes) {
    // Only folders containing "#" are expected in quotes; umlauts and parentheses are written as
    // they are.
    const struct {
        const char* Folder;
        bool Quoted;
    } cases[] = {{"Daten #1", true}, {"#", true}, {"Daten Grüße", false}, {"Daten (alt)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        const std::string folder = (FDir / c.Folder).string();
        fs::create_directories(folder);
        Write(FConf, "");
        WriteDatabaseAliases(FConf, folder);
        const std::string value = folder + "/nv.db";
#ifdef _WIN32 // Firebird reads the file in the system's code page there, as the file system's names
        const std::string text = DecodeText(testbed::ReadAll(FConf)).Text;
#else // and the file system's bytes elsewhere
        const std::string text = testbed::ReadAll(FConf);
#endif
        // The CRLFs on both sides make the match cover the whole nv line, so a quoted value cannot
        // pass as unquoted or the reverse.
        EXPECT_NE(text.find("\r\nnv=" + (c.Quoted ? "\"" + value + "\"" : value) + "\r\n"), std::string::npos)
            << text;
    }
}

TEST_F(FirebirdConfigTest, ExistingLinesAndEncodings) {
    const std::string d = FData;
    // Blocks of the six aliases that follow nv in AliasBlock, used where nv or nv_sec already
    // stands in the file and is set in place.
    const std::string rest7 = [&] {
        std::string out;
        for (const char* alias : {"nv_img", "nv_ebay", "etg_cars", "etg_parts", "etg_aw", "etg_svg"})
            out +=
                std::string(alias) + "=" + d + "/" + alias + ".db\r\n{\r\nSecurityDatabase=nv_sec\r\n}\r\n";
        return out;
    }();
    // The full nv entry with its block, used when only nv_sec was present before.
    const std::string nvBlock = "nv=" + d + "/nv.db\r\n{\r\nSecurityDatabase=nv_sec\r\n}\r\n";
    // Lines already present are set where they stand, and nv keeps no block then. A key spelled in
    // capitals is found and written in lower case. "nv_sec = " with blanks does not count as that
    // key, so the whole block is appended. Every line break comes back as CRLF, and the text
    // encoding and byte-order mark are kept.
    const struct {
        const char* Name;
        std::string Before;
        std::string After;
    } cases[] = {
        {"existing nv line set in place without a block", "x\r\nnv=D:\\Alt\\nv.db\r\ny\r\n",
         "x\r\nnv=" + d + "/nv.db\r\ny\r\nnv_sec=" + d + "/nv_sec.db\r\n" + rest7},
        {"capitals found and respelled", "NV=D:\\Alt\\nv.db\n",
         "nv=" + d + "/nv.db\r\nnv_sec=" + d + "/nv_sec.db\r\n" + rest7},
        {"blanks around the sign are another name", "nv_sec = D:\\Alt\\nv_sec.db\r\n",
         "nv_sec = D:\\Alt\\nv_sec.db\r\n" + AliasBlock(d)},
        {"no final line break", "# end", "# end\r\n" + AliasBlock(d)},
        {"bare CR line breaks", "a\rb\r", "a\r\nb\r\n" + AliasBlock(d)},
        {"empty file", "", AliasBlock(d)},
        {"UTF-8 with mark keeps its mark", "\xEF\xBB\xBF# Datenbanken f\xC3\xBCr Norvano\r\n",
         "\xEF\xBB\xBF# Datenbanken f\xC3\xBCr Norvano\r\n" + AliasBlock(d)},
        {"Windows-1252 umlauts come back as they were",
         "# Gr\xF6\xDF"
         "e und \x80\r\n",
         "# Gr\xF6\xDF"
         "e und \x80\r\n" +
             AliasBlock(d)},
        {"existing user database gets no block", "nv_sec=old\r\n",
         "nv_sec=" + d + "/nv_sec.db\r\n" + nvBlock + rest7},
    };
    // Each case rewrites the file from scratch, so no case depends on another.
    for (const auto& c : cases) {
        Write(FConf, c.Before);
        WriteDatabaseAliases(FConf, FData);
        EXPECT_EQ(testbed::ReadAll(FConf), c.After) << c.Name;
    }
}

// A UTF-16 LE file with byte-order mark is read and written back in that same encoding.
TEST_F(FirebirdConfigTest, Utf16FileComesBackInUtf16) {
    std::string text = "# Größe\r\n";
    Write(FConf, EncodeText(text, TextEncoding::Utf16LeBom));
    WriteDatabaseAliases(FConf, FData);
    EXPECT_EQ(testbed::ReadAll(FConf), EncodeText(text + AliasBlock(FData), TextEncoding::Utf16LeBom));
}

// A missing databases.conf is not created, and an existing one is left untouched when the data
// folder does not exist.
TEST_F(FirebirdConfigTest, MissingFileOrFolderWritesNothing) {
    WriteDatabaseAliases(FConf, FData);
    EXPECT_FALSE(fs::exists(FConf));
    Write(FConf, "x\r\n");
    WriteDatabaseAliases(FConf, (FDir / "missing").string());
    EXPECT_EQ(testbed::ReadAll(FConf), "x\r\n");
}

// A commented default such as "#Key = value" is made active with the new value where it stood. An
// active line takes precedence and leaves the comment alone. A key found nowhere is appended at
// the end. Key matching is case-sensitive.
TEST_F(FirebirdConfigTest, FirebirdConfKeysAreSetWhereTheirDefaultsStood) {
    const std::string conf = (FDir / "firebird.conf").string();
    const struct {
        const char* Name;
        std::string Before;
        std::string After;
    } cases[] = {
        {"commented defaults made active",
         "# Ports\r\n#RemoteServicePort = 3050\r\n#RemoteAuxPort = 0\r\n#Other = 1\r\n",
         "# Ports\r\nRemoteServicePort=3050\r\nRemoteAuxPort=3051\r\n#Other = 1\r\n"},
        {"active line set in place, comment untouched",
         "RemoteServicePort=4000\r\n#RemoteServicePort = 3050\r\n",
         "RemoteServicePort=3050\r\n#RemoteServicePort = 3050\r\nRemoteAuxPort=3051\r\n"},
        {"missing keys appended last", "# nothing\n",
         "# nothing\r\nRemoteServicePort=3050\r\nRemoteAuxPort=3051\r\n"},
        {"empty active value: default un-commented, then the empty line set",
         "RemoteAuxPort=\r\n#RemoteAuxPort = 0\r\n",
         "RemoteAuxPort=3051\r\nRemoteAuxPort=0\r\nRemoteServicePort=3050\r\n"},
        {"text before the # is dropped, a second = ends the value", "  ;#RemoteServicePort = 3050 = x\r\n",
         "RemoteServicePort=3050\r\nRemoteAuxPort=3051\r\n"},
        {"pattern is case-sensitive", "#remoteserviceport = 1\r\n",
         "#remoteserviceport = 1\r\nRemoteServicePort=3050\r\nRemoteAuxPort=3051\r\n"},
    };
    // Both keys are set in this order, which fixes the order of appended lines: "# nothing" gets
    // RemoteServicePort before RemoteAuxPort.
    for (const auto& c : cases) {
        Write(conf, c.Before);
        SetFirebirdConfValue(conf, "RemoteServicePort", "3050");
        SetFirebirdConfValue(conf, "RemoteAuxPort", "3051");
        EXPECT_EQ(testbed::ReadAll(conf), c.After) << c.Name;
    }
    // With the file removed, setting a value must not create it.
    fs::remove(conf);
    SetFirebirdConfValue(conf, "RemoteServicePort", "3050");
    EXPECT_FALSE(fs::exists(conf));
}

TEST_F(FirebirdConfigTest, EditsReportEachChangedKeyWithItsOldAndNewValue) {
    const std::string conf = (FDir / "firebird.conf").string();
    Write(conf, "#RemoteServicePort = 3050\r\nRemoteAuxPort=7\r\nWireCrypt=Enabled\r\n");
    std::vector<ConfChange> changes = SetFirebirdConfValue(conf, "RemoteServicePort", "3050");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].File, conf);
    EXPECT_EQ(changes[0].Key, "RemoteServicePort");
    // A key that was only commented out reports an empty old value.
    EXPECT_EQ(changes[0].OldValue, "");
    EXPECT_EQ(changes[0].NewValue, "3050");
    changes = SetFirebirdConfValue(conf, "RemoteAuxPort", "3051");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].OldValue, "7");
    // Setting the same value again changes nothing and reports no change.
    EXPECT_TRUE(SetFirebirdConfValue(conf, "RemoteAuxPort", "3051").empty()); // nothing changed

    // Every alias once, although the security block repeats its own key.
    Write(FConf, "# aliases\r\n");
    // The security key is written in seven blocks but must be reported once, and each alias once.
    changes = WriteDatabaseAliases(FConf, FData);
    std::vector<std::string> keys;
    for (const ConfChange& change : changes)
        keys.push_back(change.Key);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "SecurityDatabase"), 1);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "nv_img"), 1);
    // A second run with the same folder leaves the file as it is and reports nothing.
    EXPECT_TRUE(WriteDatabaseAliases(FConf, FData).empty());
}

// Only the first commented line of the key is made active, and a line without "=" becomes the key
// with an empty value.
TEST_F(FirebirdConfigTest, UncommentWithoutEqualsSignGivesAnEmptyValue) {
    std::vector<std::string> lines = {"#RemoteAuxPort", "#RemoteAuxPort = 9"};
    UncommentConfKey(lines, "RemoteAuxPort");
    EXPECT_EQ(lines, (std::vector<std::string>{"RemoteAuxPort=", "#RemoteAuxPort = 9"}));
}

// After the rewrite the file must keep owner read/write plus group read, and the folder must hold
// only the three entries it had before.
TEST_F(FirebirdConfigTest, RewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
    Write(FConf, "x\r\n");
    fs::permissions(FConf, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteDatabaseAliases(FConf, FData);
    EXPECT_EQ(fs::status(FConf).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(FDir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Daten", "Neu", "databases.conf"}));
}

TEST_F(FirebirdConfigTest, FailedWriteRaisesAndLeavesTheFileAsItWas) {
    Write(FConf, "before\r\n");
    // The temporary file cannot be made where a folder of its name stands (root too is refused).
    fs::create_directory(FConf + ".tvnew");
    try {
        WriteDatabaseAliases(FConf, FData);
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        std::string message = e.what();
        // The exception message must name the file and carry the system's reason.
        EXPECT_NE(message.find(FConf), std::string::npos) << message;
        EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
    }
    EXPECT_EQ(testbed::ReadAll(FConf), "before\r\n");
    fs::remove(FConf + ".tvnew");

    // With owner write removed from the folder, no temporary file can be made there, so the call
    // throws and the file keeps its old bytes.
    if (geteuid() != 0) { // permissions bind everyone but root
        fs::permissions(FDir, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_THROW(SetFirebirdConfValue(FConf, "RemoteAuxPort", "3051"), std::exception);
        EXPECT_EQ(testbed::ReadAll(FConf), "before\r\n");
    }
}

// GetFirebirdRoot reads DefaultInstance under the instances key: a value that is missing or empty,
// or a missing key, gives false and an empty folder.
TEST_F(FirebirdConfigTest, RegisteredServerFolder) {
    const std::string key =
        "Windows Registry Editor Version 5.00\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances]\r\n";
    const struct {
        const char* Name;
        std::string Registry;
        bool Found;
        const char* Folder;
    } cases[] = {
        {"default instance", key + "\"DefaultInstance\"=\"/opt/firebird/\"\r\n", true, "/opt/firebird/"},
        {"value missing", key, false, ""},
        {"value empty", key + "\"DefaultInstance\"=\"\"\r\n", false, ""},
        {"key missing", "Windows Registry Editor Version 5.00\r\n", false, ""},
    };
    for (const auto& c : cases) {
        RegistrySnapshot registry(RegistryData::Parse(c.Registry));
        std::string folder;
        EXPECT_EQ(GetFirebirdRoot(registry, folder), c.Found) << c.Name;
        EXPECT_EQ(folder, c.Folder) << c.Name;
    }
    // A DWORD value instead of a string makes GetFirebirdRoot throw rather than return false.
    RegistrySnapshot numeric(RegistryData::Parse(key + "\"DefaultInstance\"=dword:00000001\r\n"));
    std::string folder;
    EXPECT_THROW(GetFirebirdRoot(numeric, folder), ERegistryException);
}

} // namespace
} // namespace tv
