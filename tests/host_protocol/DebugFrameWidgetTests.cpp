/*
 * Builds the Qt DebugFrameWidget on the fixture's link and checks that each control named after a
 * debug-model field exists with its design text. It then checks that clicks, typing and checking
 * run the same handlers the model tests call. A second test checks that the process-wide
 * ProgramLink drives its engine from a 20 ms precise Qt timer wired into the link's parts.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/DebugFrameWidget.h"
#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/ProgramLink.h"
#include "tests/host_protocol/LinkFixture.h"
#include "tests/support/HostHarness.h"

using namespace host;

namespace {

class DebugFrameWidgetTest : public LinkTest {};

TEST_F(DebugFrameWidgetTest, NamedControlsRunTheHandlers)
{
    DebugFrameWidget w(link);
    // Looks up each control by object name; the names are those of the debug model's fields, and
    // the handlers are reached through these controls.
    for (const char* name : {"Outgoing",
                             "Hide_debug",
                             "debug_pause",
                             "info_2",
                             "info_1",
                             "Update_page_box",
                             "Output_OFF",
                             "Debug_command",
                             "Debug_timer",
                             "Debug_raw",
                             "Pause",
                             "dbg_Resend",
                             "Connect_cb",
                             "Poll_cb",
                             "dbg_response",
                             "Debug_Stat",
                             "Identity",
                             "response_dbg",
                             "dbg_Field_change_lbl",
                             "int_disp",
                             "RX_th",
                             "Label6"})
        EXPECT_NE(w.findChild<QObject*>(name), nullptr) << name;
    EXPECT_EQ(w.objectName(), "Debug_frame");
    EXPECT_EQ(w.title().toStdString(), "-------    D E B U G   F R A M E     ---------");
    EXPECT_EQ(w.Output_OFF->text().toStdString(), "Clear Log");
    EXPECT_EQ(w.response_dbg->text().toStdString(), "123456789012345678901234567890");

    SelectDrive();
    values.last_command = CmdReadSetup;
    // A real mouse click on the resend button gives the same result as dbg_Resend_Click: one
    // frame, "Command sent" and a running debug timer. The frame is also logged in Outgoing.
    QTest::mouseClick(w.dbg_Resend, Qt::LeftButton);
    EXPECT_EQ(adapter.transmitted.size(), 1u);
    EXPECT_EQ(w.dbg_response->text().toStdString(), "Command sent");
    // In the widget the debug timer is a Qt timer, so the model's Enabled flag shows up as
    // isActive.
    EXPECT_TRUE(w.Debug_timer->isActive());
    EXPECT_EQ(w.Outgoing->text().toStdString(), "Send:6    0  0  0  0  0  0  0  0\r\n");

    QTest::mouseClick(w.Output_OFF, Qt::LeftButton);
    EXPECT_EQ(w.Outgoing->text().toStdString(), "");

    // The box is cleared first because its design text "0\r\n" would otherwise be polled as page
    // 1.
    w.Update_page_box->clear();
    QTest::keyClicks(w.Update_page_box, "4");
    QTest::mouseClick(w.Poll_cb, Qt::LeftButton);
    EXPECT_EQ(values.update_page, "4");
    EXPECT_EQ(values.CommState, ST_UPDATE_POLL);

    QTest::mouseClick(w.Connect_cb, Qt::LeftButton);
    EXPECT_EQ(values.CommState, ST_CONNECT);

    // Checking the box by code, without a click, is enough to update the model's Pause flag.
    w.Pause->setChecked(true);
    EXPECT_TRUE(debug.Pause.Value);
}

}  // namespace

namespace {

TEST(ProgramLinkTest, EngineRunsOnAPreciseWindowTimer)
{
    // HostHarness sets up the process-wide state that TheProgramLink depends on.
    HostHarness harness;
    host::ProgramLink& p = host::TheProgramLink();
    EXPECT_EQ(p.engineTimer.IntervalMs(), 20);
    EXPECT_EQ(p.engineTimer.Timer().timerType(), Qt::PreciseTimer);
    // The link's engine-timer part must point at the ProgramLink's own timer, or the engine's
    // interval changes would go to another timer.
    EXPECT_EQ(p.link.parts.engineTimer, &p.engineTimer);
}

}  // namespace
