#include "editions/output-test/OutputTestWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "diag/monitor/MonitorWindowParts.h"
#include "editions/output-test/OutputCheckControls.h"
#include "editions/output-test/OutputTest.h"
#include "editions/output-test/OutputTestState.h"
#include "editions/output-test/Recorders.h"

namespace output_test {

using diag::ControlOverride;
using diag::TwipsPlace;
using ui::Q;

namespace {

// The performance area, one row per value: caption label, its box and its
// unit label (-1: none), laid out inside "Current and Volts".
struct PerformanceRow {
    int label;
    const char* caption;
    const char* box;
    int unit;
};
constexpr PerformanceRow kPerformanceRows[] = {
    {103, "TRACT DIRECTION", "SC_Direction", -1},
    {119, "TRACT CURRENT", "SC_Performance(1)", 118},
    {120, "TRACTION VOLTAGE", "SC_Performance(2)", 121},
    {104, "BRUSH CURRENT", "SC_Receive_Data_T(23)", 122},
    {105, "BRUSH VOLTAGE", "SC_Receive_Data_T(39)", 123},
    {106, "VACUUM CURRENT", "SC_Receive_Data_T(24)", 124},
    {109, "VACUUM VOLTAGE", "SC_Receive_Data_T(40)", 125},
    {110, "SQU ACT CURRENT", "SC_Receive_Data_T(25)", 126},
    {111, "SCRUB ACT CURRENT", "SC_Receive_Data_T(26)", 127},
    {107, "ACCEL VOLTAGE", "SC_Performance(7)", 128},
    {108, "BATTERY VOLTAGE", "SC_Performance(8)", 131},
    {114, "MCU Temp:", "SC_Receive_Data_T(34)", 134},
    {115, "MOSFET Temp:", "SC_Receive_Data_T(22)", 135},
    {116, "VEHICLE STATE", "SC_Receive_Data_T(0)", -1},
    {117, "ERROR VALUE", "SC_Receive_Data_T(1)", -1},
};
constexpr int kRowTop = 480, kRowPitch = 540, kRowHeight = 450;
constexpr int kCaptionLeft = 120, kCaptionWidth = 2340;
constexpr int kBoxLeft = 2520, kBoxWidth = 1215;
constexpr int kUnitLeft = 3840, kUnitWidth = 375;

// The Output Information rows, top to bottom: label top, box, label, caption.
struct InformationRow {
    int top;
    const char* box;
    const char* label;
    const char* caption;
};
constexpr InformationRow kInformationRows[] = {
    {360, "Text4", "Label19", "Tract Running"},
    {660, "Text11", "Label20", "Tract Open"},
    {960, "Text20", "Label21", "Tract Short"},
    {1320, "Text29", "Label22", "Brush Running"},
    {1620, "Text31", "Label23", "Brush Open"},
    {1920, "Text32", "Label24", "Brush Short"},
    {2280, "Text33", "Label26", "Vacuum Running"},
    {2580, "Text34", "Label25", "Vacuum Open"},
    {2880, "Text35", "Label27", "Vacuum Short"},
    {3240, "Text36", "Label28", "Squ Act Running"},
    {3540, "Text37", "Label29", "Squ Act Open"},
    {3840, "Text38", "Label30", "Squ Act Short"},
    {4200, "Text39", "Label31", "Scrub Act Running"},
    {4500, "Text40", "Label32", "Scrub Act Open"},
    {4800, "Text41", "Label33", "Scrub Act Short"},
    {5160, "Text42", "Label34", "HM Running"},
    {5460, "Text43", "Label35", "HM Open"},
    {5760, "Text44", "Label36", "HM Overload"},
    {6120, "Text45", "Label37", "Pump Running"},
    {6420, "Text46", "Label43", "Pump Open"},
    {6720, "Text47", "Label42", "Pump Overload"},
    {7080, "Text48", "Label38", "Horn Running"},
    {7380, "Text54", "Label44", "Horn Open"},
    {7680, "Text53", "Label47", "Horn Overload"},
    {8040, "Text52", "Label48", "Brake Running"},
    {8340, "Text51", "Label45", "Brake Open"},
    {8640, "Text49", "Label46", "Brake Overload"},
    {9000, "Text50", "Label39", "Accel SRO"},
    {9300, "Text55", "Label40", "Scrub Act Direction"},
    {9600, "Text56", "Label41", "Squ Act Direction"},
};
// Boxes that do not stand at their label's top.
int InformationBoxTop(const InformationRow& row)
{
    if (std::string_view(row.box) == "Text11") return 690;
    if (std::string_view(row.box) == "Text51") return 8360;
    return row.top;
}

QString Indexed(const char* name, int index)
{
    return QString("%1(%2)").arg(name).arg(index);
}

void RedCentred(QLineEdit* box)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Text, Qt::red);
    box->setPalette(palette);
    box->setAlignment(Qt::AlignCenter);
}

}  // namespace

diag::MonitorWindowDesign OutputTestWindowDesign()
{
    diag::MonitorWindowDesign d;
    using diag::ControlKind;
    d.rows = diag::Without(diag::BaseWindowRows(), {"Control_Panel", "Label124", "Label3", "Label9", "Label4", "Label8",
                                                    "Label10", "STM8_Major", "STM8_Minor", "Frame1", "Text6",
                                                    "Text6_label", "Text7", "Text7_label", "Command1", "Command4"});
    // The CAN information and identity frames (their models are the build's
    // own, bound by its controls), then the status box, the version row and
    // the checksums moved into them. The version boxes are as wide as the
    // base window's, so that "255" shows whole; each "." fills the gap up to
    // the next box.
    d.rows = diag::With(std::move(d.rows), {{"Frame6", ControlKind::GroupBox, {}, "", {120, 120, 4335, 975}, ""},
                                            {"Frame4", ControlKind::GroupBox, {}, "", {4560, 120, 9135, 975}, ""}});
    d.rows = diag::Moved(std::move(d.rows), "Text1", "Frame6", {120, 300, 4095, 555});
    d.rows = diag::Moved(std::move(d.rows), "Label5", "Frame4", {240, 405, 1215, 255});
    d.rows = diag::Captioned(std::move(d.rows), "Label5", "Firmware Rev");
    constexpr int kVersionWidth = 360, kVersionPitch = 480;
    for (const auto& [name, left] : {std::pair{"Firmware_Major", 1560}, std::pair{"Firmware_Minor", 2040},
                                     std::pair{"Firmware_Minor_Minor", 2520}})
        d.rows = diag::Moved(std::move(d.rows), name, "Frame4", {left, 360, kVersionWidth, 285});
    for (int left : {1560, 2040})
        d.rows = diag::With(std::move(d.rows), {{"VersionDot" + std::to_string(left),
                                                 ControlKind::Dot,
                                                 {},
                                                 "Frame4",
                                                 {left + kVersionWidth, 360, kVersionPitch - kVersionWidth, 285},
                                                 "."}});
    d.rows = diag::Moved(std::move(d.rows), "Label6", "Frame4", {3120, 405, 1935, 255});
    d.rows = diag::Captioned(std::move(d.rows), "Label6", "STM32 App Checksum");
    d.rows = diag::Moved(std::move(d.rows), "Code_Checksum", "Frame4", {5160, 360, 735, 285});
    d.rows = diag::Moved(std::move(d.rows), "Label7", "Frame4", {6480, 405, 1335, 255});
    d.rows = diag::Captioned(std::move(d.rows), "Label7", "Stu Checksum");
    d.rows = diag::Moved(std::move(d.rows), "EE_Checksum", "Frame4", {7920, 360, 735, 285});
    d.rows = diag::With(std::move(d.rows), {diag::NodeListRow(4560, 9840)});
    // The heatsink voltages are not among this window's performance values.
    d.leftOut = {"SC3120Label(112)", "SC3120Label(113)",      "SC3120Label(132)",
                 "SC3120Label(133)", "SC_Receive_Data_T(18)", "SC_Receive_Data_T(19)"};
    d.overrides = {
        {"SC_performance_frame", "Current and Volts", TwipsPlace{120, 1200, 4335, 8900}},
        {"SC_HB_runtime_frame", std::nullopt, TwipsPlace{16800, 1560, 1095, 615}, false},
        {"CR1_HB_runtime_frame", std::nullopt, TwipsPlace{7080, 2160, 975, 615}},
        {"CR2_HB_runtime_frame", std::nullopt, TwipsPlace{5760, 2160, 1215, 615}},
        {"Sepex_HB_runtime_frame", std::nullopt, TwipsPlace{7320, 1800, 1455, 735}},
        {"Sepex_performance_frame", std::nullopt, TwipsPlace{5760, 1440, 495, 735}},
        {"Capture1", std::nullopt, TwipsPlace{3960, 7320, 4095, 1335}, false},
        {"Frame5", "Cycle Test", TwipsPlace{6600, 1560, 735, 495}},
        {"Controller_ID", std::nullopt, TwipsPlace{10080, 5880, 885, 285}},
        {"Total_Parameter", std::nullopt, TwipsPlace{10080, 6240, 885, 285}},
    };
    for (std::size_t r = 0; r < std::size(kPerformanceRows); ++r) {
        const PerformanceRow& row = kPerformanceRows[r];
        const int top = kRowTop + int(r) * kRowPitch;
        d.overrides.push_back({Indexed("SC3120Label", row.label).toStdString(), row.caption,
                               TwipsPlace{kCaptionLeft, top, kCaptionWidth, kRowHeight}});
        d.overrides.push_back({row.box, std::nullopt, TwipsPlace{kBoxLeft, top, kBoxWidth, kRowHeight}});
        if (row.unit >= 0)
            d.overrides.push_back({Indexed("SC3120Label", row.unit).toStdString(), std::nullopt,
                                   TwipsPlace{kUnitLeft, top, kUnitWidth, kRowHeight}});
    }
    // Its own captions are English already.
    d.englishCaptions = {};
    d.place = kWindowPlace;
    d.addControls = AddWindowControls;
    // Timer5 is the output test's sequencer, not a keep-alive: 200 ms, off
    // at the load, started and stopped by the output test alone.
    d.timers = {{.name = "Timer5", .periodMs = 200, .step = SequencerTick, .fromLoad = false, .syncEachTick = true}};
    d.caption = [](diag::MonitorContext& ctx) -> const std::string* { return &Own(ctx).Caption; };
    return d;
}

void AddWindowControls(diag::MonitorWindowParts& f)
{
    OutputTestState& own = static_cast<OutputTestState&>(*f.extension);
    diag::MonitorModel& m = f.m;

    // Frames paint their background: a frame above another hides what it covers.
    auto frame = [&](const char* name, const ui::GroupBox& model, TwipsPlace p) {
        QGroupBox* g = ui::MakeGroupBox(f.window, name, Q(model.Caption), p.left, p.top, p.width, p.height);
        g->setAutoFillBackground(true);
        f.binder.Bind(g, &model);
        return g;
    };
    // The two frames the rows made, on the build's own models.
    for (const auto& [name, model] : {std::pair{"Frame6", &own.Frame6}, std::pair{"Frame4", &own.Frame4}}) {
        QGroupBox* g = f.window->findChild<QGroupBox*>(name);
        g->setTitle(Q(model->Caption));
        g->setAutoFillBackground(true);
        // Above the base window's area controls it covers (scrubber item
        // boxes lie under it), as every frame this build adds.
        g->raise();
        f.binder.Bind(g, model);
    }
    QGroupBox* frame1 = frame("Frame1", own.Frame1, {4560, 1200, 9135, 1815});
    QGroupBox* frame2 = frame("Frame2", own.Frame2, {4560, 3120, 9135, 4695});
    QGroupBox* frame3 = frame("Frame3", own.Frame3, {4560, 7920, 9135, 1815});
    QGroupBox* frame7 = frame("Frame7", own.Frame7, {13800, 120, 2535, 9975});

    // Lamps: ten of Input Check, then six of Dashboard Check, each with its label.
    for (std::size_t i = 0; i < kLampCount; ++i) {
        ui::LampWidget* lamp = ui::MakeLamp(i < kInputCheckLampCount ? frame1 : frame3, kLampNames[i]);
        f.binder.Bind(lamp, &own.lamps[i]);
    }
    for (std::size_t i = 0; i < kLampLabelCount; ++i) {
        const ui::PlacedControl& model = own.lampLabels[i];
        QLabel* label = ui::MakeLabel(i < kInputCheckLabelCount ? frame1 : frame3, kLampLabelNames[i], Q(model.Text),
                                      model.Left, model.Top, model.Width, model.Height);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setWordWrap(true);
        f.binder.Bind(label, &model);
    }

    // Output Information: read-only boxes, centred red text.
    for (const InformationRow& row : kInformationRows) {
        ui::MakeLabel(frame7, row.label, row.caption, 120, row.top, 1650, 255);
        QLineEdit* e = ui::MakeTextBox(frame7, row.box, 1800, InformationBoxTop(row), 540, 255, true);
        RedCentred(e);
        f.binder.Bind(e, own.OutputInformation(row.box));
    }

    // The scrubber recorder's controls are not shown in this window.
    m.recorders.SC_Start_RT.Visible = false;
    m.recorders.SC_Stop_RT.Visible = false;
    m.recorders.sc_save_to_file.Visible = false;

    AddOutputCheckControls(f, frame2);

    // The small controller frames and the cycle test stand above Input Check,
    // whose rectangle holds them, until the first heartbeat page hides them.
    for (QGroupBox* g : {f.CR1_HB_runtime_frame, f.CR2_HB_runtime_frame, f.Sepex_HB_runtime_frame,
                         f.Sepex_performance_frame, f.Frame5}) {
        g->setAutoFillBackground(true);
        g->raise();
    }
    AddCycleTestSteps(f);
}

}  // namespace output_test
