// Frames of the simulated machine, built as pure functions of the simulated
// state at a time t (milliseconds since the machine started). Nothing here
// touches the bus, so every byte can be checked without one.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "can/AdapterRecords.h"
#include "protocol/Protocol.h"

namespace sim {

// Identifiers, nodes and codes the machine sends and answers.
using protocol::IdCmdIdentify;
using protocol::IdCommandEcho;
using protocol::IdCrPage;
using protocol::IdHeartbeatPage;
using protocol::IdIdentityExtra;
using protocol::IdIdentityReply;
using protocol::IdPanelCommand;
using protocol::IdPropelDebug;
using protocol::IdServiceReply;
using protocol::IdServiceRequest;
using protocol::ServiceCoprocessorVersion;
using protocol::ServiceGroup;

constexpr uint8_t SepexNode = protocol::NodeSepex;
constexpr uint8_t Cr1Index = protocol::CrIndexCr1;  // 0 or 1 announce CR1
constexpr uint8_t Cr2Index = protocol::CrIndexCr2;
constexpr uint8_t CrBadIndex = protocol::CrIndexCr2 + 1;  // neither CR1 nor CR2

constexpr int ScrubberPages = 10;  // six data bytes each
constexpr int SepexPages = 10;     // four data bytes each
constexpr int CrPages = 5;         // four data bytes each

// What the controller tells about itself when asked to identify.
struct SimIdentity {
    uint8_t firmwareMajor = 3;
    uint8_t firmwareMinor = 12;
    uint8_t firmwareThird = 7;  // third part of the firmware version (0x097 D4)
    uint16_t codeChecksum = 0x5A3C;
    uint16_t eepromChecksum = 0x1F2E;
    uint8_t setupVariables = 64;
    uint16_t coprocessorVersion = 0x0102;  // service reply D3/D4
};

// Byte i (0..59) of the scrubber controller's page image at time t: page
// i / 6 + 1 carries it in D(2 + i % 6). Every byte but the customer id (48)
// moves over time, within the ranges where the monitor computes values.
uint8_t ScrubberByte(int i, double tMs, uint8_t customerId);
// The six data bytes of scrubber page p (1..10).
std::array<uint8_t, 6> ScrubberPageData(int page, double tMs, uint8_t customerId);
// HeartbeatPageFrame 0x080: D0 node, D1 page, D2..D7 the page's bytes.
CanFrameRecord ScrubberPageFrame(uint8_t node, int page, double tMs, uint8_t customerId);
// A heartbeat page whose page number is out of the stored range (0 or above
// 10): the data bytes carry a fixed pattern that a receiver must not store.
CanFrameRecord BadScrubberPageFrame(uint8_t node, uint8_t page);

// Slot i (0..39) of the SepEx controller's page image at time t.
uint8_t SepexByte(int i, double tMs);
// SepEx page on 0x080: D0 28, D1 error code, D2 0, D3 page (1..10), D4..D7.
CanFrameRecord SepexPageFrame(int page, double tMs);

// Slot i (0..19) of a CR controller's page image at time t; index 1 or 2
// (CR1, CR2) shifts the phases so the two controllers differ.
uint8_t CrByte(uint8_t index, int i, double tMs);
uint8_t CrVehicleState(uint8_t index, double tMs);
uint8_t CrErrorCode(uint8_t index, double tMs);
// CrPageFrame 0x340: D0 index, D1 vehicle state, D2 error code, D3 page
// (1..5), D4..D7. An index other than 0, 1 or 2 gives a page no monitor takes.
CanFrameRecord CrPageFrame(uint8_t index, int page, double tMs);

// PropelDebugFrame 0x060: D3..D6 the protection counters, D7 the mode bits
// (bits 0..3 each toggle over time).
CanFrameRecord PropelDebugFrame(double tMs);

// Answers to CmdIdentify.
CanFrameRecord IdentityReplyFrame(uint8_t node, const SimIdentity& id);
CanFrameRecord IdentityExtraFrame(uint8_t node, uint8_t customerId, const SimIdentity& id);
// Answer to the co-processor version request: D0 node, D1 3, D2 0x86, D3/D4 version.
CanFrameRecord ServiceReplyFrame(uint8_t node, uint16_t version);

// True for a ServiceRequestFrame asking node `node` for its co-processor version.
bool IsCoprocessorRequest(const CanFrameRecord& f, uint8_t node);
// True for a command frame on 0x001 addressed to `node` that the controller
// echoes (every one but a service request, whose D1 is 0x03).
bool IsEchoedCommand(const CanFrameRecord& f, uint8_t node);
// CommandEchoFrame 0x041: the command's bytes and length as received.
CanFrameRecord CommandEchoFrame(const CanFrameRecord& command);

// One line of the receive record (protocol::RecordLine).
using protocol::RecordLine;

}  // namespace sim
