/*
 * Turns the page image into the texts of the scrubber displays. StorePage fills the image six
 * bytes per page, page p at bytes 6(p-1) to 6(p-1)+5, so bytes 0 to 59 are in use. DecodeItems
 * writes items 0 to 48 and the direction word. ApplyCaptions and the co-processor branches read
 * the customer id back from item 43's text. DecodeDrainItems fills items 49 to 54, and
 * ComputePerformance works only from item texts already written. The temperatures and byte-pair
 * readings live in ScrubberState, so they carry over from one page to the next when a page brings
 * no usable reading.
 */
#include "diag/monitor/scrubber/ScrubberDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include "diag/monitor/CustomerRules.h"
#include "ui/NumberText.h"

namespace diag::scrubber {
namespace {

using ui::text::ReadWholeNumber;

// Scale of the drain and heatsink voltages: 106.98 / 6.98 divider over a 3.3 V,
// 12-bit converter, bytes carrying the upper 8 of those bits.
constexpr double kDividerTop = 106.98;
constexpr double kDividerBottom = 6.98;
constexpr double kFullScale = 28590.08;  // 4096 * 6.98

void Assign(ui::TextBox& box, const char* text, std::size_t length)
{
    // Small texts stay within the string's own buffer: no allocation.
    box.Text.assign(text, length);
}

void SetBit(ui::TextBox& box, bool set)
{
    Assign(box, set ? "1" : "0", 1);
}

bool SameText(const std::string& text, std::string_view expected)
{
    return text == expected;
}

// Bits of a byte into a row of boxes, highest element first.
template <std::size_t N>
void SetBits(std::array<ui::TextBox, N>& row, unsigned value)
{
    // Element k gets bit k of value, with k counting down from N-1, and bits at N and above are
    // dropped. With N 8 and value 0x05, elements 0 and 2 show "1" and the rest show "0".
    for (std::size_t k = N; k-- > 0;) SetBit(row[k], (value >> k) & 1u);
}

// The number-text rules' Format forms, written into a box.
void SetHexText(ui::TextBox& box, unsigned value)
{
    char buf[24];
    Assign(box, buf, ui::text::FormatSpacedHex(buf, value));
}

void SetDecimalText(ui::TextBox& box, long long value)
{
    char buf[24];
    Assign(box, buf, ui::text::FormatDecimal(buf, value));
}

void SetRoundedText(ui::TextBox& box, double value, int places)
{
    char buf[400];
    Assign(box, buf, ui::text::FormatRounded(buf, value, places));
}

unsigned E(const ScrubberState& s, int i)
{
    // Byte i of the page image, as 0 to 255; a byte keeps its last stored value until its page
    // arrives again.
    return unsigned(s.PageImage[std::size_t(i)]) & 0xFFu;
}

}  // namespace

bool IsScrubberNode(int node)
{
    return node == protocol::NodeScrubber || node == protocol::NodeScrubber41 || node == protocol::NodeScrubber43;
}

double CustomerId(const ScrubberView& view)
{
    return ReadWholeNumber(view.SC_Receive_Data_T[43].Text).value_or(0);
}

bool StorePage(ScrubberState& state, const uint8_t payload[8])
{
    // Page 3 writes D2..D7 into bytes 12 to 17, and page 10 writes them into 54 to 59; page 0 or
    // 11 would fall outside the image, so it is refused.
    const int p = payload[1];
    if (p < 1 || p > 10) return false;
    for (int k = 0; k < 6; ++k) state.PageImage[std::size_t(6 * (p - 1) + k)] = payload[2 + k];
    return true;
}

void DecodeItems(ScrubberState& s, ScrubberView& v, bool midForOtherCodes)
{
    auto& item = v.SC_Receive_Data_T;

    // Flag bytes.
    for (int i = 0; i <= 13; ++i) SetHexText(item[std::size_t(i)], E(s, i));

    // Direction codes; item 14's code names the direction word.
    SetDecimalText(item[14], E(s, 14));
    SetDecimalText(item[15], E(s, 15));
    // The code is read back from item 14's text just written; a code other than 0, 1 or 2 leaves
    // SC_Direction unchanged unless midForOtherCodes is set.
    if (const auto dir = ReadWholeNumber(item[14].Text)) {
        if (*dir == 1)
            v.SC_Direction.Text = "FWD";
        else if (*dir == 2)
            v.SC_Direction.Text = "RVS";
        else if (*dir == 0 || midForOtherCodes)
            v.SC_Direction.Text = "MID";
    }

    // Byte 40 times 16 gives a 12-bit count, then volts, then times 120/20: byte 100 gives 1600
    // counts and 1.289 V, shown as "7.7".
    SetRoundedText(item[16], double(E(s, 40)) * 16 * 3.3 / 4096 * 120 / 20, 1);
    // Only a high byte of at most 15 is joined, so the value stays at most 4095; a larger high
    // byte keeps item 17's previous text.
    if (E(s, 16) <= 15) SetDecimalText(item[17], E(s, 16) * 256 + E(s, 17));
    // Items 18 and 19 use the drain divider: byte 50 gives 800 counts and 0.645 V, and times
    // 106.98/6.98 that is about 9.9.
    SetRoundedText(item[18], double(E(s, 18)) * 16 * 3.3 / 4096 * kDividerTop / kDividerBottom, 1);
    SetRoundedText(item[19], double(E(s, 19)) * 16 * 3.3 / 4096 * kDividerTop / kDividerBottom, 1);
    SetDecimalText(item[20], E(s, 20) * 16);
    SetDecimalText(item[21], E(s, 21) * 16);

    // MOSFET temperature from the thermistor divider; bytes giving no
    // resistance keep this controller's last temperature.
    {
        const double x = E(s, 22);
        // A zero byte keeps the last temperature. Otherwise the byte becomes volts, then a
        // resistance r against 12 with 20 in series, then rp, the value that in parallel with 6.98
        // gives r. rp turns negative once r exceeds 6.98, and the last temperature is then kept.
        // For byte 100: 1.289 V, r 2.407, rp 3.674, ln(3674) 8.209, so 310 - 26.5×8.209 gives
        // about 92.5.
        if (x != 0 && x < 4096) {
            const double volts = x * 16 * 3.3 / 4096;
            const double r = volts / (12 - volts) * 20;
            const double rp = 6.98 * r / (6.98 - r);
            if (rp > 0) s.MosfetTemperature = std::log(rp * 1000) * -26.5 + 310;
        }
        SetRoundedText(item[22], s.MosfetTemperature, 1);
    }

    for (int i = 23; i <= 29; ++i) SetDecimalText(item[std::size_t(i)], E(s, i));

    // Byte pairs: a high byte above 16 is no reading; readings of 4096 and more are not shown.
    for (int j = 0; j < 5; ++j) {
        // Pair j takes bytes 30+2j (high) and 31+2j; a high byte above 16 keeps the pair's last
        // value. A high byte of exactly 16 is stored, but at 4096 or more it is not shown.
        const unsigned hi = E(s, 30 + 2 * j);
        if (hi <= 16) s.PairValue[std::size_t(j)] = int32_t(hi * 256 + E(s, 31 + 2 * j));
    }
    for (int j = 0; j < 4; ++j) {
        // Pairs 0 to 3 go to items 30 to 33 only within 0..4095; otherwise the item keeps its
        // text.
        const int32_t pv = s.PairValue[std::size_t(j)];
        if (pv >= 0 && pv < 4096) SetDecimalText(item[std::size_t(30 + j)], pv);
    }
    {
        const int32_t mcu = s.PairValue[4];
        // Pair 4 is the MCU reading: 1700 counts is 1.370 V, (1.412 - 1.370)/0.0043 is about 9.9,
        // so the text shows "34.9". A zero or out-of-range reading keeps the last temperature.
        if (mcu > 0 && mcu < 4096) s.McuTemperature = 25 + (1.412 - mcu * 3.3 / 4096) / 0.0043;
        SetRoundedText(item[34], s.McuTemperature, 1);
    }

    SetDecimalText(item[36], E(s, 41) * 32);
    SetDecimalText(item[37], E(s, 42) * 16);
    SetDecimalText(item[38], E(s, 43) * 16);
    const double heatsinkOther = double(E(s, 19)) * 16;
    // The difference between byte 19 and byte 44 or 45, each times 16, goes through the drain
    // divider; a larger second byte gives a negative voltage.
    SetRoundedText(item[39], (heatsinkOther - double(E(s, 44)) * 16) * 3.3 / 4096 * kDividerTop / kDividerBottom, 1);
    SetRoundedText(item[40], (heatsinkOther - double(E(s, 45)) * 16) * 3.3 / 4096 * kDividerTop / kDividerBottom, 1);
    SetDecimalText(item[41], E(s, 46) * 16);
    SetDecimalText(item[42], E(s, 47) * 16);
    // Items 43 to 47 are bytes 48 to 52. Item 43 has to be written here, before the customer check
    // below, because that check reads the id back from its text.
    for (int i = 43; i <= 47; ++i) SetDecimalText(item[std::size_t(i)], E(s, i + 5));

    // Customer 99 carries co-processor readings in items 46 to 48.
    if (diag::IsCoProcessorCustomer(CustomerId(v))) {
        for (int i : {46, 47}) {
            const auto x = ReadWholeNumber(item[std::size_t(i)].Text);
            // The texts hold the byte times 16 from the loop above, so byte 200 reads as 3200 and
            // becomes 3200×3.3/4096, shown as "2.58".
            if (x) SetRoundedText(item[std::size_t(i)], *x * 16 * 3.3 / 4096, 2);
        }
        SetHexText(item[48], E(s, 53));
    } else {
        SetDecimalText(item[48], E(s, 53) * 16);
    }
}

void ApplyCaptions(ScrubberView& v, std::optional<std::span<const double>> waterFlowCustomers)
{
    struct Caption {
        int label;  // -1 for Label2
        const char* customer99;
        const char* other;
    };
    static constexpr Caption kCaptions[] = {
        {-1, "Accel PWR", "Battery Type"},     {130, "Accel Gnd", "Vacuum Off Delay"},
        {129, "INPUT_FLAG18", "Brush ddc"},    {136, "INPUT_FLAG17", "INPUT_FLAG16"},
        {137, "STM8_LDRAIN", "SQU INIT FLAG"}, {138, "STM8_RDRAIN", "BruD INIT FLAG"},
        {139, "STM8_IN1", "TURN BUF"},         {140, "STM8_IN2", "BAT VERY LOW"},
        {141, "STM8_IN11", "Accel Pressed"},   {142, "STM8_IN12", "BrD DOWN PROT"},
        {143, "STM8_IN13", "AUX4 BUF"},        {144, "STM8_IN14", "AUX5 BUF"},
        {145, "STM8_BAT_V", "Reserved"},       {146, "STM8_ACC_PW", "Reserved"},
        {147, "STM8_ACC_GN", "Reserved"},      {148, "STM8_ACC_V", "Reserved"},
    };
    // The id is 0 when item 43 holds no number. Each table row sets one label, Label2 for -1, to
    // its customer-99 caption or its other caption.
    const double id = CustomerId(v);
    const bool co = diag::IsCoProcessorCustomer(id);
    for (const Caption& c : kCaptions) {
        ui::Label& label = c.label < 0 ? v.Label2 : v.SC3120Label[std::size_t(c.label)];
        label.Caption = co ? c.customer99 : c.other;
    }
    if (!waterFlowCustomers) return;
    // The id is compared with exact double equality. A match also renames label 143; otherwise
    // label 143 keeps the caption the table just gave it.
    if (std::find(waterFlowCustomers->begin(), waterFlowCustomers->end(), id) != waterFlowCustomers->end()) {
        v.SC3120Label[5].Caption = "Water Flow Level";
        v.SC3120Label[143].Caption = "Hydrel ON";
    } else {
        v.SC3120Label[5].Caption = "Brush Adjust Flag";
    }
}

void DecodeDrainItems(const ScrubberState& s, ScrubberView& v)
{
    // Bytes 54 to 58 on the drain scale, so byte 50 shows "9.9"; item 54 shows byte 59 in hex.
    for (int i = 49; i <= 53; ++i)
        SetRoundedText(v.SC_Receive_Data_T[std::size_t(i)], double(E(s, i + 5)) * 16 * 3.3 * kDividerTop / kFullScale,
                       1);
    SetHexText(v.SC_Receive_Data_T[54], E(s, 59));
}

void ComputePerformance(ScrubberView& v)
{
    const auto& item = v.SC_Receive_Data_T;
    auto N = [&](int i) { return ReadWholeNumber(item[std::size_t(i)].Text); };
    auto& current = v.SC_Performance[1];
    auto& drain = v.SC_Performance[2];

    // An input that holds no number yet leaves what it feeds as it is.
    if (const auto accel = N(36)) SetRoundedText(v.SC_Performance[7], *accel * 3.3 / 4096, 1);
    if (const auto battery = N(17))
        SetRoundedText(v.SC_Performance[8], *battery * 3.3 / 4096 * kDividerTop / kDividerBottom, 1);

    // Currents are worked out only while item 0's text is exactly "0 X 20"; any other text, an
    // empty one included, sets both outputs to "0".
    if (!SameText(item[0].Text, "0 X 20")) {
        current.Text = "0";
        drain.Text = "0";
        return;
    }

    // A reading above 0 in item 21 picks a direction. Item 15's code wins over item 14's: code 1
    // reads item 32 with drain item 37, and code 2 reads item 30 with drain item 38. With neither
    // code, the current comes from item 32 and there is no drain.
    if (ui::text::ReadLeadingWholeNumber(item[21].Text) > 0) {
        const auto dir15 = N(15);
        const auto dir14 = N(14);
        int from = 32;         // item carrying the current reading
        bool forward = false;  // only a forward actual direction counts r - 512
        int drainFrom = 0;     // item carrying the drain reading, 0 for none
        if (dir15 && *dir15 == 1) {
            from = 32, forward = true, drainFrom = 37;
        } else if (dir15 && *dir15 == 2) {
            from = 30, drainFrom = 38;
        } else if (dir14 && *dir14 == 1) {
            from = 32, drainFrom = 37;
        } else if (dir14 && *dir14 == 2) {
            from = 30, drainFrom = 38;
        }
        if (const auto r = N(from)) {
            // A reading at or above 512 counts from 512: 600 shows 88 with an actual forward code
            // and 512 - 600 = -88 in every other case. Below 512 the raw text is copied.
            if (*r >= 512)
                SetDecimalText(current, (long long)(forward ? *r - 512 : 512 - *r));
            else
                current.Text = item[std::size_t(from)].Text;
        }
        if (drainFrom == 0) {
            drain.Text = "0";
        } else if (const auto d = N(drainFrom)) {
            // Items 37 and 38 already hold bytes times 16, so 800 gives 800×3.3×106.98/28590.08,
            // shown as "9.9".
            SetRoundedText(drain, *d * 3.3 * kDividerTop / kFullScale, 1);
        }
        return;
    }

    // No traction command: the larger of the two readings above the null point.
    const auto left = N(30);
    const auto right = N(32);
    // With both readings present, the larger one that reaches 512 is shown as 512 minus it, so
    // left 600 and right 700 give -188. If neither reaches 512, item 30's text is copied. A
    // missing number leaves the current as it was.
    if (left && right) {
        const double l = *left, r = *right;
        if (l >= 512 && r >= l)
            SetDecimalText(current, (long long)(512 - r));
        else if (r >= 512 && l >= r)
            SetDecimalText(current, (long long)(512 - l));
        else if (r >= 512)
            SetDecimalText(current, (long long)(512 - r));
        else if (l >= 512)
            SetDecimalText(current, (long long)(512 - l));
        else
            current.Text = item[30].Text;
    }
    drain.Text = "0";
}

void RefreshInputFlags(const ScrubberState& s, ScrubberView& v)
{
    SetBits(v.sc_input_flag, E(s, 2));
    SetBits(v.sc_input_flag1, E(s, 3));
    SetBits(v.sc_input_flag2, E(s, 4));
    SetBits(v.sc_input_flag3, E(s, 5));
    SetBits(v.sc_input_flag4, E(s, 6));
    SetBits(v.sc_input_flag17, E(s, 59));
    // The flag-18 row shows byte 53 only for the co-processor customer; every other id clears the
    // row.
    SetBits(v.sc_input_flag18, diag::IsCoProcessorCustomer(CustomerId(v)) ? E(s, 53) : 0u);
    SetBits(v.sc_input_flag5, E(s, 7));
}

const char* SwitchPosition(bool h, bool m, bool l)
{
    // Exactly one of the three bits must be set; none, or more than one, gives "NA".
    if (h && !m && !l) return "H";
    if (!h && m && !l) return "M";
    if (!h && !m && l) return "L";
    return "NA";
}

void RefreshErrorFlagsAndSwitches(const ScrubberState& s, ScrubberView& v)
{
    SetBits(v.sc_error_flag, E(s, 12));
    SetBits(v.sc_error_flag1, E(s, 13));

    // Items 7 to 11 form one 40-bit value; input n owns bits 4+3n .. 6+3n.
    uint64_t bits = 0;
    // Byte 7 fills bits 0 to 7 and byte 11 fills bits 32 to 39. Input 0 reads bits 4 to 6 of byte
    // 7, input 1 spans bits 7 to 9 across bytes 7 and 8, and input 11 ends at bit 39.
    for (int i = 0; i < 5; ++i) bits |= uint64_t(E(s, 7 + i)) << (8 * i);
    for (int n = 0; n < 12; ++n) {
        const int b = 4 + 3 * n;
        const char* pos = SwitchPosition((bits >> b) & 1u, (bits >> (b + 1)) & 1u, (bits >> (b + 2)) & 1u);
        Assign(v.sc_Input_SW[std::size_t(n)], pos, std::strlen(pos));
    }
}

}  // namespace diag::scrubber
