// The program's version as the build names it (the project's version in CMake), one
// string for the log's first line, /DETECT's answer, --version and the Windows resource.
#pragma once

#include <string>

namespace tv {

const char* ProgramVersion();

// "Norvano Setup 1.1.0": how the log and the answers name the program that wrote them.
std::string ProgramTitle();

} // namespace tv
