#include "util/Version.h"

// The build defines both for this file alone, so that a new version rebuilds one file.
#if !defined(TV_VERSION) || !defined(TV_PRODUCT)
#error "TV_VERSION and TV_PRODUCT come from the build"
#endif

namespace tv {

const char* ProgramVersion() {
    return TV_VERSION;
}

std::string ProgramTitle() {
    return std::string(TV_PRODUCT) + " " + ProgramVersion();
}

} // namespace tv
