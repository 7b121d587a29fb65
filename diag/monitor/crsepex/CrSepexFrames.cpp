/*
 * Handles one received frame per call by passing its payload to the decoders and writing the
 * results into the model. Page images and temperatures in ctx.state.crsepex persist from frame to
 * frame, so each page adds to the image built by earlier pages. For SepEx, the box texts are
 * copied out, decoded and copied back, which leaves untouched any box the decoder does not assign.
 * The performance and flag boxes are then derived from the runtime boxes. Command frames are
 * decoded against the current switch states, and the model is updated only when a command matched.
 */
#include "diag/monitor/crsepex/CrSepexFrames.h"

#include "diag/monitor/MonitorBuild.h"
#include "diag/monitor/crsepex/CrSepexDecode.h"
#include "protocol/Protocol.h"
#include "ui/NumberText.h"

namespace diag::crsepex {

namespace {

// Takes a snapshot of the box texts, so a decoder can leave entries unchanged and copying them
// back keeps the texts as they were.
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

}  // namespace

void HandleCrPage(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    // Payload layout: byte 0 is the controller index, 1 the vehicle state, 2 the error code, 3 the
    // page, and 4 to 7 the page data.
    const uint8_t* d = frame.Payload;
    MonitorModel& m = ctx.view;
    DetectionState& detected = ctx.state.detected;
    auto& v = m.crsepex;
    auto& s = ctx.state.crsepex;

    // One controller's objects.
    struct Side {
        // References point at one controller's objects, so the code below serves CR1 and CR2
        // alike.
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
    // A frame with an unknown index is dropped before any state or box is touched.
    if (d[0] > protocol::CrIndexCr2) return;  // neither CR1 nor CR2
    // Indices up to the CR1 index go to CR1 and the rest go to CR2; the heatsink factors are 27.1
    // and 27.2.
    Side side = d[0] <= protocol::CrIndexCr1 ? Side{detected.CR1_Detected,
                                                    m.CR1_select,
                                                    m.Text3,
                                                    v.Text9,
                                                    v.Text10,
                                                    s.Cr1Image,
                                                    v.Text8,
                                                    s.Cr1Temps,
                                                    27.1,
                                                    true}
                                             : Side{detected.CR2_Detected,
                                                    m.CR2_select,
                                                    m.Text5,
                                                    v.Text13,
                                                    v.Text12,
                                                    s.Cr2Image,
                                                    v.Text18,
                                                    s.Cr2Temps,
                                                    27.2,
                                                    false};

    // This runs only on the first frame from a controller, because the detected flag is set
    // straight away.
    if (side.detected == 0) {
        side.detected = 1;
        side.select.Visible = true;
        if (side.isCr1) ctx.conn.Controller_Code = ui::text::DecimalText(protocol::NodeCr1);
        // On a machine whose first controller heard is a CR controller no
        // option selects a group, and the CR groups would stay under the
        // scrubber and SepEx groups that overlap them: show the CR groups
        // without those. The cycle test, made for the CR1 controller, stays
        // as it is (it overlaps neither).
        if (detected.SC_Detected == 0 && detected.Sepex_Detected == 0) {
            for (ui::GroupBox* g : {&m.SC_HB_runtime_frame, &m.SC_performance_frame, &m.Sepex_HB_runtime_frame,
                                    &m.Sepex_performance_frame, &m.Capture1})
                g->Visible = false;
            m.CR1_HB_runtime_frame.Visible = true;
            m.CR2_HB_runtime_frame.Visible = true;
        }
    }
    // The debug box is cleared on every frame from this controller.
    side.debugBox.Text.clear();
    side.vehicleState.Text = ui::text::HexText(d[1]);
    side.errorCode.Text = ui::text::HexText(d[2]);

    // A bad page number still leaves the vehicle state and error code updated, but the twenty item
    // texts keep what they had.
    if (!StoreCrPage(side.image, d[3], d + 4)) return;
    // All twenty items are recomputed from the whole image, not only the four bytes just stored.
    SetTexts(side.items, CrItemTexts(side.image, side.heatsinkFactor, side.temps));
}

void HandleSepexPage(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    const uint8_t* d = frame.Payload;
    auto& v = ctx.view.crsepex;
    auto& s = ctx.state.crsepex.sepex;

    // A rejected page skips decoding, but the performance and flag boxes below are still rewritten
    // from the current texts.
    if (StoreSepexPage(s, d[3], d + 4)) {
        // Copying the texts out lets boxes that DecodeSepexRuntime leaves unassigned keep their
        // current text.
        auto text28 = Texts(v.Text28);
        DecodeSepexRuntime(s, ctx.state.crsepex.SepexTemps, text28);
        SetTexts(v.Text28, text28);
    }

    const SepexPerformance p = DecodeSepexPerformance(Texts(v.Text28));
    v.Text22.Text = p.Text22;
    v.Text23.Text = p.Text23;
    v.Text24.Text = p.Text24;
    v.Text25.Text = p.Text25;
    v.Text26.Text = p.Text26;
    v.Text27.Text = p.Text27;
    v.Text30.Text = p.Text30;

    // Masking keeps the low byte. Only seven input-flag bits are shown, so bit 7 is dropped.
    SetTexts(v.error_flag, BitTexts<8>(unsigned(s.error_flag_v) & 0xFFu));
    SetTexts(v.Input_flag1, BitTexts<7>(unsigned(s.input_flag1_v) & 0xFFu));
}

void HandlePropelDebug(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    auto& v = ctx.view.crsepex;
    const PropelDebugTexts t = DecodePropelDebug(frame.Payload);
    // Every frame overwrites all the debug boxes.
    v.Peak_timer.Text = t.Peak_timer;
    v.Peak_recovery.Text = t.Peak_recovery;
    v.Inhibit_timer.Text = t.Inhibit_timer;
    v.Inhibit_recovery.Text = t.Inhibit_recovery;
    v.Input_flag21.Text = t.Input_flag21;
    SetTexts(v.SC_input_flag21, t.SC_input_flag21);
}

void HandleCommandFrame(diag::MonitorContext& ctx, const CanFrameRecord& frame)
{
    auto& v = ctx.view.crsepex;
    // The states are seeded from the model because SniffCommand assigns only its target switch.
    SwitchStates st{v.BEEPER_SW, v.VALVE_SW, v.SQUEEGEE_SW, v.Hydrel_SW, v.PRESSURE_SW, v.ONE_KEY_SW};
    // The direction comes from scrubber receive box 14. The rows come from the build's sniffer
    // table, so a build can replace rules. With no match the model is left as it is.
    if (!SniffCommand(frame.Payload, ctx.view.scrubber.SC_Receive_Data_T[14].Text, st, ctx.build.pages.sniffer)) return;
    v.BEEPER_SW = st.BEEPER_SW;
    v.VALVE_SW = st.VALVE_SW;
    v.SQUEEGEE_SW = st.SQUEEGEE_SW;
    v.Hydrel_SW = st.Hydrel_SW;
    v.PRESSURE_SW = st.PRESSURE_SW;
    v.ONE_KEY_SW = st.ONE_KEY_SW;
}

}  // namespace diag::crsepex
