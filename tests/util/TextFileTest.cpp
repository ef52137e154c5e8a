/*
 * Checks the text codec. DecodeText picks the encoding from a byte order mark and otherwise reads
 * the bytes as Windows-1252. EncodeText writes each encoding so that decoding gives back the same
 * text and encoding. SplitLines breaks at any of the three line ends, and ReadFileBytes names both
 * path and reason when it fails. IsUtf8 and DecodeTextPreferringUtf8 treat well-formed unmarked
 * bytes as UTF-8. Each table-driven test streams the case name or bytes into its failure message,
 * so a failing row can be found.
 */
#include "util/TextFile.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(TextFile, DecodesByByteOrderMarkOrAsWindows1252) {
    // The UTF-16 rows build their bytes with std::string(pointer, length) because they contain NUL
    // bytes, which would end a plain literal early. In the odd-length row, the 5 bytes are the
    // mark, "A",0 and a lone "B"; the unpaired last byte yields nothing, so the text is just "A".
    // In the lone-surrogate row, a high surrogate with no low one after it becomes the three-byte
    // replacement character before the "A". In the surrogate-pair row, the two 16-bit units come
    // out as a single four-byte UTF-8 sequence.
    const struct {
        const char* Name;
        std::string Bytes;
        std::string Text;
        TextEncoding Encoding;
    } cases[] = {
        {"UTF-8 with mark",
         "\xEF\xBB\xBF"
         "F\xC3\xBCr",
         "Für", TextEncoding::Utf8Bom},
        {"UTF-16 LE",
         std::string("\xFF\xFE"
                     "F\0\xFC\0r\0",
                     8),
         "Für", TextEncoding::Utf16LeBom},
        {"UTF-16 BE", std::string("\xFE\xFF\0F\0\xFC\0r", 8), "Für", TextEncoding::Utf16BeBom},
        {"ANSI umlaut", "F\xFCr", "Für", TextEncoding::Ansi},
        {"ANSI euro and quotes", "\x80 \x93x\x94", "€ “x”", TextEncoding::Ansi},
        {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80",
         TextEncoding::Utf16LeBom},
        {"UTF-16 odd last byte dropped",
         std::string("\xFF\xFE"
                     "A\0B",
                     5),
         "A", TextEncoding::Utf16LeBom},
        {"UTF-16 lone surrogate replaced",
         std::string("\xFF\xFE\x00\xD8"
                     "A\0",
                     6),
         "\xEF\xBF\xBD"
         "A",
         TextEncoding::Utf16LeBom},
        {"empty", "", "", TextEncoding::Ansi},
    };
    for (const auto& c : cases) {
        // Text with no mark, including the empty input, is reported as Ansi.
        DecodedText decoded = DecodeText(c.Bytes);
        EXPECT_EQ(decoded.Text, c.Text) << c.Name;
        EXPECT_EQ(decoded.Encoding, c.Encoding) << c.Name;
    }
}

TEST(TextFile, EncodingRoundTripsEveryForm) {
    // The text holds CRLF line ends, umlauts and the euro sign, all of which exist in the
    // single-byte code page. That lets every form, Ansi included, round-trip it exactly.
    const std::string text = "[UpdFileDescr]\r\nSolan=Fahrzeugmodelle;Ersatzteile für Händler €\r\n";
    for (TextEncoding encoding :
         {TextEncoding::Ansi, TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Utf16BeBom}) {
        std::string bytes = EncodeText(text, encoding);
        DecodedText back = DecodeText(bytes);
        EXPECT_EQ(back.Text, text) << static_cast<int>(encoding);
        // The decoder must find the same encoding again from the written bytes alone, so each
        // encoded form has to be recognisable.
        EXPECT_EQ(back.Encoding, encoding);
    }
    // Characters outside the code page become "?", as Windows' own conversion does.
    EXPECT_EQ(EncodeText("a\xE2\x88\x9E"
                         "b",
                         TextEncoding::Ansi),
              "a?b");
}

// A "\r\n" pair counts as one break, and a lone "\r" or "\n" counts as one each. A final break
// adds no empty line, so "a\r\n" gives one line and "\n" gives one empty line. "a\r\r\nb" is a
// lone "\r" followed by a pair, which leaves an empty line between "a" and "b". Empty text gives
// no lines at all, while a single blank is one line.
TEST(TextFile, SplitsAtCrLfAndCrLf) {
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
        {" ", {" "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLines(c.Text), c.Lines);
}

TEST(TextFile, ReadingAMissingFileSaysWhichAndWhy) {
    try {
        ReadFileBytes("/nonexistent/folder/install.ini");
        // Reached only when ReadFileBytes returns instead of throwing.
        FAIL() << "no failure";
    } catch (const std::exception& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("/nonexistent/folder/install.ini"), std::string::npos) << message;
        // The reason text comes from the system's message for the missing file, after the path.
        EXPECT_NE(message.find("No such file"), std::string::npos) << message;
    }
}

} // namespace
} // namespace tv

namespace tv {
namespace {

// The empty string and plain ASCII are valid. Single-byte umlauts, a lead byte cut off at the end,
// the overlong two-byte form, a three-byte sequence missing its last byte and a lead byte of F5 or
// above are all rejected.
TEST(TextFile, OnlyWellFormedBytesAreUtf8) {
    const struct {
        const char* Bytes;
        bool Utf8;
    } cases[] = {{"", true},
                 {"Daten", true},
                 {"Gr\xC3\xBC\xC3\x9F"
                  "e",
                  true},
                 {"Gr\xFC\xDF"
                  "e",
                  false},
                 {"Ende \xC3", false},
                 {"\xC0\xAF", false},
                 {"\xE2\x82\xAC", true},
                 {"\xE2\x82", false},
                 {"\xF5\x80\x80\x80", false}};
    // The bytes are streamed into the failure message even when they are not valid text.
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8(c.Bytes), c.Utf8) << c.Bytes;
}

// A POSIX file's paths are the file system's bytes: UTF-8 where they are well-formed,
// whatever a reader of Windows files would take them for.
TEST(TextFile, PreferringUtf8TakesWellFormedBytesAsUtf8AndLeavesMarksTheirSay) {
    // Unmarked well-formed bytes, plain ASCII included, come back as Utf8, the form without a
    // mark. Ill-formed unmarked bytes fall back to Ansi and are converted. A byte order mark
    // decides the encoding even here.
    const struct {
        std::string Bytes;
        std::string Text;
        TextEncoding Encoding;
    } cases[] = {
        {"M\xC3\xA4schine", "M\xC3\xA4schine", TextEncoding::Utf8},
        {"M\xE4schine", "M\xC3\xA4schine", TextEncoding::Ansi},
        {"\xEF\xBB\xBFM\xC3\xA4schine", "M\xC3\xA4schine", TextEncoding::Utf8Bom},
        {EncodeText("M\xC3\xA4schine", TextEncoding::Utf16LeBom), "M\xC3\xA4schine",
         TextEncoding::Utf16LeBom},
        {"plain", "plain", TextEncoding::Utf8},
    };
    for (const auto& c : cases) {
        const DecodedText decoded = DecodeTextPreferringUtf8(c.Bytes);
        EXPECT_EQ(decoded.Text, c.Text) << c.Bytes;
        EXPECT_EQ(decoded.Encoding, c.Encoding) << c.Bytes;
        // Encoding the decoded text with the reported encoding must reproduce the input byte for
        // byte. This is why unmarked UTF-8 needs its own Utf8 value, distinct from Utf8Bom.
        EXPECT_EQ(EncodeText(decoded.Text, decoded.Encoding), c.Bytes) << "written back as read: " << c.Bytes;
    }
}

} // namespace
} // namespace tv
