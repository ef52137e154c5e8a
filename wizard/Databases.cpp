// Database files and the data update: archives fetched one by one and unpacked into
// the data folder; the run ends once, with its outcome.
#include "wizard/SetupWizardDlg.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "host/AtomicFile.h"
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
            ChosenPackage() && ChosenPackage()->Archives == ArchiveSource::CheckedUpdates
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
    // An archive that cannot be had at all (not in the offline folder, not listed by the
    // server), or no room for the downloads or copies, stops the run before anything.
    if (const std::string failure = ArchivesMayBeHad(names); !failure.empty()) {
        FErrorMsg = failure;
        SetInstallState(isFailed);
        return;
    }
    struct RemovesCopies { // the run's copies in the temporary folder go, whatever its end
        TempCopies& Copies;
        ~RemovesCopies() { Copies.RemoveAll(); }
    } removes{FCopies};
    // The set lands whole: every entry of every archive is written under its temporary
    // name first, and only when all are there do they take their names. A stop, a failure
    // or a full disk before that leaves the folder as it was. So each archive is unpacked
    // once it is had and checked, on a thread of its own while the next one downloads or
    // is copied; the last one, with nothing left to wait for, here.
    struct HeldSet {
        TSetupWizardDlg& Dlg;
        ~HeldSet() {
            Dlg.StopUnpackAside(); // its temporaries are the set's
            Dlg.FUnpacker.EndSet();
        }
    } held{*this};
    FUnpacker.BeginSet();
    std::uint64_t roomChecked = 0; // of FRunBytes, what the data folder was found to have room for
    for (size_t i = 0; i < names.size(); ++i) {
        std::string path;
        std::string failure = FetchArchive(names[i], path);
        if (failure.empty() && FInstallState == isRunning) failure = FinishUnpackAside();
        // Room for what this archive adds, beside what the earlier ones hold by now.
        if (failure.empty() && FInstallState == isRunning)
            failure = SpaceShortage(targetFolder, FRunBytes - roomChecked, "die Datenbanken");
        roomChecked = FRunBytes;
        if (failure.empty() && FInstallState == isRunning && i + 1 == names.size())
            failure = UnpackArchive(names[i], path, targetFolder);
        if (!failure.empty() && FInstallState == isRunning) {
            FErrorMsg = failure;
            SetInstallState(isFailed);
        }
        if (FInstallState != isRunning) return; // failed, or aborted: its page stays
        if (i + 1 < names.size()) StartUnpackAside(names[i], path, targetFolder);
    }
    // Every archive is unpacked: the downloads and copies are of no more use, and gone now
    // they are not written to the disk by the set's flush.
    FCopies.RemoveAll();
    // From here until the run's success records it, the package does not stand installed.
    ForgetDatabaseRecord();
    FUnpacker.CommitSet(targetFolder);
    // A stop while the set was flushed, before its names: the run is aborted, the folder as it was.
    if (FInstallState != isRunning) return;
    if (!FUnpacker.FirstFailure().empty()) {
        FErrorMsg = FUnpacker.FirstFailure();
        SetInstallState(isFailed);
        return;
    }
    SetInstallState(isSucceeded);
}

bool TSetupWizardDlg::NamesMayBegin() {
    if (FInstallState != isRunning) return false;
    FNamesBegun = true;
    return true;
}

bool TSetupWizardDlg::StopWaitsForNames() {
    if (FInstallState != isRunning || !FNamesBegun) return false;
    FLog.Line(
        "Die Aufforderung kam, nachdem die Dateien ihre Namen zu erhalten begonnen hatten: die Übernahme "
        "wird abgeschlossen, abbrechen lässt sie sich nicht mehr.");
    return true;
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
            path = PackageFilePath(FSetupFolder, name); // checks the name
        } catch (const Failure& e) {                    // which list holds it, so that the publisher finds it
            const PackageRow* chosen = ChosenPackage();
            const char* section = chosen && chosen->ArchiveSection ? chosen->ArchiveSection : "";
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

std::string TSetupWizardDlg::ArchivesMayBeHad(const std::vector<std::string>& names) {
    if (std::string missing = MissingArchive(names); !missing.empty()) return missing;
    std::uint64_t listed = 0; // what the downloads or copies take, where that is known
    for (const std::string& name : names)
        listed += FOnline ? FSource.ListedSize(name).value_or(0) : CopiedSize(name);
    if (listed == 0) return "";
    return SpaceShortage(FTempFolder, listed, FOnline ? "die Downloads" : "die Kopien");
}

std::string TSetupWizardDlg::HaveArchives(const std::vector<std::string>& names) {
    if (std::string failure = ArchivesMayBeHad(names); !failure.empty()) return failure;
    for (const std::string& name : names) {
        std::string path;
        if (std::string failure = FetchArchive(name, path); !failure.empty()) return failure;
        if (FInstallState != isRunning) return "";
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
            FCopies.Paths.push_back(PackageFilePath(FTempFolder, name));
            const std::optional<std::string> downloaded =
                DownloadFile(InstallationFolderAddress(), name, FTempFolder);
            if (!downloaded)
                return FInstallState == isAborted ? "" : FormatText(GetMsg("msgDownloadFailed"), {name});
            path = *downloaded;
        } else {
            path = PackageFilePath(FSetupFolder, name);
            if (!FileExists(path)) return FormatText(GetMsg("msgZipFileFailed"), {ExtractFileName(path)});
        }
        bool verified = FOnline; // a download was verified as it arrived, a copy found there too
        if (CopiedSize(name) > 0) {
            const std::string copy = PackageFilePath(FTempFolder, name);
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
        FHost.OnOneVolume(FSetupFolder, FTempFolder).value_or(true))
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
    std::exception_ptr error;
    try {
        UnzipArchive(path, targetFolder);
    } catch (...) {
        error = std::current_exception();
    }
    return UnpackOutcome(name, error);
}

std::string TSetupWizardDlg::UnpackOutcome(const std::string& name, const std::exception_ptr& error) {
    if (FInstallState != isRunning) return ""; // an abort: its page stays
    // Entries that could not be written make the run fail, after the rest were tried: the
    // user learns of every one, and none is named.
    if (!error) return FUnpacker.FirstFailure();
    try {
        std::rethrow_exception(error);
    } catch (const ZipError& e) {
        AddErrorLine(ArchiveFailureLine(name, e), false);
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

void TSetupWizardDlg::StartUnpackAside(const std::string& name, const std::string& path,
                                       const std::string& targetFolder) {
    FAside.Name = name;
    FAside.Path = path;
    FAside.Error = nullptr;
    FAside.Progress = 0;
    FAside.Stop = false;
    // The log's failure is told on this thread, once the archive is unpacked.
    FAside.LogWarnings.clear();
    auto told = std::move(FLog.OnFailure);
    FLog.OnFailure = [this](const std::string& warning) {
        const std::lock_guard<std::mutex> lines(FAside.Lines);
        FAside.LogWarnings.push_back(warning);
    };
    FAside.Running = true;
    // Asked here: the list is the window thread's, which adds to it meanwhile.
    const bool copy = std::find(FCopies.Paths.begin(), FCopies.Paths.end(), path) != FCopies.Paths.end();
    FAside.Work = std::async(std::launch::async, [this, path, targetFolder, copy] {
        try {
            FUnpacker.Unpack(path, targetFolder);
        } catch (...) {
            FAside.Error = std::current_exception();
            return;
        }
        // While the next archive arrives: the download or copy goes before it is written to
        // the disk (whatever the run's end, it would go then), and this archive's files are
        // brought to the disk, so that the set's flush at its end has only the last
        // archive's left. That flush reports a failure; this one need not. A run stopped by
        // then does not start it.
        std::error_code ignored;
        if (copy) std::filesystem::remove(FilePath(path), ignored);
        if (!FAside.Stop) FlushFileData(targetFolder);
    });
    FAside.Told = std::move(told);
}

std::string TSetupWizardDlg::FinishUnpackAside() {
    if (!FAside.Work.valid()) return "";
    // The page shows the activity the user waits for: the download or copy meanwhile, this
    // unpacking now. It waits with the window alive: Cancel acts, the bar follows.
    if (FAside.Work.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        FForm.lblProgress.Caption = GetWizardText("capUnzip");
        FForm.lblFileName.Caption = FormatText(GetWizardText("capFileName"), {FAside.Path});
        FForm.lblSpeed.Caption.clear();
        FForm.pbUnzip.Max = 100;
        ShownProgressBar bar(FForm.pbUnzip);
        SetPage(tsProgress);
        do {
            FForm.pbUnzip.Position = FAside.Progress;
            PumpMessages();
        } while (FAside.Work.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready);
    }
    StopUnpackAside();
    return UnpackOutcome(FAside.Name, FAside.Error);
}

void TSetupWizardDlg::StopUnpackAside() {
    if (!FAside.Work.valid()) return;
    FAside.Stop = FInstallState != isRunning;
    FAside.Work.get();
    FAside.Running = false;
    FLog.OnFailure = std::move(FAside.Told);
    std::vector<std::string> lines, warnings;
    {
        const std::lock_guard<std::mutex> held(FAside.Lines);
        lines.swap(FAside.ErrorLines);
        warnings.swap(FAside.LogWarnings);
    }
    for (const std::string& line : lines)
        AddErrorLine(line, false);
    for (const std::string& warning : warnings)
        if (FLog.OnFailure) FLog.OnFailure(warning);
}

void TSetupWizardDlg::UnpackLine(const std::string& line) {
    if (!FAside.Running) {
        AddErrorLine(line, false);
        return;
    }
    const std::lock_guard<std::mutex> lines(FAside.Lines);
    FAside.ErrorLines.push_back(line);
}

bool TSetupWizardDlg::UnzipArchive(const std::string& archivePath, const std::string& targetFolder) {
    FForm.lblProgress.Caption = GetWizardText("capUnzip");
    FForm.lblFileName.Caption = FormatText(GetWizardText("capFileName"), {archivePath});
    FForm.pbUnzip.Max = 100;
    ShownProgressBar bar(FForm.pbUnzip);
    SetPage(tsProgress);
    PumpMessages();
    FForm.lblSpeed.Caption.clear();
    FUnpacker.Unpack(archivePath, targetFolder);
    return FInstallState == isRunning;
}

void TSetupWizardDlg::AbUnZipperArchiveItemProgress(const ZipEntry& item, int, bool& abort) {
    if (FAside.Running) { // on the unpacking's own thread: the window is not its to touch
        abort = FAside.Stop;
        return;
    }
    FForm.lblFileName.Caption = FormatText(GetWizardText("capFileName"), {item.FileName});
    PumpMessages();
    // A stop acts inside a large entry too (a 1.5 GB database takes seconds): the entry
    // goes unwritten, the file it would replace stays.
    abort = FInstallState == isAborted;
}

void TSetupWizardDlg::AbUnZipperArchiveProgress(int, bool& abort) {
    abort = FAside.Running ? FAside.Stop.load() : FInstallState == isAborted;
}

void TSetupWizardDlg::AbUnZipperConfirmOverwrite(std::string& name, bool& confirm) {
    const ArchiveUnpacker::Existing existing = FUnpacker.MayOverwrite(name);
    confirm = existing != ArchiveUnpacker::Existing::Keep;
    if (existing == ArchiveUnpacker::Existing::Keep) UnpackLine(FormatText(GetMsg("msgFileSkiped"), {name}));
    if (existing == ArchiveUnpacker::Existing::ReplaceEmpty)
        UnpackLine(FormatText("Die Datei %s war leer (0 Bytes) und wurde ersetzt.", {name}));
}

void TSetupWizardDlg::AbUnZipperItemExtracted(const ZipEntry& item) {
    FUnpacker.EntryExtracted(item);
}

void TSetupWizardDlg::AbUnZipperItemFailure(const ZipEntry& item, const std::string& reason) {
    UnpackLine(FUnpacker.EntryFailed(item, reason));
}

} // namespace tv
