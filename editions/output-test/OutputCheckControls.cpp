/*
 * Builds Frame2's widgets for the output check, wires each button to its handler and gives the
 * output test its way to switch Timer5. Every click goes through onClick, which runs the handler
 * and then the window's sync so bound models are shown again. Text2 and the two level boxes are
 * bound to fields of the build's OutputCheck, which the handlers change. The click handlers and
 * the Timer5 switch hold the context and the check by reference, so both must outlive Frame2's
 * controls.
 */
#include "editions/output-test/OutputCheckControls.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "diag/monitor/MonitorWindowParts.h"
#include "editions/output-test/DiagCommands.h"
#include "editions/output-test/OutputTest.h"
#include "editions/output-test/OutputTestState.h"

namespace output_test {

namespace {

// In twips: the level boxes stand at x 1920 and are 375 wide, so their buttons start at 1920 + 375
// = 2295 and are 255 square.
constexpr int kLevelBoxLeft = 1920, kLevelBoxWidth = 375, kLevelBoxHeight = 615, kLevelButtonSize = 255;

// A button nobody sees or reaches: its handler runs only when called.
void NeverShown(QPushButton* b)
{
    // Off screen and out of tab focus, such a button's handler runs only from a click made in
    // code.
    b->setVisible(false);
    b->setFocusPolicy(Qt::NoFocus);
}

}  // namespace

void AddOutputCheckControls(diag::MonitorWindowParts& parts, QWidget* frame2)
{
    diag::MonitorContext& ctx = *parts.context;
    OutputCheck& check = Own(ctx).check;
    QWidget* owner = parts.window;
    auto sync = parts.sync;
    // The handler runs before sync, so the sync shows what the handler changed; a null sync is
    // skipped.
    auto onClick = [owner, sync](QPushButton* b, std::function<void()> handler) {
        QObject::connect(b, &QPushButton::clicked, owner, [handler = std::move(handler), sync] {
            handler();
            if (sync) sync();
        });
    };

    // The output-check buttons lie under Text2, which is made after them.
    for (const CommandButton& c : CommandButtons()) {
        // Every output-check button is 1335 x 615, the size its CommandButton comment gives.
        QPushButton* b = ui::MakeButton(frame2, c.name, c.caption, c.left, c.top, 1335, 615);
        NeverShown(b);
        onClick(b, [&ctx, command = c.command] { PressCommand(ctx, command); });
    }
    for (const MainPanelButton& p : MainPanelButtons()) {
        QPushButton* b = ui::MakeButton(frame2, p.name, p.caption, p.left, p.top, p.width, p.height);
        if (!p.shown) NeverShown(b);
        // ClickMainPanelButton finds the button again by this name; an unknown name does nothing.
        onClick(b, [&ctx, name = std::string(p.name)] { ClickMainPanelButton(ctx, name); });
    }

    onClick(ui::MakeButton(frame2, "Command2", "DIAGNOSTIC ON", 3120, 480, 1335, 615), [&ctx] { DiagnosticOn(ctx); });
    onClick(ui::MakeButton(frame2, "Hearbeat_to_MC", "DIAGNOSTIC OFF", 4920, 480, 1335, 615),
            [&ctx] { DiagnosticOff(ctx); });

    QPlainTextEdit* text2 = ui::MakeMultiLineBox(frame2, "Text2", 3120, 1200, 3135, 2535);
    text2->setReadOnly(true);
    // raise() stacks Text2 above the output-check buttons made earlier in the same area.
    text2->raise();
    // Written only when its text changes, so the reader's scroll place stays.
    parts.binder.Bind(text2, &check.Text2, false);

    for (const Starter& s : Starters())
        onClick(ui::MakeButton(frame2, s.name, s.caption, s.left, s.top, s.width, 615),
                [&ctx, step = s.step] { StartTest(ctx, step); });

    struct Notice {
        const char* name;
        const char* caption;
        int left, top, width, height;
    };
    const Notice notices[] = {
        {"Label51", "Diagnostic commands are enabled when traction is not running", 6600, 360, 2415, 855},
        {"Label50", "Please click button \"DIAGNOSTIC ON\", then you can  use the test buttons. ", 6600, 1200, 2415,
         1215},
        {"Label49", "Diagnostic Off Mode use below  buttons   ", 6600, 2520, 2175, 615},
    };
    for (const Notice& n : notices)
        ui::MakeLabel(frame2, n.name, n.caption, n.left, n.top, n.width, n.height)->setWordWrap(true);

    // The level boxes in the rows of the brush and pump test buttons, their
    // "+" at the box's top right, "-" at its bottom right.
    struct LevelRow {
        ui::TextBox OutputCheck::*box;
        const char* name;
        int top;
        LevelButton plus, minus;
    };
    const LevelRow levels[] = {
        {&OutputCheck::Pressure_level, "Pressure_level", 480, LevelButton::Pressure_level_Plus,
         LevelButton::Pressure_level_minus},
        {&OutputCheck::Pumb_level, "Pumb_level", 3000, LevelButton::Pump_Level_Plus, LevelButton::Command11},
    };
    for (const LevelRow& l : levels) {
        // The member pointer picks the row's box inside check, so both rows share this loop.
        ui::TextBox* model = &(check.*l.box);
        QLineEdit* box = ui::MakeTextBox(frame2, l.name, kLevelBoxLeft, l.top, kLevelBoxWidth, kLevelBoxHeight);
        // The box starts with the model's text; FollowText then carries edits into the model.
        box->setText(ui::Q(model->Text));
        ui::FollowText(box, model);
        // The model is written back only when it differs, so an unchanged box is not rewritten on
        // each sync.
        parts.binder.BindCustom([box, model] {
            if (box->text() != ui::Q(model->Text)) box->setText(ui::Q(model->Text));
        });
        const int left = kLevelBoxLeft + kLevelBoxWidth;
        for (const auto& [button, top] :
             {std::pair{l.plus, l.top}, std::pair{l.minus, l.top + kLevelBoxHeight - kLevelButtonSize}}) {
            // LevelButtons is indexed by LevelButton, so the cast gives this button's row.
            const LevelButtonRow& row = LevelButtons()[std::size_t(button)];
            onClick(ui::MakeButton(frame2, row.name, row.caption, left, top, kLevelButtonSize, kLevelButtonSize),
                    [&check, button] { ClickLevel(check, button); });
        }
    }

    // The design's captions fit their buttons in a slightly smaller type.
    for (QPushButton* b : frame2->findChildren<QPushButton*>()) b->setFont(ui::ArialFont(7));

    // Timer5, the build's sequencer timer, switched by the output test.
    check.switchTimer5 = [&hooks = ctx.hooks](bool on) {
        // With no SwitchTimer hook, switching Timer5 only changes the flag the output test keeps.
        if (hooks.SwitchTimer) hooks.SwitchTimer("Timer5", on);
    };
}

}  // namespace output_test
