/*
 * Builds the wizard window from the control table and keeps it a mirror of the controller's form.
 * The constructor makes one widget per table row under the parent the table names (an earlier row,
 * a page or the window), places them all and binds the Alt shortcuts; the package radio buttons
 * are made later, the first time Reflect finds packages in the form. Input flows the other way:
 * signal handlers write the widget's state into the form, and actions go through Deliver, which
 * dispatches through the controller and then calls Reflect. While Reflect writes widgets it sets
 * FReflecting, so the signals its own writes raise are not taken as user input. Closing runs
 * through closeEvent, which asks the controller and lets the window go only once the form says
 * Closed.
 */
#include "ui/qt/WizardWindow.h"

#include <algorithm>
#include <type_traits>

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/ScreenText.h"
#include "ui/WindowLayout.h"

// The glyphs live in this static library; a resource nobody names would be dropped at link time.
static void InitImages() {
    Q_INIT_RESOURCE(images);
}

namespace tv {

namespace {

// fromStdString reads the form's bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A label breaks lines at LF.
QString DisplayText(const std::string& text) {
    return Q(ScreenText(text, "\n"));
}

// Writing only on a difference is what keeps Reflect cheap when nothing changed, and it spares the
// widget a relayout and repaint on every pass.
template <class W> void SetCaption(W* widget, const QString& text) {
    if (widget->text() != text) widget->setText(text);
}

// Compares against the parent rather than isVisible: a control on a page that is not current, or
// in a window not yet shown, reports isVisible false even when set to show, and then setVisible
// would run on every pass.
void SetShown(QWidget* widget, bool visible) {
    if (widget->isVisibleTo(widget->parentWidget()) != visible) widget->setVisible(visible);
}

// A control of the design: made on its parent under its design name.
template <class W> W* Named(QWidget* parent, const char* name) {
    // The parent owns the widget and deletes it with itself; a page is made without a parent and
    // is owned by the stack once added.
    auto* widget = new W(parent);
    // Button() and the window tests find controls by this name through findChild.
    widget->setObjectName(QLatin1String(name));
    // A folder or file name with "<b>" in it is text, not markup.
    if constexpr (std::is_same_v<W, QLabel>) widget->setTextFormat(Qt::PlainText);
    return widget;
}

void Place(QWidget* widget, const Bounds& bounds) {
    QRect rect(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
    // ApplyLayout runs on every Reflect, so a geometry is set only when it moved.
    if (widget->geometry() != rect) widget->setGeometry(rect);
}

// The bottom-left pixel's colour is transparent, as for every button glyph.
QIcon Glyph(const char* name) {
    // The path resolves only once InitImages has registered the resource, which the constructor
    // does first.
    QImage image(QStringLiteral(":/images/%1.bmp").arg(QLatin1String(name)));
    QPixmap pixmap = QPixmap::fromImage(image);
    // Every pixel of the corner's colour becomes transparent, not only the corner; for a 16 by 16
    // glyph the colour is read at (0, 15).
    pixmap.setMask(pixmap.createMaskFromColor(image.pixelColor(0, image.height() - 1)));
    return QIcon(pixmap);
}

// Tahoma where installed; otherwise Wine's metric-compatible Tahoma if its files are
// there, otherwise the toolkit's default sans.
QString DesignFamily() {
    // The static is initialised once on the first call, so the font lookups and any adding of font
    // files happen once per process.
    static const QString family = [] {
        const QString tahoma = QStringLiteral("Tahoma");
        if (QFontDatabase::families().contains(tahoma)) return tahoma;
        const char* const files[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                     "/usr/share/wine/fonts/tahomabd.ttf"};
        bool added = false;
        // addApplicationFont returns -1 on failure; one loaded file is enough to look again, and
        // the family is then searched by name, since a loaded file may register under another
        // family.
        for (const char* file : files)
            added |= QFontDatabase::addApplicationFont(QString::fromLatin1(file)) >= 0;
        if (added && QFontDatabase::families().contains(tahoma)) return tahoma;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

// The system's grey-text colour. Where the toolkit has no such system colour its disabled
// text is far paler than the design, so the Windows default stands in.
QColor GrayText() {
#ifdef _WIN32
    return QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
#else
    return QColor(109, 109, 109);
#endif
}

} // namespace

// Every font of the window comes from here, so all share the one family DesignFamily chose.
QFont DesignFont(int pixelHeight, bool bold) {
    QFont font(DesignFamily());
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferVerticalHinting); // letters keep their designed spacing
    return font;
}

WizardWindow::WizardWindow(TSetupWizardDlg& controller) : FController(controller) {
    // Must precede any Glyph call and the icon load below, which read from the resource.
    InitImages();
    setObjectName(QStringLiteral("SetupWizardDlg"));
    // Title, system menu and close button only; together with the fixed size the window cannot be
    // resized.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(design::ClientWidth, design::ClientHeight);
    setWindowIcon(QIcon(QStringLiteral(":/images/norvano.png")));
    setFont(DesignFont(design::WindowFontHeight, false));
    QPalette colours = palette();
    // The background takes the button colour and autoFill paints it across the whole window.
    colours.setColor(QPalette::Window, colours.color(QPalette::Button)); // button face
    setPalette(colours);
    setAutoFillBackground(true);

    // The page control: its border, and inside it the pages, of which one is shown.
    pcMain = Named<QFrame>(this, "pcMain");
    pcMain->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pcMain->setLineWidth(2);
    // Tab reaches the page control; it also takes the first focus at the end of the constructor.
    pcMain->setFocusPolicy(Qt::TabFocus);
    FPages = new QStackedWidget(pcMain);
    // A page's position in this list is its index: Reflect compares it with form.ActivePage, and
    // BuildPackageButtons and Reflect index the pages by tsSelect and tsProgress.
    for (const char* name : {"tsSelect", "tsParams", "tsProgress", "tsInfo"}) {
        FPageWidgets.push_back(Named<QWidget>(nullptr, name));
        FPages->addWidget(FPageWidgets.back());
    }
    const auto rows = ControlTable();
    // A row may name as its parent only a row before it in the table, since FControls holds only
    // the rows already made.
    for (size_t i = 0; i < rows.size(); ++i) {
        const ControlParent parent = ParentOf(rows[i]);
        FControls.push_back(Make(i, parent.Row >= 0    ? FControls[static_cast<size_t>(parent.Row)]
                                    : parent.Page >= 0 ? FPageWidgets[static_cast<size_t>(parent.Page)]
                                                       : this));
    }
    // Places every control for the form as it stands before the window is first shown.
    ApplyLayout();
    // Alt with a letter presses the visible button it names, wherever the focus is.
    for (const char letter : ShortcutLetters()) {
        auto* shortcut =
            new QShortcut(QKeyCombination(Qt::AltModifier, Qt::Key(Qt::Key_A + (letter - 'A'))), this);
        // WindowShortcut fires while the window is active, whichever child has the focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, letter] { PressShortcut(letter); });
    }
    pcMain->setFocus();
}

void WizardWindow::PressShortcut(char letter) {
    // A negative row means the current form gives that letter no button.
    const int row = ShortcutRow(letter, FController.GetForm());
    if (row < 0) return;
    // The row ShortcutRow returns is taken to be one of the button kinds, which Make creates as a
    // QPushButton.
    auto* button = static_cast<QPushButton*>(FControls[static_cast<size_t>(row)]);
    // isVisible is false also while the button's page is not current, so a letter of a hidden page
    // does nothing.
    if (button->isVisible() && button->isEnabled()) button->click(); // exactly as a click
}

// Bold at the heading height, in the grey text colour set through the label's own palette.
QLabel* WizardWindow::Heading(QWidget* parent, const char* name) {
    auto* label = Named<QLabel>(parent, name);
    label->setFont(DesignFont(design::HeadingFontHeight, true));
    QPalette colours = label->palette();
    colours.setColor(QPalette::WindowText, GrayText());
    label->setPalette(colours);
    return label;
}

QWidget* WizardWindow::Make(size_t index, QWidget* parent) {
    const ControlRow& row = ControlTable()[index];
    switch (row.Kind) {
    case ControlKind::Panel:
        return Named<QWidget>(parent, row.Name);
    case ControlKind::Group:
        return Named<QGroupBox>(parent, row.Name);
    case ControlKind::Heading:
        return Heading(parent, row.Name);
    case ControlKind::Label:
        return Named<QLabel>(parent, row.Name);
    case ControlKind::FileNameLabel: {
        auto* label = Named<QLabel>(parent, row.Name);
        label->setFont(DesignFont(design::FileNameFontHeight, false));
        return label;
    }
    // Wraps long text and keeps it at the top left, however tall the label is.
    case ControlKind::TextBlock: {
        auto* label = Named<QLabel>(parent, row.Name);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::RowButton:
    case ControlKind::ToggleButton:
    case ControlKind::FlatButton: {
        auto* button = Named<QPushButton>(parent, row.Name);
        // Speed buttons: no focus, and Enter or Escape never press them.
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoDefault(false);
        button->setFlat(row.Kind == ControlKind::FlatButton);
        // Only a toggle button can hold a checked state; Mirror sets it from the model's Down.
        button->setCheckable(row.Kind == ControlKind::ToggleButton);
        if (row.Glyph) button->setIcon(Glyph(row.Glyph));
        // The index is captured by value; Act looks the row up again in the table.
        connect(button, &QPushButton::clicked, this, [this, index] { Act(index); });
        return button;
    }
    case ControlKind::RadioButton: {
        auto* button = Named<QRadioButton>(parent, row.Name);
        // toggled fires for the button turning off as well as the one turning on, so the handler
        // rereads every radio button instead of the one that fired.
        connect(button, &QRadioButton::toggled, this, [this] { RadioButtonsChanged(); });
        return button;
    }
    case ControlKind::FolderEdit: {
        auto* edit = Named<QLineEdit>(parent, row.Name);
        // The folder picker is an action at the edit's right end; it triggers the same row action
        // a button click would.
        QAction* pick = edit->addAction(Glyph(row.Glyph), QLineEdit::TrailingPosition);
        pick->setObjectName(QLatin1String(row.Name) + QStringLiteral("RightButton"));
        connect(pick, &QAction::triggered, this, [this, index] { Act(index); });
        // textEdited fires only on the user's typing, not on the setText of Mirror, so only input
        // reaches the form; the text is stored without calling a handler.
        connect(edit, &QLineEdit::textEdited, this, [this, &row](const QString& text) {
            ModelOf<Edit>(row, FController.GetForm())->Text = text.toStdString();
        });
        return edit;
    }
    case ControlKind::ComboBox: {
        auto* box = Named<QComboBox>(parent, row.Name);
        box->setEditable(true);
        // Typed text is not added to the list; the items stay those of the model.
        box->setInsertPolicy(QComboBox::NoInsert);
        // A choice from the list and typed text both land in EditionChanged.
        connect(box, &QComboBox::currentIndexChanged, this, [this, index] { EditionChanged(index); });
        connect(box, &QComboBox::editTextChanged, this, [this, index] { EditionChanged(index); });
        return box;
    }
    case ControlKind::CheckList: {
        auto* list = Named<QListWidget>(parent, row.Name);
        list->setFrameShape(QFrame::NoFrame);
        list->setUniformItemSizes(true);
        // itemChanged also fires when Mirror sets a text or check state, hence the FReflecting
        // check; an entry outside the model's items is ignored.
        connect(list, &QListWidget::itemChanged, this, [this, list, &row](QListWidgetItem* item) {
            if (FReflecting) return;
            auto& items = ModelOf<CheckListBox>(row, FController.GetForm())->Items;
            const int entry = list->row(item);
            if (entry >= 0 && entry < static_cast<int>(items.size()))
                items[static_cast<size_t>(entry)].Checked = item->checkState() == Qt::Checked;
        });
        return list;
    }
    case ControlKind::ListBox: {
        auto* list = Named<QListWidget>(parent, row.Name);
        list->setFrameShape(QFrame::NoFrame);
        list->setUniformItemSizes(true);
        list->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
        return list;
    }
    case ControlKind::ProgressBar: {
        auto* bar = Named<QProgressBar>(parent, row.Name);
        // No percentage text; the bar stays hidden until Mirror shows it from the model's Visible.
        bar->setTextVisible(false);
        bar->hide();
        return bar;
    }
    }
    // Reached only for a kind the switch does not name: a plain widget under the design name.
    return Named<QWidget>(parent, row.Name);
}

void WizardWindow::Act(size_t index) {
    // Captures the controller and the table row by reference; Perform runs the row's action on the
    // controller.
    Deliver([&controller = FController, &row = ControlTable()[index]] { Perform(row, controller); });
}

void WizardWindow::RadioButtonsChanged() {
    if (FReflecting) return;
    const auto rows = ControlTable();
    // ModelOf is null for a row whose model is not a RadioButton, so only radio rows are written.
    for (size_t i = 0; i < rows.size(); ++i)
        if (RadioButton* model = ModelOf<RadioButton>(rows[i], FController.GetForm()))
            model->Checked = static_cast<QRadioButton*>(FControls[i])->isChecked();
}

void WizardWindow::EditionChanged(size_t index) {
    if (FReflecting) return;
    auto* box = static_cast<QComboBox*>(FControls[index]);
    ComboBox& model = *ModelOf<ComboBox>(ControlTable()[index], FController.GetForm());
    model.Text = box->currentText().toStdString();
    // Case-insensitive whole-text match: with items "Standard" and "Pro", typing "pro" gives 1 and
    // "Pr" gives -1.
    model.ItemIndex = box->findText(box->currentText(), Qt::MatchFixedString);
    Act(index);
}

void WizardWindow::ApplyLayout() {
    // The layout is computed from the form, so positions may follow what it shows; that is why
    // Reflect calls this every time.
    const WindowLayout layout = LayOutWindow(FController.GetForm());
    Place(pcMain, layout.pcMain);
    Place(FPages, layout.Page);
    const auto rows = ControlTable();
    for (size_t i = 0; i < rows.size(); ++i)
        Place(FControls[i], layout.*rows[i].Place);
}

void WizardWindow::BuildPackageButtons() {
    // Reflect calls this only while no package button exists, so the buttons are those of the
    // packages in the form at that first call.
    const auto& packages = FController.GetForm().Packages;
    for (size_t i = 0; i < packages.size(); ++i) {
        const PackageOption& option = packages[i];
        auto* button = new QRadioButton(FPageWidgets[tsSelect]);
        // Named after the tag, so window tests can find each package's button and label.
        button->setObjectName(QStringLiteral("rbPackage%1").arg(option.Tag));
        button->setFont(DesignFont(design::PackageFontHeight, true));
        button->setGeometry(option.Left, option.Top, option.Width, option.Height);
        int tag = option.Tag;
        connect(button, &QRadioButton::toggled, this, [this, tag](bool checked) {
            // Only a change of the checked button is a click the wizard hears.
            if (checked) Deliver([&controller = FController, tag] { controller.DoAction(tag); });
        });
        auto* label = new QLabel(FPageWidgets[tsSelect]);
        label->setObjectName(QStringLiteral("lblPackage%1").arg(option.Tag));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setGeometry(option.LabelLeft, option.LabelTop, option.LabelWidth, option.LabelHeight);
        FPackageButtons.push_back(button);
        FPackageLabels.push_back(label);
    }
}

QPushButton* WizardWindow::Button(const char* name) const {
    // findChild searches all descendants, the dialog's included, and returns the first match or
    // null.
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

void WizardWindow::ReflectConnectWait(const Control& wait) {
    // Due decides from wait.Visible whether the dialog is to be on screen now; otherwise an
    // existing dialog is hidden.
    if (!FConnectWaitShow.Due(wait.Visible)) {
        if (FConnectWait) FConnectWait->hide();
        return;
    }
    if (!FConnectWait) {
        // Made once, on first need, as a child of the window and so deleted with it; the hints ask
        // for a title bar only.
        FConnectWait = new QDialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        FConnectWait->setObjectName(QStringLiteral("ConnectWait"));
        FConnectWait->setWindowTitle(windowTitle()); // the wizard's caption, already set
        auto* layout = new QVBoxLayout(FConnectWait);
        FConnectWaitText = Named<QLabel>(FConnectWait, "lblConnectWait");
        layout->addWidget(FConnectWaitText);
        auto* cancel = Named<QPushButton>(FConnectWait, "ConnectWaitCancelBtn");
        cancel->setText(QStringLiteral("Abbrechen"));
        layout->addWidget(cancel, 0, Qt::AlignRight);
        connect(cancel, &QPushButton::clicked, this,
                [this] { Deliver([&controller = FController] { controller.ConnectWaitCancelClick(); }); });
    }
    SetCaption(FConnectWaitText, DisplayText(wait.Caption));
    // Size and centre are set only when the dialog appears, so a shown dialog is not moved or
    // resized on later passes.
    if (!FConnectWait->isVisible()) {
        FConnectWait->adjustSize();
        if (QScreen* screen = FConnectWait->screen())
            FConnectWait->move(screen->availableGeometry().center() - FConnectWait->rect().center());
        FConnectWait->show();
    }
}

void WizardWindow::Mirror(QWidget* widget, const ControlRow& row, const Control& model) {
    switch (row.Kind) {
    case ControlKind::Group: {
        auto* group = static_cast<QGroupBox*>(widget);
        if (group->title() != Q(model.Caption)) group->setTitle(Q(model.Caption));
        break;
    }
    case ControlKind::FileNameLabel: {
        // A path longer than the line is shown with its middle left out, as Windows shows
        // paths: where it starts and the file's own name stay readable.
        auto* label = static_cast<QLabel*>(widget);
        const QString text = DisplayText(model.Caption);
        // Before the label has a size the room is zero and the text is set whole; for example, a
        // long path with room 200 keeps its start and its file name with an ellipsis between.
        const int room = label->contentsRect().width();
        SetCaption(label, room > 0 ? label->fontMetrics().elidedText(text, Qt::ElideMiddle, room) : text);
        break;
    }
    case ControlKind::Heading:
    case ControlKind::Label:
    case ControlKind::TextBlock:
        SetCaption(static_cast<QLabel*>(widget), DisplayText(model.Caption));
        break;
    default:
        break;
    }
    SetShown(widget, model.Visible);
}

void WizardWindow::Mirror(QWidget* widget, const ControlRow&, const SpeedButton& model) {
    auto* button = static_cast<QPushButton*>(widget);
    SetCaption(button, Q(model.Caption));
    SetShown(button, model.Visible);
    // Only a toggle button follows the model's Down; other buttons have just caption and
    // visibility.
    if (button->isCheckable() && button->isChecked() != model.Down) button->setChecked(model.Down);
}

void WizardWindow::Mirror(QWidget* widget, const ControlRow&, const RadioButton& model) {
    auto* button = static_cast<QRadioButton*>(widget);
    SetCaption(button, Q(model.Caption));
    SetShown(button, model.Visible);
    // setChecked raises toggled, which RadioButtonsChanged ignores under FReflecting.
    if (button->isChecked() != model.Checked) button->setChecked(model.Checked);
}

void WizardWindow::Mirror(QWidget* widget, const ControlRow&, const Edit& model) {
    SetCaption(static_cast<QLineEdit*>(widget), Q(model.Text));
    SetShown(widget, model.Visible);
}

void WizardWindow::Mirror(QWidget* widget, const ControlRow&, const ComboBox& model) {
    auto* box = static_cast<QComboBox*>(widget);
    QStringList items;
    for (const std::string& item : model.Items)
        items << Q(item);
    QStringList shownItems;
    for (int i = 0; i < box->count(); ++i)
        shownItems << box->itemText(i);
    // The list is rebuilt only when its items differ; clearing resets the current index, and the
    // signals that raises are ignored under FReflecting.
    if (items != shownItems) {
        box->clear();
        box->addItems(items);
    }
    // An ItemIndex of -1 leaves the selection alone; the edit text then comes from model.Text.
    if (model.ItemIndex >= 0 && box->currentIndex() != model.ItemIndex) box->setCurrentIndex(model.ItemIndex);
    if (box->currentText() != Q(model.Text)) box->setEditText(Q(model.Text));
    SetShown(box, model.Visible);
}

void WizardWindow::Mirror(QWidget* widget, const ControlRow&, const CheckListBox& model) {
    auto* list = static_cast<QListWidget*>(widget);
    const auto& entries = model.Items;
    // Rebuilt only on a change of count; otherwise text and check state are updated in place, so
    // after this block the list has exactly one item per entry.
    if (list->count() != static_cast<int>(entries.size())) {
        list->clear();
        for (const CheckListEntry& entry : entries) {
            auto* item = new QListWidgetItem(Q(entry.Text), list);
            // Checkable but not selectable.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setSizeHint(QSize(0, design::CheckListEntryHeight));
        }
    }
    for (int i = 0; i < list->count(); ++i) {
        QListWidgetItem* item = list->item(i);
        const CheckListEntry& entry = entries[static_cast<size_t>(i)];
        if (item->text() != Q(entry.Text)) item->setText(Q(entry.Text));
        Qt::CheckState state = entry.Checked ? Qt::Checked : Qt::Unchecked;
        if (item->checkState() != state) item->setCheckState(state);
    }
    SetShown(list, model.Visible);
}

void WizardWindow::Mirror(QWidget* widget, const ControlRow&, const ListBox& model) {
    auto* list = static_cast<QListWidget*>(widget);
    QStringList lines;
    for (const std::string& line : model.Items)
        lines << DisplayText(line);
    QStringList shownLines;
    for (int i = 0; i < list->count(); ++i)
        shownLines << list->item(i)->text();
    // Compared with the shown lines, so the list and its scroll position stay untouched while the
    // lines are the same.
    if (lines != shownLines) {
        list->clear();
        for (const QString& line : lines) {
            auto* item = new QListWidgetItem(line, list);
            item->setSizeHint(QSize(0, design::ErrListEntryHeight));
            item->setToolTip(line); // a line longer than the list is read whole here
        }
    }
    SetShown(list, model.Visible);
}

void WizardWindow::Mirror(QWidget* widget, const ControlRow&, const ProgressBar& model) {
    auto* bar = static_cast<QProgressBar*>(widget);
    // Shown first, so every position the user could see is one the bar had on screen.
    SetShown(bar, model.Visible);
    // BarValuesOf gives the maximum and position the bar is to show.
    const auto [max, position] = BarValuesOf(model);
    if (bar->maximum() != max) bar->setMaximum(max);
    if (bar->value() != position) bar->setValue(position);
}

void WizardWindow::Reflect() {
    const Form& form = FController.GetForm();
    // Every widget write below raises signals; the flag makes their handlers and Deliver ignore
    // them.
    FReflecting = true;

    if (windowTitle() != Q(form.Caption)) setWindowTitle(Q(form.Caption));

    // The package buttons are made the first time the form lists packages, then only updated.
    if (FPackageButtons.empty() && !form.Packages.empty()) BuildPackageButtons();
    for (size_t i = 0; i < FPackageButtons.size() && i < form.Packages.size(); ++i) {
        SetCaption(FPackageButtons[i], Q(form.Packages[i].Button.Caption));
        if (FPackageButtons[i]->isChecked() != form.Packages[i].Button.Checked)
            FPackageButtons[i]->setChecked(form.Packages[i].Button.Checked);
        SetCaption(FPackageLabels[i], Q(form.Packages[i].Description));
    }

    const auto rows = ControlTable();
    for (size_t i = 0; i < rows.size(); ++i)
        VisitModel(rows[i], form, [&](const auto& model) { Mirror(FControls[i], rows[i], model); });

    if (FPages->currentIndex() != form.ActivePage) FPages->setCurrentIndex(form.ActivePage);
    // After the controls are mirrored, because the layout is computed from the same form.
    ApplyLayout();
    ReflectConnectWait(form.ConnectWait);
    // Cleared before the closing step, since close() runs closeEvent, which may dispatch and call
    // Reflect again.
    FReflecting = false;

    if (form.Closed) {
        // The form is already Closed here, so closeEvent accepts without asking the controller
        // again.
        if (isVisible()) close();
        // A window hidden while an installer ran closes without any window left to close:
        // the program must still learn that the wizard has ended.
        if (!FClosedAnnounced) {
            FClosedAnnounced = true;
            emit WizardClosed();
        }
    } else if (OnlyProgressPage) {
        // Unattended, the window is on screen only while the form is visible and on the progress
        // page.
        const bool shown = form.Visible && form.ActivePage == tsProgress;
        if (shown != isVisible()) setVisible(shown);
    } else if (form.Visible != isVisible() && testAttribute(Qt::WA_WState_ExplicitShowHide)) {
        setVisible(form.Visible);
    }
}

void WizardWindow::closeEvent(QCloseEvent* event) {
    // The title bar's close asks the controller first; only if FormCloseQuery agrees does it close
    // the form.
    if (!FController.GetForm().Closed) {
        FController.Dispatch([&] {
            if (FController.FormCloseQuery()) FController.Close();
        });
        // Mirrors the outcome and, once the form is Closed, announces it through WizardClosed.
        Reflect();
    }
    // The window goes only when the form is closed; otherwise the event is refused and it stays
    // open.
    if (FController.GetForm().Closed)
        event->accept();
    else
        event->ignore();
}

} // namespace tv
