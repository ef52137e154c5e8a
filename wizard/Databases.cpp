// Database files and the data update: archives fetched one by one and unpacked into
// the data folder; the run ends once, with its outcome.
#include "wizard/SetupWizardDlg.h"

#include <filesystem>

#include "source/ServerConfig.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

// What a database run keeps free beyond what it writes: the file system's own bookkeeping,
// and whatever else writes to the volume meanwhile.
std::uint64_t SpaceMargin(std::uint64_t bytes) {
    return (std::uint64_t{64} << 20) + bytes / 20;
}

} // namespace

std::string TSetupWizardDlg::SpaceShortage(const std::string& folder, std::uint64_t bytes, const char* what) {
    const std::optional<std::uint64_t> free = FHost.FreeSpace(folder);
    if (!free) return ""; // a volume that cannot say stops nothing; a full one fails the write
    const std::uint64_t needed = bytes + SpaceMargin(bytes);
    FLog.Line(FormatText("Platz auf dem Laufwerk von %s: %s gebraucht (%s und Reserve), %s frei",
                         {folder, MebibyteText(needed), what, MebibyteText(*free)}));
    if (*free >= needed) return "";
    return FormatText(
        "Auf dem Laufwerk von %s ist nicht genug Platz frei: %s brauchen %s (mit Reserve), frei "
        "sind %s. Es wurde nichts geschrieben.",
        {folder, what, MebibyteText(needed), MebibyteText(*free)});
}

void TSetupWizardDlg::InstallDatabases(const std::string& targetFolder, const std::string& archives) {
    SetInstallState(isRunning);
    FDataBaseFolder = targetFolder;
    FRunFiles.clear();
    FRunBytes = 0;
    const std::vector<std::string> names = SplitTokens(archives, ';');
    // The run succeeds without an archive; the user must not read that files were installed.
    if (names.empty())
        AddErrorLine(
            FInstallType == pkDataUpdate
                ? std::string("Die gewählten Einträge nennen im Paketverzeichnis kein Archiv: es wurden "
                              "keine Dateien installiert.")
                : FormatText("Für die Edition %s sind im Paketverzeichnis keine Datenbankdateien "
                             "aufgeführt: es wurden keine Dateien installiert.",
                             {FAppType}),
            false);
    // A set that a run cut off while it named its files is finished first: its files are
    // whole, and this run meets them as the existing files they are.
    try {
        FUnpacker.CompleteInterruptedSet(targetFolder);
    } catch (const Failure& e) {
        FErrorMsg = e.what();
        SetInstallState(isFailed);
        return;
    }
    // Nothing is written while an archive of the run cannot be had: half a set of
    // databases is worse than none. So every archive is fetched and checked before the
    // first is opened, and then they are unpacked in the list's order.
    struct RemovesCopies { // the run's copies in the temporary folder go, whatever its end
        TempCopies& Copies;
        ~RemovesCopies() { Copies.RemoveAll(); }
    } removes{FCopies};
    std::vector<std::string> paths;
    if (const std::string failure = HaveArchives(names, paths); !failure.empty()) {
        FErrorMsg = failure;
        SetInstallState(isFailed);
    }
    if (FInstallState != isRunning) return; // failed, or aborted: its page stays
    if (const std::string shortage = SpaceShortage(targetFolder, FRunBytes, "die Datenbanken");
        !shortage.empty()) {
        FErrorMsg = shortage;
        SetInstallState(isFailed);
        return;
    }
    // The set lands whole: every entry of every archive is written under its temporary
    // name first, and only when all are there do they take their names. A stop, a failure
    // or a full disk before that leaves the folder as it was.
    struct HeldSet {
        ArchiveUnpacker& Unpacker;
        ~HeldSet() { Unpacker.EndSet(); }
    } held{FUnpacker};
    FUnpacker.BeginSet();
    for (size_t i = 0; i < names.size(); ++i) {
        if (const std::string failure = UnpackArchive(names[i], paths[i], targetFolder); !failure.empty()) {
            FErrorMsg = failure;
            SetInstallState(isFailed);
        }
        if (FInstallState != isRunning) return;
    }
    // From here until the run's success records it, the package does not stand installed.
    ForgetDatabaseRecord();
    FUnpacker.CommitSet(targetFolder);
    if (!FUnpacker.FirstFailure().empty()) {
        FErrorMsg = FUnpacker.FirstFailure();
        SetInstallState(isFailed);
        return;
    }
    FCopies.RemoveAll();
    SetInstallState(isSucceeded);
}

void TSetupWizardDlg::TempCopies::RemoveAll() {
    // One still open (Windows deletes no open file: a stop during its unpacking) stays
    // listed for the run's end.
    std::vector<std::string> kept;
    for (const std::string& path : Paths) {
        std::error_code failed;
        std::filesystem::remove(FilePath(path), failed);
        if (failed) kept.push_back(path);
    }
    Paths = std::move(kept);
    Verified.clear();
}

std::string TSetupWizardDlg::MissingArchive(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        std::string path;
        try {
            path = PackageFilePath(FOnline ? FHost.TempFolder() : FSetupFolder, name); // checks the name
        } catch (const Failure& e) { // which list holds it, so that the publisher finds it
            const char* section = FInstallType == pkDataUpdate      ? "UpdFileList"
                                  : FInstallType == pkDatabaseFiles ? "DBFileListClient"
                                                                    : "DBFileListSingle";
            return FormatText("%s (Abschnitt [%s], Edition %s)", {e.what(), section, FRequest.Edition});
        }
        if (FOnline && !FSource.Lists(name))
            return FormatText("Die Datei %s ist im Paketverzeichnis des Servers nicht aufgeführt. Die "
                              "Installation der Datenbank kann nicht ausgeführt werden",
                              {name});
        if (!FOnline && !FileExists(path)) return FormatText(GetMsg("msgZipFileFailed"), {name});
    }
    return "";
}

std::string TSetupWizardDlg::HaveArchives(const std::vector<std::string>& names,
                                          std::vector<std::string>& paths) {
    if (std::string missing = MissingArchive(names); !missing.empty()) return missing;
    std::uint64_t listed = 0; // what the downloads or copies take, where that is known
    for (const std::string& name : names)
        listed += FOnline ? FSource.ListedSize(name).value_or(0) : CopiedSize(name);
    if (listed > 0) {
        if (std::string shortage =
                SpaceShortage(FHost.TempFolder(), listed, FOnline ? "die Downloads" : "die Kopien");
            !shortage.empty())
            return shortage;
    }
    paths.clear();
    for (const std::string& name : names) {
        std::string path;
        if (std::string failure = FetchArchive(name, path); !failure.empty()) return failure;
        if (FInstallState != isRunning) return "";
        paths.push_back(path);
    }
    return "";
}

std::string TSetupWizardDlg::FetchArchive(const std::string& name, std::string& path) {
    try {
        if (const auto copy = FCopies.Verified.find(name); copy != FCopies.Verified.end()) {
            path = copy->second; // copied and verified before the installer ran
            return CheckedArchive(name, path, true);
        }
        if (FOnline) {
            FCopies.Paths.push_back(PackageFilePath(FHost.TempFolder(), name));
            if (!DownloadFile(InstallationFolderAddress(), name, FHost.TempFolder()))
                return FInstallState == isAborted ? "" : FormatText(GetMsg("msgDownloadFailed"), {name});
        }
        path = PackageFilePath(FSetupFolder, name);
        if (!FileExists(path)) return FormatText(GetMsg("msgZipFileFailed"), {ExtractFileName(path)});
        bool verified = FOnline; // a download was verified as it arrived, a copy found there too
        if (CopiedSize(name) > 0) {
            const std::string copy = PackageFilePath(FHost.TempFolder(), name);
            FCopies.Paths.push_back(copy);
            if (!CopyArchive(name, path, copy)) return ""; // aborted
            FCopies.Verified[name] = copy;
            path = copy;
            verified = true;
        }
        return CheckedArchive(name, path, verified);
    } catch (const std::exception& e) {
        return FInstallState == isRunning ? e.what() : ""; // an abort: its page stays
    }
}

std::uint64_t TSetupWizardDlg::CopiedSize(const std::string& name) {
    // An archive whose digest is listed is read twice: for the digest, then to unpack it.
    // From another volume (a share, a stick) it is copied into the temporary folder while
    // its digest runs and unpacked from that verified copy, which the cache usually still
    // holds: the slow medium is read once, and nothing is parsed before it is verified. On
    // the temporary folder's own volume a copy would only write the archive once more, and
    // one without a digest is read once anyway: both are read where they lie.
    if (FOnline || FCopies.Verified.count(name) > 0 || !FSource.Checks(name) ||
        FHost.OnOneVolume(FSetupFolder, FHost.TempFolder()).value_or(true))
        return 0;
    std::error_code unknown;
    const std::uintmax_t size =
        std::filesystem::file_size(FilePath(PackageFilePath(FSetupFolder, name)), unknown);
    return unknown ? 0 : size;
}

bool TSetupWizardDlg::CopyArchive(const std::string& name, const std::string& from, const std::string& to) {
    ShownProgressBar bar(FForm.pbDownload);
    FForm.lblProgress.Caption = "Datei wird kopiert";
    FForm.lblFileName.Caption = FormatText(GetWizardText("capFileName"), {from});
    FForm.lblSpeed.Caption.clear();
    SetPage(tsProgress);
    PumpMessages();
    return FSource.CopyVerified(name, from, to) && FInstallState == isRunning;
}

std::string TSetupWizardDlg::CheckedArchive(const std::string& name, const std::string& path, bool verified) {
    try {
        if (!verified) FSource.Verify(name, path, "");
        for (ArchiveFile& file : ArchiveFiles(path)) {
            FRunFiles.push_back(std::move(file.Name));
            FRunBytes += file.Size;
        }
        return "";
    } catch (const ZipError& e) {
        AddErrorLine(ArchiveFailureLine(name, e), false);
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string TSetupWizardDlg::UnpackArchive(const std::string& name, const std::string& path,
                                           const std::string& targetFolder) {
    try {
        UnzipArchive(path, targetFolder);
        // Entries that could not be written make the run fail, after the rest were tried:
        // the user learns of every one, and none is named.
        return FInstallState == isRunning ? FUnpacker.FirstFailure() : "";
    } catch (const std::exception& e) {
        if (FInstallState != isRunning) return ""; // an abort: its page stays
        if (const auto* zip = dynamic_cast<const ZipError*>(&e))
            AddErrorLine(ArchiveFailureLine(name, *zip), false);
        return e.what();
    }
}

bool TSetupWizardDlg::UnzipArchive(const std::string& archivePath, const std::string& targetFolder) {
    FForm.lblProgress.Caption = GetWizardText("capUnzip");
    FForm.lblFileName.Caption = FormatText(GetWizardText("capFileName"), {archivePath});
    FForm.pbUnzip.Max = 100;
    ShownProgressBar bar(FForm.pbUnzip);
    SetPage(tsProgress);
    PumpMessages();
    FForm.lblSpeed.Caption.clear();
    FUnpacker.Unpack(archivePath, targetFolder, FHost.TempFolder());
    return FInstallState == isRunning;
}

void TSetupWizardDlg::AbUnZipperArchiveItemProgress(const ZipEntry& item, int, bool& abort) {
    FForm.lblFileName.Caption = FormatText(GetWizardText("capFileName"), {item.FileName});
    PumpMessages();
    // A stop acts inside a large entry too (a 1.5 GB database takes seconds): the entry
    // goes unwritten, the file it would replace stays.
    abort = FInstallState == isAborted;
}

void TSetupWizardDlg::AbUnZipperArchiveProgress(int, bool& abort) {
    abort = FInstallState == isAborted;
}

void TSetupWizardDlg::AbUnZipperConfirmOverwrite(std::string& name, bool& confirm) {
    const ArchiveUnpacker::Existing existing = FUnpacker.MayOverwrite(name);
    confirm = existing != ArchiveUnpacker::Existing::Keep;
    if (existing == ArchiveUnpacker::Existing::Keep)
        AddErrorLine(FormatText(GetMsg("msgFileSkiped"), {name}), false);
    if (existing == ArchiveUnpacker::Existing::ReplaceEmpty)
        AddErrorLine(FormatText("Die Datei %s war leer (0 Bytes) und wurde ersetzt.", {name}), false);
}

void TSetupWizardDlg::AbUnZipperItemExtracted(const ZipEntry& item) {
    FUnpacker.EntryExtracted(item);
}

void TSetupWizardDlg::AbUnZipperItemFailure(const ZipEntry& item, const std::string& reason) {
    AddErrorLine(FUnpacker.EntryFailed(item, reason), false);
}

} // namespace tv
