// What a run of the engine told, as the window's thread hears it: each change of what the
// progress page shows, each line, the names, the end; and every picture of the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "run/RunEngine.h"

namespace tv::testbed {

class HeardEvents : public RunEvents {
public:
    void RunShows(const RunView& view) override {
        static const char* const Bars[] = {"", "bar", "unpacking"};
        Views.push_back(view);
        if (view.Shown == RunView::Bar::None) return;
        const std::string shown = std::string(Bars[static_cast<int>(view.Shown)]) + " " + view.Caption;
        if (Heard.empty() || Heard.back() != shown) Heard.push_back(shown);
    }
    void RunLine(const std::string& line, bool) override { Heard.push_back("line " + line); }
    void RunNamesBegun() override { Heard.push_back("names"); }
    void RunEnded(const RunEnd& end) override {
        static const char* const Outcomes[] = {"succeeded", "failed", "aborted"};
        Heard.push_back(std::string("end ") + Outcomes[static_cast<int>(end.Outcome)]);
        End = end;
    }
    std::vector<std::string> Heard;
    std::vector<RunView> Views;
    std::optional<RunEnd> End;
};

} // namespace tv::testbed
