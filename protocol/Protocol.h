// The bus protocol of the tools: frame identifiers, node numbers and command
// codes, the builders of the frames the programs send, and the trace lines
// they write about frames. Every identifier lives here once; the families are
// grouped so that each tool adds its own block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "can/AdapterRecords.h"

namespace protocol {

// The machine's controllers send standard-format data frames only: an
// extended-format frame (a 29-bit identifier, whatever its value) or a remote
// frame is another node's, whatever its number. Every decision about a
// controller (whether it was heard, its pages, its replies, a bootloader's
// answers) takes only frames this passes; displays that list raw frames and
// the link's own counts of frames take every frame.
inline bool IsControllerFrame(const CanFrameRecord& frame)
{
    return frame.IsExtended == 0 && frame.IsRemote == 0;
}

// ---- Identifiers: controller broadcasts (read by every tool) ---------------
inline constexpr uint32_t IdHeartbeatPage = 0x080;  // node, then one page of runtime data
inline constexpr uint32_t IdIdentityReply = 0x087;  // code, firmware, checksums, setup count
inline constexpr uint32_t IdIdentityExtra = 0x097;  // customer id, third firmware part
inline constexpr uint32_t IdCrPage = 0x340;         // index, state, error, page, four bytes
inline constexpr uint32_t IdCr371 = 0x371;          // recognised by the monitor, no action
inline constexpr uint32_t IdCr372 = 0x372;          // recognised by the monitor, no box for it
inline constexpr uint32_t IdPropelDebug = 0x060;    // protection counters and mode bits

// ---- Identifiers: requests and their replies (every tool) ------------------
inline constexpr uint32_t IdCmdIdentify = 0x005;     // no data; answered on 0x087 and 0x097
inline constexpr uint32_t IdServiceRequest = 0x001;  // [node, ServiceGroup, function, 0, flag]
inline constexpr uint32_t IdServiceReply = 0x081;    // [node, ServiceGroup, function, D3, D4, ...]

// ---- Identifiers: diagnostic monitor and panel ------------------------------
inline constexpr uint32_t IdKeepAlive = 0x000;       // three zero bytes every 50 ms
inline constexpr uint32_t IdPanelHeartbeat = 0x000;  // the eight operator settings
inline constexpr uint32_t IdPanelCommand = 0x001;    // [node, group, item, level flag, value]
inline constexpr uint32_t IdCommandEcho = 0x041;     // a command as the controller echoes it

// ---- Node numbers ------------------------------------------------------------
inline constexpr uint8_t NodeCr1 = 21;         // the node the panel addresses once CR1 is seen
inline constexpr uint8_t NodeSepex = 28;       // SepEx pages on the heartbeat identifier
inline constexpr uint8_t NodeScrubber = 29;    // the scrubber controller
inline constexpr uint8_t NodeScrubber41 = 41;  // further scrubber controller nodes
inline constexpr uint8_t NodeScrubber43 = 43;
// CR page index byte: 0 or 1 CR1, 2 CR2, anything above neither.
inline constexpr uint8_t CrIndexCr1 = 1;
inline constexpr uint8_t CrIndexCr2 = 2;

// ---- Service requests --------------------------------------------------------
inline constexpr uint8_t ServiceGroup = 0x03;
inline constexpr uint8_t ServiceCoprocessorVersion = 0x86;
inline constexpr uint8_t ServiceHandOver = 0x27;  // to the bootloader

// ---- Panel command groups (first command byte after the node) --------------
inline constexpr uint8_t PanelGroupTraction = 0xF1;
inline constexpr uint8_t PanelGroupBrush = 0xF2;
inline constexpr uint8_t PanelGroupBrushDeck = 0xF5;
inline constexpr uint8_t PanelGroupSqueegee = 0xF6;
inline constexpr uint8_t PanelGroupOutputs = 0xF7;
inline constexpr uint8_t PanelGroupAux = 0xF8;
inline constexpr uint8_t PanelGroupVacuum = 0xF9;
inline constexpr uint8_t PanelGroupSpecial = 0xFF;

// ---- Output-test diagnostic commands ----------------------------------------
// One output of the scrubber controller switched at a time while the output
// test's diagnostic mode is on: [DiagCommandPrefix, output code, value],
// length 3. The controller sends no answer of its own; its heartbeat pages
// show the outputs.
inline constexpr uint32_t IdDiagCommand = 0x449;
inline constexpr uint8_t DiagCommandPrefix = 0x03;  // D0 of every diagnostic command
// Output codes (D1); the value (D2) is 0 for off.
inline constexpr uint8_t DiagOutputPump = 0x10;           // value: the pump level
inline constexpr uint8_t DiagOutputValve = 0x20;          // 0 on every sequencer tick
inline constexpr uint8_t DiagOutputVacuum = 0x30;         // 1 on
inline constexpr uint8_t DiagOutputBrushPressure = 0x40;  // value: the pressure level
inline constexpr uint8_t DiagOutputBrush = 0x50;          // 3 on
inline constexpr uint8_t DiagOutputSqueegee = 0x60;       // 1 down, 0 up
inline constexpr uint8_t DiagOutputBrake = 0x70;          // 1 on
inline constexpr uint8_t DiagOutputAlarm = 0x80;          // 1 on

// ---- Frame builders (standard data frames, identifier from four bytes) -----
CanFrameRecord IdentifyRequestFrame();
CanFrameRecord ServiceRequestFrame(uint8_t node, uint8_t function, uint8_t flag = 0);
CanFrameRecord KeepAliveFrame();
CanFrameRecord PanelCommandFrame(uint8_t node, uint8_t group, uint8_t item, uint8_t levelFlag, uint8_t value);
CanFrameRecord PanelHeartbeatFrame(const uint8_t (&settings)[8]);
// Identifier bytes 00 00 04 49, length 3: [03, code, value].
CanFrameRecord DiagCommandFrame(uint8_t code, uint8_t value);

// ---- Trace lines ---------------------------------------------------------------
// One trace line of a frame: prefix, the identifier's two high bytes, then all
// eight data bytes (also those past the length), in decimal or in upper-case
// hexadecimal without leading zeros. Two blanks between the identifier bytes,
// four before D0, two between data bytes, CR LF at the end; a line that stands
// apart in its log starts with CR LF as well.
enum class TraceRadix { Decimal, Hexadecimal };
struct TraceFormat {
    TraceRadix radix = TraceRadix::Decimal;
    bool leadingBreak = false;
    bool fullIdentifier = false;  // all four identifier bytes: "b0  b1    b2  b3    D0  ..."
    // The identifier as one number instead of its two high bytes.
    bool wholeIdentifier = false;
    // One blank before every number, the first one included:
    // "Send: 0   0     3   32   0 ..." in place of "Send:0  0    3  32  0 ...".
    bool blankBeforeNumbers = false;
};
std::string TraceLine(std::string_view prefix, const CanFrameRecord& frame, TraceFormat format);

// The named lines:
// the monitor's keep-alive line in Text21, "发送:" in both languages, decimal:
//   "发送:0  0    0  0  0  0  0  0  0  0\r\n"
std::string KeepAliveLine(const CanFrameRecord& frame);
// the runtime monitor's keep-alive line in Text21, decimal, a blank before
// every number (45 characters before the CR LF in English):
//   "Send: 0   0     0   0   0   0   0   0   0   0\r\n" ("发送:" in Chinese)
std::string RuntimeKeepAliveLine(const CanFrameRecord& frame, bool chinese);
// the output test's tick line in Text21, "发送:" in both languages, decimal,
// a blank before every number:
//   "发送: 0   0     3   32   0   0   0   0   0   0\r\n"
std::string DiagTickLine(const CanFrameRecord& frame);
// a service reply appended to the panel's log, decimal, standing apart:
//   "\r\nReceive:0  0    29  3  134  1  2  0  0  0\r\n" ("接受:" in Chinese)
std::string ServiceReplyLine(const CanFrameRecord& frame, bool chinese);
// the panel's send line, hexadecimal:
//   "Send:0  0    1D  F7  5  0  0  0  0  0\r\n" ("发送:" in Chinese)
std::string PanelSendPrefix(bool chinese);
std::string PanelSendLine(const CanFrameRecord& frame, bool chinese);
// the host communicator's send line, hexadecimal, the identifier as one number:
//   "Send:6    C  0  0  0  0  0  0  0\r\n"
std::string HostSendLine(const CanFrameRecord& frame);
// the simulated machine's receive record, without line end: seconds since
// start with three decimals (from whole milliseconds), the identifier in
// hexadecimal with at least three digits, the length, then the data bytes
// within the length as two-digit hexadecimal:
//   "12.345 001 5 1D F7 05 00 01"
std::string RecordLine(double tMs, const CanFrameRecord& frame);

}  // namespace protocol
