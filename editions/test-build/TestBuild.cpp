#include "editions/test-build/TestBuild.h"

#include "diag/monitor/TickSteps.h"
#include "diag/monitor/crsepex/CrSepexFrames.h"
#include "diag/monitor/heartbeat/HeartbeatPage.h"
#include "diag/monitor/identity/IdentityFrames.h"
#include "diag/panel/PanelProfile.h"
#include "protocol/Protocol.h"

namespace test_build {

using namespace diag;

const MonitorBuild& TestBuild()
{
    static const MonitorBuild build = [] {
        MonitorBuild b;
        b.name = "test";
        b.tick.periodMs = 5;
        b.tick.steps = {
            {"hide undetected options", HideUndetectedOptions},
            {"receive", ReceiveFrames},
            {"clear unless send failed", ClearUnlessSendFailed},
            {"dispatch", DispatchFrames},
            {"empty tick", ReadErrorsOnEmptyTick},
            {"display refresh", RefreshDisplay},
        };
        b.tick.dispatch.entries = {
            {protocol::IdCrPage, crsepex::HandleCrPage},
            {protocol::IdCr372, nullptr},
            {protocol::IdCr371, nullptr},
            {protocol::IdHeartbeatPage, heartbeat::HandleHeartbeatPage},
            // The receive line in the panel's log; the reply is not read.
            {protocol::IdServiceReply, nullptr, identity::LogServiceReply},
        };
        // Scrubber pages from node 29 only, no water-flow captions, no panel
        // steps; the SepEx controller's first detection lists "28".
        b.pages.heartbeat = {
            .nodes = heartbeat::Node29NodePages(),
            .listsSepex = true,
            .scrubber = {.waterFlowCustomers = std::nullopt, .panelSteps = false},
        };
        b.pages.replyPrefix = ReplyPrefix::Chinese;
        b.window.timers = {KeepAliveTimerRow(identity::SendKeepAlive)};
        b.recorders = recorders::LayoutDRecorderLayouts();
        b.panel = &Node29PanelProfile();
        // The node list beside Label124 "Controller Code", in place of the identity row.
        b.window.rows = With(Without(BaseWindowRows(),
                                     {"Controller_ID", "Total_Parameter", "Label9", "Firmware_Major", "Label5",
                                      "Firmware_Minor", "Firmware_Minor_Minor", "Label6", "Code_Checksum", "Label7",
                                      "EE_Checksum", "Label8", "STM8_Major", "Label10", "STM8_Minor", "Control_Panel"}),
                             {NodeListRow(4680, 120)});
        // The firmware version row below the list, on the base window's row
        // and column lines: "Firmware Ver", item 44, ".", item 45.
        b.window.overrides = {
            {"Label3", "Firmware Ver", TwipsPlace{3240, 480}},
            {"SC_Receive_Data_T(44)", std::nullopt, TwipsPlace{4680, 480}},
            {"Label4", ".", TwipsPlace{5010, 480, 135, 285}},
            {"SC_Receive_Data_T(45)", std::nullopt, TwipsPlace{5160, 480}},
        };
        b.window.englishCaptions = {};
        return b;
    }();
    return build;
}

}  // namespace test_build
