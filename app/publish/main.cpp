// The publisher's tool, built with the project and never shipped with the wizard: makes
// the signing keys, writes a release's digests, sizes and serial into its manifest and
// signs it, and checks a signed package set as the wizard will.
//
//   tvinstall-publish keygen [--force] PRIVATE PUBLIC
//   tvinstall-publish sign --key PRIVATE --serial N --expires 2027-01-31T00:00:00Z FOLDER
//   tvinstall-publish verify --key PUBLIC FOLDER
//
// FOLDER holds "install.ini" and the package files, in its "Packages" folder or beside it.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "host/AtomicFile.h"
#include "install/PackageTable.h"
#include "source/ManifestSignature.h"
#include "source/ManifestTrust.h"
#include "source/PackageDigests.h"
#include "source/PackageSource.h"
#include "util/Failure.h"
#include "util/IniStore.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"
#include "util/Version.h"

namespace {

using namespace tv;
namespace fs = std::filesystem;

constexpr const char* Usage =
    "tvinstall-publish keygen [--force] PRIVATE PUBLIC\n"
    "tvinstall-publish sign --key PRIVATE --serial N --expires 2027-01-31T00:00:00Z FOLDER\n"
    "tvinstall-publish verify --key PUBLIC FOLDER\n"
    "tvinstall-publish --version\n";

std::string ManifestPath(const std::string& folder) {
    return IncludeTrailingPathDelimiter(folder) + "install.ini";
}

// Every package file: each regular file of the package folder but the manifest, its
// signature and a half-written download.
std::vector<std::string> PackageFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(FilePath(folder))) {
        const std::string name = Utf8Of(entry.path().filename());
        if (!entry.is_regular_file() || SameText(name, "install.ini") || SameText(name, "install.ini.sig") ||
            IsTemporaryName(name))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The manifest's lines without the sections a release writes anew.
std::vector<std::string> WithoutReleaseSections(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    bool dropping = false;
    for (const std::string& line : lines) {
        const std::string trimmed = TrimControl(line);
        if (!trimmed.empty() && trimmed.front() == '[')
            dropping = SameText(trimmed, std::string("[") + DigestSection + "]") ||
                       SameText(trimmed, std::string("[") + SizeSection + "]") ||
                       SameText(trimmed, std::string("[") + ReleaseSection + "]");
        if (!dropping) kept.push_back(line);
    }
    while (!kept.empty() && TrimControl(kept.back()).empty())
        kept.pop_back();
    return kept;
}

// A reason, then the usage.
Failure UsageFailure(const std::string& reason) {
    return Failure(reason + "\n\n" + Usage);
}

int KeyGen(std::vector<std::string> args) {
    const auto force = std::find(args.begin(), args.end(), "--force");
    const bool replacing = force != args.end();
    if (replacing) args.erase(force);
    if (args.size() != 2) throw Failure(Usage);
    // A new pair invalidates every set signed with the old one: only on request.
    for (const std::string& path : args)
        if (!replacing && fs::exists(FilePath(path)))
            throw Failure(FormatText("%s gibt es schon: ein neues Schlüsselpaar würde jedes damit signierte "
                                     "Paketverzeichnis ungültig machen. Mit --force wird es ersetzt.",
                                     {path}));
    const KeyPair keys = MakeSigningKeys();
    ReplaceFileContent(args[0], keys.PrivatePem, true); // never readable by others, not even for a moment
    ReplaceFileContent(args[1], keys.PublicPem);
    std::cout << "Schlüsselpaar geschrieben: " << args[0] << " (privat), " << args[1] << " (öffentlich)\n";
    return 0;
}

// "--name value" pairs and the one folder.
std::map<std::string, std::string> Options(const std::vector<std::string>& args, std::string& folder) {
    std::map<std::string, std::string> options;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i].rfind("--", 0) == 0 && i + 1 < args.size()) {
            options[args[i]] = args[i + 1];
            ++i;
        } else if (folder.empty()) {
            folder = args[i];
        } else {
            throw Failure(Usage);
        }
    }
    if (folder.empty()) throw Failure(Usage);
    return options;
}

// The archives the manifest's lists name that are not among `files`, ", " between them.
std::string MissingArchives(const std::vector<std::string>& lines, const std::vector<std::string>& files) {
    IniStore manifest;
    manifest.SetStrings(lines);
    std::string missing;
    for (const std::string& name : ListedArchives(manifest))
        if (std::none_of(files.begin(), files.end(),
                         [&name](const std::string& file) { return file == name; }))
            missing += (missing.empty() ? "" : ", ") + name;
    return missing;
}

// Writes the manifest and its signature together: both whole on the disk before either
// takes its name, so that a failure leaves the two as they were.
void WriteSignedManifest(const std::string& manifest, const std::string& bytes,
                         const std::string& signature) {
    ReplacingFile manifestFile(manifest), signatureFile(manifest + ".sig");
    FileBatch batch;
    for (auto [file, content] : {std::pair<ReplacingFile*, const std::string*>{&manifestFile, &bytes},
                                 {&signatureFile, &signature}}) {
        int error = file->Open();
        if (!error) error = file->Write(content->data(), content->size());
        if (!error) error = file->Finish();
        if (error)
            throw Failure(
                FormatText("%s kann nicht geschrieben werden: %s", {file->Path(), std::strerror(error)}));
        batch.Add(*file, true);
    }
    FileBatch::Naming naming;
    naming.Existing = [](const std::string&) { return true; };
    const std::vector<int> outcomes = batch.Commit(naming);
    for (size_t i = 0; i < outcomes.size(); ++i)
        if (outcomes[i] != FileBatch::Named)
            throw Failure(FormatText("%s kann nicht geschrieben werden: %s",
                                     {i == 0 ? manifest : manifest + ".sig", std::strerror(outcomes[i])}));
}

int Sign(const std::vector<std::string>& args) {
    std::string folder;
    std::map<std::string, std::string> options = Options(args, folder);
    const std::string serial = options["--serial"], expires = options["--expires"];
    const std::optional<std::int64_t> expiry = ParseUtcTime(expires);
    if (options["--key"].empty()) throw UsageFailure("sign braucht --key mit dem privaten Schlüssel.");
    if (serial.empty() || serial.size() > 18 || serial.find_first_not_of("0123456789") != std::string::npos)
        throw UsageFailure(FormatText("Die Serial \"%s\" ist keine Zahl aus 1 bis 18 Ziffern.", {serial}));
    if (!expiry)
        throw UsageFailure(FormatText(
            "Das Ablaufdatum \"%s\" ist keine Zeit in UTC der Form 2027-01-31T00:00:00Z.", {expires}));
    // Everything is checked before anything is written: a refused release leaves the set
    // that was there byte for byte, still valid.
    if (*expiry <= static_cast<std::int64_t>(std::time(nullptr)))
        throw Failure(FormatText("Das Ablaufdatum %s liegt nicht in der Zukunft: jeder Rechner würde das "
                                 "Paketverzeichnis ablehnen.",
                                 {expires}));
    const std::string manifest = ManifestPath(folder);
    const TextLines text = LoadTextLines(manifest);
    if (const std::optional<ManifestRelease> current = ReadRelease(text.Lines);
        current && std::stoll(serial) <= current->Serial)
        throw Failure(
            FormatText("Die Serial %s ist nicht höher als die des Paketverzeichnisses (%s): Rechner, "
                       "die es kennen, würden es als älter ablehnen.",
                       {serial, std::to_string(current->Serial)}));
    std::vector<std::string> lines = WithoutReleaseSections(text.Lines);
    const std::string packages = PackageSetFolder(folder);
    const std::vector<std::string> files = PackageFiles(packages);
    if (const std::string missing = MissingArchives(lines, files); !missing.empty())
        throw Failure(
            FormatText("Das Paketverzeichnis nennt Archive, die in %s fehlen: %s", {packages, missing}));
    lines.insert(lines.end(), {"", std::string("[") + DigestSection + "]"});
    for (const std::string& name : files)
        lines.push_back(name + "=" + FileSha256(packages + name));
    lines.insert(lines.end(), {"", std::string("[") + SizeSection + "]"});
    for (const std::string& name : files)
        lines.push_back(name + "=" + std::to_string(fs::file_size(FilePath(packages + name))));
    lines.insert(lines.end(),
                 {"", std::string("[") + ReleaseSection + "]", "Serial=" + serial, "Expires=" + expires});
    const std::string bytes = JoinTextLines({lines, text.Encoding});
    WriteSignedManifest(manifest, bytes, SignManifest(bytes, ReadFileBytes(options["--key"])));
    std::cout << FormatText("%s signiert: %d Dateien, Serial %s, gültig bis %s\n",
                            {manifest, std::to_string(files.size()), serial, expires});
    return 0;
}

int Verify(const std::vector<std::string>& args) {
    std::string folder;
    std::map<std::string, std::string> options = Options(args, folder);
    if (options["--key"].empty()) throw UsageFailure("verify braucht --key mit dem öffentlichen Schlüssel.");
    // The key comes from this command line: said as such, not as a build's trusted key.
    const std::string key = ReadFileBytes(options["--key"]);
    if (!IsPublicSigningKey(key))
        throw Failure(FormatText("%s ist kein öffentlicher Ed25519-Schlüssel.", {options["--key"]}));
    const std::string manifest = ManifestPath(folder);
    ManifestCheck check{ReadFileBytes(manifest),
                        std::nullopt,
                        {key},
                        static_cast<std::int64_t>(std::time(nullptr)),
                        std::nullopt,
                        manifest};
    if (FileExists(manifest + ".sig")) check.Signature = ReadFileBytes(manifest + ".sig");
    const std::optional<ManifestRelease> release = CheckManifest(check);
    const std::vector<std::string> lines = SplitLines(DecodeText(check.Bytes).Text);
    const PackageDigests digests = PackageDigests::FromManifest(lines);
    const std::string packages = PackageSetFolder(folder);
    int faults = 0;
    for (const std::string& name : digests.Names()) {
        const std::string path = packages + name;
        if (!FileExists(path) || fs::file_size(FilePath(path)) != *digests.ListedSize(name) ||
            !digests.Matches(name, path)) {
            std::cerr << name << ": fehlt, oder Größe oder Prüfsumme stimmen nicht\n";
            ++faults;
        }
    }
    // A file put beside the set after signing would be refused by every program with keys.
    for (const std::string& name : PackageFiles(packages))
        if (!digests.Find(name)) {
            std::cerr << name << ": nicht im Paketverzeichnis aufgeführt, wird nicht verwendet\n";
            ++faults;
        }
    if (faults > 0) return 1;
    std::cout << FormatText("%s: Signatur, Serial %s (gültig bis %s) und %d Dateien stimmen\n",
                            {manifest, std::to_string(release->Serial), UtcTimeText(release->Expires),
                             std::to_string(digests.Names().size())});
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "/?") {
        std::cout << Usage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "tvinstall-publish " << ProgramVersion() << "\n";
        return 0;
    }
    try {
        if (command == "keygen") return KeyGen(args);
        if (command == "sign") return Sign(args);
        if (command == "verify") return Verify(args);
        std::cerr << Usage;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
    }
    return 1;
}
