/*
 * Builds the records the tools hand to the adapter: data frames from four identifier bytes or from
 * an identifier and a byte list, and the default initialisation record. The list form packs its
 * bytes into a local buffer and goes through the byte form, so both clamp and zero-fill in the
 * same way.
 */
#include "can/AdapterRecords.h"

CanFrameRecord MakeDataFrame(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3, const uint8_t* data, uint8_t length)
{
    CanFrameRecord r{};
    // The four bytes are joined most significant first; 0x1E0 passed as an identifier arrives here
    // as bytes 0, 0, 0x01, 0xE0 and comes back as 0x000001E0.
    r.Identifier = (uint32_t(b0) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | uint32_t(b3);
    // The length is clamped to 8 so Payload cannot overflow, and only that many bytes are read
    // from data; the rest of Payload stays zero.
    if (length > 8) length = 8;
    r.PayloadLength = length;
    for (uint8_t i = 0; i < length; ++i) r.Payload[i] = data[i];
    return r;
}

CanFrameRecord MakeDataFrame(uint32_t identifier, std::initializer_list<uint8_t> data)
{
    uint8_t bytes[8] = {};
    uint8_t n = 0;
    for (uint8_t b : data) {
        // Bytes past the eighth are dropped; a list of ten yields a frame of length 8.
        if (n == 8) break;
        bytes[n++] = b;
    }
    return MakeDataFrame(uint8_t(identifier >> 24), uint8_t(identifier >> 16), uint8_t(identifier >> 8),
                         uint8_t(identifier), bytes, n);
}

CanInitRecord DefaultInitRecord()
{
    CanInitRecord r{};
    r.AcceptanceCode = 0x00000000;
    r.AcceptanceMask = 0xFFFFFFFF;
    r.FilterMode = 1;
    r.BusTiming0 = 0x01;
    r.BusTiming1 = 0x1C;
    r.OperatingMode = 0;
    return r;
}
