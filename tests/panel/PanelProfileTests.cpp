// The English builds' panel profile against the base panel: whom commands
// address, the level form of Aux2 On and Valve On, the controls and captions
// of the window, and the heartbeat from the window's creation.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "connection/ConnectionState.h"
#include "diag/panel/Form3.h"
#include "diag/panel/PanelCore.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace diag;

namespace {

// Members are built in declaration order, so fake exists before harness is handed it. messages
// gathers each text the message handler receives, and english refers to the profile under test.
class PanelProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A no-op pause handler keeps any pause the panel asks for from holding up the test.
        ui::SetPauseHandler([](int) {});
        // Only the message text is kept, and the tests count these texts.
        ui::SetMessageHandler([this](const std::string& text, const std::string&) { messages.push_back(text); });
    }
    // Returns the payload bytes of the most recent transmitted frame, cut at its PayloadLength;
    // call it only after a frame has been sent.
    std::vector<uint8_t> LastSent() const
    {
        const CanFrameRecord& f = fake.transmitted.back();
        return {f.Payload, f.Payload + f.PayloadLength};
    }

    FakeAdapter fake;
    ProgramHarness harness{fake};
    std::vector<std::string> messages;
    const PanelProfile& english = Node29PanelProfile();
};

// Controller_Code is set to a number, an empty text and a non-number. For each, every command the
// English profile has must go out as one five-byte frame addressed to 0x1D (node 29), and every
// command it lacks must send nothing.
TEST_F(PanelProfileTest, EveryCommandGoesToNode29WhateverControllerCodeHolds)
{
    for (const char* code : {"21", "", "abc"}) {
        connection::Conn().Controller_Code = code;
        PanelCore core(english);
        for (const PanelControlRow& e : PanelCommandTable()) {
            SCOPED_TRACE(std::string(e.name) + " with Controller_Code \"" + code + "\"");
            const std::size_t before = fake.transmitted.size();
            core.ClickCommand(e.name, "");
            if (!english.Has(e.name)) {
                EXPECT_EQ(before, fake.transmitted.size());  // no such button
                continue;
            }
            ASSERT_EQ(before + 1, fake.transmitted.size());
            const std::vector<uint8_t> sent = LastSent();
            ASSERT_EQ(5u, sent.size());
            EXPECT_EQ(0x1D, sent[0]);
            EXPECT_EQ(e.click.bytes.group, sent[1]);
            EXPECT_EQ(e.click.bytes.item, sent[2]);
            // The last two bytes are compared only for Fixed clicks; for other kinds the test
            // checks just the address, group and item.
            if (e.click.kind == PanelClickKind::Fixed) {
                EXPECT_EQ(e.click.bytes.levelFlag, sent[3]);
                EXPECT_EQ(e.click.bytes.value, sent[4]);
            }
        }
    }
    EXPECT_TRUE(messages.empty());
}

// The base panel's Aux2 On depends on the customer: 16 and 26 send flag 1 and then the box's 3,
// while 0, 99 and empty send 0 and then 1. The English profile sends the level form for every
// customer.
TEST_F(PanelProfileTest, LevelFormForEveryCustomerAndWithoutController)
{
    struct Case {
        const char* customer;  // the monitor's "Customer ID" box
        std::vector<uint8_t> baseAux2;
    };
    const Case cases[] = {
        {"0", {29, 0xF8, 0x01, 0x00, 0x01}},  {"16", {29, 0xF8, 0x01, 0x01, 0x03}},
        {"26", {29, 0xF8, 0x01, 0x01, 0x03}}, {"99", {29, 0xF8, 0x01, 0x00, 0x01}},
        {"", {29, 0xF8, 0x01, 0x00, 0x01}},  // no controller heard
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.customer);
        connection::Conn().Controller_Code = "29";
        PanelCore base;
        base.m.Aux2_Level.Text = "3";
        base.Aux2_On_Click(c.customer);
        EXPECT_EQ(c.baseAux2, LastSent());

        // An empty customer is paired with an empty Controller_Code, the state before any
        // controller is heard; the English frames must still address 0x1D.
        connection::Conn().Controller_Code = *c.customer ? "29" : "";
        PanelCore core(english);
        core.m.Aux2_Level.Text = "3";
        core.m.Valve_Level.Text = "5";
        core.Aux2_On_Click(c.customer);
        // Aux2 level "3" traced: address 0x1D, group 0xF8, item 0x01, level flag 1, level 3. Valve
        // uses group 0xF7, item 0x03 and its box's 5.
        EXPECT_EQ((std::vector<uint8_t>{0x1D, 0xF8, 0x01, 0x01, 0x03}), LastSent());
        core.Valve_On_Click(c.customer);
        EXPECT_EQ((std::vector<uint8_t>{0x1D, 0xF7, 0x03, 0x01, 0x05}), LastSent());
    }
}

TEST_F(PanelProfileTest, LevelTextsRoundHalfToEvenAndBadOnesSendNothing)
{
    PanelCore core(english);
    // 2.5 and 3.5 round to the even 2 and 4, 0 and 255 are the accepted ends, and spaces around
    // the number are allowed.
    const std::pair<const char*, uint8_t> levels[] = {{"2.5", 2}, {"3.5", 4}, {"0", 0}, {"255", 255}, {" 7 ", 7}};
    for (const auto& [text, level] : levels) {
        core.m.Aux2_Level.Text = text;
        core.Aux2_On_Click("");
        EXPECT_EQ(level, LastSent().at(4)) << text;
    }
    // SendFailed is preset to 1 so each rejected text can be seen to leave it as it was; Text1 is
    // preset the same way below.
    connection::Conn().SendFailed = 1;
    // Rejected texts: empty, letters, a comma decimal, a negative, 256, and 255.5, which rounds
    // half to even to 256 and so falls outside 0 to 255.
    for (const char* text : {"", "abc", "2,5", "-1", "256", "255.5"}) {
        SCOPED_TRACE(text);
        messages.clear();
        const std::size_t before = fake.transmitted.size();
        core.m.Text1.Text = "last";
        core.m.Aux2_Level.Text = text;
        core.Aux2_On_Click("16");
        EXPECT_EQ(before, fake.transmitted.size());
        EXPECT_EQ("last", core.m.Text1.Text);
        EXPECT_EQ(1, connection::Conn().SendFailed);
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(std::string("Aux2 Out Level: \"") + text + "\" is not a number from 0 to 255. Nothing was sent.",
                  messages[0]);
    }
}

// An adapter transmit result of 0 counts as a failed send: SendFailed becomes 1 and Text1 gets the
// error line.
TEST_F(PanelProfileTest, RefusedTransmitKeepsSendFailed)
{
    PanelCore core(english);
    fake.transmitResult = 0;
    core.ClickCommand("Brush_On", "");
    EXPECT_EQ(1, connection::Conn().SendFailed);
    EXPECT_EQ("Send Data Error\r\n", core.m.Text1.Text);
}

// Both windows are built from the same empty customer ID, so they differ only by profile: six
// controls dropped, four labels recaptioned, the level rows shown.
TEST_F(PanelProfileTest, WindowLeavesOutItsControlsAndCaptionsTheLevelRows)
{
    const std::string customerId;
    Form3 base(customerId);
    Form3 form(customerId, english);
    for (const char* name : {"Command2", "Command3", "Purge_On", "Purge_Off", "Label13", "Label14"}) {
        EXPECT_EQ(nullptr, form.findChild<QWidget*>(name)) << name;
        EXPECT_NE(nullptr, base.findChild<QWidget*>(name)) << name;
    }
    const std::pair<const char*, const char*> captions[] = {
        {"Label8", "Water Flow Pos"},
        {"Label10", "Reverved"},
        {"Label11", "Aux2 Out Level"},
        {"Label12", "Valve Out Level"},
    };
    for (const auto& [name, caption] : captions) {
        auto* label = form.findChild<QLabel*>(name);
        ASSERT_NE(nullptr, label) << name;
        EXPECT_EQ(caption, label->text().toStdString());
        EXPECT_NE(caption, base.findChild<QLabel*>(name)->text().toStdString());
    }
    // The level rows at their design places, shown.
    for (const char* name : {"Aux2_Level", "Valve_Level", "Label11", "Label12"}) {
        QWidget* w = form.findChild<QWidget*>(name);
        ASSERT_NE(nullptr, w) << name;
        EXPECT_FALSE(w->isHidden()) << name;
    }
    EXPECT_EQ(ui::Px(6840), form.findChild<QWidget*>("Aux2_Level")->y());
    EXPECT_EQ(ui::Px(7200), form.findChild<QWidget*>("Valve_Level")->y());
}

// The English window starts Timer1 when it is built and the base window does not. The
// Hearbeat_to_MC button toggles it: the first click stops it and the second starts it again.
TEST_F(PanelProfileTest, HeartbeatRunsFromCreationAndTheFirstClickStopsIt)
{
    const std::string customerId;
    Form3 base(customerId);
    EXPECT_FALSE(base.Timer1->isActive());
    Form3 form(customerId, english);
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(0, form.core.heartbeat_click);
    auto* button = form.findChild<QPushButton*>("Hearbeat_to_MC");
    ASSERT_NE(nullptr, button);
    button->click();
    EXPECT_FALSE(form.Timer1->isActive());
    button->click();
    EXPECT_TRUE(form.Timer1->isActive());
}

}  // namespace
