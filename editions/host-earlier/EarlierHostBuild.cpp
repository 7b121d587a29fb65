#include "editions/host-earlier/EarlierHostBuild.h"

#include "protocol/HostProtocol.h"

namespace host_earlier {

namespace {

const char* EarlierCaption(const std::string& level)
{
    if (level == "1") return "Velkor HOST (CAN)";
    if (level == "0") return "Custom";
    if (level == "2") return "Velkor HOST (CAN) Engineering";
    return "Velkor HOST (CAN) PRODUCTION";
}

host::HostBuild MakeBuild()
{
    host::HostBuild b;
    // Placed where the design puts it, no Runtime table, the co-processor
    // values kept; an unreadable database must not end a firmware tool.
    b.link.load.centre = false;
    b.link.load.readRuntime = false;
    b.link.load.resetCoProcessor = false;
    b.link.load.databaseFailureEndsProgram = false;
    // The drive's connect asks for its identity only, and nothing but the
    // connect reply is read about the controller.
    b.link.detection.queriesCoProcessor = false;
    b.link.detection.readsIdentity = false;
    // No runtime, error, hour-meter, clear-errors, write-mode or service
    // requests on the bus.
    b.link.commands = host::WithoutFrames(
        host::CommandRows(), {host::CmdReadRuntime, host::CmdReadError, host::CmdReadHourMeters, host::CmdClearErrors,
                              host::CmdSetupWriteBegin, host::CmdSetupWriteEnd, host::CmdService15});
    // And none of their replies taken.
    const host::ReplyTables& shared = host::HostReplyTables();
    b.link.replies.drive =
        host::WithoutReplies(shared.drive, {protocol::HostDriveServiceReply, protocol::HostDriveErrorReply,
                                            protocol::HostDriveHourMeterReply, protocol::HostDriveRuntimeReply});
    b.transfer.checksCustomerId = false;
    b.transfer.opensWriteMode = false;

    // The narrower window: no identity frame, no number column, the four-row
    // runtime frame, the mode area at 20.
    host::WardexDesign& d = b.design;
    d.width = 3950;
    d.modeFrameLeft = 20;
    d.frameWidth = 3835;
    d.setupColumns.numberColumn = false;
    d.setupColumns.nameLeft = 120;
    d.setupColumns.valueLeft = 2000;
    d.setupColumns.unitLeft = 2710;
    d.setupColumns.frameWidth = 3835;
    d.setupColumns.nextLeft = 2710;
    // The same Version lines by level under captions of their own, without
    // the version after them.
    for (host::LevelCaption& row : d.levels) row.caption = EarlierCaption(row.level);
    d.version = "2.02";
    d.captionCarriesVersion = false;
    d.identityFrame = false;
    d.runtimeList = false;
    return b;
}

}  // namespace

const host::HostBuild& EarlierHostBuild()
{
    static const host::HostBuild build = MakeBuild();
    return build;
}

}  // namespace host_earlier
