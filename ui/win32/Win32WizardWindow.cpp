// The window's life: its classes and controls made from the control table, scaling and
// layout at the window's dots per inch, showing and closing, the session's end, and the
// message procedures. What each kind of control does is in Win32Mirror.cpp.
#include "ui/win32/Win32WizardWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/WindowLayout.h"

namespace tv {

namespace {

const wchar_t* const WindowClass = L"TSetupWizardDlg";
// Design pixels, scaled in Place and added to the box's bottom edge: at 144 dpi this becomes 225
// device pixels.
constexpr int ComboListHeight = 150; // the drop-down list below the edition box
constexpr int FolderButtonWidth = 22;

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// The static looks the function up only on the first call. Without the function, for a null window
// or for a zero answer, the screen's vertical dots per inch are used instead, and 96 if even that
// fails.
int WindowDpi(HWND window) {
    // Windows 10 and later know each window's resolution; earlier ones only the system's.
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && window) {
        if (UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // 96 is the resolution Scaled divides by, so this fallback leaves every size at its design
    // value.
    return dpi > 0 ? dpi : 96;
}

// Moves a control to bounds in its parent's device pixels, unless it is there already.
void MoveIfChanged(HWND control, const RECT& wanted) {
    RECT now;
    GetWindowRect(control, &now);
    // GetWindowRect answers in screen coordinates; mapping both corners into the parent's client
    // area makes the rectangle comparable with the wanted one.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&now), 2);
    // Skipping an unchanged control spares a move and repaint each time the layout is applied.
    if (!EqualRect(&now, &wanted))
        MoveWindow(control, wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top,
                   TRUE);
}

} // namespace

Win32WizardWindow::Win32WizardWindow(TSetupWizardDlg& controller) : FController(controller) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    // Registers the standard, list view and progress classes before any such control is created.
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS;
    InitCommonControlsEx(&controls);
    // A system colour brush, used as the class background and returned for the colour messages.
    FFace = GetSysColorBrush(COLOR_BTNFACE);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = FFace;
    // The program's icon from its resources, in the title bar's size too.
    windowClass.hIcon = LoadIconW(instance, ProgramIcon);
    windowClass.hIconSm =
        static_cast<HICON>(LoadImageW(instance, ProgramIcon, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    // Without the resource icon the standard application icon is used; the small icon is not
    // replaced.
    if (!windowClass.hIcon) windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = WindowClass;
    RegisterClassExW(&windowClass);
    windowClass.lpfnWndProc = PanelProc;
    windowClass.hIcon = nullptr;
    windowClass.hIconSm = nullptr;
    windowClass.lpszClassName = PanelClass;
    RegisterClassExW(&windowClass);

    // A fixed single border with the system menu and the close box only.
    FWindow = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass, L"", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                              CW_USEDEFAULT, CW_USEDEFAULT, design::ClientWidth, design::ClientHeight,
                              nullptr, nullptr, instance, this);
    // The window was made at the design client size. Its dots per inch are read now, and Show
    // later sizes it to the scaled client area.
    FDpi = WindowDpi(FWindow);
    LoadGlyphs();

    // The page control: its raised border, and inside it the pages, of which one is shown.
    FMain = Panel("pcMain", FWindow, WS_CLIPCHILDREN | WS_TABSTOP, true);
    // This order must match the names in PageName and the page indices the control table uses.
    for (const char* name : {"tsSelect", "tsParams", "tsProgress", "tsInfo"})
        FPages.push_back(Panel(name, FMain));
    const auto rows = ControlTable();
    // Sized first so that MakeRow can fill row i. A parent row must come earlier in the table than
    // the rows inside it, since its control is looked up here.
    FRows.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const ControlParent parent = ParentOf(rows[i]);
        MakeRow(i, parent.Row >= 0    ? FRows[static_cast<size_t>(parent.Row)].Control
                   : parent.Page >= 0 ? FPages[static_cast<size_t>(parent.Page)]
                                      : FWindow);
    }
    // The group frames lie beneath the controls inside them.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Kind == ControlKind::Group)
            SetWindowPos(FRows[i].Second, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ApplyScale();
    ApplyLayout();
    SetFocus(FMain);
}

Win32WizardWindow::~Win32WizardWindow() {
    if (FWindow) {
        // Clearing the object pointer first makes WindowProc hand the messages sent by
        // DestroyWindow to DefWindowProcW, not to this object.
        SetWindowLongPtrW(FWindow, GWLP_USERDATA, 0);
        DestroyWindow(FWindow);
    }
    for (HFONT font : {FWindowFont, FHeadingFont, FFileNameFont, FPackageFont})
        if (font) DeleteObject(font);
    for (auto& [name, glyph] : FGlyphs)
        if (glyph) ImageList_Destroy(glyph);
    if (FEntryHeights) ImageList_Destroy(FEntryHeights);
}

// MulDiv multiplies before it divides and rounds to the nearest integer: 13 design pixels at 120
// dpi make 16.25, rounded to 16.
int Win32WizardWindow::Scaled(int pixels) const {
    return MulDiv(pixels, FDpi, 96);
}

// What depends on the resolution besides the places: the fonts, made anew at their
// design heights and given to every control, and the check list's entry height.
void Win32WizardWindow::ApplyScale() {
    // A negative height asks GDI for that character height rather than the cell height.
    auto font = [this](int height, bool bold) {
        return CreateFontW(-Scaled(height), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                           DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY,
                           DEFAULT_PITCH, L"Tahoma");
    };
    // The old handles are kept until every control has switched to the new fonts.
    const HFONT old[] = {FWindowFont, FHeadingFont, FFileNameFont, FPackageFont};
    FWindowFont = font(design::WindowFontHeight, false);
    FHeadingFont = font(design::HeadingFontHeight, true);
    FFileNameFont = font(design::FileNameFontHeight, false);
    FPackageFont = font(design::PackageFontHeight, true);
    auto set = [](HWND control, HFONT font) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    };
    // Every named control gets the window font first; the loops below override it for headings,
    // file name labels and package buttons.
    for (auto& [name, control] : FNames)
        set(control, FWindowFont);
    for (HWND heading : FHeadings)
        set(heading, FHeadingFont);
    // Row i of the table and FRows[i] describe the same control throughout this class.
    const auto rows = ControlTable();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Kind == ControlKind::FileNameLabel) set(FRows[i].Control, FFileNameFont);
    for (HWND button : FPackageButtons)
        set(button, FPackageFont);
    for (HFONT unused : old) // only now that no control uses them
        if (unused) DeleteObject(unused);
    // A one-pixel-wide image of the entry height sets the check list's entry height.
    if (FEntryHeights) ImageList_Destroy(FEntryHeights);
    // The previous list is destroyed first, because each call creates a new one with room for one
    // image.
    FEntryHeights = ImageList_Create(1, Scaled(design::CheckListEntryHeight), ILC_COLOR32, 1, 0);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Kind == ControlKind::CheckList)
            ListView_SetImageList(FRows[i].Control, FEntryHeights, LVSIL_SMALL);
}

// Made at zero size for ApplyLayout to place. It is entered in FNames under its design name, and a
// later control with the same name replaces it there.
HWND Win32WizardWindow::Make(const char* name, const wchar_t* windowClass, DWORD style, HWND parent,
                             DWORD exStyle) {
    // Siblings never paint over each other: a group's frame lies beneath the controls inside it.
    HWND control = CreateWindowExW(exStyle, windowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style,
                                   0, 0, 0, 0, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    FNames[name] = control;
    return control;
}

HWND Win32WizardWindow::Panel(const char* name, HWND parent, DWORD style, bool raised) {
    HWND panel = Make(name, PanelClass, style, parent, WS_EX_CONTROLPARENT);
    // Panels keep the raised flag that PanelProc reads in their user data; the main window keeps
    // its object pointer there instead.
    SetWindowLongPtrW(panel, GWLP_USERDATA, raised ? 1 : 0);
    return panel;
}

void Win32WizardWindow::OnCommand(HWND control, std::function<void(int notification)> handler) {
    FCommands[control] = std::move(handler);
}

void Win32WizardWindow::Place(HWND control, const Bounds& bounds, int extraHeight) {
    // Each edge is scaled on its own, so controls that share an edge in the design still share it
    // after rounding; the extra height is scaled separately.
    MoveIfChanged(control, {Scaled(bounds.Left), Scaled(bounds.Top), Scaled(bounds.Right()),
                            Scaled(bounds.Bottom()) + Scaled(extraHeight)});
}

void Win32WizardWindow::ApplyLayout() {
    // Computed afresh from the current form on every call.
    const WindowLayout layout = LayOutWindow(FController.GetForm());
    Place(FMain, layout.pcMain);
    for (HWND page : FPages)
        Place(page, layout.Page);
    const auto rows = ControlTable();
    for (size_t i = 0; i < rows.size(); ++i) {
        const RowWindows& made = FRows[i];
        // The row's Place points to the WindowLayout member that holds its bounds.
        switch (rows[i].Kind) {
        case ControlKind::ComboBox:
            // A drop-down box is as high as its edit field plus its list.
            Place(made.Control, layout.*rows[i].Place, ComboListHeight);
            break;
        case ControlKind::Group: {
            Place(made.Control, layout.*rows[i].Place);
            RECT client;
            GetClientRect(made.Control, &client);
            // The frame window gets the group's client rectangle, whose origin is 0,0.
            MoveIfChanged(made.Second, client);
            break;
        }
        case ControlKind::FolderEdit: {
            Place(made.Control, layout.*rows[i].Place);
            // The folder button fills the edit's right end inside its border; the text stops before it.
            RECT outside, inside;
            GetWindowRect(made.Control, &outside);
            MapWindowPoints(nullptr, GetParent(made.Control), reinterpret_cast<POINT*>(&outside), 2);
            GetClientRect(made.Control, &inside);
            // The border is half the difference between the outer and client heights: an outer
            // height of 23 and a client height of 19 give a border of 2.
            const int border = (outside.bottom - outside.top - inside.bottom) / 2;
            const int buttonWidth = Scaled(FolderButtonWidth);
            MoveIfChanged(made.Second, {outside.right - border - buttonWidth, outside.top + border,
                                        outside.right - border, outside.bottom - border});
            // The right margin keeps typed text from running under the button: at 96 dpi, 22 plus
            // 2 makes 24 pixels.
            SendMessageW(made.Control, EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, buttonWidth + Scaled(2)));
            break;
        }
        case ControlKind::CheckList: {
            Place(made.Control, layout.*rows[i].Place);
            RECT listClient;
            GetClientRect(made.Control, &listClient);
            // The single column spans the list's client width, which is known only after placing.
            ListView_SetColumnWidth(made.Control, 0, listClient.right);
            break;
        }
        case ControlKind::ListBox:
            Place(made.Control, layout.*rows[i].Place);
            SendMessageW(made.Control, LB_SETITEMHEIGHT, 0, Scaled(design::ErrListEntryHeight));
            break;
        default:
            Place(made.Control, layout.*rows[i].Place);
            break;
        }
    }

    const auto& packages = FController.GetForm().Packages;
    // Runs to the shorter of the two lists, so extra buttons or extra options stay where they are.
    for (size_t i = 0; i < FPackageButtons.size() && i < packages.size(); ++i) {
        const PackageOption& option = packages[i];
        Place(FPackageButtons[i], {option.Left, option.Top, option.Width, option.Height});
        Place(FPackageLabels[i], {option.LabelLeft, option.LabelTop, option.LabelWidth, option.LabelHeight});
    }
}

HWND Win32WizardWindow::Control(const std::string& name) const {
    auto found = FNames.find(name);
    return found == FNames.end() ? nullptr : found->second;
}

HWND Win32WizardWindow::LineTip(const std::string& name) const {
    const auto rows = ControlTable();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Kind == ControlKind::ListBox && name == rows[i].Name) return FRows[i].Second;
    return nullptr;
}

std::vector<std::string> Win32WizardWindow::PackageButtonNames() const {
    std::vector<std::string> names;
    for (HWND button : FPackageButtons)
        for (const auto& [name, control] : FNames)
            if (control == button) names.push_back(name);
    return names;
}

const char* Win32WizardWindow::PageName() const {
    static const char* const Names[] = {"tsSelect", "tsParams", "tsProgress", "tsInfo"};
    for (int i = 0; i < PageCount; ++i)
        if (IsWindowVisible(FPages[static_cast<size_t>(i)])) return Names[i];
    return Names[FController.GetForm().ActivePage];
}

void Win32WizardWindow::Show() {
    RECT frame{0, 0, Scaled(design::ClientWidth), Scaled(design::ClientHeight)};
    // Grows the scaled client size by the caption and borders of the window's own styles; FALSE
    // because there is no menu.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(FWindow, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(FWindow, GWL_EXSTYLE)));
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(FWindow, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // Centred in the working area: a work area 0 to 1920 wide and a 600-pixel window give a left
    // edge of 660.
    SetWindowPos(FWindow, nullptr, (work.left + work.right - width) / 2,
                 (work.top + work.bottom - height) / 2, width, height, SWP_NOZORDER);
    FShown = true;
    ShowWindow(FWindow, SW_SHOW);
    UpdateWindow(FWindow);
    SetFocus(FMain);
}

void Win32WizardWindow::CloseRequested() {
    // Once the form is closed nothing happens. Otherwise the form's close query decides, through
    // the dispatch point, whether it closes, and Reflect shows the outcome.
    if (!FController.GetForm().Closed) {
        FController.Dispatch([this] {
            if (FController.FormCloseQuery()) FController.Close();
        });
        Reflect();
    }
}

LRESULT Win32WizardWindow::SessionEnding(UINT message, WPARAM wParam) {
    if (FController.InstallState() != isRunning) return TRUE;
    // The stop is requested only once, however many session messages arrive.
    if (!FController.StopWasRequested()) {
        FController.Dispatch([this] { FController.StopRequest(); });
        Reflect();
    }
    if (message == WM_QUERYENDSESSION) {
        // Asks the system to wait, with the reason it shows; the program ends when the run has.
        ShutdownBlockReasonCreate(FWindow, L"Norvano Setup: die laufende Installation wird beendet.");
        // The registered reason is what the system shows while it waits; FALSE asks it not to end
        // the session yet.
        return FALSE;
    }
    // A zero wParam means the session end was cancelled, so nothing is awaited.
    if (wParam && AwaitRunEnd) AwaitRunEnd(); // the session ends anyway: the installer's end is awaited now
    return 0;
}

void Win32WizardWindow::Command(HWND control, int notification) {
    auto found = FCommands.find(control);
    if (found != FCommands.end()) found->second(notification);
}

LRESULT Win32WizardWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // Enter and Escape reach the window as IDOK and IDCANCEL without a control: ignored.
        if (lParam) Command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // Only list view item changes are acted on; every notification answers 0.
        if (header->code == LVN_ITEMCHANGED) FileListChanged(*reinterpret_cast<NMLISTVIEW*>(lParam));
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        auto dc = reinterpret_cast<HDC>(wParam);
        auto control = reinterpret_cast<HWND>(lParam);
        // Headings are drawn in grey text. Every static and button gets the button-face
        // background, and the returned brush must outlive the message.
        bool heading = std::find(FHeadings.begin(), FHeadings.end(), control) != FHeadings.end();
        SetTextColor(dc, GetSysColor(heading ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(FFace);
    }
    case WM_DPICHANGED: {
        // The new dots per inch are in the high word. Fonts are rebuilt first, the window takes
        // the suggested rectangle, and then controls are placed at the new scale.
        FDpi = HIWORD(wParam);
        ApplyScale();
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(FWindow, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        ApplyLayout();
        InvalidateRect(FWindow, nullptr, TRUE);
        return 0;
    }
    case WM_CLOSE:
        CloseRequested();
        return 0;
    case WM_QUERYENDSESSION:
    case WM_ENDSESSION:
        return SessionEnding(message, wParam);
    default:
        return DefWindowProcW(FWindow, message, wParam, lParam);
    }
}

LRESULT CALLBACK Win32WizardWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE is the first message that carries the creation parameters. Storing the pointer
    // here lets Handle serve creation's messages, and it needs FWindow for DefWindowProcW.
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<Win32WizardWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->FWindow = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32WizardWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->Handle(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// Panels and group boxes pass their controls' notifications on to the window, and the
// page control draws its raised border.
LRESULT CALLBACK Win32WizardWindow::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // Sent on to the parent, so nested panels pass these messages up to the main window, and
        // its answer, such as the background brush, returns to the control.
        return SendMessageW(GetParent(window), message, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (GetWindowLongPtrW(window, GWLP_USERDATA) == 1) {
            RECT bounds;
            GetClientRect(window, &bounds);
            DrawEdge(dc, &bounds, EDGE_RAISED, BF_RECT);
        }
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace tv
