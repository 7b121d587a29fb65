/*
 * Builds Qt widgets placed in twips and keeps them in step with plain model structs in both
 * directions. A Binder holds one or more sync closures per bound widget. Each closure remembers
 * the values it last wrote and touches the widget only where the model now differs, so Sync can
 * run often. The Follow functions carry the user's changes back into the models and ignore signals
 * raised while Sync runs. InstallApplicationDefaults sets the fonts and routes message, warning,
 * question and beep requests to Qt message boxes, or to the error output on the offscreen
 * platform.
 */
#include "ui/Forms.h"

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "ui/Seams.h"

namespace ui {

void PlaceTwips(QWidget* w, int left, int top, int width, int height)
{
    // Each twip value goes through Px before it reaches Qt.
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

QFont ArialFont(double points, bool bold)
{
    QFont f;
    // The families are in order of preference; the last two cover Chinese text.
    f.setFamilies({"Liberation Sans", "Arial", "WenQuanYi Zen Hei", "Noto Sans CJK SC"});
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

void InstallApplicationDefaults()
{
    // A second call returns at once, so substitutions and handlers are not installed twice.
    static bool done = false;
    if (done) return;
    done = true;
    // Widgets that ask for Arial by name get these families in its place.
    QFont::insertSubstitutions("Arial", {"Liberation Sans", "WenQuanYi Zen Hei", "Noto Sans CJK SC"});
    QFont::insertSubstitutions("Liberation Sans", {"WenQuanYi Zen Hei", "Noto Sans CJK SC"});
    QApplication::setFont(ArialFont(8.25));
    // The message boxes being shown, innermost last, for CloseOpenMessageBoxes.
    static std::vector<QMessageBox*> shown;
    SetDefaultCloseBoxesHandler([] {
        // Walks a copy, because each box erases itself from `shown` once its exec returns. Every
        // open box is answered Ok.
        for (QMessageBox* box : std::vector<QMessageBox*>(shown)) box->done(QMessageBox::Ok);
    });
    SetDefaultMessagesWrittenToErrorOutput(QGuiApplication::platformName() == "offscreen");
    // Installs the same box twice, differing only in its icon: none for a message and Warning for
    // a warning.
    for (auto [install, icon] : {std::pair{&SetDefaultMessageHandler, QMessageBox::NoIcon},
                                 std::pair{&SetDefaultWarningHandler, QMessageBox::Warning}}) {
        install([icon](const std::string& text, const std::string& title) {
            // On the offscreen platform nobody can see or close a box: it goes to
            // the error output instead of waiting for ever.
            if (QGuiApplication::platformName() == "offscreen") {
                std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
                return;
            }
            QMessageBox box(icon, Q(title), Q(text), QMessageBox::Ok);
            // The box is on the stack, so its pointer stays in `shown` only while exec runs and is
            // erased before the box is destroyed.
            shown.push_back(&box);
            box.exec();
            std::erase(shown, &box);
        });
    }
    SetDefaultAskHandler([](const std::string& text, const std::string& title, const BoxStyle& style) {
        const bool okCancel = style.buttons == BoxButtons::OkCancel;
        // Cancel is the default only for an Ok/Cancel box asked to default to it; on the offscreen
        // platform that default is returned without asking.
        const BoxAnswer byDefault = okCancel && style.cancelDefault ? BoxAnswer::Cancel : BoxAnswer::Ok;
        if (QGuiApplication::platformName() == "offscreen") {
            std::fprintf(stderr, "[%s] %s\n", title.c_str(), text.c_str());
            return byDefault;
        }
        const QMessageBox::Icon icon = style.icon == BoxIcon::Exclamation   ? QMessageBox::Warning
                                       : style.icon == BoxIcon::Information ? QMessageBox::Information
                                       : style.icon == BoxIcon::Critical    ? QMessageBox::Critical
                                       : style.icon == BoxIcon::Question    ? QMessageBox::Question
                                                                            : QMessageBox::NoIcon;
        QMessageBox box(icon, Q(title), Q(text), okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
        box.setDefaultButton(byDefault == BoxAnswer::Cancel ? QMessageBox::Cancel : QMessageBox::Ok);
        // Any result other than Ok counts as Cancel.
        return box.exec() == QMessageBox::Ok ? BoxAnswer::Ok : BoxAnswer::Cancel;
    });
    SetDefaultBeepHandler([] { QApplication::beep(); });
}

void Binder::Bind(QLineEdit* w, const TextBox* m)
{
    // The remembered values start as "\x01" and -1 so that the first Sync writes every property: a
    // bool read as int is 0 or 1, and the text differs unless the model's is that one byte.
    syncs_.push_back([w, m, text = std::string("\x01"), vis = -1, en = -1]() mutable {
        if (m->Text != text) {
            text = m->Text;
            w->setText(Q(text));
            // Puts the cursor at the start so that the beginning of a long text shows.
            w->setCursorPosition(0);
        }
        // The assignment records the new value and passes it on in one step; the other syncs use
        // the same form.
        if (int(m->Visible) != vis) w->setVisible((vis = m->Visible));
        if (int(m->Enabled) != en) w->setEnabled((en = m->Enabled));
    });
}

void Binder::Bind(QPlainTextEdit* w, const TextBox* m, bool scrollToEnd)
{
    syncs_.push_back([w, m, scrollToEnd, text = std::string("\x01"), vis = -1]() mutable {
        if (m->Text != text) {
            text = m->Text;
            w->setPlainText(Q(text));
            // Scrolls only when the text changed, so the user's own scrolling holds between
            // changes.
            if (scrollToEnd) w->verticalScrollBar()->setValue(w->verticalScrollBar()->maximum());
        }
        if (int(m->Visible) != vis) w->setVisible((vis = m->Visible));
    });
}

void Binder::Bind(QLabel* w, const Label* m)
{
    syncs_.push_back([w, m, text = std::string("\x01"), vis = -1]() mutable {
        if (m->Caption != text) w->setText(Q(text = m->Caption));
        if (int(m->Visible) != vis) w->setVisible((vis = m->Visible));
    });
}

void Binder::Bind(QLabel* w, const TextBox* m)
{
    syncs_.push_back([w, m, text = std::string("\x01"), vis = -1]() mutable {
        if (m->Text != text) w->setText(Q(text = m->Text));
        if (int(m->Visible) != vis) w->setVisible((vis = m->Visible));
    });
}

void Binder::Bind(QPushButton* w, const Button* m)
{
    syncs_.push_back([w, m, text = std::string("\x01"), vis = -1, en = -1]() mutable {
        if (m->Caption != text) w->setText(Q(text = m->Caption));
        if (int(m->Visible) != vis) w->setVisible((vis = m->Visible));
        if (int(m->Enabled) != en) w->setEnabled((en = m->Enabled));
    });
}

void Binder::Bind(QGroupBox* w, const GroupBox* m, std::function<bool()> shown)
{
    syncs_.push_back([w, m, shown = std::move(shown), text = std::string("\x01"), vis = -1, en = -1]() mutable {
        if (m->Caption != text) w->setTitle(Q(text = m->Caption));
        // A `shown` callback, when given, decides visibility in place of the model's Visible.
        const bool visible = shown ? shown() : m->Visible;
        if (int(visible) != vis) w->setVisible((vis = visible));
        if (int(m->Enabled) != en) w->setEnabled((en = m->Enabled));
    });
}

void Binder::Bind(QRadioButton* w, const OptionButton* m)
{
    syncs_.push_back([w, m, text = std::string("\x01"), vis = -1, val = -1, en = -1, bold = -1, tab = -1]() mutable {
        if (m->Caption != text) w->setText(Q(text = m->Caption));
        if (int(m->Visible) != vis) w->setVisible((vis = m->Visible));
        if (int(m->Value) != val) {
            // A cleared option button leaves its group with none selected.
            w->setAutoExclusive(false);
            w->setChecked((val = m->Value));
            w->setAutoExclusive(true);
        }
        if (int(m->Enabled) != en) w->setEnabled((en = m->Enabled));
        if (int(m->Bold) != bold) {
            QFont f = w->font();
            f.setBold((bold = m->Bold));
            w->setFont(f);
        }
        // A button without TabStop can still take focus by a click, but not by the Tab key.
        if (int(m->TabStop) != tab) w->setFocusPolicy((tab = m->TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    });
}

namespace {
// The place, visibility and enabled state of a placed control.
std::function<void()> PlaceSync(QWidget* w, const PlacedControl* m)
{
    // The four numbers are compared as one array, so a change in any of them places the widget
    // again.
    return [w, m, place = std::array<int, 4>{-1, -1, -1, -1}, vis = -1, en = -1]() mutable {
        const std::array<int, 4> now{m->Left, m->Top, m->Width, m->Height};
        if (now != place) {
            place = now;
            PlaceTwips(w, now[0], now[1], now[2], now[3]);
        }
        if (int(m->Enabled) != en) w->setEnabled((en = m->Enabled));
        if (int(m->Visible) != vis) w->setVisible((vis = m->Visible));
    };
}
}  // namespace

void Binder::Bind(QPushButton* w, const PlacedControl* m)
{
    syncs_.push_back([w, m, text = std::string("\x01")]() mutable {
        if (m->Text != text) w->setText(Q(text = m->Text));
    });
    syncs_.push_back(PlaceSync(w, m));
}

void Binder::Bind(QPlainTextEdit* w, const PlacedControl* m)
{
    syncs_.push_back([w, m, text = std::string("\x01")]() mutable {
        if (m->Text != text) w->setPlainText(Q(text = m->Text));
    });
    syncs_.push_back(PlaceSync(w, m));
}

void Binder::Bind(QLabel* w, const PlacedControl* m)
{
    syncs_.push_back([w, m, text = std::string("\x01")]() mutable {
        if (m->Text != text) w->setText(Q(text = m->Text));
    });
    syncs_.push_back(PlaceSync(w, m));
}

void Binder::Bind(QLineEdit* w, const PlacedControl* m)
{
    syncs_.push_back([w, m, text = std::string("\x01")]() mutable {
        // A text the user is typing comes back unchanged: the cursor stays.
        if (m->Text != text && Q(text = m->Text) != w->text()) {
            w->setText(Q(text));
            w->setCursorPosition(0);
        }
    });
    syncs_.push_back(PlaceSync(w, m));
}

void Binder::Bind(QGroupBox* w, const PlacedControl* m)
{
    syncs_.push_back([w, m, text = std::string("\x01")]() mutable {
        if (m->Text != text) w->setTitle(Q(text = m->Text));
    });
    syncs_.push_back(PlaceSync(w, m));
}

LampWidget::LampWidget(QWidget* parent) : QWidget(parent)
{
    // The accessible description follows the fill colour as ColourText gives it.
    setAccessibleDescription(Q(ColourText(fill_)));
}

void LampWidget::SetColours(uint32_t fill, uint32_t border)
{
    // Returns before repainting when nothing changed, since the lamp's sync calls this on every
    // Sync.
    if (fill == fill_ && border == border_) return;
    fill_ = fill;
    border_ = border;
    setAccessibleDescription(Q(ColourText(fill_)));
    update();
}

void LampWidget::paintEvent(QPaintEvent*)
{
    auto colour = [](uint32_t c) {
        const Rgb rgb = RgbOf(c);
        return QColor(rgb.red, rgb.green, rgb.blue);
    };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour(fill_));
    p.setPen(QPen(colour(border_), 1));
    // Inset by half a pixel so that the 1-pixel border is drawn inside the widget and not clipped
    // at its edge.
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void Binder::Bind(LampWidget* w, const Lamp* m)
{
    syncs_.push_back([w, m, place = std::array<int, 4>{-1, -1, -1, -1}, vis = -1]() mutable {
        // Called on every sync without a check, because SetColours makes its own comparison.
        w->SetColours(m->FillColor, m->BorderColor);
        const std::array<int, 4> now{m->Left, m->Top, m->Width, m->Height};
        if (now != place) {
            place = now;
            PlaceTwips(w, now[0], now[1], now[2], now[3]);
        }
        if (int(m->Visible) != vis) w->setVisible((vis = m->Visible));
    });
}

void Binder::BindCustom(std::function<void()> sync)
{
    syncs_.push_back(std::move(sync));
}

namespace {
// Depth of the binders' syncs now running: whatever a widget signals meanwhile
// is the binder's own write.
int g_binderWriting = 0;

// Counts rather than flags, so a Sync run from inside another keeps the state set until the
// outermost one ends; the destructor lowers the count even when a sync throws.
struct WritingScope {
    WritingScope() { ++g_binderWriting; }
    ~WritingScope() { --g_binderWriting; }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;
};
}  // namespace

bool BinderWriting()
{
    return g_binderWriting > 0;
}

void Binder::Sync()
{
    WritingScope writing;
    // The syncs run in the order in which they were bound.
    for (auto& s : syncs_) s();
}

void FollowTextChanges(QLineEdit* w, std::function<void(const std::string&)> changed)
{
    QObject::connect(w, &QLineEdit::textChanged, w, [changed = std::move(changed)](const QString& text) {
        // Text changes made by a Sync are dropped, so a model is not written back with its own
        // value.
        if (!BinderWriting()) changed(S(text));
    });
}

namespace {
template <typename Model>
void FollowTextInto(QLineEdit* w, Model* m, std::function<void()> changed)
{
    FollowTextChanges(w, [m, changed = std::move(changed)](const std::string& text) {
        // The model is written before the callback runs, so the callback already sees the new
        // text.
        m->Text = text;
        if (changed) changed();
    });
}
}  // namespace

void FollowText(QLineEdit* w, TextBox* m, std::function<void()> changed)
{
    FollowTextInto(w, m, std::move(changed));
}

void FollowText(QLineEdit* w, PlacedControl* m, std::function<void()> changed)
{
    FollowTextInto(w, m, std::move(changed));
}

void FollowCheck(QCheckBox* w, CheckBox* m, std::function<void()> changed)
{
    // toggled fires for programmatic changes too; the BinderWriting check keeps the binder's own
    // writes out of the model.
    QObject::connect(w, &QCheckBox::toggled, w, [m, changed = std::move(changed)](bool on) {
        if (BinderWriting()) return;
        m->Value = on;
        if (changed) changed();
    });
}

void FollowOption(QRadioButton* w, OptionButton* m, std::function<void()> selected)
{
    // Every click signals pressed first; a click that selects the button
    // signals toggled before clicked and has been acted on by then.
    auto actedSincePress = std::make_shared<bool>(false);
    // The flag is shared by the three handlers, and the shared_ptr keeps it alive as long as any
    // of them is connected.
    QObject::connect(w, &QRadioButton::pressed, w, [actedSincePress] { *actedSincePress = false; });
    QObject::connect(w, &QRadioButton::toggled, w, [m, selected, actedSincePress](bool on) {
        if (BinderWriting()) return;
        m->Value = on;
        // Deselecting updates the model but does not call `selected`.
        if (!on) return;
        *actedSincePress = true;
        selected();
    });
    QObject::connect(w, &QRadioButton::clicked, w, [selected, actedSincePress] {
        // A click that just selected the button was acted on in toggled and is skipped here. A
        // click on an already selected button toggles nothing, so it reaches `selected` below.
        if (*actedSincePress) {
            *actedSincePress = false;
            return;
        }
        selected();
    });
}

QLineEdit* MakeTextBox(QWidget* parent, const QString& name, int left, int top, int width, int height, bool readOnly)
{
    // The parent owns the new widget and deletes it with itself.
    auto* w = new QLineEdit(parent);
    w->setObjectName(name);
    w->setReadOnly(readOnly);
    PlaceTwips(w, left, top, width, height);
    return w;
}

QPlainTextEdit* MakeMultiLineBox(QWidget* parent, const QString& name, int left, int top, int width, int height)
{
    auto* w = new QPlainTextEdit(parent);
    w->setObjectName(name);
    w->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    PlaceTwips(w, left, top, width, height);
    return w;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                  int height)
{
    auto* w = new QLabel(caption, parent);
    w->setObjectName(name);
    PlaceTwips(w, left, top, width, height);
    return w;
}

QGroupBox* MakeGroupBox(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                        int height)
{
    auto* w = new QGroupBox(caption, parent);
    w->setObjectName(name);
    PlaceTwips(w, left, top, width, height);
    return w;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                        int height)
{
    auto* w = new QPushButton(caption, parent);
    w->setObjectName(name);
    PlaceTwips(w, left, top, width, height);
    return w;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const Button& model, int left, int top, int width,
                        int height, Binder& binder)
{
    auto* w = MakeButton(parent, name, Q(model.Caption), left, top, width, height);
    // The binder keeps a pointer to `model`, so the model must outlive every later Sync.
    binder.Bind(w, &model);
    return w;
}

LampWidget* MakeLamp(QWidget* parent, const QString& name)
{
    auto* w = new LampWidget(parent);
    w->setObjectName(name);
    // The object name also serves as the lamp's accessible name, since a lamp shows no text.
    w->setAccessibleName(name);
    return w;
}

}  // namespace ui
