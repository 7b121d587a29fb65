// Frames of the simulated bootloader as pure functions: the replies it sends
// and the reading of the requests it receives.
#pragma once

#include <cstdint>

#include "can/AdapterRecords.h"
#include "protocol/Bootloader.h"

namespace sim {

// Where a bootloader listens and answers.
struct BootIds {
    uint32_t base;     // requests on base + offset
    uint32_t status;   // status frames and page reports
    uint32_t version;  // version replies
    uint32_t ack;      // acknowledgements
    uint32_t failed;   // the status of a failed final check
};
constexpr BootIds ForcedControllerIds{protocol::BootBaseController, protocol::IdBootStatusForced,
                                      protocol::IdBootVersionForced, protocol::IdBootAckForced,
                                      protocol::IdBootStatusForced};
constexpr BootIds PanelIds{protocol::BootBasePanel, protocol::IdBootStatusPanel, protocol::IdBootVersionPanel,
                           protocol::IdBootAckPanel, protocol::IdBootStatusPanel};
constexpr BootIds HandedOverIds{protocol::BootBaseHandedOver, protocol::IdBootStatusSelective,
                                protocol::IdBootVersionSelective, protocol::IdBootAckSelective,
                                protocol::IdBootStatusForced};

// A request as the bootloader reads it.
struct BootRequest {
    enum class Kind {
        None,
        Probe,
        Enter,
        Version,
        Prepare,
        StartAddress,
        ByteSum,
        ByteCount,
        DataEnd,
        FinalCheck,
        PageCheck,
        DataSetA,
        DataSetB,
    };
    Kind kind = Kind::None;
    uint32_t value = 0;  // address, sum or count; the page sum of a page check
    int frame = 0;       // data frames: 1..4; data end: the last chunk's bytes; page check: page number
};
BootRequest ReadBootRequest(const CanFrameRecord& f, uint32_t base);

// True for the hand-over request [node, 03, 27, 00, 00] on 0x001.
bool IsHandOverRequest(const CanFrameRecord& f, uint8_t node);

// Status [code, 0 ...].
CanFrameRecord BootStatusFrame(uint32_t id, uint8_t code);
// Page report [84, sum high byte first, 0, 0, 0].
CanFrameRecord PageReportFrame(uint32_t id, uint32_t sum);
// Version reply [major, minor, type, code high, code low, 0, 0, 0].
CanFrameRecord BootVersionFrame(uint32_t id, uint8_t major, uint8_t minor, uint8_t type, uint16_t pageCode);

}  // namespace sim
