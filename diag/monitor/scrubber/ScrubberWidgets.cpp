/*
 * Creates the Qt widgets of the scrubber displays at their layout places and binds each one to its
 * element of the view model. A control is created only when the window parts know its name;
 * otherwise its pointer in the controls struct stays null. Labels are built first, then the 55
 * item boxes, the direction box and the four performance boxes, then the bit rows. Each bit row
 * gets only as many boxes as its control array holds.
 */
#include "diag/monitor/scrubber/ScrubberWidgets.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "diag/monitor/MonitorWindowParts.h"
#include "diag/monitor/scrubber/ScrubberLayout.h"

namespace diag {

namespace {

using scrubber::Area;
using scrubber::BitRow;
using scrubber::Place;

// Window-area controls, and any area not listed, go directly on the window.
QWidget* ParentOf(const MonitorWindowParts& f, Area area)
{
    switch (area) {
    case Area::Performance: return f.SC_performance_frame;
    case Area::Runtime: return f.SC_HB_runtime_frame;
    case Area::Window: break;
    }
    return f.window;
}

// For example, Indexed("SC_Performance", 7) gives "SC_Performance(7)".
QString Indexed(const char* name, int index)
{
    return QString("%1(%2)").arg(name).arg(index);
}

// Returns null and creates nothing when the name is not in the window parts, so every control
// pointer may be null.
QLineEdit* Box(const MonitorWindowParts& f, const QString& name, const Place& p, const ui::TextBox* model,
               bool readOnly = true)
{
    if (!f.Has(name.toStdString())) return nullptr;
    QLineEdit* w = ui::MakeTextBox(ParentOf(f, p.area), name, p.left, p.top, p.width, p.height, readOnly);
    f.binder.Bind(w, model);
    return w;
}

// One box per widget; a model row may have more bits than the window shows.
template <std::size_t N, std::size_t M>
void BitBoxes(const MonitorWindowParts& f, const char* name, BitRow row, std::array<QLineEdit*, N>& widgets,
              const std::array<ui::TextBox, M>& models)
{
    // The widget array can be shorter than the model row: sc_error_flag1 has five model bits but
    // four boxes, so bit 4 gets no widget.
    static_assert(N <= M);
    for (std::size_t k = 0; k < N; ++k) {
        widgets[k] = Box(f, Indexed(name, int(k)), scrubber::BitBoxPlace(row, int(k)), &models[k]);
        if (widgets[k]) widgets[k]->setAlignment(Qt::AlignCenter);
    }
}

// Works like Box but makes a label, created with its model's current caption.
QLabel* Caption(const MonitorWindowParts& f, const QString& name, const Place& p, const ui::Label* model)
{
    if (!f.Has(name.toStdString())) return nullptr;
    QLabel* w = ui::MakeLabel(ParentOf(f, p.area), name, ui::Q(model->Caption), p.left, p.top, p.width, p.height);
    w->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The runtime columns are narrow: their labels use a smaller face.
    if (p.area == Area::Runtime) {
        QFont font = ui::ArialFont(7);
        // Columns narrower than 1200 twips also tighten letter spacing to 90 percent.
        if (p.width < 1200) font.setLetterSpacing(QFont::PercentageSpacing, 90);
        w->setFont(font);
    }
    f.binder.Bind(w, model);
    return w;
}

}  // namespace

void BuildScrubberControls(const MonitorWindowParts& f, ScrubberControls& c)
{
    ScrubberView& v = f.m.scrubber;

    for (const scrubber::LabelSpec& l : scrubber::Labels())
        c.SC3120Label[std::size_t(l.index)] =
            Caption(f, Indexed("SC3120Label", l.index), l.place, &v.SC3120Label[std::size_t(l.index)]);
    c.Label1 = Caption(f, "Label1", scrubber::Label1Place(), &v.Label1);
    c.Label2 = Caption(f, "Label2", scrubber::Label2Place(), &v.Label2);

    for (int i = 0; i < 55; ++i)
        c.SC_Receive_Data_T[std::size_t(i)] =
            Box(f, Indexed("SC_Receive_Data_T", i), scrubber::ItemPlace(i), &v.SC_Receive_Data_T[std::size_t(i)]);
    c.SC_Direction = Box(f, "SC_Direction", scrubber::DirectionPlace(), &v.SC_Direction);
    // Only these four performance elements get boxes, and unlike every other box they are created
    // editable (readOnly false).
    for (int i : {1, 2, 7, 8})
        c.SC_Performance[std::size_t(i)] = Box(f, Indexed("SC_Performance", i), scrubber::PerformancePlace(i),
                                               &v.SC_Performance[std::size_t(i)], false);

    BitBoxes(f, "sc_input_flag", BitRow::InputFlag, c.sc_input_flag, v.sc_input_flag);
    BitBoxes(f, "sc_input_flag1", BitRow::InputFlag1, c.sc_input_flag1, v.sc_input_flag1);
    BitBoxes(f, "sc_input_flag2", BitRow::InputFlag2, c.sc_input_flag2, v.sc_input_flag2);
    BitBoxes(f, "sc_input_flag3", BitRow::InputFlag3, c.sc_input_flag3, v.sc_input_flag3);
    BitBoxes(f, "sc_input_flag4", BitRow::InputFlag4, c.sc_input_flag4, v.sc_input_flag4);
    BitBoxes(f, "sc_input_flag5", BitRow::InputFlag5, c.sc_input_flag5, v.sc_input_flag5);
    BitBoxes(f, "sc_input_flag17", BitRow::InputFlag17, c.sc_input_flag17, v.sc_input_flag17);
    BitBoxes(f, "sc_input_flag18", BitRow::InputFlag18, c.sc_input_flag18, v.sc_input_flag18);
    BitBoxes(f, "sc_error_flag", BitRow::ErrorFlag, c.sc_error_flag, v.sc_error_flag);
    BitBoxes(f, "sc_error_flag1", BitRow::ErrorFlag1, c.sc_error_flag1, v.sc_error_flag1);
    BitBoxes(f, "sc_Input_SW", BitRow::InputSw, c.sc_Input_SW, v.sc_Input_SW);
}

}  // namespace diag
