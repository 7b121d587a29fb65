#include "editions/host-earlier/EarlierHostBuild.h"

#include "protocol/HostProtocol.h"

namespace host_earlier {

namespace {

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
    return b;
}

}  // namespace

const host::HostBuild& EarlierHostBuild()
{
    static const host::HostBuild build = MakeBuild();
    return build;
}

}  // namespace host_earlier
