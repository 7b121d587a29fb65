// Qt side of the forms: twips geometry, fonts, and the binder that copies the
// plain control models into widgets.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/Model.h"

class QCheckBox;
class QPushButton;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace ui {

// 15 twips make one pixel.
constexpr int Px(int twips)
{
    return (twips + 7) / 15;
}
void PlaceTwips(QWidget* w, int left, int top, int width, int height);

// Arial (Liberation Sans) in points, with a CJK fallback for Chinese texts.
QFont ArialFont(double points = 8.25, bool bold = false);

// Once per process: fonts, message boxes and the application's look.
void InstallApplicationDefaults();

inline QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}
inline std::string S(const QString& s)
{
    return s.toStdString();
}

// A lamp's widget: a filled circle with a border in the model's colours. Its
// accessible name is its objectName, its accessible description the fill
// colour's text (ColourText).
class LampWidget : public QWidget {
public:
    explicit LampWidget(QWidget* parent = nullptr);
    void SetColours(uint32_t fill, uint32_t border);
    uint32_t Fill() const { return fill_; }
    uint32_t Border() const { return border_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t fill_ = kWhite;
    uint32_t border_ = kWhite;
};

// Copies model values into widgets, touching a widget only when its value
// changed since the last sync.
class Binder {
public:
    void Bind(QLineEdit* w, const TextBox* m);
    void Bind(QPlainTextEdit* w, const TextBox* m, bool scrollToEnd = true);
    void Bind(QLabel* w, const Label* m);
    // shown, when given, decides whether the box is on screen instead of m->Visible.
    void Bind(QGroupBox* w, const GroupBox* m, std::function<bool()> shown = {});
    void Bind(QRadioButton* w, const OptionButton* m);
    void Bind(QLabel* w, const TextBox* m);
    void Bind(QPushButton* w, const Button* m);
    // Text, place (twips), visibility and enabled state.
    void Bind(QPushButton* w, const PlacedControl* m);
    void Bind(QPlainTextEdit* w, const PlacedControl* m);
    void Bind(QLabel* w, const PlacedControl* m);
    void Bind(QLineEdit* w, const PlacedControl* m);
    void Bind(QGroupBox* w, const PlacedControl* m);
    // Colours, place (twips) and visibility.
    void Bind(LampWidget* w, const Lamp* m);
    // Generic binding for anything else.
    void BindCustom(std::function<void()> sync);
    void Sync();

private:
    std::vector<std::function<void()>> syncs_;
};

// Widgets to models. The model follows every change of its widget that no
// binder's Sync made: typing, a paste, and a screen reader or automation tool
// setting the text or toggling through the accessibility interface alike.
// `changed` runs after the model has taken the change.
void FollowText(QLineEdit* w, TextBox* m, std::function<void()> changed = {});
void FollowText(QLineEdit* w, PlacedControl* m, std::function<void()> changed = {});
// The same for a widget whose model is not a TextBox: `changed` gets the text.
void FollowTextChanges(QLineEdit* w, std::function<void(const std::string&)> changed);
void FollowCheck(QCheckBox* w, CheckBox* m, std::function<void()> changed = {});
// An option button selected other than by a Sync (a click, the keyboard, the
// accessibility interface's toggle, setChecked) acts as when clicked: Value is
// set and `selected` runs once. A click on the button already selected runs it
// as well, as a click always did; one cleared by its group clears Value.
void FollowOption(QRadioButton* w, OptionButton* m, std::function<void()> selected);
// True while a binder writes its models into the widgets.
bool BinderWriting();

// Widget makers used by every form; each sets the objectName.
QLineEdit* MakeTextBox(QWidget* parent, const QString& name, int left, int top, int width, int height,
                       bool readOnly = false);
QPlainTextEdit* MakeMultiLineBox(QWidget* parent, const QString& name, int left, int top, int width, int height);
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                  int height);
QGroupBox* MakeGroupBox(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                        int height);
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                        int height);
// A button showing the model's caption, bound to it.
QPushButton* MakeButton(QWidget* parent, const QString& name, const Button& model, int left, int top, int width,
                        int height, Binder& binder);
LampWidget* MakeLamp(QWidget* parent, const QString& name);

}  // namespace ui
