#include "sim/SimFrames.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace sim {
namespace {

constexpr double Pi = 3.14159265358979323846;

// Whole steps of stepMs elapsed at t (t below 0 counts as 0).
int64_t Steps(double tMs, double stepMs)
{
    if (tMs <= 0) return 0;
    return int64_t(std::floor(tMs / stepMs));
}

// lo..hi along a raised cosine of the given period; phase in turns (0..1).
int Wave(double tMs, int lo, int hi, double periodMs, double phase)
{
    const double x = 0.5 - 0.5 * std::cos(2 * Pi * (tMs / periodMs + phase));
    return lo + int(std::lround((hi - lo) * x));
}

// One bit set at a time, moving up one place every stepMs over `bits` places.
uint8_t WalkingBit(double tMs, double stepMs, int offset, int bits = 8)
{
    return uint8_t(1u << ((Steps(tMs, stepMs) + offset) % bits));
}

// The values in turn, one every stepMs.
uint8_t Cycle(double tMs, double stepMs, int offset, std::initializer_list<uint8_t> values)
{
    const auto n = int64_t(values.size());
    return *(values.begin() + (Steps(tMs, stepMs) + offset) % n);
}

uint8_t High(int v)
{
    return uint8_t((v >> 8) & 0xFF);
}
uint8_t Low(int v)
{
    return uint8_t(v & 0xFF);
}

// Twelve three-position switch inputs packed from bit 4 of a 40-bit value
// (input n: bits 4 + 3n H, 5 + 3n M, 6 + 3n L). Each input steps through H,
// M, L and no position; the low four bits walk one bit at a time.
uint64_t SwitchWord(double tMs)
{
    const int64_t k = Steps(tMs, 700);
    uint64_t w = 1u << (Steps(tMs, 400) % 4);
    for (int n = 0; n < 12; ++n) {
        const int pos = int((k + n) % 4);  // 0 H, 1 M, 2 L, 3 none
        if (pos < 3) w |= uint64_t(1) << (4 + 3 * n + pos);
    }
    return w;
}

CanFrameRecord Frame(uint32_t id, std::initializer_list<uint8_t> data)
{
    return MakeDataFrame(id, data);
}

}  // namespace

uint8_t ScrubberByte(int i, double t, uint8_t customerId)
{
    // 16-bit readings sent as high/low byte pairs. High bytes stay at or below
    // 15 so every monitor decoder takes them.
    auto pair = [&](int lo, int hi, double period, double phase, bool highByte) {
        const int v = Wave(t, lo, hi, period, phase);
        return highByte ? High(v) : Low(v);
    };
    switch (i) {
    case 0:  // vehicle state; 0x20 is traction running
        return Cycle(t, 2000, 0, {0x20, 0x20, 0x20, 0x00, 0x21, 0x20});
    case 1:  // error value
        return Cycle(t, 2500, 0, {0x00, 0x00, 0x11, 0x00, 0x23});
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:  // input flag bytes 0..4
        return WalkingBit(t, 400, i);
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:  // input flags 5..9: switch inputs
        return uint8_t((SwitchWord(t) >> (8 * (i - 7))) & 0xFF);
    case 12:
    case 13:  // error flag bytes
        return WalkingBit(t, 500, i);
    case 14:  // traction direction: 1 forward, 0 middle, 2 reverse
        return Cycle(t, 1500, 0, {1, 1, 0, 2, 2, 0});
    case 15:  // actual direction follows one step behind
        return Cycle(t, 1500, 5, {1, 1, 0, 2, 2, 0});
    case 16:
    case 17:  // battery voltage reading, about 22 to 27 V
        return pair(1750, 2200, 20000, 0.0, i == 16);
    case 18: return uint8_t(Wave(t, 120, 140, 9000, 0.1));               // heatsink V (traction)
    case 19: return uint8_t(Wave(t, 118, 138, 11000, 0.3));              // heatsink V (others)
    case 20: return uint8_t(Wave(t, 0, 200, 7000, 0.0));                 // traction ddc
    case 21: return uint8_t(std::max(0, Wave(t, -40, 180, 8000, 0.2)));  // traction adc, rests at 0
    case 22: return uint8_t(Wave(t, 120, 200, 15000, 0.0));              // MOSFET temperature 84..41 C (1..240)
    case 23: return uint8_t(Wave(t, 0, 60, 6000, 0.0));                  // brush current
    case 24: return uint8_t(Wave(t, 0, 30, 6500, 0.25));                 // vacuum current
    case 25: return uint8_t(Wave(t, 0, 10, 7000, 0.5));                  // squeegee current
    case 26: return uint8_t(Wave(t, 0, 8, 7500, 0.75));                  // brush deck current
    case 27: return Cycle(t, 2000, 0, {0, 1, 2});                        // brush deck direction
    case 28: return Cycle(t, 2300, 1, {0, 1, 2});                        // squeegee direction
    case 29: return Cycle(t, 3000, 0, {0, 1, 2, 3});                     // brush adjust / water flow level
    case 30:
    case 31:  // left current reading around 512
        return pair(380, 700, 10000, 0.0, i == 30);
    case 32:
    case 33:  // left null current
        return pair(505, 520, 9000, 0.4, i == 32);
    case 34:
    case 35:  // right current reading
        return pair(380, 700, 10000, 0.5, i == 34);
    case 36:
    case 37:  // right null current
        return pair(505, 520, 9500, 0.1, i == 36);
    case 38:
    case 39:  // MCU temperature reading, 46..18 C (1752 is 25 C)
        return pair(1640, 1800, 25000, 0.0, i == 38);
    case 40: return uint8_t(Wave(t, 0, 255, 12000, 0.0));  // vacuum ddc
    case 41: return uint8_t(Wave(t, 0, 120, 5000, 0.0));   // accelerator raw
    case 42: return uint8_t(Wave(t, 20, 240, 6000, 0.1));  // left drain
    case 43: return uint8_t(Wave(t, 20, 240, 6000, 0.6));  // right drain
    case 44: return uint8_t(Wave(t, 0, 110, 7000, 0.0));   // brush drain
    case 45: return uint8_t(Wave(t, 0, 110, 7000, 0.5));   // vacuum drain
    case 46: return uint8_t(Wave(t, 0, 200, 6500, 0.0));   // brush adc
    case 47: return uint8_t(Wave(t, 0, 200, 6500, 0.3));   // vacuum adc
    case 48: return customerId;
    case 49: return uint8_t(Wave(t, 0, 255, 13000, 0.0));
    case 50: return uint8_t(Wave(t, 0, 255, 14000, 0.5));
    case 51:  // accelerator supply (customer 99) or battery type
        return customerId == 99 ? uint8_t(Wave(t, 180, 255, 9000, 0.0)) : Cycle(t, 4000, 0, {0, 1, 2, 3});
    case 52:  // accelerator ground (customer 99) or vacuum off delay
        return customerId == 99 ? uint8_t(Wave(t, 0, 40, 9000, 0.5)) : uint8_t(Wave(t, 0, 30, 16000, 0.0));
    case 53:  // flag byte 18 (customer 99) or brush ddc
        return customerId == 99 ? WalkingBit(t, 450, 0) : uint8_t(Wave(t, 0, 200, 8500, 0.0));
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:  // output drain voltages
        return uint8_t(Wave(t, 10, 240, 5000 + 700 * (i - 54), 0.2 * (i - 54)));
    case 59:  // input flag 17
        return WalkingBit(t, 450, 3);
    default: return 0;
    }
}

std::array<uint8_t, 6> ScrubberPageData(int page, double tMs, uint8_t customerId)
{
    std::array<uint8_t, 6> d{};
    if (page < 1 || page > ScrubberPages) return d;
    for (int k = 0; k < 6; ++k) d[size_t(k)] = ScrubberByte(6 * (page - 1) + k, tMs, customerId);
    return d;
}

CanFrameRecord ScrubberPageFrame(uint8_t node, int page, double tMs, uint8_t customerId)
{
    const auto d = ScrubberPageData(page, tMs, customerId);
    return Frame(IdHeartbeatPage, {node, uint8_t(page), d[0], d[1], d[2], d[3], d[4], d[5]});
}

CanFrameRecord BadScrubberPageFrame(uint8_t node, uint8_t page)
{
    return Frame(IdHeartbeatPage, {node, page, 0xA5, 0x5A, 0xA5, 0x5A, 0xA5, 0x5A});
}

uint8_t SepexByte(int i, double t)
{
    auto pair = [&](int lo, int hi, double period, double phase, bool highByte) {
        const int v = Wave(t, lo, hi, period, phase);
        return highByte ? High(v) : Low(v);
    };
    switch (i) {
    case 0: return WalkingBit(t, 400, 0);                // error flags
    case 1: return WalkingBit(t, 400, 4);                // input flags
    case 2: return Cycle(t, 1500, 0, {1, 0, 2});         // direction
    case 3: return uint8_t(Wave(t, 0, 255, 8000, 0.0));  // traction speed
    case 4:
    case 5: return pair(800, 1200, 9000, 0.0, i == 4);  // field current
    case 6:
    case 7: return pair(230, 290, 7000, 0.3, i == 6);  // field null current
    case 8:
    case 9: return pair(500, 2000, 11000, 0.0, i == 8);  // armature current
    case 10:
    case 11: return pair(230, 290, 7500, 0.6, i == 10);  // armature null current
    case 12:
    case 13: return pair(1530, 1700, 20000, 0.0, i == 12);   // MCU temperature, 56..24 C
    case 14: return uint8_t(Wave(t, 110, 150, 15000, 0.0));  // heatsink 74..40 C (nonzero, below 175)
    case 15: return uint8_t(Wave(t, 0, 120, 5000, 0.0));     // accelerator input
    case 16:
    case 17:
    case 18: return uint8_t(Wave(t, 0, 200, 6000 + 500 * (i - 16), 0.3 * (i - 16)));
    case 19: return uint8_t(Wave(t, 75, 95, 20000, 0.0));  // battery
    default:
        if (i >= 20 && i < 40) return uint8_t(Wave(t, 0, 255, 10000 + 300 * (i - 20), 0.05 * (i - 20)));
        return 0;
    }
}

CanFrameRecord SepexPageFrame(int page, double tMs)
{
    uint8_t d[4] = {};
    if (page >= 1 && page <= SepexPages)
        for (int k = 0; k < 4; ++k) d[k] = SepexByte(4 * (page - 1) + k, tMs);
    const uint8_t errorCode = Cycle(tMs, 3000, 0, {0, 0, 0, 4});
    return Frame(IdHeartbeatPage, {SepexNode, errorCode, 0, uint8_t(page), d[0], d[1], d[2], d[3]});
}

uint8_t CrByte(uint8_t index, int i, double t)
{
    const double ph = index == Cr2Index ? 0.37 : 0.0;
    const int off = index == Cr2Index ? 3 : 0;
    switch (i) {
    case 0: return WalkingBit(t, 400, 0 + off);  // error flags
    case 1:
    case 2:
    case 3:
    case 4: return WalkingBit(t, 400, i + off);         // input flags
    case 5: return uint8_t(Wave(t, 0, 100, 6000, ph));  // main brush current
    case 6: return uint8_t(Wave(t, 0, 100, 6500, ph));  // side brush current
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:  // currents, x / 4 A
        return uint8_t(Wave(t, 0, 200, 5000 + 400 * (i - 7), ph + 0.1 * (i - 7)));
    case 13: return uint8_t(Wave(t, 165, 179, 20000, ph));  // MCU temperature 45..20 C (176 is 25 C)
    case 14: return uint8_t(Wave(t, 95, 128, 15000, ph));   // heatsink 70..35 C (1..144)
    case 15:
    case 16: return uint8_t(Wave(t, 90, 100, 12000, ph + 0.5 * (i - 15)));  // key, heatsink volt
    case 17:
    case 18:
    case 19: return uint8_t(Wave(t, 0, 100, 7000 + 600 * (i - 17), ph));
    default: return 0;
    }
}

uint8_t CrVehicleState(uint8_t index, double tMs)
{
    return Cycle(tMs, 2000, index == Cr2Index ? 1 : 0, {0x20, 0x20, 0x00, 0x21});
}

uint8_t CrErrorCode(uint8_t index, double tMs)
{
    return Cycle(tMs, 3000, index == Cr2Index ? 2 : 0, {0, 0, 0, 0x0A});
}

CanFrameRecord CrPageFrame(uint8_t index, int page, double tMs)
{
    uint8_t d[4] = {};
    if (page >= 1 && page <= CrPages)
        for (int k = 0; k < 4; ++k) d[k] = CrByte(index, 4 * (page - 1) + k, tMs);
    return Frame(IdCrPage,
                 {index, CrVehicleState(index, tMs), CrErrorCode(index, tMs), uint8_t(page), d[0], d[1], d[2], d[3]});
}

CanFrameRecord PropelDebugFrame(double tMs)
{
    const uint8_t peakTimer = uint8_t(Wave(tMs, 0, 255, 9000, 0.0));
    const uint8_t peakRecovery = uint8_t(Steps(tMs, 1000) % 256);
    const uint8_t inhibitTimer = uint8_t(Wave(tMs, 0, 255, 11000, 0.5));
    const uint8_t inhibitRecovery = uint8_t(Steps(tMs, 1300) % 256);
    const uint8_t modes = uint8_t(Steps(tMs, 500) % 16);  // bits 0..3 count up
    return Frame(IdPropelDebug, {0, 0, 0, peakTimer, peakRecovery, inhibitTimer, inhibitRecovery, modes});
}

CanFrameRecord IdentityReplyFrame(uint8_t node, const SimIdentity& id)
{
    return Frame(IdIdentityReply,
                 {node, id.firmwareMajor, id.firmwareMinor, High(id.codeChecksum), Low(id.codeChecksum),
                  High(id.eepromChecksum), Low(id.eepromChecksum), id.setupVariables});
}

CanFrameRecord IdentityExtraFrame(uint8_t node, uint8_t customerId, const SimIdentity& id)
{
    // D1 stays 0: bytes 1 and 2 reading 3 and 134 would mark a co-processor
    // answer, which the controller gives on 0x081 instead.
    return Frame(IdIdentityExtra, {node, 0, customerId, 0, id.firmwareThird, 0, 0, 0});
}

CanFrameRecord ServiceReplyFrame(uint8_t node, uint16_t version)
{
    return Frame(IdServiceReply, {node, ServiceGroup, ServiceCoprocessorVersion, High(version), Low(version)});
}

bool IsCoprocessorRequest(const CanFrameRecord& f, uint8_t node)
{
    return f.Identifier == IdServiceRequest && !f.IsRemote && f.PayloadLength >= 3 && f.Payload[0] == node &&
           f.Payload[1] == ServiceGroup && f.Payload[2] == ServiceCoprocessorVersion;
}

bool IsEchoedCommand(const CanFrameRecord& f, uint8_t node)
{
    return f.Identifier == IdPanelCommand && !f.IsRemote && !f.IsExtended && f.PayloadLength >= 1 &&
           f.Payload[0] == node && !(f.PayloadLength >= 2 && f.Payload[1] == ServiceGroup);
}

CanFrameRecord CommandEchoFrame(const CanFrameRecord& command)
{
    const uint8_t n = command.PayloadLength > 8 ? 8 : command.PayloadLength;
    return MakeDataFrame(0, 0, uint8_t(IdCommandEcho >> 8), uint8_t(IdCommandEcho & 0xFF), command.Payload, n);
}

}  // namespace sim
