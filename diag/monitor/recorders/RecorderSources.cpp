/*
 * Maps recorder column and field numbers to the texts the window's model already holds, so a row
 * records what the window shows. AppendScrubberValue appends into the caller's buffer. The SepEx
 * and cycle test lookups return references into the model. A number outside a function's cases
 * appends nothing or gives the shared empty string.
 */
#include "diag/monitor/recorders/RecorderSources.h"

#include "diag/monitor/MonitorModel.h"
#include "ui/NumberText.h"

namespace recorders {

namespace {
// The field lookups return this for unknown numbers, so they never hand back a reference to a
// temporary.
const std::string kEmpty;

// Formats into a stack buffer and appends only the count FormatDecimal returns, with no temporary
// string per value.
void AppendDecimal(std::string& out, long long value)
{
    char buf[24];
    out.append(buf, ui::text::FormatDecimal(buf, value));
}

// An empty optional appends nothing, so that column's text stays empty.
void AppendSwitch(std::string& out, const std::optional<int>& state)
{
    if (state) AppendDecimal(out, *state);
}
} // namespace

// The returned reference stays tied to item 43 in the model, so a caller reading it later sees its
// text at that time.
const std::string& CustomerIdText(const MonitorModel& m) { return m.scrubber.SC_Receive_Data_T[43].Text; }

void AppendScrubberValue(std::string& out, const MonitorModel& m, int column)
{
    const auto& item = m.scrubber.SC_Receive_Data_T;
    const auto& s = m.scrubber;
    const auto& c = m.crsepex;
    // Column numbers do not follow item order: for example, column 1 is item 14 and column 14 is
    // item 0. Columns 27 to 32 write crsepex switch values as decimals; the others copy the
    // displayed text.
    switch (column) {
    case 1: out += item[14].Text; return;
    case 2: out += s.SC_Performance[1].Text; return;
    case 3: out += s.SC_Performance[2].Text; return;
    case 4: out += item[23].Text; return;
    case 5: out += item[39].Text; return;
    case 6: out += item[24].Text; return;
    case 7: out += item[40].Text; return;
    case 8: out += item[25].Text; return;
    case 9: out += item[26].Text; return;
    case 10: out += s.SC_Performance[7].Text; return;
    case 11: out += s.SC_Performance[8].Text; return;
    case 12: out += item[34].Text; return;
    case 13: out += item[22].Text; return;
    case 14: out += item[0].Text; return;
    case 15: out += item[1].Text; return;
    case 16: out += item[2].Text; return;
    case 17: out += item[3].Text; return;
    case 18: out += item[4].Text; return;
    case 19: out += item[5].Text; return;
    case 20: out += item[20].Text; return;
    case 21: out += item[21].Text; return;
    case 22: out += item[41].Text; return;  // headed "Brush ddc", carries the adc reading
    case 23: out += item[48].Text; return;  // headed "Brush adc", carries the ddc reading
    case 24: out += item[42].Text; return;
    case 25: out += item[27].Text; return;
    case 26: out += item[29].Text; return;
    case 27: AppendSwitch(out, c.BEEPER_SW); return;
    // ONE_KEY_SW is always written, unlike the optional switches beside it.
    case 28: AppendDecimal(out, c.ONE_KEY_SW); return;
    case 29: AppendSwitch(out, c.SQUEEGEE_SW); return;
    case 30: AppendSwitch(out, c.VALVE_SW); return;
    case 31: AppendSwitch(out, c.PRESSURE_SW); return;
    case 32: AppendSwitch(out, c.Hydrel_SW); return;
    case 33: out += s.sc_input_flag3[3].Text; return;
    case 34: out += item[50].Text; return;
    case 35: out += s.sc_input_flag17[6].Text; return;
    case 36: out += s.sc_input_flag1[0].Text; return;
    case 37: out += s.sc_input_flag[6].Text; return;
    case 38: out += s.sc_input_flag[5].Text; return;
    case 39: out += s.sc_input_flag1[7].Text; return;
    case 40: out += s.sc_input_flag3[6].Text; return;
    case 41: out += s.sc_input_flag3[7].Text; return;
    case 42: out += s.sc_input_flag3[4].Text; return;
    case 43: out += s.sc_input_flag3[5].Text; return;
    case 44: out += s.sc_Input_SW[8].Text; return;
    case 45: out += s.sc_Input_SW[10].Text; return;
    case 46: out += s.sc_input_flag17[5].Text; return;
    case 47: out += item[31].Text; return;
    case 48: out += item[33].Text; return;
    case 49: out += c.Peak_timer.Text; return;
    case 50: out += c.Peak_recovery.Text; return;
    case 51: out += c.Inhibit_timer.Text; return;
    case 52: out += c.Inhibit_recovery.Text; return;
    case 53: out += c.SC_input_flag21[0].Text; return;
    case 54: out += c.SC_input_flag21[1].Text; return;
    case 55: out += c.SC_input_flag21[2].Text; return;
    default: return;
    }
}

const std::string& SepexCaptureField(const MonitorModel& m, int field)
{
    const auto& c = m.crsepex;
    // Fields 1 and 2 come from the window model itself and the rest from crsepex. Fields 10 to 14
    // take Text28 indices 2 and 6 to 9, then field 15 takes index 1.
    switch (field) {
    case 1: return m.Text17.Text;
    case 2: return m.Text19.Text;
    case 3: return c.Text22.Text;
    case 4: return c.Text23.Text;
    case 5: return c.Text24.Text;
    case 6: return c.Text25.Text;
    case 7: return c.Text26.Text;
    case 8: return c.Text27.Text;
    case 9: return c.Text30.Text;
    case 10: return c.Text28[2].Text;
    case 11: return c.Text28[6].Text;
    case 12: return c.Text28[7].Text;
    case 13: return c.Text28[8].Text;
    case 14: return c.Text28[9].Text;
    case 15: return c.Text28[1].Text;
    default: return kEmpty;
    }
}

const std::string& CycleTestField(const MonitorModel& m, int field)
{
    const auto& c = m.crsepex;
    switch (field) {
    case 1: return c.Text9.Text;
    case 2: return c.Text10.Text;
    case 3: return m.recorders.Text14.Text;
    case 4: return m.recorders.Text15.Text;
    // Field 15 takes index 0, so fields 5 to 15 read Text8 indices 5 to 14 and then 0.
    case 15: return c.Text8[0].Text;
    default:
        if (field >= 5 && field <= 14) return c.Text8[field].Text;  // Text8(5) .. Text8(14)
        return kEmpty;
    }
}

} // namespace recorders
