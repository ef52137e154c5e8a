#include "host/Registry.h"

#include <gtest/gtest.h>

#include "util/TextFile.h"

namespace tv {
namespace {

const char* const MachineReg =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\r\n"
    "\"ProgramFilesDir\"=\"C:\\\\Program Files (x86)\"\r\n"
    "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
    "\"Version\"=dword:00000006\r\n"
    "\"Blob\"=hex:01,02\r\n"
    "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):41,00,00,00,00,00\r\n"
    "\"EmptyBlob\"=hex:\r\n"
    "\"EmptyNumber\"=hex(4):\r\n"
    "@=\"default value\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances]\r\n"
    "\"DefaultInstance\"=\"C:\\\\Program Files\\\\Firebird\\\\Firebird_3_0\\\\\"\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
    "\"User\"=\"not the machine\"\r\n";

TEST(Registry, KeysExistListedOrAsParents) {
    RegistrySnapshot registry(RegistryData::Parse(MachineReg));
    const struct {
        const char* Path;
        bool Exists;
    } cases[] = {
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion", true},
        {"\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", true},
        {"software\\microsoft\\windows\\currentversion", true},
        {"SOFTWARE\\Microsoft", true},
        {"SOFTWARE", true},
        {"SOFTWARE\\Micro", false},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", false},
        {"Software\\Other", false}, // a key of the user's root, not the machine's
    };
    for (const auto& c : cases)
        EXPECT_EQ(registry.KeyExists(c.Path), c.Exists) << c.Path;
}

TEST(Registry, ReadStringGivesTextAndRefusesOtherTypes) {
    RegistrySnapshot registry(RegistryData::Parse(MachineReg));
    ASSERT_TRUE(registry.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows\\CurrentVersion"));
    EXPECT_EQ(registry.ReadString("ProgramFilesDir"), "C:\\Program Files (x86)");
    EXPECT_EQ(registry.ReadString("programfilesdir"), "C:\\Program Files (x86)");
    EXPECT_EQ(registry.ReadString("Quoted"), "say \"hi\"");
    EXPECT_EQ(registry.ReadString("Expand"), "%A%"); // not expanded
    EXPECT_EQ(registry.ReadString(""), "default value");
    EXPECT_EQ(registry.ReadString("Missing"), "");
    for (const char* name : {"EmptyBlob", "EmptyNumber"}) // no data reads empty, whatever the type
        EXPECT_EQ(registry.ReadString(name), "") << name;
    for (const char* name : {"Version", "Blob", "Multi"}) {
        try {
            registry.ReadString(name);
            ADD_FAILURE() << name << " read as text";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Ungültiger Datentyp für '") + name + "'");
        }
    }
}

TEST(Registry, OpenKeyReadOnlyFailsQuietlyForAMissingKey) {
    RegistrySnapshot registry(RegistryData::Parse(MachineReg));
    EXPECT_FALSE(registry.OpenKeyReadOnly("SOFTWARE\\Nobody"));
    EXPECT_EQ(registry.ReadString("ProgramFilesDir"), ""); // no key open
    EXPECT_TRUE(registry.OpenKeyReadOnly("\\SOFTWARE\\Firebird Project\\Firebird Server\\Instances"));
    EXPECT_EQ(registry.ReadString("DefaultInstance"), "C:\\Program Files\\Firebird\\Firebird_3_0\\");
}

TEST(Registry, AnEmptyTextIsAnEmptyRegistryAndEitherHeaderOpensOne) {
    for (const std::string& text : {std::string(), std::string("\r\n  \r\n"), std::string("\xEF\xBB\xBF")}) {
        RegistrySnapshot registry(RegistryData::Parse(text));
        EXPECT_FALSE(registry.KeyExists("SOFTWARE")) << text;
    }
    for (const char* header : {"Windows Registry Editor Version 5.00", "REGEDIT4"}) {
        RegistrySnapshot registry(
            RegistryData::Parse(std::string(header) + "\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"));
        EXPECT_TRUE(registry.KeyExists("SOFTWARE\\X")) << header;
    }
}

// A registry that cannot be read whole is never taken for one with less in it: what is
// installed would be unknown, not absent.
TEST(Registry, ATextThatIsNoRegistryFileIsRefusedNamingItsLine) {
    const std::string header = "Windows Registry Editor Version 5.00\r\n";
    const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n";
    const struct {
        const char* Name;
        std::string Text;
        std::string Message;
    } cases[] = {
        {"no header", "garbage\r\n" + key,
         "Die erste Zeile ist nicht \"Windows Registry Editor Version 5.00\", es ist keine Registry-Datei"},
        {"UTF-16 without a byte-order mark", std::string("W\0i\0n\0", 6) + "\r\n",
         "es ist keine Registry-Datei"},
        {"random bytes", std::string("\x8F\x01\xFE\x00\x13", 5), "es ist keine Registry-Datei"},
        {"a value before any key", header + "\"x\"=\"1\"\r\n", "Zeile 2 ist fehlerhaft: \"x\"=\"1\""},
        {"a broken key", header + key + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Y\r\n",
         "Zeile 3 ist fehlerhaft: [HKEY_LOCAL_MACHINE\\SOFTWARE\\Y"},
        {"an unterminated name", header + key + "\"Name=\"x\r\n", "Zeile 3 ist fehlerhaft: \"Name=\"x"},
        {"an unterminated value", header + "\r\n" + key + "\"Name\"=\"x\r\n",
         "Zeile 4 ist fehlerhaft: \"Name\"=\"x"},
        {"an unquoted value", header + key + "\"Name\"=x\r\n", "Zeile 3 ist fehlerhaft: \"Name\"=x"},
        {"text after the value", header + key + "\"Name\"=\"x\" y\r\n",
         "Zeile 3 ist fehlerhaft: \"Name\"=\"x\" y"},
        {"no equals sign", header + key + "\"Name\"\r\n", "Zeile 3 ist fehlerhaft: \"Name\""},
        {"a number that is none", header + key + "\"N\"=dword:xyz\r\n",
         "Zeile 3 ist fehlerhaft: \"N\"=dword:xyz"},
        {"a bare word", header + key + "this line is malformed\r\n",
         "Zeile 3 ist fehlerhaft: this line is malformed"},
        {"a long line, shortened", header + key + std::string(200, 'z') + "\r\n",
         "Zeile 3 ist fehlerhaft: " + std::string(80, 'z') + "…"},
    };
    for (const auto& c : cases) {
        try {
            RegistryData::Parse(c.Text);
            ADD_FAILURE() << c.Name << ": taken";
        } catch (const Failure& e) {
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
        }
    }
}

TEST(Registry, BytesWithoutAMarkAreUtf8WhereTheyAreWellFormedAndWindows1252Otherwise) {
    const std::string text = "Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"
                             "\"Folder\"=\"/srv/Mäschine mit Blank #1\"\r\n";
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Ansi}) {
        RegistrySnapshot registry(RegistryData::Parse(EncodeText(text, encoding)));
        ASSERT_TRUE(registry.OpenKeyReadOnly("SOFTWARE\\X"));
        EXPECT_EQ(registry.ReadString("Folder"), "/srv/Mäschine mit Blank #1") << static_cast<int>(encoding);
    }
}

TEST(Registry, Utf16FileAsRegeditWritesIt) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Müller]\r\n\"Name\"=\"Größe\"\r\n";
    RegistrySnapshot registry(RegistryData::Parse(EncodeText(text, TextEncoding::Utf16LeBom)));
    ASSERT_TRUE(registry.OpenKeyReadOnly("SOFTWARE\\MÜLLER"));
    EXPECT_EQ(registry.ReadString("Name"), "Größe");
}

TEST(Registry, DeletionLinesRemoveValuesAndKeys) {
    std::string text = "Windows Registry Editor Version 5.00\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\A]\r\n\"x\"=\"1\"\r\n\"y\"=\"2\"\r\n\"x\"=-\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B\\Sub]\r\n\"z\"=\"3\"\r\n"
                       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\BB]\r\n"
                       "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\r\n\"ignored\"=\"4\"\r\n";
    RegistryData data = RegistryData::Parse(text);
    EXPECT_EQ(data.FindValue("SOFTWARE\\A", "x"), nullptr);
    ASSERT_NE(data.FindValue("SOFTWARE\\A", "y"), nullptr);
    EXPECT_FALSE(data.HasKey("SOFTWARE\\B"));
    EXPECT_FALSE(data.HasKey("SOFTWARE\\B\\Sub"));
    EXPECT_TRUE(data.HasKey("SOFTWARE\\BB")); // a sibling that only shares the start of the name
}

TEST(Registry, ThirtyTwoBitViewOfA64BitMachineSeesWow6432NodeAsSoftware) {
    const std::string text =
        "Windows Registry Editor Version 5.00\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App_is1]\r\n"
        "\"DisplayName\"=\"Norvano 6\"\r\n";
    const std::string wow = "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App_is1";
    RegistrySnapshot view64(RegistryData::Parse(text), true);
    EXPECT_TRUE(view64.KeyExists(wow));
    EXPECT_TRUE(view64.KeyExists("\\software\\wow6432node\\Microsoft"));
    EXPECT_FALSE(view64.KeyExists("SOFTWARE\\WOW6432NodeX\\Microsoft"));
    ASSERT_TRUE(view64.OpenKeyReadOnly(wow));
    EXPECT_EQ(view64.ReadString("DisplayName"), "Norvano 6");

    RegistrySnapshot view32(RegistryData::Parse(text), false);
    EXPECT_FALSE(view32.KeyExists(wow));
}

} // namespace
} // namespace tv
