// Whether the window's texts read whole: a text wider (or, wrapped, taller) than its
// control is cut off on the screen, and two texts that lie on top of one another cover
// each other. The window tests and the tour ask it of every page they see.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tv {

// One line per problem, naming the text; empty where every visible text among `parent`'s
// windows (at any depth) reads whole. `dpi`: the dots per inch the window is laid out for.
std::vector<std::string> UnreadableTexts(HWND parent, int dpi);

} // namespace tv
