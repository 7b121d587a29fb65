// Identifiers and offsets of the host communicator's request/reply protocol.
// A request goes out on the connected controller's identifier base plus the
// command's offset; the controller answers on fixed reply identifiers.
#pragma once

#include <cstdint>

#include "protocol/Protocol.h"

namespace protocol {

// Identifier bases of the two controller families.
inline constexpr uint32_t HostDriveIdBase = 0x000;
inline constexpr uint32_t HostCrIdBase = 0x300;

// Request offsets (added to the base).
inline constexpr uint32_t HostServiceRequestOffset = 1;  // service request, five bytes
inline constexpr uint32_t HostDriveHourMeterOffset = 2;  // hour meters, drive
inline constexpr uint32_t HostCrHourMeterOffset = 3;     // hour meters, CR
inline constexpr uint32_t HostIdentifyOffset = 5;
inline constexpr uint32_t HostReadSetupOffset = 6;
inline constexpr uint32_t HostReadRuntimeOffset = 7;
inline constexpr uint32_t HostEepromWordsFirstOffset = 9;  // words 1..4 of a setup line
inline constexpr uint32_t HostEepromLineOffset = 10;       // line read, or the address of a line write
inline constexpr uint32_t HostWriteSetupOffset = 11;
inline constexpr uint32_t HostReadErrorOffset = 12;
inline constexpr uint32_t HostEepromWordsSecondOffset = 14;  // words 5..8 of a setup line

// Service request: [code or node, ServiceGroup, function, 0x00, flag].
inline constexpr uint8_t HostServiceClearErrors = 0x11;
inline constexpr uint8_t HostServiceSetupWrite = 0x18;
inline constexpr uint8_t HostService15 = 0x15;

// EEPROM line requests: first data byte (after the node on a CR).
inline constexpr uint8_t HostEepromReadLine = 0x01;
inline constexpr uint8_t HostEepromWriteLine = 0x02;

// Drive replies.
inline constexpr uint32_t HostDriveServiceReply = IdServiceReply;
inline constexpr uint32_t HostDriveHourMeterReply = 0x082;
inline constexpr uint32_t HostDriveSetupFirstHalf = 0x085;
inline constexpr uint32_t HostDriveSetupSecondHalf = 0x086;
inline constexpr uint32_t HostDriveRuntimeReply = 0x088;
inline constexpr uint32_t HostDriveEepromFirstHalf = 0x08B;
inline constexpr uint32_t HostDriveSetupWriteReply = 0x08C;
inline constexpr uint32_t HostDriveErrorReply = 0x08D;
inline constexpr uint32_t HostDriveEepromSecondHalf = 0x08E;
inline constexpr uint32_t HostDriveLineWritten = 0x091;

// CR replies (the index one byte later than on the drive, after the node).
inline constexpr uint32_t HostCrIdentityReply = 0x347;
inline constexpr uint32_t HostCrSetupFirstHalf = 0x345;
inline constexpr uint32_t HostCrSetupSecondHalf = 0x346;
inline constexpr uint32_t HostCrEepromFirstHalf = 0x34B;
inline constexpr uint32_t HostCrSetupWriteReply = 0x34C;
inline constexpr uint32_t HostCrEepromSecondHalf = 0x34E;
inline constexpr uint32_t HostCrLineWritten = 0x351;

// Setup-variable ids of the drive below this bound are readable in turn.
inline constexpr int32_t HostDriveSetupIdLimit = 400;

}  // namespace protocol
