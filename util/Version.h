// The program's name and version as the build gives them (the project's in CMake), for the
// log's first line, /DETECT's answer and --version. The Windows version resource takes the
// same two from the build directly.
#pragma once

#include <string>

namespace tv {

const char* ProgramVersion();

// "Norvano Setup 1.1.0": how the log and the answers name the program that wrote them.
std::string ProgramTitle();

} // namespace tv
