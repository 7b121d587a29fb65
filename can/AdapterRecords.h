// Fixed-layout records exchanged with the adapter library. The layouts are
// shared byte for byte with libControlCAN, so every size and offset is checked
// at compile time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#pragma pack(push, 1)

struct CanFrameRecord {
    uint32_t Identifier = 0;
    uint32_t ReceiveTime = 0;
    uint8_t ReceiveTimeValid = 0;
    uint8_t TransmitMode = 0;
    uint8_t IsRemote = 0;
    uint8_t IsExtended = 0;
    uint8_t PayloadLength = 0;
    uint8_t Payload[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t Spare[3] = {0, 0, 0};
};

struct CanInitRecord {
    uint32_t AcceptanceCode = 0;
    uint32_t AcceptanceMask = 0;
    uint32_t SpareWord = 0;
    uint8_t FilterMode = 0;
    uint8_t BusTiming0 = 0;
    uint8_t BusTiming1 = 0;
    uint8_t OperatingMode = 0;
};

struct CanErrorRecord {
    uint8_t Bytes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

#pragma pack(pop)

static_assert(sizeof(CanFrameRecord) == 24);
static_assert(offsetof(CanFrameRecord, Identifier) == 0);
static_assert(offsetof(CanFrameRecord, ReceiveTime) == 4);
static_assert(offsetof(CanFrameRecord, ReceiveTimeValid) == 8);
static_assert(offsetof(CanFrameRecord, TransmitMode) == 9);
static_assert(offsetof(CanFrameRecord, IsRemote) == 10);
static_assert(offsetof(CanFrameRecord, IsExtended) == 11);
static_assert(offsetof(CanFrameRecord, PayloadLength) == 12);
static_assert(offsetof(CanFrameRecord, Payload) == 13);
static_assert(offsetof(CanFrameRecord, Spare) == 21);

static_assert(sizeof(CanInitRecord) == 16);
static_assert(offsetof(CanInitRecord, AcceptanceCode) == 0);
static_assert(offsetof(CanInitRecord, AcceptanceMask) == 4);
static_assert(offsetof(CanInitRecord, SpareWord) == 8);
static_assert(offsetof(CanInitRecord, FilterMode) == 12);
static_assert(offsetof(CanInitRecord, BusTiming0) == 13);
static_assert(offsetof(CanInitRecord, BusTiming1) == 14);
static_assert(offsetof(CanInitRecord, OperatingMode) == 15);

static_assert(sizeof(CanErrorRecord) == 8);

// Frame built the way every sender in the tools builds one: a standard 11-bit
// data frame whose identifier comes from four bytes, most significant first,
// with everything else zero and the payload bytes past the length zero.
CanFrameRecord MakeDataFrame(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, const uint8_t* data, uint8_t length);

// The connection dialog's default set-up: every frame accepted, 250 kbit/s
// (bus timing 01/1C), normal mode.
CanInitRecord DefaultInitRecord();

// Convenience for identifiers that fit in the low two bytes.
CanFrameRecord MakeDataFrame(uint32_t identifier, std::initializer_list<uint8_t> data);
