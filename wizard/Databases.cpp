// Database files and the data update: archives fetched one by one and unpacked into
// the data folder; the run ends once, with its outcome.
#include "wizard/SetupWizardDlg.h"

#include <filesystem>

#include "source/ServerConfig.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

void TSetupWizardDlg::InstallDatabases(const std::string& targetFolder, const std::string& archives) {
    SetInstallState(isRunning);
    FDataBaseFolder = targetFolder;
    FRunFiles.clear();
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
    // Nothing is written while an archive of the run cannot be had: half a set of
    // databases is worse than none. So every archive is fetched and checked before the
    // first is opened, and then they are unpacked in the list's order.
    if (const std::string missing = MissingArchive(names); !missing.empty()) {
        FErrorMsg = missing;
        SetInstallState(isFailed);
        return;
    }
    struct Downloads { // the run's downloaded copies go, whatever its end
        std::vector<std::string> Paths;
        ~Downloads() { RemoveAll(); }
        void RemoveAll() {
            // Whether a copy could be deleted is not checked: a leftover in the temporary
            // folder harms nothing.
            std::error_code ignored;
            for (const std::string& path : Paths)
                std::filesystem::remove(FilePath(path), ignored);
            Paths.clear();
        }
    } downloads;
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        std::string path;
        if (const std::string failure = FetchArchive(name, path, downloads.Paths); !failure.empty()) {
            FErrorMsg = failure;
            SetInstallState(isFailed);
        }
        if (FInstallState != isRunning) return; // failed, or aborted: its page stays
        paths.push_back(path);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (const std::string failure = UnpackArchive(names[i], paths[i], targetFolder); !failure.empty()) {
            FErrorMsg = failure;
            SetInstallState(isFailed);
        }
        if (FInstallState != isRunning) return;
    }
    downloads.RemoveAll();
    SetInstallState(isSucceeded);
}

std::string TSetupWizardDlg::MissingArchive(const std::vector<std::string>& names) const {
    for (const std::string& name : names) {
        const std::string path =
            PackageFilePath(FOnline ? FHost.TempFolder() : FSetupFolder, name); // checks the name
        if (FOnline && !FSource.Lists(name))
            return FormatText("Die Datei %s ist im Paketverzeichnis des Servers nicht aufgeführt. Die "
                              "Installation der Datenbank kann nicht ausgeführt werden",
                              {name});
        if (!FOnline && !FileExists(path)) return FormatText(GetMsg("msgZipFileFailed"), {name});
    }
    return "";
}

std::string TSetupWizardDlg::FetchArchive(const std::string& name, std::string& path,
                                          std::vector<std::string>& copies) {
    try {
        if (FOnline) {
            copies.push_back(PackageFilePath(FHost.TempFolder(), name));
            if (!DownloadFile(InstallationFolderAddress(), name, FHost.TempFolder()))
                return FInstallState == isAborted ? "" : FormatText(GetMsg("msgDownloadFailed"), {name});
        }
        path = PackageFilePath(FSetupFolder, name);
        if (!FileExists(path)) return FormatText(GetMsg("msgZipFileFailed"), {ExtractFileName(path)});
        // A download was verified as it arrived; a copy found there, or a file of the
        // package folder, is checked now.
        return CheckedArchive(name, path);
    } catch (const std::exception& e) {
        return FInstallState == isRunning ? e.what() : ""; // an abort: its page stays
    }
}

std::string TSetupWizardDlg::CheckedArchive(const std::string& name, const std::string& path) {
    try {
        if (!FOnline) FSource.Verify(name, path, "");
        for (std::string& file : ArchiveFileNames(path))
            FRunFiles.push_back(std::move(file));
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
        // Entries that could not be written make the run fail, after the rest were written.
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
    confirm = FUnpacker.MayOverwrite(name);
    if (!confirm) AddErrorLine(FormatText(GetMsg("msgFileSkiped"), {name}), false);
}

void TSetupWizardDlg::AbUnZipperItemExtracted(const ZipEntry& item) {
    FUnpacker.EntryExtracted(item);
}

void TSetupWizardDlg::AbUnZipperItemFailure(const ZipEntry& item, const std::string& reason) {
    AddErrorLine(FUnpacker.EntryFailed(item, reason), false);
}

} // namespace tv
