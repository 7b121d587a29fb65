// Receive-tick handlings of the CR pages, the SepEx pages, the propulsion
// debug frame and the command frames. Decoding lives in CrSepexDecode.cpp;
// these only route frames and write the results into the model.
#include "diag/monitor/MonitorCore.h"
#include "diag/monitor/crsepex/CrSepexDecode.h"

namespace {

// Copies each box's Text into plain strings for the decoders; SetTexts writes them back index for
// index, the template size keeping both arrays equal.
template <std::size_t N>
std::array<std::string, N> Texts(const std::array<ui::TextBox, N>& boxes)
{
    std::array<std::string, N> out;
    for (std::size_t i = 0; i < N; ++i) out[i] = boxes[i].Text;
    return out;
}

template <std::size_t N>
void SetTexts(std::array<ui::TextBox, N>& boxes, const std::array<std::string, N>& texts)
{
    for (std::size_t i = 0; i < N; ++i) boxes[i].Text = texts[i];
}

} // namespace

// Payload byte 0 selects the controller, bytes 1 and 2 are shown in hex, byte 3 indexes a page and
// the page data starts at byte 4. Side binds one controller's detection flag, widgets, page image,
// temperatures and factor, so a single code path serves CR1 and CR2.
void MonitorCore::HandleCrPage(const CanFrameRecord& frame)
{
    const uint8_t* d = frame.Payload;
    auto& v = m.crsepex;
    auto& s = crsepex;

    // One controller's objects.
    struct Side {
        int& detected;
        ui::OptionButton& select;
        ui::TextBox& debugBox;
        ui::TextBox& vehicleState;
        ui::TextBox& errorCode;
        CrPageImage& image;
        std::array<ui::TextBox, 20>& items;
        ControllerTemperatures& temps;
        double heatsinkFactor;
        bool isCr1;
    };
    // Indices above CrIndexCr2 are dropped before any widget changes; indices up to CrIndexCr1 go
    // to CR1, the rest to CR2.
    if (d[0] > protocol::CrIndexCr2) return;  // neither CR1 nor CR2
    Side side = d[0] <= protocol::CrIndexCr1
                    ? Side{CR1_Detected, m.CR1_select, m.Text3, v.Text9, v.Text10, s.Cr1Image, v.Text8, s.Cr1Temps,
                           27.1, true}
                    : Side{CR2_Detected, m.CR2_select, m.Text5, v.Text13, v.Text12, s.Cr2Image, v.Text18,
                           s.Cr2Temps, 27.2, false};

    // Only on a controller's first frame: the flag is set and its option shown, and only CR1 sets
    // the controller code.
    if (side.detected == 0) {
        side.detected = 1;
        side.select.Visible = true;
        if (side.isCr1) conn.Controller_Code = ui::text::DecimalText(protocol::NodeCr1);
        // On a machine whose first controller heard is a CR controller no
        // option selects a group, and the CR groups would stay under the
        // scrubber and SepEx groups that overlap them: show the CR groups alone.
        if (SC_Detected == 0 && Sepex_Detected == 0) {
            for (ui::GroupBox* g : {&m.SC_HB_runtime_frame, &m.SC_performance_frame, &m.Sepex_HB_runtime_frame,
                                    &m.Sepex_performance_frame, &m.Capture1, &m.Frame5})
                g->Visible = false;
            m.CR1_HB_runtime_frame.Visible = true;
            m.CR2_HB_runtime_frame.Visible = true;
        }
    }
    // The debug box is emptied on every page frame, and the state and error texts are rewritten
    // even when the page is not stored.
    side.debugBox.Text.clear();
    side.vehicleState.Text = ui::text::HexText(d[1]);
    side.errorCode.Text = ui::text::HexText(d[2]);

    // The twenty item texts are recomputed from the whole stored image only when StoreCrPage
    // returns true.
    if (!crsepex::StoreCrPage(side.image, d[3], d + 4)) return;
    SetTexts(side.items, crsepex::CrItemTexts(side.image, side.heatsinkFactor, side.temps));
}

void MonitorCore::HandleSepexPage(const CanFrameRecord& frame)
{
    const uint8_t* d = frame.Payload;
    auto& v = m.crsepex;
    auto& s = crsepex.sepex;

    // The runtime texts round-trip: the decoder edits a copy of Text28's strings, which is then
    // written back.
    if (crsepex::StoreSepexPage(s, d[3], d + 4)) {
        auto text28 = Texts(v.Text28);
        crsepex::DecodeSepexRuntime(s, crsepex.SepexTemps, text28);
        SetTexts(v.Text28, text28);
    }

    // Decoded from Text28 on every SepEx frame, whether or not a page was stored, so the
    // performance texts always follow the current runtime texts.
    const crsepex::SepexPerformance p = crsepex::DecodeSepexPerformance(Texts(v.Text28));
    v.Text22.Text = p.Text22;
    v.Text23.Text = p.Text23;
    v.Text24.Text = p.Text24;
    v.Text25.Text = p.Text25;
    v.Text26.Text = p.Text26;
    v.Text27.Text = p.Text27;
    v.Text30.Text = p.Text30;

    // Each flag is masked to its low byte and split into one text per bit: eight for the error
    // flag, seven for the first input flag.
    SetTexts(v.error_flag, crsepex::BitTexts<8>(unsigned(s.error_flag_v) & 0xFFu));
    SetTexts(v.Input_flag1, crsepex::BitTexts<7>(unsigned(s.input_flag1_v) & 0xFFu));
}

void MonitorCore::HandlePropelDebug(const CanFrameRecord& frame)
{
    auto& v = m.crsepex;
    const crsepex::PropelDebugTexts t = crsepex::DecodePropelDebug(frame.Payload);
    v.Peak_timer.Text = t.Peak_timer;
    v.Peak_recovery.Text = t.Peak_recovery;
    v.Inhibit_timer.Text = t.Inhibit_timer;
    v.Inhibit_recovery.Text = t.Inhibit_recovery;
    v.Input_flag21.Text = t.Input_flag21;
    SetTexts(v.SC_input_flag21, t.SC_input_flag21);
}

// The switch states are seeded from the model so the sniffer only changes what the frame carries.
// If SniffCommand returns false, nothing in the model changes.
void MonitorCore::HandleCommandFrame(const CanFrameRecord& frame)
{
    auto& v = m.crsepex;
    crsepex::SwitchStates st{v.BEEPER_SW, v.VALVE_SW, v.SQUEEGEE_SW, v.Hydrel_SW, v.PRESSURE_SW, v.ONE_KEY_SW};
    if (!crsepex::SniffCommand(frame.Payload, m.scrubber.SC_Receive_Data_T[14].Text, st)) return;
    v.BEEPER_SW = st.BEEPER_SW;
    v.VALVE_SW = st.VALVE_SW;
    v.SQUEEGEE_SW = st.SQUEEGEE_SW;
    v.Hydrel_SW = st.Hydrel_SW;
    v.PRESSURE_SW = st.PRESSURE_SW;
    v.ONE_KEY_SW = st.ONE_KEY_SW;
}
