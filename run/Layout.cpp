/*
 * Builds an offline package set in a folder from the server's manifest, in two calls on one
 * LayoutRun. Plan refuses a manifest without digests, creates the Packages subfolder and fills the
 * run plan with every installer and the chosen archives; the run engine then fetches those files
 * into that subfolder. Finish, after the engine's run, copies the running program beside them,
 * writes install.ini and its signature, and logs the totals. Plan stores the folder, manifest,
 * start time and file count that Finish relies on, so Finish must follow a Plan on the same
 * object.
 */
#include "run/Layout.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/AtomicFile.h"
#include "source/ServerConfig.h"
#include "util/Failure.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "util/TextFile.h"

namespace tv {

namespace {

// An existing folder passes; Failure is thrown when create_directories reports an error or when
// the path is still not a folder afterwards.
void CreateFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(FilePath(folder), ec);
    if (ec || !DirectoryExists(folder))
        throw Failure(FormatText("Der Ordner %s kann nicht angelegt werden: %s", {folder, ec.message()}));
}

// Compares the whole content; a missing file never matches, so it gets written.
bool HoldsAlready(const std::string& path, const std::string& bytes) {
    return FileExists(path) && ReadFileBytes(path) == bytes;
}

// Writes `bytes` to `path` unless the file holds them already; true when it wrote.
bool WriteWhereDifferent(const std::string& path, const std::string& bytes) {
    if (HoldsAlready(path, bytes)) return false;
    ReplaceFileContent(path, bytes);
    return true;
}

struct LayoutFile {
    std::string Name;
    std::string BaseUrl;
    bool Program = false; // an installer, which an offline run starts from the set
};

// What a layout fetches: every installer, and the archives of every edition or of `edition`.
std::vector<LayoutFile> LayoutFiles(const IniStore& manifest, const std::string& edition) {
    // Names are kept once, compared case-insensitively, and the first entry wins. Setup installers
    // of all rows come first, then Update installers, then archives, so a name already seen as an
    // installer keeps its installer address and Program flag.
    std::vector<LayoutFile> files;
    auto add = [&files](const std::string& name, const std::string& baseUrl, bool program = false) {
        for (const LayoutFile& file : files)
            if (SameText(file.Name, name)) return;
        files.push_back({name, baseUrl, program});
    };
    // The loop runs over two member pointers; rows without an installer of that kind fail the null
    // test and are skipped.
    for (const Installer* PackageRow::*installer : {&PackageRow::Setup, &PackageRow::Update})
        for (const PackageRow& package : PackageRows())
            if (package.*installer)
                add((package.*installer)->FileName, InstallerAddress(*(package.*installer)), true);
    for (const std::string& name : ListedArchives(manifest, edition))
        add(name, InstallationFolderAddress());
    return files;
}

} // namespace

std::string InstallerAddress(const Installer& installer) {
    // Installers in the Updates server folder come from the updates address, all others from the
    // installation folder's address.
    return installer.Folder == ServerFolder::Updates ? UpdatesFolderAddress() : InstallationFolderAddress();
}

void LayoutRun::Plan(RunPlan& plan, const std::string& folder, const std::string& edition,
                     const PackageSource& source, const IniStore& manifest,
                     const ManifestFile& serverManifest) {
    // These fields carry Plan's state to Finish; the count restarts at zero, so a second Plan on
    // the same object does not add to the first.
    FFolder = folder;
    FFileCount = 0;
    FManifest = serverManifest;
    FStarted = std::chrono::steady_clock::now();
    if (FManifest.Bytes.empty())
        throw Failure("Ohne das Paketverzeichnis des Update-Servers kann kein Offline-Verzeichnis "
                      "erstellt werden.");
    if (!source.ListsDigests())
        throw Failure("Das Paketverzeichnis des Servers nennt keine Prüfsummen ([SHA256]): die Dateien eines "
                      "Offline-Verzeichnisses ließen sich nicht prüfen.");
    FLog.Line(
        FormatText("Offline-Verzeichnis %s%s", {folder, edition.empty() ? "" : ", Edition " + edition}));
    const std::string packages = IncludeTrailingPathDelimiter(folder) + "Packages";
    CreateFolder(packages);
    std::string missing;      // archives the manifest names that the set will lack
    plan.AreArchives = false; // laid out as they are: an offline run checks them when it unpacks
    // The engine downloads straight into Packages and keeps the files there. A file the source
    // already reports as a verified copy at that path is not fetched again, which is how a
    // repeated layout skips unchanged files.
    plan.KeptDownloadFolder = packages;
    for (const LayoutFile& file : LayoutFiles(manifest, edition)) {
        // A copy nothing can check is never laid out. An installer the server does not
        // list is not part of its set; an archive its lists name is.
        if (!source.Checks(file.Name)) {
            FLog.Line(file.Name +
                      " steht nicht mit Prüfsumme im Paketverzeichnis des Servers: nicht übernommen");
            // Skipped installers are only logged. Skipped archives are also gathered for the
            // failure, e.g. two of them give "a.zip", "b.zip".
            if (!file.Program) missing += (missing.empty() ? "\"" : ", \"") + file.Name + "\"";
            continue;
        }
        plan.Files.push_back({file.Name, file.BaseUrl, file.Program});
        ++FFileCount;
    }
    // Throwing only after the loop means every unchecked file has been logged before the set is
    // refused.
    if (!missing.empty())
        throw Failure(FormatText("Offline-Verzeichnis unvollständig: das Paketverzeichnis des Servers nennt "
                                 "für %s keine Prüfsumme (oder, signiert, keine Größe); eine Installation "
                                 "daraus würde sie nicht verwenden.",
                                 {missing}));
}

void LayoutRun::Finish(const RunEnd& end) {
    std::uint64_t bytes = 0;
    // Only files the engine fetched in this run count toward the bytes; Paths.at expects a path
    // for each fetched name, and file_size throws when a file cannot be read.
    for (const std::string& name : end.Fetched)
        bytes += std::filesystem::file_size(FilePath(end.Paths.at(name)));
    if (CopyProgram()) FLog.Line("Geschrieben: das Programm in " + FFolder);
    WriteManifest();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStarted).count();
    const size_t fetched = end.Fetched.size();
    // Files laid out but not fetched were already present and verified, e.g. 12 planned with 5
    // fetched log 7 unchanged.
    const size_t kept = FFileCount - fetched;
    FLog.Line(
        FormatText("Offline-Verzeichnis vollständig: %d Dateien, %d geladen (%s Bytes), %d unverändert, "
                   "%s s",
                   {std::to_string(fetched + kept), std::to_string(fetched), std::to_string(bytes),
                    std::to_string(kept), GermanDecimal(seconds, 1)}));
}

bool LayoutRun::CopyProgram() {
    const std::string program = FHost.ProgramFile();
    if (program.empty()) throw Failure("Die Programmdatei des Setups ist nicht zu ermitteln.");
    const std::string target = IncludeTrailingPathDelimiter(FFolder) + ExtractFileName(program);
    std::error_code ec;
    // A program started from the set's own folder is the target itself; this overload of
    // equivalent returns false, with the error set, while the target does not exist yet.
    if (std::filesystem::equivalent(FilePath(program), FilePath(target), ec)) return false;
    const std::string bytes = ReadFileBytes(program);
    if (HoldsAlready(target, bytes)) return false;
    // ReplacingFile writes to a temporary path and only Commit puts it in place, so a failed write
    // leaves any earlier copy as it was. Each step runs only while the error stays 0, and an error
    // number becomes a message through the generic category.
    ReplacingFile copy(target);
    int error = copy.Open(bytes.size());
    if (error == 0) error = copy.Write(bytes.data(), bytes.size());
    // A new copy must start as the program does (the execute bit on POSIX).
    if (error == 0)
        std::filesystem::permissions(FilePath(copy.TemporaryPath()),
                                     std::filesystem::status(FilePath(program)).permissions(), ec);
    if (error == 0) error = copy.Commit();
    if (error != 0)
        throw Failure(FormatText("%s kann nicht geschrieben werden: %s",
                                 {target, std::error_code(error, std::generic_category()).message()}));
    return true;
}

void LayoutRun::WriteManifest() {
    const std::string path = IncludeTrailingPathDelimiter(FFolder) + "install.ini";
    const std::string signature = path + ".sig";
    // A signed manifest has its signature rewritten where it differs. With an unsigned manifest, a
    // leftover .sig is removed, and a failure to remove it throws rather than leave a signature
    // that does not match.
    if (FManifest.Signature) {
        if (WriteWhereDifferent(signature, *FManifest.Signature)) FLog.Line("Geschrieben: " + signature);
    } else if (FileExists(signature)) {
        // A signature of an earlier manifest would make the set's own manifest look forged.
        std::error_code ec;
        std::filesystem::remove(FilePath(signature), ec);
        if (ec) throw Failure(FormatText("%s kann nicht entfernt werden: %s", {signature, ec.message()}));
        FLog.Line("Entfernt (das Paketverzeichnis ist nicht mehr signiert): " + signature);
    }
    // install.ini is written last, after its signature has been brought in line.
    if (WriteWhereDifferent(path, FManifest.Bytes)) FLog.Line("Geschrieben: " + path);
}

} // namespace tv
