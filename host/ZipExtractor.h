// Extraction into one folder: every file entry of an archive (read by ZipReader) is
// written flat under its bare name, under a temporary name first and named with the rest
// of the archive once whole, with its time and mode; it asks before writing over a file
// and reports progress per archive and per entry.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/AtomicFile.h"
#include "host/ZipReader.h"

namespace tv {

class ZipExtractor {
public:
    ZipExtractor();
    ~ZipExtractor();
    ZipExtractor(const ZipExtractor&) = delete;
    ZipExtractor& operator=(const ZipExtractor&) = delete;

    std::string BaseDirectory;

    // Share of entries done, 0 to 100; setting abort stops with "Process aborted by user".
    std::function<void(int progress, bool& abort)> OnArchiveProgress;
    // Whole-percent progress of the entry being written: never 0, each value at most once.
    // Setting abort stops at once with "Process aborted by user"; the entry is not written.
    std::function<void(const ZipEntry& entry, int progress, bool& abort)> OnArchiveItemProgress;
    // Before a file is written over, and for a name that turned up while the archive was
    // unpacked; `name` is the full target path.
    std::function<void(std::string& name, bool& confirm)> OnConfirmOverwrite;
    // An entry written whole, its check passed, at its place: after the archive's files were
    // named together (or before an entry of the same name).
    std::function<void(const ZipEntry& entry)> OnItemExtracted;
    // An entry that could not be extracted (the extraction goes on with the next one).
    std::function<void(const ZipEntry& entry, const std::string& reason)> OnItemFailure;
    // The item progress meter: shows a position and lets the window breathe.
    std::function<void(int position)> ItemProgress;

    // Opens the archive at `path`, or closes the open one for the empty text.
    void SetFileName(const std::string& path);
    const std::string& FileName() const { return FReader.FileName(); }
    const std::vector<ZipEntry>& Entries() const { return FReader.Entries(); }

    // Extracts every file entry whose name matches `mask` ("*.*" matches all).
    void ExtractFiles(const std::string& mask);

    // While true, the files written whole wait for NameHeldFiles instead of being named at
    // their archive's end, across archives: a set of archives lands whole or not at all. An
    // archive cut short then names nothing and drops what every archive before it held; a
    // later entry of a name replaces the one held.
    bool HoldFinishedFiles = false;
    // Names every held file (OnItemExtracted, OnItemFailure as at an archive's end) as a swap
    // through a journal, undone whole should a step fail (see FileBatch). The targets that
    // another program held open, which undid it; not reported as failures of their entries.
    std::vector<std::string> NameHeldFiles(const std::string& journal);
    // Once the held files' data are on the disk, right before the first of them takes its
    // name: false names none of them and removes them all.
    std::function<bool()> OnNamesBegin;
    // A step of the names that another program refused for a moment, about to be tried again.
    std::function<void(const std::string& path, int error)> OnRefusedForAMoment;
    // Removes every held file.
    void DiscardHeldFiles() { ForgetFinishedFiles(); }

private:
    void ExtractEntry(const ZipEntry& entry);
    // Gives the finished files their names, all at once, and reports each entry's outcome
    // (failures only with `reportFailures`); the targets in use.
    std::vector<std::string> NameFinishedFiles(bool reportFailures, const std::string& journal = "",
                                               const std::function<bool()>& namesMayBegin = nullptr);
    void ForgetFinishedFiles();
    void WriteEntryData(const ZipEntry& entry, ReplacingFile& target);
    std::string AppliedBaseDirectory() const;

    ZipReader FReader;
    std::string FCheckedFolder;            // the target folder last found to exist, in this extraction
    std::set<std::string> FCleanedFolders; // rid of leftovers since no file was held
    FileBatch FFinished;                   // entries written whole, not yet named
    struct FinishedFile {
        ZipEntry Entry; // a copy: held files outlive their archive
        std::string Target;
    };
    std::vector<FinishedFile> FFinishedFiles; // in the batch's order
    std::set<std::string> FFinishedNames;     // their bare names, in capitals
    ZoneCache FZone;
};

} // namespace tv
