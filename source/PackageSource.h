// Where the package files come from and whether they are the vendor's: the connection to
// the update server, the manifest's digests, and downloads that break and go on. Whoever
// runs it keeps the manifest, shows the progress and says whether the run still goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "source/ManifestTrust.h"
#include "source/PackageDigests.h"
#include "source/ResumingFile.h"
#include "source/TransferRate.h"
#include "source/http/HttpClient.h"
#include "util/RunLog.h"

namespace tv {

// The progress bar's values for a download's or a copy's progress, in thousands of bytes,
// and the speed line below it; LineDue says whether the line is to be shown anew. A
// transfer's beginning gives the maximum, every later step the position.
struct TransferProgress {
    bool Begins = false;
    std::int32_t Position = 0;
    std::int32_t Max = 0;
    std::string Line;
    bool LineDue = false;
};

// What a package source asks of the one who runs it.
class SourceEvents {
public:
    virtual ~SourceEvents() = default;
    // A transfer or a pause before a further try waits: the moment a stop acts.
    virtual void Waiting() = 0;
    // False once the run was aborted: a broken download is then not tried again.
    virtual bool RunGoesOn() const = 0;
    // A copy's progress (a download's comes from the client's events).
    virtual void CopyProgress(const TransferProgress& progress) = 0;
};

// The package file `fileName` in `folder`; refuses names that would leave the folder.
std::string PackageFilePath(const std::string& folder, const std::string& fileName);
// Where a package set's files lie: its "Packages" folder, or beside its manifest when it
// has none. With a trailing delimiter.
std::string PackageSetFolder(const std::string& setFolder);

// A manifest as it came, with its signature file's text where there is one.
struct ManifestFile {
    std::string Bytes;
    std::optional<std::string> Signature;
    std::vector<std::string> Lines() const;
};

// The manifest file at `path` and "<path>.sig" beside it; empty when there is no file.
ManifestFile ReadManifestFile(const std::string& path);

// The proxy as the command line names it; the system's setting serves where it names none.
struct ProxySettings {
    std::optional<std::string> Address; // "host:port", or "DIRECT" for none
    std::string User;                   // for Basic authentication at the proxy
    std::string Password;
};

class PackageSource {
public:
    // Every HTTP answer goes to `log`; `events` hear of the transfers (none: nobody waits for
    // them, and nobody stops them).
    explicit PackageSource(RunLog& log, SourceEvents* events = nullptr);

    // The manifest from the update server, with its signature when this program has keys;
    // throws for a failed fetch.
    ManifestFile FetchManifest();
    // The lines of a manifest that this program may use (ManifestTrust.h), the release of a
    // signed one in `release`; throws Failure with the reason for one it may not.
    std::vector<std::string> AcceptManifest(const ManifestFile& file, const std::string& source,
                                            std::optional<std::int64_t> highestSerial,
                                            std::optional<ManifestRelease>& release);
    // Every connection from now on takes its route from `settings`, or from the system's
    // setting where they name no proxy; the log names each route and why once.
    void UseProxy(const ProxySettings& settings);
    // The publisher's public keys (PEM) this program trusts; empty: any manifest, unsigned.
    std::vector<std::string> TrustedKeys;
    // Takes the digest section of the manifest `lines`; throws for a malformed one, which
    // leaves no digest.
    void LoadDigests(const std::vector<std::string>& lines);
    void ClearDigests() { FDigests = {}; }
    // Whether the manifest offers `fileName`: for a program with keys only a file its signed
    // manifest vouches for (digest and size); without keys every file, one it does not list
    // taken unchecked, online as offline.
    bool Lists(const std::string& fileName) const;
    // Whether a copy of `fileName` can be checked: the manifest lists its digest (and, for a
    // program with keys, its size).
    bool Checks(const std::string& fileName) const;
    // For a program with keys, the refusal of the first of `fileNames` its signed manifest
    // does not vouch for, which must never be run, unpacked or laid out; empty otherwise.
    std::string Unvouched(const std::vector<std::string>& fileNames) const;
    // Whether the manifest lists digests: only then can a copy be verified.
    bool ListsDigests() const { return FDigests.Count() > 0; }
    // The size the manifest's [Size] gives `fileName`; none where it gives none.
    std::optional<std::uint64_t> ListedSize(const std::string& fileName) const {
        return FDigests.ListedSize(fileName);
    }

    // Logs in at the update server: the failure's text, empty when connected.
    std::string Connect();
    void Disconnect() { FClient.Disconnect(); }
    // Ends a request in whatever phase it is (connect, handshake, request, answer).
    void Interrupt() { FClient.Transport().Close(); }

    // True when `path` is the listed file `fileName` (its digest listed and matching): no
    // download is needed.
    bool HasVerifiedCopy(const std::string& fileName, const std::string& path);
    // Downloads `address` into `path`; a transfer that breaks in its body goes on from the
    // bytes on disk, up to five further tries with growing pauses. The file appears under
    // `path` only whole and, where the manifest lists its digest, verified (a copy that is
    // not the vendor's file is never found and used later). False when the run was aborted
    // meanwhile; throws the first failure when every try failed, or a digest mismatch.
    bool Fetch(const std::string& address, const std::string& fileName, const std::string& path);
    // Copies the package file `fileName` from `from` into `path` as Fetch downloads it: the
    // digest runs along with the one read, the copy appears under `path` only whole and
    // verified, and its progress goes to CopyProgress. False when the run
    // was aborted meanwhile; throws for a file that cannot be read or written, or a mismatch.
    bool CopyVerified(const std::string& fileName, const std::string& from, const std::string& path);
    // Throws when the manifest lists a size or a digest for `fileName` that the file at
    // `path` does not have (the size compared first, before a byte is read), or, for a
    // program with keys, lists none; `computed` is the digest already known, empty to read
    // the file.
    void Verify(const std::string& fileName, const std::string& path, const std::string& computed);

    // A transfer's progress, for the bar and the speed line: from the client's progress
    // events, and from a copy; a continued download's bar goes on from where it was.
    TransferProgress WorkBegin(std::int64_t workCountMax);
    TransferProgress Work(std::int64_t workCount);

    HttpClient& Client() { return FClient; }
    // From now on `events` hear of the source (a run on a thread of its own takes it for its
    // duration); returns who heard before.
    SourceEvents* ReportTo(SourceEvents* events) { return std::exchange(FEvents, events); }

    // The unit of the pauses between tries (1, 2, 4, 8 and 16 of them); tests shorten it.
    std::chrono::milliseconds RetryPauseUnit{1000};
    // A package download that receives nothing for this long fails its try; and the tries
    // of one file that bring no progress share RetryBudget from the first of them that
    // failed (a try that delivered a window's worth at the client's floor renews it): a
    // server that stalls or drips is given up within two minutes, tries included.
    std::chrono::milliseconds SilenceLimit{30 * 1000};
    std::chrono::milliseconds RetryBudget{90 * 1000};
    // Room a download without a listed size leaves free on its disk; none: the default.
    std::optional<std::uint64_t> FreeSpaceMargin;

private:
    std::string FetchSmallFile(const std::string& name, const std::string& shownName);
    void FetchResuming(const std::string& address, const std::string& fileName, ResumingFile& file);
    // Fills a temporary beside `path` by `fill`, logs the `transfer`, verifies the bytes as
    // `fileName` and gives them the name; false when the run was aborted meanwhile.
    bool Land(const std::string& fileName, const std::string& path, const char* transfer,
              const std::function<void(ResumingFile&)>& fill);
    void CopyInto(const std::string& from, ResumingFile& file);
    // Throws, naming both sizes, when the manifest lists a size for `fileName` that the
    // file at `path` does not have; nothing of the file is read.
    void CheckListedSize(const std::string& fileName, const std::string& path) const;
    // Waits before a further try; false when the run was aborted meanwhile.
    bool PauseBeforeRetry(std::chrono::milliseconds pause);
    // What FEvents are told, where there are any.
    void Waiting() {
        if (FEvents) FEvents->Waiting();
    }
    bool RunGoesOn() const { return !FEvents || FEvents->RunGoesOn(); }
    void CopyProgress(const TransferProgress& progress) {
        if (FEvents) FEvents->CopyProgress(progress);
    }

    ProxyRoute RouteFor(const std::string& host, int port, const std::function<bool()>& keepWaiting) const;

    RunLog& FLog;
    SourceEvents* FEvents;
    ProxySettings FProxy;
    std::string FLastRoute; // as last logged
    HttpClient FClient;
    PackageDigests FDigests;
    TransferRate FRate;
    ResumingFile* FDownload = nullptr; // the download under way, for its progress offset
};

} // namespace tv
