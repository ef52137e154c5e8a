// Whether the window's texts read whole: a text wider (or, wrapped, taller) than its
// widget is cut off on the screen, and two texts that lie on top of one another cover
// each other. The window tests and the tour ask it of every page they see.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace tv {

// One line per problem, naming the text; empty where every visible text in `window`
// reads whole.
std::vector<std::string> UnreadableTexts(const QWidget& window);

} // namespace tv
