/*
 * Drives a ZipExtractor to unpack archives into a target folder. Judge keeps existing files under
 * the protected database names, and every existing file while KeepExisting is set, unless the file
 * is empty. Unpack counts the archive's files first, so NextEntryLine can number each entry, and
 * EntryFailed records the first failure line. A set of archives is held by BeginSet, named
 * together by CommitSet through a journal in the target folder, and discarded by EndSet.
 * CompleteInterruptedSet finishes or undoes a journal that a cut-off run left behind. FilesInUse
 * and SetFailure turn targets held open into the page's texts.
 */
#include "install/ArchiveUnpacker.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

// Live databases of the customer: an existing file of these names is never written over.
const char* const NotOverwrite[] = {"nv.db", "nv_img.db", "nv_sec.db"};

} // namespace

namespace {

// The journal of a set being named: a temporary's name, so that no archive entry can take it.
std::string JournalIn(const std::string& targetFolder) {
    // The journal's path is derived from a fixed name in the target folder, so HasInterruptedSet
    // and CompleteJournal find the same file on every run.
    return TemporaryNameOf(IncludeTrailingPathDelimiter(targetFolder) + "tvinstall-satz");
}

} // namespace

ArchiveUnpacker::ArchiveUnpacker(RunLog& log) : FLog(log) {
    // Logs each moment a file is refused, with the C library's text for the error number;
    // FilesInUse and CompleteInterruptedSet reuse this handler, so their retries are logged alike.
    FExtractor.OnRefusedForAMoment = [this](const std::string& path, int error) {
        FLog.Line(FormatText("Die Datei %s ist gerade nicht zugänglich (%s): neuer Versuch",
                             {path, std::strerror(error)}));
    };
}

void ArchiveUnpacker::BeginSet() {
    FExtractor.HoldFinishedFiles = true;
}

void ArchiveUnpacker::CommitSet(const std::string& targetFolder) {
    // Both are cleared before naming, so SetFailure speaks only of this commit; FInUse then
    // receives what NameHeldFiles returns.
    FFirstFailure.clear();
    FInUse.clear();
    FLog.Line(FormatText("Die Dateien werden in %s übernommen", {targetFolder}));
    FInUse = FExtractor.NameHeldFiles(JournalIn(targetFolder));
}

void ArchiveUnpacker::EndSet() {
    // Held files are discarded before holding is switched off, so an EndSet without a CommitSet
    // leaves none of the set's temporaries.
    FExtractor.DiscardHeldFiles();
    FExtractor.HoldFinishedFiles = false;
}

void ArchiveUnpacker::CompleteInterruptedSet(const std::string& targetFolder) {
    // Without a journal there is no cut-off set, and nothing is logged.
    if (!HasInterruptedSet(targetFolder)) return;
    FLog.Line("Der vorige Lauf wurde unterbrochen, während er Dateien in " + targetFolder +
              " übernahm: das wird abgeschlossen.");
    const JournalEnd end = CompleteJournal(JournalIn(targetFolder), FExtractor.OnRefusedForAMoment);
    for (const std::string& file : end.Named)
        FLog.Line("Übernommen: " + file);
    // Error names the file that could not be replaced; Undone without an error still means the
    // previous files were restored.
    if (end.Error)
        FLog.Line(FormatText("Die Datei %s kann nicht ersetzt werden (%s): die vorigen Dateien wurden "
                             "wiederhergestellt.",
                             {end.ErrorPath, std::strerror(end.Error)}));
    else if (end.Undone)
        FLog.Line("Die vorigen Dateien wurden wiederhergestellt.");
}

bool ArchiveUnpacker::HasInterruptedSet(const std::string& targetFolder) {
    return FileExists(JournalIn(targetFolder));
}

void ArchiveUnpacker::Unpack(const std::string& archivePath, const std::string& targetFolder) {
    FLog.Line(FormatText("Archiv %s wird nach %s entpackt", {archivePath, targetFolder}));
    FFirstFailure.clear();
    FExtractor.BaseDirectory = targetFolder;
    FEntry = 0;
    // FEntries stays 0 while SetFileName opens the archive, so NextEntryLine gives an empty line
    // for the progress reported during opening.
    FEntries = 0; // opening reports a progress of its own, before any entry begins
    FExtractor.SetFileName(archivePath);
    FArchiveName = ExtractFileName(archivePath);
    // Only entries that are not folders are counted, giving the "von m" of each entry's line.
    for (const ZipEntry& entry : FExtractor.Entries())
        FEntries += entry.IsFolder() ? 0 : 1;
    FExtractor.ExtractFiles("*.*");
    FExtractor.SetFileName("");
}

ArchiveUnpacker::Existing ArchiveUnpacker::Judge(const std::string& name) const {
    bool protectedName = false;
    // The bare file name is compared, so a protected name counts in any subfolder.
    for (const char* kept : NotOverwrite)
        protectedName = protectedName || SameText(ExtractFileName(name), kept);
    // Example: "data.txt" with KeepExisting false is replaced without its size being checked,
    // while "nv.db" goes on to the check for an empty file.
    if (!KeepExisting && !protectedName) return Existing::Replace;
    // A file of no bytes is no database (the server cannot open it), whatever its name: kept,
    // it would pass for one that is in place.
    return IsEmptyFile(name) ? Existing::ReplaceEmpty : Existing::Keep;
}

ArchiveUnpacker::Existing ArchiveUnpacker::MayOverwrite(const std::string& name) {
    const Existing existing = Judge(name);
    if (existing == Existing::ReplaceEmpty) FLog.Line("Ersetzt, da leer: " + name);
    if (existing == Existing::Keep) FLog.Line("Vorhanden, nicht ersetzt: " + name);
    return existing;
}

std::vector<std::string> ArchiveUnpacker::FilesInUse(const std::string& targetFolder,
                                                     const std::vector<std::string>& names) {
    std::vector<std::string> replaced;
    for (const std::string& name : names) {
        const std::string path = IncludeTrailingPathDelimiter(targetFolder) + name;
        // Only existing targets that Judge would not keep can block a set; a name listed twice is
        // tested only once.
        if (FileExists(path) && Judge(path) != Existing::Keep &&
            std::find(replaced.begin(), replaced.end(), path) == replaced.end())
            replaced.push_back(path);
    }
    // All of them looked at again together: a moment's hold costs one wait, not one a file.
    std::vector<std::string> inUse;
    // The first lambda returns EBUSY while any file is held, and every round rebuilds inUse, so
    // the result holds only the files still held in the last round.
    RetryRefused(
        [&] {
            inUse.clear();
            for (const std::string& path : replaced)
                if (FileInUse(path) == EBUSY) inUse.push_back(path);
            return inUse.empty() ? 0 : EBUSY;
        },
        [&](int error) {
            for (const std::string& path : inUse)
                FExtractor.OnRefusedForAMoment(path, error);
        });
    return inUse;
}

std::string ArchiveUnpacker::InUseText() {
    return "Die Datenbanken sind noch geöffnet: Alle Anwender müssen Norvano beenden, denn der "
           "Datenbankserver hält sie offen, solange Verbindungen bestehen.";
}

std::string ArchiveUnpacker::InUseLine(const std::string& path) {
    return "Von einem anderen Programm geöffnet: " + path;
}

std::string ArchiveUnpacker::SetFailure(const std::string& targetFolder) const {
    // Empty when nothing failed, so callers can test the text for emptiness.
    if (FFirstFailure.empty() && FInUse.empty()) return "";
    // An entry that failed is in the page's list already, with its reason.
    return (FInUse.empty() ? "" : InUseText() + " ") +
           (HasInterruptedSet(targetFolder)
                ? FormatText(
                      "Die vorigen Dateien in %s konnten noch nicht alle wiederhergestellt werden: der "
                      "nächste Lauf stellt sie wieder her.",
                      {targetFolder})
                : "Keine Datei wurde ersetzt: der Ordner ist wie vor dem Lauf.");
}

std::string ArchiveUnpacker::EntryFailed(const ZipEntry& item, const std::string& reason) {
    // The file is missing or damaged: the user must see which one and why.
    std::string line = FormatText("Datei %s wurde nicht entpackt: %s", {item.FileName, reason});
    // Only the first failure is kept; every line still goes back to the caller for the page's
    // list.
    if (FFirstFailure.empty()) FFirstFailure = line;
    return line;
}

void ArchiveUnpacker::EntryExtracted(const ZipEntry& item) {
    FLog.Line(FormatText("Entpackt: %s (%s Bytes)", {item.FileName, std::to_string(item.UncompressedSize)}));
}

std::string ArchiveUnpacker::NextEntryLine() {
    // Also empty for an archive that holds no files.
    if (FEntries == 0) return "";
    // ++FEntry counts from 1: the second file of two gives "db_base.zip – Datei 2 von 2".
    return FormatText("%s \u2013 Datei %d von %d",
                      {FArchiveName, std::to_string(++FEntry), std::to_string(FEntries)});
}

std::vector<ArchiveFile> ArchiveFiles(const std::string& archivePath) {
    // A reader of its own lists the entries, not the unpacker's extractor, so a damaged archive
    // throws before anything is written.
    ZipReader reader;
    reader.Open(archivePath);
    std::vector<ArchiveFile> files;
    for (const ZipEntry& entry : reader.Entries())
        if (!entry.IsFolder()) files.push_back({ExtractFileName(entry.FileName), entry.UncompressedSize});
    return files;
}

std::string ArchiveFailureLine(const std::string& archiveName, const ZipError& error) {
    // The detail is bracketed only when present, as in "Archiv a.zip: text (detail)".
    const std::string detail = error.Detail().empty() ? "" : " (" + error.Detail() + ")";
    return FormatText("Archiv %s: %s%s", {archiveName, error.what(), detail});
}

} // namespace tv
