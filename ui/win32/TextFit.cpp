#include "ui/win32/TextFit.h"

#include <commctrl.h>

#include "host/win32/Wide.h"
#include "ui/win32/Controls.h"

namespace tv {

namespace {

std::wstring ClassOf(HWND control) {
    wchar_t name[64] = {};
    GetClassNameW(control, name, 64);
    return name;
}

int Scaled(int pixels, int dpi) {
    return MulDiv(pixels, dpi, 96);
}

// The room a control's text needs beyond the text itself: a glyph, a button's frame, a
// radio button's circle. The margins are estimates at 96 dots per inch.
int Furniture(HWND control, LONG style, int dpi) {
    if ((style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) return Scaled(18, dpi);
    const bool glyph = SendMessageW(control, BCM_GETIMAGELIST, 0, 0) != 0;
    return (glyph ? Scaled(20, dpi) : 0) + Scaled(8, dpi);
}

// A static text, or a button's caption other than a group's title (a group's frame lies
// around its controls by design).
bool ShowsText(HWND control) {
    if (!IsWindowVisible(control) || WindowText(control).empty()) return false;
    const std::wstring kind = ClassOf(control);
    return kind == WC_STATICW ||
           (kind == WC_BUTTONW && (GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX);
}

void CheckFit(HWND control, int dpi, std::vector<std::string>& problems) {
    const std::wstring text = WindowText(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    RECT space;
    GetClientRect(control, &space);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT needed = space;
    bool fits = true;
    if (ClassOf(control) == WC_STATICW) {
        DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        fits = needed.bottom <= space.bottom && needed.right <= space.right;
    } else {
        DrawTextW(dc, text.c_str(), -1, &needed, DT_CALCRECT | DT_SINGLELINE);
        // A scaled font's width may round up by a pixel ("FB Manager" needs 67.3 of the
        // design's pixels at 144 dots per inch).
        const int rounding = dpi == 96 ? 0 : 1;
        fits = needed.right - needed.left + Furniture(control, style, dpi) <= space.right + rounding;
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    if (!fits) problems.push_back("abgeschnitten: \"" + Narrow(text) + "\"");
}

RECT ScreenRect(HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    return rect;
}

void Check(HWND parent, int dpi, std::vector<std::string>& problems) {
    std::vector<HWND> texts;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child)) continue;
        Check(child, dpi, problems);
        if (!ShowsText(child)) continue;
        CheckFit(child, dpi, problems);
        texts.push_back(child);
    }
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j) {
            RECT first = ScreenRect(texts[i]), second = ScreenRect(texts[j]), common;
            if (IntersectRect(&common, &first, &second))
                problems.push_back("überdeckt: \"" + Narrow(WindowText(texts[i])) + "\" und \"" +
                                   Narrow(WindowText(texts[j])) + "\"");
        }
}

} // namespace

std::vector<std::string> UnreadableTexts(HWND parent, int dpi) {
    std::vector<std::string> problems;
    Check(parent, dpi, problems);
    return problems;
}

} // namespace tv
