#include "util/Version.h"

// The build defines it for this file alone, so that a new version rebuilds one file.
#ifndef TV_VERSION
#error "TV_VERSION comes from the build"
#endif

namespace tv {

const char* ProgramVersion() {
    return TV_VERSION;
}

std::string ProgramTitle() {
    return std::string("Norvano Setup ") + ProgramVersion();
}

} // namespace tv
