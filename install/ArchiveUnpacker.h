// Unpacks database archives into the data folder: never over a customer's live database,
// every entry that cannot be written noted while the rest are written, each step in the
// run log. Whoever runs it shows the progress through the extractor's events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/ZipExtractor.h"
#include "util/RunLog.h"

namespace tv {

class ArchiveUnpacker {
public:
    explicit ArchiveUnpacker(RunLog& log);

    ZipExtractor& Extractor() { return FExtractor; }
    // Unpacks every entry of `archivePath` below `targetFolder`; throws ZipError for an
    // archive that cannot be read. Entries that cannot be written are noted in FirstFailure.
    void Unpack(const std::string& archivePath, const std::string& targetFolder);
    // The line of the first entry of the last archive (or of the set's naming) that could not
    // be written; empty when every entry was written or kept.
    const std::string& FirstFailure() const { return FFirstFailure; }

    // A set of archives that lands whole or not at all: from BeginSet, what every archive
    // unpacks waits under temporary names; CommitSet gives them their names together,
    // through a journal in the target folder that the next run completes should this one
    // be cut off meanwhile; anything else (EndSet without a commit) removes them.
    void BeginSet();
    void CommitSet(const std::string& targetFolder);
    void EndSet();
    // Ends the naming of a set that a run cut off in `targetFolder` left (finished, or undone
    // where it cannot be finished), logging each file named now. Throws Failure when it cannot.
    void CompleteInterruptedSet(const std::string& targetFolder);
    // Whether such an unfinished set is in `targetFolder`.
    static bool HasInterruptedSet(const std::string& targetFolder);

    // Of the files `names` in `targetFolder`, those a set would replace that another program
    // holds open; each is looked at again for a few seconds before it counts.
    std::vector<std::string> FilesInUse(const std::string& targetFolder,
                                        const std::vector<std::string>& names);
    // Why a set whose files are held is not installed (short, for the page's text), and the
    // list's line for each such file.
    static std::string InUseText();
    static std::string InUseLine(const std::string& path);
    // The targets held open that undid the last CommitSet.
    const std::vector<std::string>& InUse() const { return FInUse; }
    // That the last CommitSet into `targetFolder` failed and its names were undone (or that
    // the next run ends the undoing), after why where files were in use; empty when every
    // name was given.
    std::string SetFailure(const std::string& targetFolder) const;

    // The live-file rule for the existing file `name`: an existing database of the
    // customer's stays, and so does every existing file while KeepExisting (a run that
    // completes what is missing); an empty file holds nothing to keep and is replaced.
    enum class Existing { Replace, ReplaceEmpty, Keep };
    Existing MayOverwrite(const std::string& name);
    bool KeepExisting = false;
    // Notes an entry that could not be written; returns the line the user reads.
    std::string EntryFailed(const ZipEntry& item, const std::string& reason);
    void EntryExtracted(const ZipEntry& item);
    // The line below the bar for the entry that begins: "db_base.zip – Datei 1 von 2"; empty
    // while the archive is opened.
    std::string NextEntryLine();

private:
    Existing Judge(const std::string& name) const;
    RunLog& FLog;
    ZipExtractor FExtractor;
    std::string FFirstFailure;
    std::vector<std::string> FInUse; // the targets held open that undid the last set's names
    std::string FArchiveName;        // for the line below the bar
    int FEntry = 0;                  // the entry being unpacked, counted from 1
    int FEntries = 0;                // the archive's files
};

// The bare names of an archive's files with their sizes once unpacked. Throws ZipError for
// an archive whose end record, directory or entry headers do not read (one cut short, or
// damaged in its structure), before anything of it is written.
struct ArchiveFile {
    std::string Name;
    std::uint64_t Size;
};
std::vector<ArchiveFile> ArchiveFiles(const std::string& archivePath);

// A damaged archive's line for the error list: the extractor's fixed texts say neither
// which archive failed nor why.
std::string ArchiveFailureLine(const std::string& archiveName, const ZipError& error);

} // namespace tv
