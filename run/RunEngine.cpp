#include "run/RunEngine.h"

#include <algorithm>
#include <filesystem>

#include "host/AtomicFile.h"
#include "util/Failure.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

void MakeStartable(const std::string& path) {
    std::error_code ignored; // a system without the permission starts it anyway
    std::filesystem::permissions(FilePath(path),
                                 std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ignored);
}

} // namespace

RunEngine::RunEngine(EventLoop& loop, RunEvents& events, PackageSource& source, ArchiveUnpacker& unpacker,
                     RunLog& log)
    : FLoop(loop), FEvents(events), FSource(source), FUnpacker(unpacker), FLog(log) {
    ZipExtractor& unzipper = FUnpacker.Extractor();
    unzipper.ItemProgress = [this](int position) {
        // A new entry of the archive the page watches: its line replaces the speed line.
        const std::string entry = position == 0 && FShowEntries ? FUnpacker.NextEntryLine() : "";
        Show([&](RunView& view) {
            view.UnzipPosition = position;
            if (position == 0 && FShowEntries) view.Speed = entry;
        });
    };
    // A stop acts inside a large entry too (a 1.5 GB database takes seconds): the entry
    // goes unwritten, the file it would replace stays.
    unzipper.OnArchiveProgress = [this](int, bool& abort) { abort = FState == State::Cancelled; };
    unzipper.OnArchiveItemProgress = [this](const ZipEntry& item, int, bool& abort) {
        if (FShowEntries)
            Show([&](RunView& view) { view.FileLine = FormatText(FPlan.Texts.FileName, {item.FileName}); });
        abort = FState == State::Cancelled;
    };
    unzipper.OnConfirmOverwrite = [this](std::string& name, bool& confirm) {
        const ArchiveUnpacker::Existing existing = FUnpacker.MayOverwrite(name);
        confirm = existing != ArchiveUnpacker::Existing::Keep;
        if (existing == ArchiveUnpacker::Existing::Keep) Line(FormatText(FPlan.Texts.FileKept, {name}));
        if (existing == ArchiveUnpacker::Existing::ReplaceEmpty)
            Line(FormatText("Die Datei %s ist leer (0 Bytes) und wird ersetzt.", {name}));
    };
    unzipper.OnItemFailure = [this](const ZipEntry& item, const std::string& reason) {
        Line(FUnpacker.EntryFailed(item, reason));
    };
    unzipper.OnItemExtracted = [this](const ZipEntry& item) { FUnpacker.EntryExtracted(item); };
    // The one moment that decides between a stop and the names: whichever comes first.
    unzipper.OnNamesBegin = [this] {
        State going = State::Going;
        if (!FState.compare_exchange_strong(going, State::NamesBegun)) return false;
        Post([](RunEvents& events) { events.RunNamesBegun(); });
        return true;
    };
}

RunEngine::~RunEngine() {
    Stop();
    DropHandedOn();
}

void RunEngine::DropHandedOn() {
    // One that cannot be deleted harms nothing in the temporary folder.
    for (const auto& [name, path] : FHandedOn) {
        std::error_code ignored;
        std::filesystem::remove(FilePath(path), ignored);
    }
    FHandedOn.clear();
}

std::string RunEngine::Refusal(const RunPlan& plan, bool room) const {
    for (const RunFile& file : plan.Files) {
        std::string path;
        try {
            path = PackageFilePath(plan.PackageFolder, file.Name); // checks the name
        } catch (const Failure& e) { // which list holds it, so that the publisher finds it
            return FormatText("%s (%s)", {e.what(), plan.Texts.ListedIn});
        }
        if (plan.Online && !FSource.Lists(file.Name))
            return FormatText("Die Datei %s ist im Paketverzeichnis des Servers nicht aufgeführt. Die "
                              "Installation der Datenbank kann nicht ausgeführt werden",
                              {file.Name});
        if (!plan.Online && !TakesHandedOn(plan, file.Name) && !FileExists(path))
            return plan.Texts.Missing(path);
    }
    if (!room || !plan.RoomForCopies) return "";
    std::uint64_t listed = 0; // what the downloads or copies take, where that is known
    for (const RunFile& file : plan.Files)
        listed += plan.Online ? FSource.ListedSize(file.Name).value_or(0) : CopiedSize(plan, file.Name);
    return listed == 0 ? "" : plan.RoomForCopies(listed);
}

std::uint64_t RunEngine::CopiedSize(const RunPlan& plan, const std::string& name) const {
    // An archive whose digest is listed is read twice: for the digest, then to unpack it.
    // From another volume (a share, a stick) it is copied into the temporary folder while
    // its digest runs and unpacked from that verified copy, which the cache usually still
    // holds: the slow medium is read once, and nothing is parsed before it is verified. On
    // the temporary folder's own volume a copy would only write the archive once more, and
    // one without a digest is read once anyway: both are read where they lie.
    if (!plan.CopyFromPackageFolder || TakesHandedOn(plan, name) || !FSource.Checks(name)) return 0;
    std::error_code unknown;
    const std::uintmax_t size =
        std::filesystem::file_size(FilePath(PackageFilePath(plan.PackageFolder, name)), unknown);
    return unknown ? 0 : size;
}

void RunEngine::Start(RunPlan plan) {
    Stop();
    FPlan = std::move(plan);
    FState = State::Going;
    FFiles.clear();
    FPaths.clear();
    FFetched.clear();
    FBytes = 0;
    FCopies.clear();
    FVerifiedCopy.clear();
    if (!FPlan.TargetFolder.empty()) { // the run's now: they go with it
        FVerifiedCopy = std::exchange(FHandedOn, {});
        for (const auto& [name, path] : FVerifiedCopy)
            FCopies.push_back(path);
    }
    FView = {};
    FPendingView.reset();
    FShowEntries = false;
    ++FSerial;
    TakeParts();
    FThread = std::thread([this] { Work(); });
}

bool RunEngine::Cancel() {
    State going = State::Going;
    return FState.compare_exchange_strong(going, State::Cancelled) || FState == State::Cancelled;
}

void RunEngine::Stop() {
    if (!FThread.joinable()) return;
    Cancel();
    FThread.join();
    ReturnParts();
    ++FSerial;
}

void RunEngine::TakeParts() {
    // The source and the log report to the run while it runs; the window's handlers get them
    // back after. Swapped on the window's thread, while the run's thread is not there.
    HttpClient& client = FSource.Client();
    FLent.Events = FSource.ReportTo(this);
    FLent.WorkBegin = std::move(client.OnWorkBegin);
    FLent.Work = std::move(client.OnWork);
    client.OnWorkBegin = [this](WorkMode, std::int64_t max) { TransferProgressed(FSource.WorkBegin(max)); };
    client.OnWork = [this](WorkMode, std::int64_t count) { TransferProgressed(FSource.Work(count)); };
    FLent.Told = std::move(FLog.OnFailure);
    FLog.OnFailure = [this](const std::string& warning) { Line(warning); };
}

void RunEngine::ReturnParts() {
    HttpClient& client = FSource.Client();
    FLog.OnFailure = std::move(FLent.Told);
    client.OnWorkBegin = std::move(FLent.WorkBegin);
    client.OnWork = std::move(FLent.Work);
    FSource.ReportTo(FLent.Events);
}

void RunEngine::Work() {
    RunEnd end;
    try {
        end = FPlan.FetchesManifest ? FetchManifest() : FPlan.TargetFolder.empty() ? Acquire() : Apply();
    } catch (const std::exception& e) {
        end = Ended(RunOutcome::Failed, e.what());
    }
    StopAside();
    if (!FPlan.TargetFolder.empty() || end.Outcome != RunOutcome::Succeeded)
        RemoveCopies();
    else if (FPlan.AreArchives)
        FHandedOn.insert(FVerifiedCopy.begin(), FVerifiedCopy.end());
    PostForThisRun([this, end = std::move(end)] {
        FThread.join();
        ReturnParts();
        FEvents.RunEnded(end);
    });
}

RunEnd RunEngine::Ended(RunOutcome outcome, std::string failure) {
    RunEnd end;
    // A stop ends the run aborted, whatever failed after it; once the names have begun, the
    // run ends as they do.
    end.Outcome = FState == State::Cancelled ? RunOutcome::Aborted : outcome;
    if (end.Outcome == RunOutcome::Failed) end.Failure = std::move(failure);
    end.Files = FFiles;
    if (end.Outcome == RunOutcome::Succeeded) {
        end.Paths = FPaths;
        end.Fetched = FFetched;
    }
    return end;
}

RunEnd RunEngine::FetchManifest() {
    // A stop keeps its reason too: the start says why it goes on without the server.
    RunEnd end;
    auto failed = [&](std::string failure, bool login) {
        end.Outcome = FState == State::Cancelled ? RunOutcome::Aborted : RunOutcome::Failed;
        end.Failure = std::move(failure);
        end.LoginFailed = login;
        return end;
    };
    if (std::string failure = FPlan.Connect ? FPlan.Connect() : ""; !failure.empty())
        return failed(std::move(failure), true);
    if (!Going()) return failed("Abgebrochen", false);
    try {
        end.Manifest = FSource.FetchManifest();
    } catch (const std::exception& e) {
        return failed(e.what(), false);
    }
    end.Outcome = RunOutcome::Succeeded;
    return end;
}

RunEnd RunEngine::Acquire() {
    for (const RunFile& file : FPlan.Files) {
        std::string path;
        if (std::string failure = FetchArchive(file, path); !failure.empty() || !Going())
            return Ended(RunOutcome::Failed, failure);
        FPaths[file.Name] = path;
    }
    return Ended(RunOutcome::Succeeded);
}

std::vector<std::string> RunEngine::NamesBefore() const {
    if (FPlan.Files.empty()) return {}; // a set of no archives replaces nothing
    std::vector<std::string> names = FPlan.Replaces;
    for (const RunFile& file : FPlan.Files) {
        const auto copy = FVerifiedCopy.find(file.Name);
        std::string path = copy != FVerifiedCopy.end() ? copy->second : "";
        // Online an archive is known once downloaded; one on another volume is read once, as
        // it is copied, and nothing of it is parsed before its digest is checked.
        if (path.empty() && !FPlan.Online && CopiedSize(FPlan, file.Name) == 0)
            path = PackageFilePath(FPlan.PackageFolder, file.Name);
        if (path.empty()) continue;
        try {
            for (const ArchiveFile& held : ArchiveFiles(path))
                names.push_back(held.Name);
        } catch (const std::exception&) { // a damaged or missing archive fails when its turn comes
        }
    }
    return names;
}

RunEnd RunEngine::Apply() {
    FUnpacker.KeepExisting = FPlan.KeepExisting;
    // Before the first byte: a file the set would replace that another program holds open
    // (a user still connected, whose server keeps it open) refuses the run, instead of
    // failing it at the names after every download.
    if (const std::vector<std::string> inUse = FUnpacker.FilesInUse(FPlan.TargetFolder, NamesBefore());
        !inUse.empty()) {
        for (const std::string& path : inUse)
            Line(ArchiveUnpacker::InUseLine(path));
        return Ended(RunOutcome::Failed,
                     ArchiveUnpacker::InUseText() + " An den Datenbanken wurde nichts verändert.");
    }
    // A set that a run cut off while it named its files is ended first (finished, or undone
    // where it cannot be), and this run meets its files as the existing files they are.
    FUnpacker.CompleteInterruptedSet(FPlan.TargetFolder);
    // The set lands whole: every entry of every archive is written under its temporary name
    // first, and only when all are there do they take their names. A stop, a failure or a
    // full disk before that leaves the folder as it was. So each archive is unpacked once it
    // is had and checked, on a thread of its own while the next one downloads or is copied;
    // the last one, with nothing left to wait for, on the run's.
    struct HeldSet {
        RunEngine& Run;
        ~HeldSet() {
            Run.StopAside(); // its temporaries are the set's
            Run.FUnpacker.EndSet();
        }
    } held{*this};
    FUnpacker.BeginSet();
    const std::vector<RunFile>& files = FPlan.Files;
    std::uint64_t roomChecked = 0; // of FBytes, what the data folder was found to have room for
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i].Name;
        const bool last = i + 1 == files.size();
        std::string path;
        std::string failure = FetchArchive(files[i], path);
        if (failure.empty() && Going()) failure = FinishAside();
        // Room for what this archive adds, beside what the earlier ones hold by now.
        if (failure.empty() && Going() && FPlan.RoomFor) failure = FPlan.RoomFor(FBytes - roomChecked);
        roomChecked = FBytes;
        if (failure.empty() && Going() && last) {
            Show([&](RunView& view) {
                view.Shown = RunView::Bar::Unzip;
                view.Caption = FPlan.Texts.Unzip;
                view.FileLine = FormatText(FPlan.Texts.FileName, {path});
                view.Speed.clear();
                view.UnzipPosition = 0;
            });
            FShowEntries = true;
            std::exception_ptr error;
            try {
                FUnpacker.Unpack(path, FPlan.TargetFolder);
            } catch (...) {
                error = std::current_exception();
            }
            FShowEntries = false;
            failure = UnpackOutcome(name, error);
        }
        if (!failure.empty() || !Going()) return Ended(RunOutcome::Failed, failure);
        if (!last) StartAside(name, path);
    }
    Show([](RunView& view) { view.Shown = RunView::Bar::None; });
    // Every archive is unpacked: the downloads and copies are of no more use, and gone now
    // they are not written to the disk by the set's flush.
    RemoveCopies();
    if (FPlan.BeforeNames) FPlan.BeforeNames();
    FUnpacker.CommitSet(FPlan.TargetFolder);
    // A stop while the set was flushed, before its names: the folder as it was.
    if (FState == State::Cancelled) return Ended(RunOutcome::Aborted);
    // A name that failed undid the set's names whole. Where an entry's line in the list says
    // why, what became of the set follows it there.
    for (const std::string& path : FUnpacker.InUse())
        Line(ArchiveUnpacker::InUseLine(path));
    std::string failure = FUnpacker.SetFailure(FPlan.TargetFolder);
    if (failure.empty()) return Ended(RunOutcome::Succeeded);
    if (FUnpacker.FirstFailure().empty()) return Ended(RunOutcome::Failed, failure);
    Line(failure);
    return Ended(RunOutcome::Failed, FUnpacker.FirstFailure());
}

std::string RunEngine::FetchArchive(const RunFile& file, std::string& path) {
    const std::string& name = file.Name;
    try {
        if (const auto copy = FVerifiedCopy.find(name); copy != FVerifiedCopy.end()) {
            path = copy->second; // copied and verified by an earlier run
            return CheckedArchive(name, path, true);
        }
        if (FPlan.Online) {
            const bool kept = !FPlan.KeptDownloadFolder.empty();
            path = PackageFilePath(kept ? FPlan.KeptDownloadFolder : FPlan.TempFolder, name);
            if (!FSource.HasVerifiedCopy(name, path)) {
                if (const std::string failure = FPlan.Connect ? FPlan.Connect() : ""; !failure.empty()) {
                    Line(failure, true);
                    return FormatText(FPlan.Texts.DownloadFailed, {name});
                }
                // A file of that name that the download fails to replace is not the run's: it stays.
                if (!Transfer(name, FPlan.Texts.Download, FormatText(FPlan.Texts.FileName, {name}),
                              [&] { return FSource.Fetch(file.ServerAddress + name, name, path); }))
                    return Going() ? FormatText(FPlan.Texts.DownloadFailed, {name}) : "";
                FFetched.push_back(name);
            }
            if (!kept) FCopies.push_back(path);
            if (file.Program) MakeStartable(path);
            return Going() ? CheckedArchive(name, path, true) : "";
        }
        path = PackageFilePath(FPlan.PackageFolder, name);
        if (!FileExists(path)) return FPlan.Texts.Missing(path);
        if (!FPlan.CopyFromPackageFolder || !FSource.Checks(name)) return CheckedArchive(name, path, false);
        const std::string copy = PackageFilePath(FPlan.TempFolder, name);
        const bool whole = Transfer(name, "Datei wird kopiert", FormatText(FPlan.Texts.FileName, {path}),
                                    [&] { return FSource.CopyVerified(name, path, copy); });
        if (whole) FCopies.push_back(copy); // the run's now: it goes with the run
        if (!whole || !Going()) return "";
        FVerifiedCopy[name] = copy;
        path = copy;
        return CheckedArchive(name, path, true);
    } catch (const std::exception& e) {
        return Going() ? e.what() : ""; // a stop: its page says so
    }
}

bool RunEngine::Transfer(const std::string& name, const std::string& caption, const std::string& fileLine,
                         const std::function<bool()>& transfer) {
    Show([&](RunView& view) {
        view.Shown = RunView::Bar::Download;
        view.Caption = caption;
        view.FileLine = fileLine;
        view.Speed.clear();
        view.DownloadPosition = 0;
    });
    struct HidesTheBar { // whatever the transfer's end, a failure's too
        RunEngine& Run;
        ~HidesTheBar() {
            Run.Show([](RunView& view) { view.Shown = RunView::Bar::None; });
        }
    } hides{*this};
    FTransferred = name;
    return transfer();
}

std::string RunEngine::CheckedArchive(const std::string& name, const std::string& path, bool verified) {
    try {
        if (!verified) FSource.Verify(name, path, "");
        if (!FPlan.AreArchives) return "";
        for (ArchiveFile& file : ArchiveFiles(path)) {
            FFiles.push_back(std::move(file.Name));
            FBytes += file.Size;
        }
        return "";
    } catch (const ZipError& e) {
        Line(ArchiveFailureLine(name, e));
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string RunEngine::UnpackOutcome(const std::string& name, const std::exception_ptr& error) {
    if (!Going()) return ""; // a stop: its page says so
    // Entries that could not be written make the run fail, after the rest were tried: the
    // user learns of every one, and none is named.
    if (!error) return FUnpacker.FirstFailure();
    try {
        std::rethrow_exception(error);
    } catch (const ZipError& e) {
        Line(ArchiveFailureLine(name, e));
        return e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

void RunEngine::StartAside(const std::string& name, const std::string& path) {
    FAside.Name = name;
    FAside.Path = path;
    FAside.Error = nullptr;
    const bool copy = std::find(FCopies.begin(), FCopies.end(), path) != FCopies.end();
    FAside.Work = std::thread([this, path, copy] {
        try {
            FUnpacker.Unpack(path, FPlan.TargetFolder);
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
        if (Going()) FlushFileData(FPlan.TargetFolder);
    });
}

std::string RunEngine::FinishAside() {
    if (!FAside.Work.joinable()) return "";
    // The page shows the activity the user waits for: the download or copy meanwhile, this
    // unpacking now.
    Show([&](RunView& view) {
        view.Shown = RunView::Bar::Unzip;
        view.Caption = FPlan.Texts.Unzip;
        view.FileLine = FormatText(FPlan.Texts.FileName, {FAside.Path});
        view.Speed.clear();
    });
    StopAside();
    Show([](RunView& view) { view.Shown = RunView::Bar::None; });
    return UnpackOutcome(FAside.Name, FAside.Error);
}

void RunEngine::StopAside() {
    if (FAside.Work.joinable()) FAside.Work.join();
}

void RunEngine::RemoveCopies() {
    // One still open (Windows deletes no open file) stays listed for the run's end.
    std::vector<std::string> kept;
    for (const std::string& path : FCopies) {
        std::error_code failed;
        std::filesystem::remove(FilePath(path), failed);
        if (failed) kept.push_back(path);
    }
    FCopies = std::move(kept);
    FVerifiedCopy.clear();
}

void RunEngine::Show(const std::function<void(RunView&)>& change) {
    const std::lock_guard<std::mutex> lock(FViewLock);
    const RunView before = FView;
    change(FView);
    // A change of what the page shows, or of the unpacking's bar, gets a picture of its own,
    // so that the window shows each; a download's steps and its speed line ride along with
    // the picture on its way, so that a fast line never floods the window.
    const bool ownPicture = FView.Shown != before.Shown || FView.Caption != before.Caption ||
                            FView.FileLine != before.FileLine || FView.UnzipPosition != before.UnzipPosition;
    if (FPendingView && !ownPicture) {
        *FPendingView = FView;
        return;
    }
    auto picture = std::make_shared<RunView>(FView);
    FPendingView = picture;
    PostForThisRun([this, picture] {
        RunView view;
        {
            const std::lock_guard<std::mutex> lock(FViewLock);
            view = *picture;
            if (FPendingView == picture) FPendingView.reset();
        }
        FEvents.RunShows(view);
    });
}

void RunEngine::Post(std::function<void(RunEvents&)> event) {
    PostForThisRun([this, event = std::move(event)] { event(FEvents); });
}

void RunEngine::PostForThisRun(std::function<void()> event) {
    FLoop.Post([this, alive = std::weak_ptr<bool>(FAlive), serial = FSerial, event = std::move(event)] {
        if (!alive.expired() && serial == FSerial) event();
    });
}

void RunEngine::Line(const std::string& line, bool clear) {
    Post([line, clear](RunEvents& events) { events.RunLine(line, clear); });
}

void RunEngine::Waiting() {
    // A transfer waits: a stop closes its connection, which ends the request in whatever
    // phase it is.
    if (FState == State::Cancelled) FSource.Interrupt();
}

void RunEngine::CopyProgress(const TransferProgress& progress) {
    TransferProgressed(progress);
}

void RunEngine::TransferProgressed(const TransferProgress& progress) {
    if (OnTransferStep) OnTransferStep(FTransferred, progress);
    Show([&](RunView& view) {
        if (progress.Begins)
            view.DownloadMax = progress.Max;
        else
            view.DownloadPosition = progress.Position;
        if (progress.LineDue) view.Speed = progress.Line;
    });
}

} // namespace tv
