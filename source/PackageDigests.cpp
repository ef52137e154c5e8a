/*
 * Reads the manifest's [SHA256] and [Size] sections into two maps keyed by the upper-cased file
 * name, and checks files on disk against them. Sha256 wraps an OpenSSL digest context that is
 * ready as soon as it is built. FileSha256 feeds a file through it one mebibyte at a time. Matches
 * compares the listed size first and hashes only a file whose size passes or cannot be read.
 */
#include "source/PackageDigests.h"

#include <filesystem>
#include <fstream>

#include <openssl/evp.h>

#include "util/Failure.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

constexpr size_t DigestHexLength = 64;
constexpr size_t FileReadBlock = 1 << 20; // one read per mebibyte

// Either letter case passes; 64 digits are the 32 bytes of a SHA-256 digest.
bool IsHexDigest(const std::string& text) {
    return text.size() == DigestHexLength &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Each byte becomes two digits, the high nibble first, so 0xA5 gives "a5".
std::string LowerHex(const unsigned char* data, size_t size) {
    static const char Digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        hex += Digits[data[i] >> 4];
        hex += Digits[data[i] & 0x0F];
    }
    return hex;
}

} // namespace

// Reset runs here so that Update can be called right after construction.
Sha256::Sha256() : FContext(EVP_MD_CTX_new()) {
    if (!FContext) throw Failure("SHA-256 ist nicht verfügbar");
    Reset();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(FContext);
}

void Sha256::Reset() {
    if (EVP_DigestInit_ex(FContext, EVP_sha256(), nullptr) != 1) throw Failure("SHA-256 ist nicht verfügbar");
}

void Sha256::Update(const void* data, size_t size) {
    EVP_DigestUpdate(FContext, data, size);
}

std::string Sha256::HexDigest() const {
    // A copy finishes, so that the running digest could go on.
    EVP_MD_CTX* copy = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const bool done =
        copy && EVP_MD_CTX_copy_ex(copy, FContext) == 1 && EVP_DigestFinal_ex(copy, digest, &size) == 1;
    EVP_MD_CTX_free(copy);
    if (!done) throw Failure("SHA-256 ist nicht verfügbar");
    return LowerHex(digest, size);
}

// An empty file yields the digest of no bytes.
std::string FileSha256(const std::string& path) {
    std::ifstream in(FilePath(path), std::ios::binary);
    if (!in) throw Failure("Die Datei " + path + " kann nicht gelesen werden.");
    Sha256 digest;
    std::string block(FileReadBlock, '\0');
    // The last, short read sets eof and fail, but gcount still holds its byte count, so those
    // bytes are hashed before the loop ends.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        digest.Update(block.data(), static_cast<size_t>(in.gcount()));
    }
    // Only bad() marks a failed read; the fail bit at the end of the file is expected.
    if (in.bad()) throw Failure("Die Datei " + path + " kann nicht gelesen werden.");
    return digest.HexDigest();
}

PackageDigests PackageDigests::FromManifest(const std::vector<std::string>& lines) {
    PackageDigests digests;
    const char* section = nullptr; // the one of ours the lines are in
    for (const std::string& raw : lines) {
        const std::string line = TrimControl(raw);
        // Any other bracketed header sets the section to null, so lines of sections that are not
        // ours are skipped until the next header of ours.
        if (!line.empty() && line.front() == '[') {
            section = SameText(line, std::string("[") + DigestSection + "]") ? DigestSection
                      : SameText(line, std::string("[") + SizeSection + "]") ? SizeSection
                                                                             : nullptr;
            continue;
        }
        // A line without '=' gets an empty name and so is rejected as invalid.
        if (!section || line.empty() || line.front() == ';') continue;
        const size_t equals = line.find('=');
        const std::string name = equals == std::string::npos ? "" : TrimControl(line.substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : TrimControl(line.substr(equals + 1));
        const std::string key = UpperCase(name);
        // A file listed twice with two values leaves no way to tell which one the vendor meant.
        bool valid = !name.empty();
        // A repeated name is accepted only with the same digest in any case. For example,
        // "a.exe=AB…" after "A.EXE=ab…" passes, and Names keeps only "a.exe".
        if (section == DigestSection) {
            const auto listed = digests.FDigests.find(key);
            valid = valid && IsHexDigest(value) &&
                    (listed == digests.FDigests.end() || SameText(listed->second, value));
            if (valid && listed == digests.FDigests.end()) digests.FNames.push_back(name);
            if (valid) digests.FDigests[key] = LowerAscii(value);
        } else {
            // Repeats must agree numerically, so "007" after "7" is accepted.
            const auto listed = digests.FSizes.find(key);
            // Up to 18 digits: no overflow, and far beyond any package.
            valid = valid && !value.empty() && value.size() <= 18 &&
                    value.find_first_not_of("0123456789") == std::string::npos &&
                    (listed == digests.FSizes.end() || listed->second == std::stoull(value));
            if (valid) digests.FSizes[key] = std::stoull(value);
        }
        // The quoted line is cut to 200 characters so that one huge line cannot flood the message.
        if (!valid)
            throw Failure(FormatText("Ungültige Zeile im Abschnitt [%s] des Paketverzeichnisses: \"%s\"",
                                     {section, line.substr(0, 200)}));
    }
    return digests;
}

// A name with only a size listed has no digest, so it never matches. A size that cannot be read
// skips the size test and leaves the digest to decide.
bool PackageDigests::Matches(const std::string& fileName, const std::string& path) const {
    const std::string* listed = Find(fileName);
    if (!listed || !FileExists(path)) return false;
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(FilePath(path), unknown);
    if (const auto expected = ListedSize(fileName); expected && !unknown && size != *expected) return false;
    try {
        return FileSha256(path) == *listed;
    } catch (const Failure&) {
        return false; // unreadable: not the file
    }
}

// Looked up by the upper-cased name, the same key that FromManifest stored.
std::optional<std::uint64_t> PackageDigests::ListedSize(const std::string& fileName) const {
    const auto found = FSizes.find(UpperCase(fileName));
    if (found == FSizes.end()) return std::nullopt;
    return found->second;
}

const std::string* PackageDigests::Find(const std::string& fileName) const {
    const auto found = FDigests.find(UpperCase(fileName));
    return found == FDigests.end() ? nullptr : &found->second;
}

} // namespace tv
