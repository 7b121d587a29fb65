// The receive side: the dispatch tick that turns the connected controller's
// reply frames into reply codes and receive buffers, and reports a silent bus.
#pragma once

#include <initializer_list>
#include <vector>

#include "can/AdapterRecords.h"
#include "connection/ControllerHeard.h"
#include "host/link/protocol/LinkSeams.h"

namespace host {

// The frame in hand: its data, the byte that carries the index (0 on the
// drive; a CR reply carries its node first, so its index and data come one
// byte later) and the family.
struct Reply {
    const uint8_t* d;
    int at;
    bool drive;
};
using ReplyHandler = void (*)(LinkValues&, const Reply&);

struct ReplyRow {
    uint32_t identifier;
    ReplyHandler handle;
    bool namesController;  // writes the family's name into type_n_version
};

// One family's replies: the identifiers the dispatch tick takes and what each does.
struct FamilyTable {
    const char* name;
    int at;
    std::vector<ReplyRow> rows;
};

struct ReplyTables {
    FamilyTable drive;
    FamilyTable cr;
};

// The host communicator's reply tables.
const ReplyTables& HostReplyTables();
// A build's table from another: the rows of the given identifiers removed.
FamilyTable WithoutReplies(const FamilyTable& table, std::initializer_list<uint32_t> identifiers);

// What a frame asks of the windows besides the values it changes.
struct FrameEffect {
    const char* typeNVersion = nullptr;  // new text of the main window's type_n_version
};

// Applies one frame through the drive or the CR table (by the family): reply
// code, buffers, ReadIndex, the EEPROM line assembly. A frame in no row of
// its table, and an extended or remote frame (another node's, whatever its
// number), changes nothing. Reads nothing but the frame's format, its
// identifier and its eight payload bytes.
FrameEffect DispatchFrame(const CanFrameRecord& frame, LinkValues& values,
                          const ReplyTables& tables = HostReplyTables());

// Receive area of one dispatch tick and what one receive call may deliver.
constexpr int kReceiveSlots = 61;
constexpr int kReceiveCapacity = 60;
constexpr int kReceiveWaitMs = 100;
// Empty ticks after which the loss of the link is reported.
constexpr int kSilentTicksBeforeLoss = 100;
// The dispatch tick's period (the detection window's Timer2), and the time the
// link-loss rule allows between frames: its empty ticks, 1 s.
constexpr int kDispatchTickMs = 10;
constexpr int64_t kLinkLossNs = int64_t(kSilentTicksBeforeLoss) * kDispatchTickMs * 1'000'000;

// The frames that are the connected controller's own, as the claims about it
// count them: the drive's heartbeat pages and its addressed replies (0x080,
// 0x081, 0x087, 0x097), each with its code in D0; a CR controller's pages and
// identity replies (0x340, 0x347) with its node in D0. Replies that carry no
// address (a setup line's halves, a line written, ...) are left out: another
// node may send them.
connection::ControllerFrames ConnectedControllerFrames(const LinkValues& values);

// One tick of the detection window's Timer2 (10 ms) while connected; every
// tick ends with the link's `afterReceive` part (on an empty one, before the
// link's loss is shown). What it takes and clears feeds the values' `heard`
// rule.
void DispatchTick(HostLink& link);

// "CAN Disconnected" or its Chinese text.
const char* DisconnectedText(bool chinese);

}  // namespace host
