/*
 * Creates the Qt widgets for the CR, SepEx and propulsion debug group boxes at fixed coordinates
 * inside their parents. Each box is bound through the window parts' binder to a model TextBox, so
 * writes to the model made by the frame handlers appear on screen. Array elements get names of the
 * form "Name(i)". The group boxes in MonitorWindowParts must exist before BuildCrSepexControls
 * runs, except Frame1, which is optional.
 */
#include "diag/monitor/crsepex/CrSepexWidgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "diag/monitor/MonitorWindowParts.h"

namespace diag {

namespace {

QString Indexed(const char* name, std::size_t i)
{
    // Example: ("Text28", 3) gives "Text28(3)".
    return QString("%1(%2)").arg(name).arg(i);
}

// A read-only display box with its caption label to the left on the same row.
QLineEdit* Row(const MonitorWindowParts& f, QWidget* parent, const QString& name, const char* caption, int labelLeft,
               int labelWidth, int boxLeft, int boxWidth, int top, const ui::TextBox* model)
{
    // The label sits 30 units below the box top and is 255 high against the box's 285, so the
    // caption lines up with the box text.
    ui::MakeLabel(parent, name + "_Label", caption, labelLeft, top + 30, labelWidth, 255);
    QLineEdit* box = ui::MakeTextBox(parent, name, boxLeft, top, boxWidth, 285, true);
    box->setAlignment(Qt::AlignCenter);
    f.binder.Bind(box, model);
    return box;
}

// Index i captions item i of CrItemTexts: 13 and 14 are the two temperatures, and 0 to 6 are shown
// as raw decimals.
const char* const CrCaptions[20] = {
    "Error Flag",    "Input Flag6",   "Input Flag7",   "Input flag1",   "Input Flag3",  "MB Current",    "SB Current",
    "MBD P Current", "MBD N Current", "SBD P Current", "SBD N Current", "Aux1 Current", "Aux2 Current",  "MCU Temp",
    "Heatsink Temp", "Key Volt",      "Heatsink Volt", "Aux1 In Volt",  "Aux2 In Volt", "Emerg In Volt",
};

// Entries 0 to 14 match the boxes DecodeSepexRuntime fills; for example, 8 and 9 are the
// temperatures and 11 to 14 the scaled voltages.
const char* const SepexCaptions[34] = {
    "Error Flag",     "Input flag1",    "Direction",      "Trac Speed",     "Field Current", "Field Null Cur",
    "ARM Current",    "ARM Null Cur",   "MCU Temp",       "Heatsink Temp",  "Accel In Volt", "Field_L_Drain",
    "Field_R_Drain",  "ARM_Drain Volt", "Battery Volt",   "Field ddc",      "Field adc",     "Arm ddc",
    "Arm adc",        "Key Voltage",    "Heatsink Volt",  "Aux1 In Volt",   "Aux2 In Volt",  "Aux3 In Volt",
    "Aux4 In Volt",   "Aux5 In Volt",   "Aux6 In Volt",   "Aux1 Out Volt",  "Aux2 Out Volt", "Brake Out Volt",
    "Alarm Out Volt", "Accel PWR Volt", "Accel Gnd Volt", "Accel Adjusted",
};

// Element k captions bit k of the error-flag byte, in the same order BitTexts fills the boxes.
const char* const ErrorFlagCaptions[8] = {
    "Left Field Error", "Right Field Error", "ARM Error",   "AUX1 Error",
    "AUX2 Error",       "BRAKE Error",       "ALARM Error", "LCD WATCH FLAG",
};

const char* const InputFlag1Captions[7] = {
    "START BUF", "EMS BUF", "SEAT BUF", "BRAKE ENABLE BUF", "BRAKE RELEASE", "FIELD RUNNING", "ARM RUNNING",
};

// CR group boxes: vehicle state and error code, then the twenty values, one row each.
constexpr int CrRowTop(int r)
{
    // Rows are 360 apart. Rows 0 and 1 hold state and error, so item 19 lands at row 21, which is
    // 7860.
    return 300 + 360 * r;
}

void BuildCr(const MonitorWindowParts& f, QGroupBox* frame, QLineEdit*& state, const char* stateName,
             const ui::TextBox& stateModel, QLineEdit*& error, const char* errorName, const ui::TextBox& errorModel,
             std::array<QLineEdit*, 20>& items, const char* itemsName, const std::array<ui::TextBox, 20>& models,
             bool cr2)
{
    constexpr int LabelLeft = 120, LabelWidth = 1380, BoxLeft = 1560, BoxWidth = 960;
    state =
        Row(f, frame, stateName, "Vehicle State", LabelLeft, LabelWidth, BoxLeft, BoxWidth, CrRowTop(0), &stateModel);
    error = Row(f, frame, errorName, "Error Code", LabelLeft, LabelWidth, BoxLeft, BoxWidth, CrRowTop(1), &errorModel);
    for (std::size_t i = 0; i < 20; ++i) {
        // Only CR2's item 3 caption differs, and only in capitalisation.
        const char* caption = (cr2 && i == 3) ? "Input Flag1" : CrCaptions[i];
        items[i] = Row(f, frame, Indexed(itemsName, i), caption, LabelLeft, LabelWidth, BoxLeft, BoxWidth,
                       CrRowTop(int(i) + 2), &models[i]);
    }
}

}  // namespace

void BuildCrSepexControls(const MonitorWindowParts& f, CrSepexControls& c)
{
    MonitorModel& m = f.m;
    CrSepexView& v = m.crsepex;

    // The CR1 group box gets Text9, Text10 and Text8, and the CR2 group box gets Text13, Text12
    // and Text18, matching the boxes the CR frame handler writes for each controller.
    BuildCr(f, f.CR1_HB_runtime_frame, c.Text9, "Text9", v.Text9, c.Text10, "Text10", v.Text10, c.Text8, "Text8",
            v.Text8, false);
    BuildCr(f, f.CR2_HB_runtime_frame, c.Text13, "Text13", v.Text13, c.Text12, "Text12", v.Text12, c.Text18, "Text18",
            v.Text18, true);

    // SepEx runtime data: three columns of rows above the capture group box.
    {
        QGroupBox* g = f.Sepex_HB_runtime_frame;
        auto top = [](int r) { return 360 + 420 * r; };
        constexpr int ALabel = 120, BLabel = 2760, CLabel = 5400;
        constexpr int ABox = 1620, BBox = 4260, CBox = 7320;
        constexpr int LabelWidth = 1440, BoxWidth = 1000, CLabelWidth = 1860, CBoxWidth = 840;
        // The SepEx vehicle state and error code are bound to boxes on the window model itself,
        // not on the CR/SepEx view.
        c.Text17 = Row(f, g, "Text17", "Vehicle State", ALabel, LabelWidth, ABox, BoxWidth, top(0), &m.Text17);
        c.Text19 = Row(f, g, "Text19", "Error Code", ALabel, LabelWidth, ABox, BoxWidth, top(1), &m.Text19);
        for (std::size_t i = 0; i < 34; ++i) {
            const bool colA = i < 15;
            // Boxes 0 to 14 fill column A at rows 2 to 16, below the state and error rows. Boxes
            // 15 to 33 fill column B from row 0 to row 18.
            const int r = colA ? int(i) + 2 : int(i) - 15;
            c.Text28[i] = Row(f, g, Indexed("Text28", i), SepexCaptions[i], colA ? ALabel : BLabel, LabelWidth,
                              colA ? ABox : BBox, BoxWidth, top(r), &v.Text28[i]);
        }
        // The error flags take column C rows 0 to 7. The input flags start at row 9, so row 8
        // stays empty between the two lists.
        for (std::size_t k = 0; k < 8; ++k)
            c.error_flag[k] = Row(f, g, Indexed("error_flag", k), ErrorFlagCaptions[k], CLabel, CLabelWidth, CBox,
                                  CBoxWidth, top(int(k)), &v.error_flag[k]);
        for (std::size_t k = 0; k < 7; ++k)
            c.Input_flag1[k] = Row(f, g, Indexed("Input_flag1", k), InputFlag1Captions[k], CLabel, CLabelWidth, CBox,
                                   CBoxWidth, top(int(k) + 9), &v.Input_flag1[k]);
    }

    // SepEx performance display: large boxes with a caption before and a unit after each.
    {
        QGroupBox* g = f.Sepex_performance_frame;
        struct P {
            QLineEdit** w;
            const ui::TextBox* m;
            const char* name;
            const char* caption;
            const char* unit;
        };
        const P rows[] = {
            {&c.Text22, &v.Text22, "Text22", "FIELD CURRENT", "A"},
            {&c.Text23, &v.Text23, "Text23", "ARM CURRENT", "A"},
            {&c.Text24, &v.Text24, "Text24", "FIELD L DRAIN", "V"},
            {&c.Text25, &v.Text25, "Text25", "FIELD R DRAIN", "V"},
            {&c.Text26, &v.Text26, "Text26", "ARM DRAIN", "V"},
            {&c.Text27, &v.Text27, "Text27", "ACCEL ADJUSTED", "V"},
            {&c.Text30, &v.Text30, "Text30", "BATTERY VOLT", "V"},
        };
        int r = 0;
        for (const P& p : rows) {
            // Rows are 1140 apart from 600, so the seventh row starts at 7440.
            const int top = 600 + 1140 * r++;
            QLabel* label = ui::MakeLabel(g, QString(p.name) + "_Label", p.caption, 240, top + 150, 3240, 450);
            label->setFont(ui::ArialFont(12, true));
            QLineEdit* box = ui::MakeTextBox(g, p.name, 3600, top, 2400, 720, true);
            box->setFont(ui::ArialFont(20, true));
            box->setAlignment(Qt::AlignCenter);
            // The box pointer is stored through p.w so the caller's controls struct can reach it.
            f.binder.Bind(box, p.m);
            *p.w = box;
            QLabel* unit = ui::MakeLabel(g, QString(p.name) + "_Unit", p.unit, 6120, top + 150, 720, 450);
            unit->setFont(ui::ArialFont(12, true));
        }
    }

    // Propulsion protection debugging (hidden group box), where the window has it.
    if (f.Frame1) {
        QGroupBox* g = f.Frame1;
        auto top = [](int r) { return 300 + 420 * r; };
        struct D {
            QLineEdit** w;
            const ui::TextBox* m;
            const char* name;
            const char* caption;
        };
        const D counts[] = {
            {&c.Peak_timer, &v.Peak_timer, "Peak_timer", "Peak Timer Cnt:"},
            {&c.Peak_recovery, &v.Peak_recovery, "Peak_recovery", "Peak Recovery Cnt:"},
            {&c.Inhibit_timer, &v.Inhibit_timer, "Inhibit_timer", "Inhibit Timer Cnt:"},
            {&c.Inhibit_recovery, &v.Inhibit_recovery, "Inhibit_recovery", "Inhibit Reovery Cnt:"},
            {&c.Input_flag21, &v.Input_flag21, "Input_flag21", "Input_flag21:"},
        };
        int r = 0;
        // The five counters fill the left column at rows 0 to 4, and the four bit boxes sit to
        // their right at rows 0 to 3.
        for (const D& d : counts) *d.w = Row(f, g, d.name, d.caption, 120, 1560, 1680, 800, top(r++), d.m);
        const char* const bitCaptions[4] = {"PEAK CURR MODE:", "INHIBIT CURR MODE:", "BRAKING MODE:", "Reserved:"};
        for (std::size_t k = 0; k < 4; ++k)
            c.SC_input_flag21[k] = Row(f, g, Indexed("SC_input_flag21", k), bitCaptions[k], 2640, 1800, 4440, 800,
                                       top(int(k)), &v.SC_input_flag21[k]);
    }
}

}  // namespace diag
