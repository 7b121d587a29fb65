/*
 * Measures each descendant of a window, comparing the width its text needs in the control's own
 * font and style with the room the control leaves, and lists the controls that overflow.
 * NeededAndAvailable picks a branch by widget type with qobject_cast, and each branch adds the
 * style's indicator, spacing, margin or frame widths to the text's advance. Text gives the string
 * quoted in the report. CutTexts walks every descendant, drops those under skipped names and
 * formats one line per overflow. SaveScreenshotIfAsked stands apart and acts only when
 * SCREENSHOT_DIR is set.
 */
#include "tests/support/TextFit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <algorithm>
#include <typeinfo>

namespace {

int Advance(const QWidget& w, const QString& text)
{
    int widest = 0;
    // Multi-line text is as wide as its widest line, so "ab\nabcd" is measured by "abcd".
    for (const QString& line : text.split('\n')) widest = std::max(widest, w.fontMetrics().horizontalAdvance(line));
    return widest;
}

int Metric(const QWidget& w, QStyle::PixelMetric m)
{
    // A null style option is passed along with the widget, so the style may give a per-widget
    // metric.
    return w.style()->pixelMetric(m, nullptr, &w);
}

// Width the text needs and the width the control gives it; 0 and 0 for a
// control whose text is not measured here.
std::pair<int, int> NeededAndAvailable(const QWidget& w)
{
    if (auto* l = qobject_cast<const QLabel*>(&w)) {
        // Wrapped labels break their own lines, and rich text's markup would distort the advance,
        // so both are left unmeasured, as is empty text.
        if (l->wordWrap() || l->text().isEmpty() || l->textFormat() == Qt::RichText) return {0, 0};
        // Margins count on both sides, and a negative indent counts as none.
        return {Advance(w, l->text()) + 2 * l->margin() + std::max(0, l->indent()), l->contentsRect().width()};
    }
    if (auto* e = qobject_cast<const QLineEdit*>(&w)) {
        if (e->text().isEmpty()) return {0, 0};
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.rect = e->rect();
        // The frame width is given only when a frame is drawn, so the contents rectangle matches
        // what the control paints.
        opt.lineWidth = e->hasFrame() ? Metric(w, QStyle::PM_DefaultFrameWidth) : 0;
        const QRect contents = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins tm = e->textMargins();
        // QLineEdit keeps 2 px free on each side of its text.
        return {Advance(w, e->text()), contents.width() - 4 - tm.left() - tm.right()};
    }
    if (auto* c = qobject_cast<const QCheckBox*>(&w)) {
        if (c->text().isEmpty()) return {0, 0};
        return {
            Metric(w, QStyle::PM_IndicatorWidth) + Metric(w, QStyle::PM_CheckBoxLabelSpacing) + Advance(w, c->text()),
            c->width()};
    }
    if (auto* r = qobject_cast<const QRadioButton*>(&w)) {
        if (r->text().isEmpty()) return {0, 0};
        return {Metric(w, QStyle::PM_ExclusiveIndicatorWidth) + Metric(w, QStyle::PM_RadioButtonLabelSpacing) +
                    Advance(w, r->text()),
                r->width()};
    }
    if (auto* b = qobject_cast<const QPushButton*>(&w)) {
        if (b->text().isEmpty()) return {0, 0};
        // The panel's buttons wrap their caption onto a second line (as
        // they paint it: a single long word breaks anywhere).
        if (std::string(typeid(*b).name()).find("WrapButton") != std::string::npos) {
            // The caption area is inset 3 px at the sides and 1 px at the top and bottom.
            const QRect area = b->rect().adjusted(3, 1, -3, -1);
            const bool oneWord = !b->text().contains(' ');
            const QRect need = b->fontMetrics().boundingRect(
                area, Qt::AlignCenter | (oneWord ? Qt::TextWrapAnywhere : Qt::TextWordWrap), b->text());
            return {need.height(), area.height()};  // the lines it takes, in height
        }
        return {
            Advance(w, b->text()) + Metric(w, QStyle::PM_ButtonMargin) + 2 * Metric(w, QStyle::PM_DefaultFrameWidth),
            b->width()};
    }
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) {
        if (g->title().isEmpty()) return {0, 0};
        // The title is given 12 px of room beside its text.
        return {Advance(w, g->title()) + 12, g->width()};
    }
    if (auto* c = qobject_cast<const QComboBox*>(&w)) {
        // Every entry must fit, not only the current one. An empty combo box needs 0 and is never
        // reported.
        int widest = 0;
        for (int i = 0; i < c->count(); ++i) widest = std::max(widest, Advance(w, c->itemText(i)));
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.rect = c->rect();
        opt.editable = c->isEditable();
        const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
        return {widest, field.width()};
    }
    // Other widgets give 0 and 0, which counts as fitting, so they are never reported.
    return {0, 0};
}

QString Text(const QWidget& w)
{
    if (auto* l = qobject_cast<const QLabel*>(&w)) return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(&w)) return e->text();
    // QAbstractButton covers the check box, option button and push button branches alike.
    if (auto* b = qobject_cast<const QAbstractButton*>(&w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) return g->title();
    if (auto* c = qobject_cast<const QComboBox*>(&w)) return c->currentText();
    return {};
}

}  // namespace

std::vector<std::string> CutTexts(const QWidget& window, const std::vector<std::string>& skip)
{
    // The walk starts at the widget itself and stops before the window, so a name in skip matches
    // the control or any ancestor below the window.
    auto skipped = [&](const QWidget* w) {
        for (; w && w != &window; w = w->parentWidget())
            if (std::find(skip.begin(), skip.end(), w->objectName().toStdString()) != skip.end()) return true;
        return false;
    };
    std::vector<std::string> cut;
    // findChildren searches recursively and does not check visibility, so hidden controls are
    // measured too.
    for (const QWidget* w : window.findChildren<const QWidget*>()) {
        if (skipped(w)) continue;
        const auto [needed, available] = NeededAndAvailable(*w);
        // A text needing exactly its room fits.
        if (needed <= available) continue;
        cut.push_back(w->objectName().toStdString() + ": \"" + Text(*w).toStdString() + "\" needs " +
                      std::to_string(needed) + " px, has " + std::to_string(available) + " px");
    }
    return cut;
}

void SaveScreenshotIfAsked(QWidget& window, const std::string& name)
{
    const QByteArray dir = qgetenv("SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    // The image format follows the ".png" suffix, and a failed save is ignored.
    window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromStdString(name) + ".png"));
}
