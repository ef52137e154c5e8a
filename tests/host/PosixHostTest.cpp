#include "host/posix/PosixHost.h"
#include "host/AtomicFile.h"
#include "host/FileIo.h"
#include "host/Machine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "support/ScriptedHost.h"
#include "util/TextFile.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }

private:
    const char* FName;
    std::optional<std::string> FOld;
};

class PosixHostTest : public testing::Test {
protected:
    void SetUp() override {
        FDir = fs::temp_directory_path() / ("tv-host-" + std::to_string(getpid()));
        fs::create_directories(FDir / "real");
        fs::create_directory_symlink(FDir / "real", FDir / "link");
    }
    void TearDown() override { fs::remove_all(FDir); }

    void WriteRegistry(const std::string& text) {
        std::ofstream(FDir / "registry.reg", std::ios::binary) << text;
    }

    NoDialogs FDialogs;
    PosixHost FHost{FDialogs};
    fs::path FDir;
};

// A password taken from the environment is gone from it: a program started afterwards (a
// child inherits the environment) cannot read it.
TEST_F(PosixHostTest, ATakenVariableIsGoneForEveryProgramStartedLater) {
    setenv("TV_TEST_SECRET", "Geheim-42x", 1);
    EXPECT_EQ(TakeEnvironmentVariable("TV_TEST_SECRET"), "Geheim-42x");
    EXPECT_EQ(std::getenv("TV_TEST_SECRET"), nullptr);
    EXPECT_EQ(std::system("test -z \"${TV_TEST_SECRET+set}\""), 0);
    EXPECT_EQ(TakeEnvironmentVariable("TV_TEST_SECRET"), "");
}

// A file that holds what others must not read is never readable by them, not even while it
// is written: whatever mode the file it replaces, or a leftover temporary, had.
TEST_F(PosixHostTest, AnOwnerOnlyFileIsReadableByItsOwnerAlone) {
    const fs::path note = FDir / "tvinstall.running";
    const auto mode = [](const fs::path& path) { return fs::status(path).permissions() & fs::perms::all; };
    ReplaceFileContent(note.string(), "open to all");
    fs::permissions(note, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    std::ofstream(TemporaryNameOf(note.string())) << "a leftover";
    fs::permissions(TemporaryNameOf(note.string()), fs::perms::all);
    ReplaceFileContent(note.string(), "Beginn", true);
    EXPECT_EQ(mode(note), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(testbed::ReadAll(note), "Beginn");
    ReplaceFileContent(note.string(), "shared"); // without the flag a file keeps the mode it had
    EXPECT_EQ(mode(note), fs::perms::owner_read | fs::perms::owner_write);
}

// A folder and a link to it lie on one volume, a folder and the process file system not; a
// folder that is not there cannot say.
TEST_F(PosixHostTest, FoldersOnOneVolumeAndOnAnother) {
    EXPECT_EQ(OnOneVolume((FDir / "real").string(), (FDir / "link").string()), std::optional<bool>(true));
    EXPECT_EQ(OnOneVolume(FDir.string(), "/proc"), std::optional<bool>(false));
    EXPECT_EQ(OnOneVolume(FDir.string(), (FDir / "missing").string()), std::nullopt);
}

TEST_F(PosixHostTest, TempFolderFollowsTmpAndTemp) {
    const std::string real = fs::canonical(FDir / "real").string();
    const std::string missing = (FDir / "missing").string();
    fs::create_directories(FDir / "system");
    const std::string system = fs::canonical(FDir / "system").string();
    ScopedEnv tmpdir("TMPDIR", system);
    const struct {
        const char* Name;
        std::optional<std::string> Tmp, Temp;
        std::string Expected;
    } cases[] = {
        {"neither set: the system's folder", std::nullopt, std::nullopt, system},
        {"TMP alone is not enough", real, std::nullopt, system},
        {"TEMP alone is not enough", std::nullopt, real, system},
        {"TMP empty", std::string(), real, system},
        {"TEMP empty", real, std::string(), system},
        {"TEMP wins", "/somewhere/else", real, real},
        {"long form of a linked folder", "x", (FDir / "link").string(), real},
        {"trailing delimiter removed", "x", real + "/", real},
        {"missing folder kept as it is", "x", missing + "/", missing},
        {"not expanded", "x", "$HOME/tmp", "$HOME/tmp"},
    };
    for (const auto& c : cases) {
        ScopedEnv tmp("TMP", c.Tmp);
        ScopedEnv temp("TEMP", c.Temp);
        EXPECT_EQ(FHost.TempFolder(), c.Expected) << c.Name;
    }
    // Never the current directory, whatever TMPDIR holds.
    ScopedEnv relative("TMPDIR", "relative"), tmp("TMP", std::nullopt), temp("TEMP", std::nullopt);
    EXPECT_EQ(FHost.TempFolder(), fs::canonical("/tmp").string());
}

TEST_F(PosixHostTest, ProgramFilesFolderComesFromTheRegistryFile) {
    const std::string key = "Windows Registry Editor Version 5.00\r\n"
                            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n";
    const struct {
        const char* Name;
        std::optional<std::string> File; // nullopt: no file
        std::string Expected;
    } cases[] = {
        {"value", key + "\"ProgramFilesDir\"=\"/opt/programs\"\r\n", "/opt/programs"},
        {"trailing delimiter removed", key + "\"ProgramFilesDir\"=\"/opt/programs/\"\r\n", "/opt/programs"},
        {"value of another type", key + "\"ProgramFilesDir\"=dword:00000001\r\n", ""},
        {"value missing", key, ""},
        {"file missing", std::nullopt, ""},
        {"file empty", std::string(), ""},
    };
    for (const auto& c : cases) {
        fs::remove(FDir / "registry.reg");
        if (c.File) WriteRegistry(*c.File);
        ScopedEnv registry("TVINSTALL_REGISTRY", (FDir / "registry.reg").string());
        EXPECT_EQ(FHost.ProgramFilesFolder(), c.Expected) << c.Name;
    }
    ScopedEnv none("TVINSTALL_REGISTRY", std::nullopt);
    EXPECT_EQ(FHost.ProgramFilesFolder(), "");
}

TEST_F(PosixHostTest, RegistryIsReadAnewForEveryQuery) {
    ScopedEnv registry("TVINSTALL_REGISTRY", (FDir / "registry.reg").string());
    const std::string path = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App_is1";
    EXPECT_FALSE(FHost.OpenRegistry()->KeyExists(path));
    WriteRegistry("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\" + path + "]\r\n");
    EXPECT_TRUE(FHost.OpenRegistry()->KeyExists(path));
}

TEST_F(PosixHostTest, ARegistryFileThatCannotBeReadIsAFailureThatNamesIt) {
    const std::string file = (FDir / "registry.reg").string();
    ScopedEnv registry("TVINSTALL_REGISTRY", file);
    const struct {
        const char* Name;
        std::function<void()> Make;
        std::string Reason;
    } cases[] = {
        {"not a registry", [this] { WriteRegistry(std::string("\x00\x01garbage", 9)); },
         "es ist keine Registry-Datei"},
        {"a malformed line",
         [this] {
             WriteRegistry(
                 "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n\"a\"=b\r\n");
         },
         "Zeile 3 ist fehlerhaft: \"a\"=b"},
        {"a folder", [&file] { fs::create_directory(file); }, "kann nicht gelesen werden: Is a directory"},
    };
    for (const auto& c : cases) {
        fs::remove_all(file);
        c.Make();
        try {
            FHost.OpenRegistry();
            ADD_FAILURE() << c.Name << ": read";
        } catch (const Failure& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file), std::string::npos) << c.Name << ": " << message;
            EXPECT_NE(message.find(c.Reason), std::string::npos) << c.Name << ": " << message;
        }
    }
}

// A value written is read back, whatever the file's encoding, and the later one wins;
// what the file held stays.
TEST_F(PosixHostTest, AWrittenRegistryValueIsReadBackAndTheFileKeepsItsEncoding) {
    ScopedEnv registry("TVINSTALL_REGISTRY", (FDir / "registry.reg").string());
    const std::string head =
        "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Other]\r\n"
        "\"Kept\"=\"/srv/Mäschine mit Blank #1\"\r\n";
    const struct {
        const char* Name;
        std::optional<TextEncoding> Before; // none: no file
        TextEncoding After;
    } cases[] = {
        {"UTF-16", TextEncoding::Utf16LeBom, TextEncoding::Utf16LeBom},
        {"Windows-1252", TextEncoding::Ansi, TextEncoding::Ansi},
        {"UTF-8 with a mark", TextEncoding::Utf8Bom, TextEncoding::Utf8Bom},
        {"UTF-8 without one", TextEncoding::Utf8, TextEncoding::Utf8},
        {"a new file", std::nullopt, TextEncoding::Utf8},
    };
    for (const auto& c : cases) {
        fs::remove(FDir / "registry.reg");
        if (c.Before) WriteRegistry(EncodeText(head, *c.Before));
        FHost.WriteRegistryString("SOFTWARE\\Norvano\\Setup", "ManifestSerial", "5");
        FHost.WriteRegistryString("SOFTWARE\\Norvano\\Setup", "ManifestSerial", "7 \"quoted\" \\ Größe");
        EXPECT_EQ(DecodeTextPreferringUtf8(testbed::ReadAll(FDir / "registry.reg")).Encoding, c.After)
            << c.Name;
        auto reader = FHost.OpenRegistry();
        ASSERT_TRUE(reader->OpenKeyReadOnly("SOFTWARE\\Norvano\\Setup")) << c.Name;
        EXPECT_EQ(reader->ReadString("ManifestSerial"), "7 \"quoted\" \\ Größe") << c.Name;
        if (!c.Before) continue;
        ASSERT_TRUE(reader->OpenKeyReadOnly("SOFTWARE\\Other")) << c.Name;
        EXPECT_EQ(reader->ReadString("Kept"), "/srv/Mäschine mit Blank #1") << c.Name;
    }
    WriteRegistry(""); // an empty file: the header comes first
    FHost.WriteRegistryString("SOFTWARE\\Norvano\\Setup", "ManifestSerial", "8");
    EXPECT_EQ(testbed::ReadAll(FDir / "registry.reg").rfind("Windows Registry Editor Version 5.00\r\n", 0),
              0u);
    ScopedEnv none("TVINSTALL_REGISTRY", std::nullopt);
    EXPECT_THROW(FHost.WriteRegistryString("SOFTWARE\\Norvano\\Setup", "ManifestSerial", "5"), Failure);
}

TEST_F(PosixHostTest, ProgramFolderIsTheFolderOfThisProgramWithDelimiter) {
    std::string folder = FHost.ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::exists(folder + "unit_tests"));
}

#if defined(__x86_64__)
TEST_F(PosixHostTest, ProcessorOfA64BitBuildReportsLongMode) {
    EXPECT_TRUE(FHost.Is64Bits());
}
#endif

} // namespace
} // namespace tv
