// The file of a download that goes on after a break: what each answer to a further try
// does to the bytes on disk and to their digest.
#include "source/ResumingFile.h"

#include <filesystem>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "support/Files.h"
#include "util/Paths.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

std::string Sha256Of(const std::string& bytes) {
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    return digest.HexDigest();
}

AnswerHead Head(int status, std::string etag = "", std::string lastModified = "", bool hasRange = false,
                std::uint64_t first = 0) {
    AnswerHead head;
    head.Status = status;
    head.ETag = std::move(etag);
    head.LastModified = std::move(lastModified);
    head.HasRange = hasRange;
    head.RangeFirst = first;
    return head;
}

TEST(ResumingFile, EachAnswerToAFurtherTryContinuesRestartsOrIsRefused) {
    const fs::path path = fs::temp_directory_path() / ("tv-resume-" + std::to_string(getpid()));
    const struct {
        const char* Name;
        AnswerHead Second;
        std::string SecondBody;
        std::string File; // empty: the second answer is refused
    } cases[] = {
        {"continued from exactly the bytes on disk", Head(206, "", "", true, 5), "fghij", "abcdefghij"},
        {"a server that ignores ranges sends it whole", Head(200, "\"v1\""), "abcdefghij", "abcdefghij"},
        {"a changed file arrives whole", Head(200, "\"v2\""), "0123456789", "0123456789"},
        {"a range that does not continue the file", Head(206, "", "", true, 4), "efghij", ""},
        {"a 206 without its range", Head(206), "fghij", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResumingFile file(path.string(), path.string());
        file.BeginTry();
        file.BeforeBody(Head(200, "\"v1\"", "Tue, 08 Dec 2026 10:00:00 GMT"));
        file.Write("abcde", 5); // and then the line broke
        EXPECT_TRUE(file.BodyStarted());
        EXPECT_EQ(file.Validator(), "\"v1\"");
        file.BeginTry();
        EXPECT_FALSE(file.BodyStarted());
        if (c.File.empty()) {
            EXPECT_THROW(file.BeforeBody(c.Second), RangeMismatch);
            continue;
        }
        file.BeforeBody(c.Second);
        file.Write(c.SecondBody.data(), c.SecondBody.size());
        file.Close();
        EXPECT_EQ(testbed::ReadAll(path), c.File);
        EXPECT_EQ(file.HexDigest(), Sha256Of(c.File)); // the digest ran along, no second read
        EXPECT_EQ(file.Offset(), c.Second.Status == 206 ? 5u : 0u);
    }
    fs::remove(path);
}

TEST(ResumingFile, AWeakETagCannotGuardARangeLastModifiedDoes) {
    const fs::path path = fs::temp_directory_path() / ("tv-resume-weak-" + std::to_string(getpid()));
    ResumingFile file(path.string(), path.string());
    file.BeforeBody(Head(200, "W/\"v1\"", "Tue, 08 Dec 2026 10:00:00 GMT"));
    EXPECT_EQ(file.Validator(), "Tue, 08 Dec 2026 10:00:00 GMT");
    file.BeforeBody(Head(200, "W/\"v1\""));
    EXPECT_EQ(file.Validator(), ""); // nothing to guard a range with: such a file starts anew
    file.Close();
    fs::remove(path);
}

// A download's pieces come in any size: small ones are gathered, large ones written where
// they lie. However they alternate, and wherever a redirect rewinds, the file holds the
// bytes in their order.
TEST(FileSink, PiecesOfEverySizeLandInTheirOrder) {
    const fs::path path = fs::temp_directory_path() / ("tv-sink-" + std::to_string(getpid()));
    constexpr size_t K = 1024;
    const struct {
        const char* Name;
        std::vector<size_t> Pieces;
        size_t MarkAfter; // pieces before the mark; the rest is rewound and written again
    } cases[] = {
        {"small, then large while small ones wait", {100, 70 * K, 10, 128 * K, 1}, 5},
        {"small ones past the gathering's size", {50 * K, 50 * K, 50 * K, 50 * K, 3}, 5},
        {"one byte, then a mebibyte", {1, 1024 * K}, 2},
        {"rewound while small ones wait", {16 * K, 16 * K, 200 * K, 5, 7}, 2},
        {"rewound after a large one", {70 * K, 3, 70 * K}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string expected;
        {
            FileSink sink(Utf8Of(path));
            auto write = [&](size_t index, char salt) {
                std::string piece(c.Pieces[index], '\0');
                for (size_t i = 0; i < piece.size(); ++i)
                    piece[i] = static_cast<char>((i + index * 7 + static_cast<size_t>(salt)) % 251);
                sink.Write(piece.data(), piece.size());
                return piece;
            };
            for (size_t i = 0; i < c.Pieces.size(); ++i) {
                if (i == c.MarkAfter) sink.Mark();
                const std::string piece = write(i, 0);
                if (i < c.MarkAfter) expected += piece;
            }
            if (c.MarkAfter < c.Pieces.size()) {
                sink.Rewind();
                EXPECT_EQ(sink.Size(), expected.size());
                for (size_t i = c.MarkAfter; i < c.Pieces.size(); ++i)
                    expected += write(i, 1);
            }
            EXPECT_EQ(sink.Size(), expected.size());
            sink.Close();
        }
        EXPECT_TRUE(testbed::ReadAll(path) == expected);
    }
    fs::remove(path);
}

} // namespace
} // namespace tv
