// The run engine: package files acquired (downloaded or copied, each verified on the way)
// and, for a database set, unpacked into held temporaries and named as one. It runs on a
// worker thread of its own; whoever starts it learns of it only through events posted on
// the event loop, and stops it only through its cancel token.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/EventLoop.h"
#include "host/Host.h"
#include "install/ArchiveUnpacker.h"
#include "source/PackageSource.h"
#include "util/RunLog.h"

namespace tv {

enum class RunOutcome { Succeeded, Failed, Aborted };

// The texts a run shows, taken from the text table when it is planned.
struct RunTexts {
    std::string Download;       // the progress page's caption during a download
    std::string Unzip;          // ... during the unpacking
    std::string FileName;       // the line below it, with %s for the file
    std::string DownloadFailed; // with %s for the file
    std::string FileKept;       // an existing file that stays, with %s
    // Offline, the text for a file that is not in the package folder, by its path.
    std::function<std::string(const std::string& path)> Missing;
    // Where the manifest lists the files ("Abschnitt [...], Edition ..."), for a name it refuses.
    std::string ListedIn;
};

// A package file a run acquires, and its folder on the server (ending in "/").
struct RunFile {
    std::string Name;
    std::string ServerAddress;
    // An installer: had from the server, it is made startable where files carry an
    // execute permission.
    bool Program = false;
};

// What a run does, decided before it starts.
struct RunPlan {
    // The run is the start's: it logs in (Connect) and fetches the server's manifest, and
    // has no files.
    bool FetchesManifest = false;
    std::vector<RunFile> Files; // in the order they are acquired (and unpacked)
    // The files are a database set's archives: each is checked as an archive once had. Else
    // they are installers, had as they are.
    bool AreArchives = true;
    // Where the set lands; empty: the files are only had (an installer, or a single seat's
    // archives before its installer runs, so that the package folder is read once).
    std::string TargetFolder;
    bool Online = false;
    std::string PackageFolder; // offline: where the files lie
    std::string TempFolder;    // where downloads and copies go
    // Where downloads go instead, and stay whatever the run's end (an offline package set
    // being made); empty: TempFolder, and they go with the run.
    std::string KeptDownloadFolder;
    // Offline, the package folder lies on another volume than TempFolder: an archive whose
    // digest is listed is copied into TempFolder while its digest runs, and unpacked from
    // that verified copy, so that the slow medium is read once.
    bool CopyFromPackageFolder = false;
    // Every existing file of the set stays, even where the archives bring one (a single
    // seat's missing databases completed beside its working application).
    bool KeepExisting = false;
    // Names of files the set is known to replace before its archives are had (what earlier
    // runs put into the target folder); the archives at hand add their own.
    std::vector<std::string> Replaces;
    // Logs in at the server; the failure's text, empty when connected.
    std::function<std::string()> Connect;
    // On the run's thread, once every archive is unpacked and before the set is flushed:
    // from then on the package does not stand installed until the run's record says so.
    std::function<void()> BeforeNames;
    // The refusal when the target folder lacks room for `bytes` more; empty when it has it.
    std::function<std::string(std::uint64_t bytes)> RoomFor;
    // The same for the temporary folder, for the downloads or copies of the run's files.
    std::function<std::string(std::uint64_t bytes)> RoomForCopies;
    RunTexts Texts;
};

// The progress page as the run shows it.
struct RunView {
    enum class Bar { None, Download, Unzip };
    Bar Shown = Bar::None;
    std::string Caption;  // what is done
    std::string FileLine; // to which file
    std::string Speed;    // the speed line, or the entry being unpacked
    std::int32_t DownloadMax = 0;
    std::int32_t DownloadPosition = 0;
    int UnzipPosition = 0;
};

struct RunEnd {
    RunOutcome Outcome = RunOutcome::Failed;
    std::string Failure; // empty: no reason but the lines already shown
    // What the set's archives hold: each file's name.
    std::vector<std::string> Files;
    // An acquiring run's files where it had them, by name.
    std::map<std::string, std::string> Paths;
    // The files downloaded now; the others were there, verified, already.
    std::vector<std::string> Fetched;
    // The start's run: the manifest as the server sent it; none when the run did not get it.
    // Whether the login failed (its reason in Failure) rather than the manifest's request.
    std::optional<ManifestFile> Manifest;
    bool LoginFailed = false;
};

// What a run tells; each call arrives on the event loop's thread.
class RunEvents {
public:
    virtual ~RunEvents() = default;
    virtual void RunShows(const RunView& view) = 0;
    // A line for the page's error list; `clear` empties the list first.
    virtual void RunLine(const std::string& line, bool clear) = 0;
    // The set has begun to take its names: from now on nothing stops it.
    virtual void RunNamesBegun() = 0;
    virtual void RunEnded(const RunEnd& end) = 0;
};

class RunEngine : private SourceEvents {
public:
    // Takes the unpacker's extractor events for good: every archive of a run is unpacked
    // through them.
    RunEngine(EventLoop& loop, RunEvents& events, PackageSource& source, ArchiveUnpacker& unpacker,
              RunLog& log);
    // Stops a run under way and waits for it.
    ~RunEngine() override;
    RunEngine(const RunEngine&) = delete;
    RunEngine& operator=(const RunEngine&) = delete;

    // What refuses `plan` before a byte is written, on the caller's thread: a file that
    // cannot be had at all (a name that would leave its folder, missing from the package
    // folder, not listed by the server), and with `room` the temporary folder without room
    // for the downloads or copies. Empty when the plan may start.
    std::string Refusal(const RunPlan& plan, bool room = true) const;
    // Starts `plan` on the run's thread; its end comes as RunEnded. A run into a target
    // folder takes over the copies handed on.
    void Start(RunPlan plan);
    // Copies an acquiring run verified on their way into the temporary folder (a single
    // seat's archives, had before its installer runs) are handed on to the next run into a
    // target folder, so that the package folder is read once. Until then they stay; this
    // removes them (a run that ends otherwise; the engine's end does too).
    void DropHandedOn();
    // True from Start until RunEnded has been delivered.
    bool Running() const { return FThread.joinable(); }
    // The cancel token: the run ends aborted at its next safe point. False once the set
    // has begun to take its names: then the run ends as it would have.
    bool Cancel();
    bool NamesBegun() const { return FState == State::NamesBegun; }
    // Stops the run and waits for its thread; its end is not delivered.
    void Stop();
    // The unpacker the runs unpack through (tests act at a moment of its extraction).
    ArchiveUnpacker& Unpacker() { return FUnpacker; }
    // Each step of an archive's download or copy, on the run's thread (for tests, which
    // act at a moment of a transfer).
    std::function<void(const std::string& archive, const TransferProgress& step)> OnTransferStep;

private:
    enum class State { Going, Cancelled, NamesBegun };
    bool Going() const { return FState == State::Going; }
    void TakeParts();
    void ReturnParts();
    void Work();
    // The size of the package folder's file `name` where the run copies it into the
    // temporary folder; 0 where it is read where it lies, or its copy is there already.
    std::uint64_t CopiedSize(const RunPlan& plan, const std::string& name) const;
    // Whether `plan` takes over a copy of `name` handed on by an acquiring run.
    bool TakesHandedOn(const RunPlan& plan, const std::string& name) const {
        return !plan.TargetFolder.empty() && FHandedOn.count(name) > 0;
    }
    // The names of the files the plan's set brings, as far as they are known before a byte.
    std::vector<std::string> NamesBefore() const;
    RunEnd FetchManifest();
    RunEnd Acquire();
    RunEnd Apply();
    RunEnd Ended(RunOutcome outcome, std::string failure = "");
    // Has the archive `name` at hand and checked: its path in `path`; the failure's text,
    // empty when it is had or the run was cancelled.
    std::string FetchArchive(const RunFile& file, std::string& path);
    // A download or a copy of `name` with the bar shown while it runs: what `transfer` says.
    bool Transfer(const std::string& name, const std::string& caption, const std::string& fileLine,
                  const std::function<bool()>& transfer);
    std::string CheckedArchive(const std::string& name, const std::string& path, bool verified);
    std::string UnpackOutcome(const std::string& name, const std::exception_ptr& error);
    // The archive `name` unpacked on a thread of its own while the next one is had;
    // FinishAside waits for it and gives its outcome.
    void StartAside(const std::string& name, const std::string& path);
    std::string FinishAside();
    void StopAside();
    void Show(const std::function<void(RunView&)>& change);
    void Post(std::function<void(RunEvents&)> event);
    // `event` on the event loop's thread, unless the run that posted it is over by then.
    void PostForThisRun(std::function<void()> event);
    void Line(const std::string& line, bool clear = false);
    void RemoveCopies();

    // SourceEvents, on the run's thread.
    void Waiting() override;
    bool RunGoesOn() const override { return Going(); }
    void CopyProgress(const TransferProgress& progress) override;
    void TransferProgressed(const TransferProgress& progress);

    EventLoop& FLoop;
    RunEvents& FEvents;
    PackageSource& FSource;
    ArchiveUnpacker& FUnpacker;
    RunLog& FLog;
    // Alive while the run object is: events posted before its end reach nobody after it.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    // Which run an event belongs to: one posted by a run that was stopped reaches nobody.
    unsigned FSerial = 0;

    // What the run took over from the window's handlers for its duration.
    struct Lent {
        SourceEvents* Events = nullptr;
        std::function<void(WorkMode, std::int64_t)> WorkBegin;
        std::function<void(WorkMode, std::int64_t)> Work;
        std::function<void(const std::string&)> Told;
    } FLent;
    RunPlan FPlan;
    std::thread FThread;
    std::atomic<State> FState{State::Going};
    std::string FTransferred;                  // the archive being downloaded or copied
    std::map<std::string, std::string> FPaths; // the files had, where they lie
    std::vector<std::string> FFetched;
    std::vector<std::string> FFiles;
    std::uint64_t FBytes = 0;
    std::vector<std::string> FCopies;                 // downloads and copies in the temporary folder
    std::map<std::string, std::string> FVerifiedCopy; // the copies verified on their way in
    std::map<std::string, std::string> FHandedOn;     // by an acquiring run, for the next set

    std::mutex FViewLock; // guards the two below
    RunView FView;
    std::shared_ptr<RunView> FPendingView; // posted, not yet shown

    std::atomic<bool> FShowEntries{false}; // the last archive, unpacked with the page watching

    struct Aside {
        std::thread Work;
        std::string Name;
        std::string Path;
        std::exception_ptr Error;
    } FAside;
};

} // namespace tv
