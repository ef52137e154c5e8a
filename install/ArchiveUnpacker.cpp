#include "install/ArchiveUnpacker.h"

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
    return TemporaryNameOf(IncludeTrailingPathDelimiter(targetFolder) + "tvinstall-satz");
}

} // namespace

void ArchiveUnpacker::BeginSet() {
    FExtractor.HoldFinishedFiles = true;
}

void ArchiveUnpacker::CommitSet(const std::string& targetFolder) {
    FFirstFailure.clear();
    FLog.Line(FormatText("Die Dateien werden in %s übernommen", {targetFolder}));
    FExtractor.NameHeldFiles(JournalIn(targetFolder));
}

void ArchiveUnpacker::EndSet() {
    FExtractor.DiscardHeldFiles();
    FExtractor.HoldFinishedFiles = false;
}

void ArchiveUnpacker::CompleteInterruptedSet(const std::string& targetFolder) {
    if (!HasInterruptedSet(targetFolder)) return;
    FLog.Line("Der vorige Lauf wurde unterbrochen, während er Dateien in " + targetFolder +
              " übernahm: das wird abgeschlossen.");
    for (const std::string& file : CompleteJournal(JournalIn(targetFolder)))
        FLog.Line("Übernommen: " + file);
}

bool ArchiveUnpacker::HasInterruptedSet(const std::string& targetFolder) {
    return FileExists(JournalIn(targetFolder));
}

void ArchiveUnpacker::Unpack(const std::string& archivePath, const std::string& targetFolder) {
    FLog.Line(FormatText("Archiv %s wird nach %s entpackt", {archivePath, targetFolder}));
    FFirstFailure.clear();
    FExtractor.BaseDirectory = targetFolder;
    FEntry = 0;
    FEntries = 0; // opening reports a progress of its own, before any entry begins
    FExtractor.SetFileName(archivePath);
    FArchiveName = ExtractFileName(archivePath);
    for (const ZipEntry& entry : FExtractor.Entries())
        FEntries += entry.IsFolder() ? 0 : 1;
    FExtractor.ExtractFiles("*.*");
    FExtractor.SetFileName("");
}

ArchiveUnpacker::Existing ArchiveUnpacker::MayOverwrite(const std::string& name) {
    bool protectedName = false;
    for (const char* kept : NotOverwrite)
        protectedName = protectedName || SameText(ExtractFileName(name), kept);
    if (!KeepExisting && !protectedName) return Existing::Replace;
    // A file of no bytes is no database (the server cannot open it), whatever its name: kept,
    // it would pass for one that is in place.
    if (IsEmptyFile(name)) {
        FLog.Line("Ersetzt, da leer: " + name);
        return Existing::ReplaceEmpty;
    }
    FLog.Line("Vorhanden, nicht ersetzt: " + name); // whether in use or not, the wizard cannot tell
    return Existing::Keep;
}

std::string ArchiveUnpacker::EntryFailed(const ZipEntry& item, const std::string& reason) {
    // The file is missing or damaged: the user must see which one and why.
    std::string line = FormatText("Datei %s wurde nicht entpackt: %s", {item.FileName, reason});
    if (FFirstFailure.empty()) FFirstFailure = line;
    return line;
}

void ArchiveUnpacker::EntryExtracted(const ZipEntry& item) {
    FLog.Line(FormatText("Entpackt: %s (%s Bytes)", {item.FileName, std::to_string(item.UncompressedSize)}));
}

std::string ArchiveUnpacker::NextEntryLine() {
    if (FEntries == 0) return "";
    return FormatText("%s \u2013 Datei %d von %d",
                      {FArchiveName, std::to_string(++FEntry), std::to_string(FEntries)});
}

std::vector<ArchiveFile> ArchiveFiles(const std::string& archivePath) {
    ZipReader reader;
    reader.Open(archivePath);
    std::vector<ArchiveFile> files;
    for (const ZipEntry& entry : reader.Entries())
        if (!entry.IsFolder()) files.push_back({ExtractFileName(entry.FileName), entry.UncompressedSize});
    return files;
}

std::string ArchiveFailureLine(const std::string& archiveName, const ZipError& error) {
    const std::string detail = error.Detail().empty() ? "" : " (" + error.Detail() + ")";
    return FormatText("Archiv %s: %s%s", {archiveName, error.what(), detail});
}

} // namespace tv
