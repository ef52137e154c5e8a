// /DETECT: whether a package stands installed as a request asks, for a management tool's
// detection rule, from this machine alone: the registry, the records of runs that ended
// well, the files. Never the server or a package set; nothing is changed; what is missing
// goes to the log. And the installed application as a run finds it.
#pragma once

#include <string>

#include "host/Host.h"
#include "install/InstallerRun.h"
#include "install/PackageTable.h"
#include "run/RunRecords.h"
#include "util/RunLog.h"

namespace tv {

struct Detection {
    bool Installed = false;
    std::string Where; // where it stands, once installed
};

// Whether `package` stands installed as `request` asks; `anyEdition`: whichever edition
// the record names. The log names what is missing. Throws Failure (ERegistryException
// among them) when it cannot tell.
Detection DetectInstalled(const PackageRow& package, const InstallRequest& request, bool anyEdition,
                          Host& host, const RunRecords& records, RunLog& log);

// The installed application's uninstall key, whether it is there, and its folder there
// (empty when unknown).
std::string ApplicationUninstallKey(Host& host);
bool ApplicationInstalled(Host& host);
std::string InstalledApplicationFolder(Host& host);

} // namespace tv
