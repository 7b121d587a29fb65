/*
 * Tests for the debug frame's handlers: resend, clear log, connect, poll and the main window's
 * unload. Each test calls the handler directly on the LinkTest fixture, then checks the debug
 * model's texts, the link values, the fake timers and the frames or calls the fake adapter
 * recorded. The fixture's pumpEvents hook (onPump and pumps) lets a test change state while a
 * handler lets events run.
 */
#include <gtest/gtest.h>

#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/DebugFrame.h"
#include "host/link/protocol/EngineStates.h"
#include "tests/host_protocol/LinkFixture.h"

using namespace host;

namespace {

class DebugFrameTest : public LinkTest {};

// Checks the model's starting contents, before any handler runs: the debug timer is set to 10 s
// and stays off until a resend starts it.
TEST_F(DebugFrameTest, DesignCaptions)
{
    EXPECT_EQ(debug.Debug_frame.Caption, "-------    D E B U G   F R A M E     ---------");
    EXPECT_EQ(debug.Update_page_box.Text, "0\r\n");
    EXPECT_EQ(debug.response_dbg.Caption, "123456789012345678901234567890");
    EXPECT_EQ(debug.info_1.Text, "Text3");
    EXPECT_EQ(debug.Debug_timer_IntervalMs, 10000);
    EXPECT_FALSE(debug.Debug_timer_Enabled);
}

TEST_F(DebugFrameTest, ResendRepeatsTheLastCommand)
{
    // retryBefore and retryAfter show that the resend raised retry only in the state-100 case (0
    // to 1); at state 200 it stayed at 4 or 2. hidden stands for the Hide_debug box.
    struct Case {
        int16_t state, retryBefore, retryAfter;
        bool hidden;
    };
    for (Case c : {Case{200, 4, 4, false}, Case{100, 0, 1, false}, Case{200, 2, 2, true}}) {
        // Labels each case as state*10+hidden, giving 2000, 1000 and 2001, so a failure names its
        // case.
        SCOPED_TRACE(c.state * 10 + c.hidden);
        // Values are cleared for each case so that retry and the command from one case do not
        // carry into the next.
        values = {};
        SelectDrive();
        adapter.transmitted.clear();
        values.CommState = c.state;
        values.retry = c.retryBefore;
        values.last_command = CmdReadSetup;
        values.ReadIndex = 3;
        debug.Hide_debug.Value = c.hidden;
        debug.Debug_Stat.Text = "x";
        debug.dbg_response.Text = "";
        dbg_Resend_Click(link);
        ASSERT_EQ(adapter.transmitted.size(), 1u);
        // The resent frame uses identifier 0x006 on the drive's base 0x000 and carries ReadIndex
        // (3) in its first byte.
        EXPECT_EQ(adapter.transmitted[0].Identifier, 0x006u);
        EXPECT_EQ(adapter.transmitted[0].Payload[0], 3);
        EXPECT_EQ(values.retry, c.retryAfter);
        // The state line is added to Debug_Stat's existing "x" only while the debug frame is not
        // hidden; dbg_response and the timer are set in both cases.
        EXPECT_EQ(debug.Debug_Stat.Text,
                  c.hidden ? "x" : "xState = " + std::to_string(c.state) + " Manual Command sent");
        EXPECT_EQ(debug.dbg_response.Text, "Command sent");
        EXPECT_TRUE(debug.Debug_timer_Enabled);
    }
}

// Closing the window during the handler's event pump ends it after the send: no "Command sent" and
// no debug timer.
TEST_F(DebugFrameTest, ResendStopsWhenTheWindowClosesMeanwhile)
{
    SelectDrive();
    onPump = [this] {
        // pumps has already been counted for the current pump, so this fires on the handler's
        // second pump.
        if (pumps == 2) values.FormClosing = kTrue;
    };
    dbg_Resend_Click(link);
    EXPECT_EQ(adapter.transmitted.size(), 1u);
    EXPECT_EQ(debug.dbg_response.Text, "");
    EXPECT_FALSE(debug.Debug_timer_Enabled);
}

TEST_F(DebugFrameTest, ClearLogLeavesTheStateTexts)
{
    // Fills every text box and label with a marker, so the test can tell which ones Clear Log
    // empties.
    for (ui::TextBox* t : {&debug.dbg_response, &debug.Outgoing, &debug.Debug_raw, &debug.Debug_Stat, &debug.info_1,
                           &debug.info_2, &debug.Debug_command, &debug.Update_page_box})
        t->Text = "t";
    for (ui::Label* l :
         {&debug.response_dbg, &debug.dbg_Field_change_lbl, &debug.Identity, &debug.int_disp, &debug.Label6})
        l->Caption = "l";
    Output_OFF_Click(link);
    for (ui::TextBox* t :
         {&debug.dbg_response, &debug.Outgoing, &debug.Debug_raw, &debug.Debug_Stat, &debug.info_1, &debug.info_2})
        EXPECT_EQ(t->Text, "");
    EXPECT_EQ(debug.response_dbg.Caption, "");
    EXPECT_EQ(debug.dbg_Field_change_lbl.Caption, "");
    // Debug_command, Update_page_box, Identity, int_disp and Label6 keep their markers: Clear Log
    // leaves them alone.
    EXPECT_EQ(debug.Debug_command.Text, "t");
    EXPECT_EQ(debug.Update_page_box.Text, "t");
    EXPECT_EQ(debug.Identity.Caption, "l");
    EXPECT_EQ(debug.int_disp.Caption, "l");
    EXPECT_EQ(debug.Label6.Caption, "l");
}

TEST_F(DebugFrameTest, ConnectAndPoll)
{
    Connect_cb_Click(link);
    EXPECT_EQ(values.CommState, ST_CONNECT);
    struct Case {
        const char* box;
        const char* page;
    };
    // An empty, non-numeric or "0\r\n" page box becomes page "1", and the box is rewritten to
    // match; a number such as "3" is kept.
    for (Case c : {Case{"0\r\n", "1"}, Case{"", "1"}, Case{"abc", "1"}, Case{"3", "3"}}) {
        SCOPED_TRACE(c.box);
        debug.Update_page_box.Text = c.box;
        // Setting 300 before each poll shows that Poll itself puts the engine tick back to 25.
        engineTimer.interval = 300;
        Poll_cb_Click(link);
        EXPECT_EQ(debug.Update_page_box.Text, c.page);
        EXPECT_EQ(values.update_page, c.page);
        EXPECT_EQ(values.CommState, ST_UPDATE_POLL);
        EXPECT_EQ(values.ReplyCode, "80");
        EXPECT_EQ(values.last_command, CmdReadSetup);
        EXPECT_EQ(engineTimer.interval, 25);
    }
    // Neither Connect nor Poll transmits; they only set the state the engine acts on.
    EXPECT_TRUE(adapter.transmitted.empty());
}

// Unload stops the engine and repaint timers, marks the form closing, closes the adapter and ends
// the program once. A second unload is ignored while FormClosing stays set.
TEST_F(DebugFrameTest, UnloadOrderAndSecondUnload)
{
    std::vector<std::string> order;
    int ends = 0;
    ui::SetEndHandler([&](int) {
        ++ends;
        order.push_back("end");
    });
    engineTimer.active = repaintTimer.active = dispatchTimer.active = true;
    adapter.calls.clear();
    MainWindowUnload(link);
    EXPECT_FALSE(engineTimer.active);
    EXPECT_FALSE(repaintTimer.active);
    EXPECT_EQ(values.FormClosing, kTrue);
    EXPECT_EQ(connection::Conn().AdapterOpen, 0);
    // The queue's count (what the clear drops is counted by the link's
    // heard rule), its clear, the close.
    ASSERT_EQ(adapter.calls.size(), 3u);
    EXPECT_EQ(adapter.calls[0].name, "receivenum");
    EXPECT_EQ(adapter.calls[1].name, "clear");
    // Type 4 and channel 1 are the adapter settings LinkTest::SetUp puts in the connection.
    EXPECT_EQ(adapter.calls[1].type, 4);
    EXPECT_EQ(adapter.calls[1].channel, 1);
    EXPECT_EQ(adapter.calls[2].name, "close");
    EXPECT_EQ(ends, 1);

    MainWindowUnload(link);
    // With FormClosing still set, the second unload makes no adapter call and does not end the
    // program again.
    EXPECT_EQ(adapter.calls.size(), 3u);
    EXPECT_EQ(ends, 1);

    // Adapter already closed: only the program ends.
    values.FormClosing = kFalse;
    adapter.calls.clear();
    MainWindowUnload(link);
    // With AdapterOpen already 0, the queue count and clear still run but no close follows.
    ASSERT_EQ(adapter.calls.size(), 2u);
    EXPECT_EQ(adapter.calls[1].name, "clear");
    EXPECT_EQ(ends, 2);
}

}  // namespace
