// What database runs put in place, kept in the registry: the edition, the folder and each
// file with its size then. By it /DETECT answers from this machine alone, and the same
// command run again completes a single seat's missing databases. One record a package (its
// row names the values): the last run's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "install/InstallerRun.h"
#include "install/PackageTable.h"
#include "util/RunLog.h"

namespace tv {

// The wizard's own values in the registry: the newest manifest serial, the records.
constexpr const char* SetupRegistryKey = "SOFTWARE\\Norvano\\Setup";

struct RecordedFile {
    std::string Name;
    std::optional<std::uint64_t> Size; // none in a record written before sizes were kept
};

// No file while a run is under way or ended short.
struct RunRecord {
    std::string Edition;
    std::string Folder;
    std::vector<RecordedFile> Files;
};

class RunRecords {
public:
    RunRecords(Host& host, RunLog& log) : FHost(host), FLog(log) {}

    // Throws Failure for a registry that cannot be read or a record that is damaged: a file
    // named other than plainly (a separator, "..", a name Windows refuses) among them.
    RunRecord Read(const RecordNames& names) const;
    // An unreadable record counts as none (a rerun completes it).
    RunRecord ReadOrNone(const RecordNames& names) const;
    // A record that cannot be written is logged: a rerun then installs again, keeping what
    // is there.
    void Write(const RecordNames& names, const RunRecord& record);
    // Throws Failure, with the reason, when any package's record cannot be believed.
    void CheckAll() const;
    // The files that runs recorded in `folder`, by name (an unreadable record adds none).
    std::vector<std::string> FilesIn(const std::string& folder) const;

    // What of `edition`'s single-seat databases is not in place, as the log and the page say
    // it; empty when everything is.
    std::string MissingSingleSeat(const std::string& edition) const;
    // The folder of a single seat's databases for `request`: beside the installed
    // application (where its record says) or below the request's folder.
    std::string SingleSeatFolder(const InstallRequest& request, bool appInstalled) const;
    // The command line that completes the single seat of `edition`: its own, run again.
    static std::string SingleSeatCompletionLine(const std::string& edition);
    // The record of a run of `package`; throws Failure for a package that keeps none.
    static const RecordNames& NamesOf(const PackageRow* package);

    // What a run put in place: `files` in `folder`, each with its size now, each name once.
    static RunRecord Of(const std::string& edition, const std::string& folder,
                        const std::vector<std::string>& files);
    // What of `record` is not in place in its folder: the names of files missing or empty,
    // and a set whose naming was cut off; empty when everything is.
    static std::vector<std::string> Missing(const RunRecord& record);

private:
    Host& FHost;
    RunLog& FLog;
};

} // namespace tv
