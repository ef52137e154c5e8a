// /LAYOUT: an offline package set made from the server's manifest, as an online run would
// fetch it: the program itself, "install.ini" with its signature, and in "Packages" every
// file it lists (an edition's archives alone when one is named). The engine has the files
// (each verified, a broken transfer resumed, a verified file kept); nothing else in the
// folder is touched.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "host/Host.h"
#include "install/PackageTable.h"
#include "run/RunEngine.h"
#include "source/PackageSource.h"
#include "util/IniStore.h"
#include "util/RunLog.h"

namespace tv {

// The server folder's address an installer is fetched from, ending in "/".
std::string InstallerAddress(const Installer& installer);

class LayoutRun {
public:
    LayoutRun(Host& host, RunLog& log) : FHost(host), FLog(log) {}

    // Adds to `plan` (the run's texts and folders, no files yet) what a set in `folder`
    // fetches from the server, whose manifest came as `serverManifest` and reads as
    // `manifest`. Throws Failure for a set that cannot be made: no manifest from the
    // server, one without digests, or an archive it names without one.
    void Plan(RunPlan& plan, const std::string& folder, const std::string& edition,
              const PackageSource& source, const IniStore& manifest, const ManifestFile& serverManifest);
    // The plan's files are had: the program and the manifest follow, and the log's account.
    // Throws Failure.
    void Finish(const RunEnd& end);

private:
    // Puts the running program into the folder (whole or not at all); false when it was there.
    bool CopyProgram();
    // Writes the server's manifest and its signature where they differ.
    void WriteManifest();

    Host& FHost;
    RunLog& FLog;
    std::string FFolder;
    size_t FFileCount = 0; // laid out, fetched now or kept
    ManifestFile FManifest;
    std::chrono::steady_clock::time_point FStarted;
};

} // namespace tv
