/*
 * Finds shown texts that are cut off or covered. Labels, buttons and group titles are measured
 * against their widgets. Then shown text widgets that share a parent are compared pair by pair.
 * Each finding becomes one line of the list.
 */
#include "ui/qt/TextFit.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace tv {

namespace {

std::string S(const QString& text) {
    return text.toStdString();
}

// The room a button's caption needs beyond its letters: a glyph and the frame, or a
// radio button's circle.
bool ButtonFits(const QAbstractButton& button) {
    // A radio button's size hint covers its circle. Other buttons add 20 pixels for an icon and 8
    // for the frame to the caption width without '&', so a 60-pixel caption with an icon needs a
    // width of 88.
    if (qobject_cast<const QRadioButton*>(&button)) return button.sizeHint().width() <= button.width();
    const int glyph = button.icon().isNull() ? 0 : 16 + 4;
    const int frame = 8;
    return button.fontMetrics().horizontalAdvance(QString(button.text()).remove('&')) + glyph + frame <=
           button.width();
}

bool LabelFits(const QLabel& label) {
    const QRect space = label.contentsRect();
    // A word-wrapping label must fit the height of its contents rect at that width; any other
    // label is measured as one line.
    return label.wordWrap() ? label.heightForWidth(space.width()) <= space.height()
                            : label.fontMetrics().horizontalAdvance(label.text()) <= space.width();
}

// The text a widget shows where it is a label or a button with a caption; else empty.
QString ShownText(const QWidget& widget) {
    // Hidden widgets give an empty text, so every check below passes over them.
    if (!widget.isVisible()) return {};
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    return {};
}

} // namespace

std::vector<std::string> UnreadableTexts(const QWidget& window) {
    std::vector<std::string> problems;
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (!ShownText(*label).isEmpty() && !LabelFits(*label))
            problems.push_back("abgeschnitten: \"" + S(label->text()) + "\"");
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (!ShownText(*button).isEmpty() && !ButtonFits(*button))
            problems.push_back("abgeschnitten: \"" + S(button->text()) + "\"");
    for (const QGroupBox* box : window.findChildren<QGroupBox*>())
        if (box->isVisible() && !box->title().isEmpty() &&
            box->fontMetrics().horizontalAdvance(box->title()) + 16 > box->width())
            problems.push_back("abgeschnitten: \"" + S(box->title()) + "\"");
    // Texts of one parent lying on top of one another.
    for (const QWidget* parent : window.findChildren<QWidget*>()) {
        std::vector<const QWidget*> texts;
        for (const QObject* child : parent->children())
            if (child->isWidgetType() && !ShownText(*static_cast<const QWidget*>(child)).isEmpty())
                texts.push_back(static_cast<const QWidget*>(child));
        // Geometry is in parent coordinates, so only siblings are compared, each pair once since j
        // starts past i.
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i]->geometry().intersects(texts[j]->geometry()))
                    problems.push_back("überdeckt: \"" + S(ShownText(*texts[i])) + "\" und \"" +
                                       S(ShownText(*texts[j])) + "\"");
    }
    return problems;
}

} // namespace tv
