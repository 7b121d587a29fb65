#include <gtest/gtest.h>

#include "host/link/CanInitLoad.h"
#include "host/link/DetectionValues.h"
#include "tests/support/HostHarness.h"

using host::CanInitFormLoad;
using host::CanInitModel;

namespace {

std::string Fixture(const std::string& name)
{
    return std::string(FIXTURE_DIR) + "/" + name;
}

class CanInitLoad : public ::testing::Test {
protected:
    HostHarness harness;

    // Detection values as a previous run would leave them, so the load's resets show.
    void DirtyDetection();
};

void CanInitLoad::DirtyDetection()
{
    harness.ResetHostValues();
    host::DetectionValues& d = host::Detection();
    d.Cr1Detected = d.Cr2Detected = 1;
    d.DetectRow = 2;
    d.Stm8Present = 1;
    d.Stm8Version = "513";
}

}  // namespace

TEST_F(CanInitLoad, CaptionsByLevel)
{
    struct Case {
        const char* level;
        const char* caption;
    } cases[] = {{"1", "Velkor HOST (CAN) Gereric"},     {"0", "Velkor HOST (CAN) Custom"},
                 {"2", "Velkor HOST (CAN) Engineering"}, {"3", "Velkor HOST (CAN) Production"},
                 {"4", "Controller Detection"},          {"", "Controller Detection"},
                 {"02", "Controller Detection"},         {"2 ", "Controller Detection"}};
    for (const auto& c : cases) EXPECT_EQ(host::DetectionCaption(c.level), c.caption) << c.level;
}

TEST_F(CanInitLoad, LoadsEachFixture)
{
    struct Case {
        const char* fixture;
        const char* caption;
        const char* dc;
        const char* cr1;
        const char* cr2;
    } cases[] = {
        {"config.mdb", "Velkor HOST (CAN) Engineering", "连接驱动控制器", "连接CR1控制器", "连接CR2控制器"},
        {"config-english.mdb", "Velkor HOST (CAN) Custom", "Connect to Drive Controller", "Connect to CR1 Controller",
         "Connect to CR2 Controller"},
        {"config-edge.mdb", "Controller Detection", "连接驱动控制器", "连接CR1控制器", "连接CR2控制器"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        DirtyDetection();
        CanInitModel w;
        w.Text1.Text = "old";
        host::CanInitLoadResult r = CanInitFormLoad(w, Fixture(c.fixture), {}, 28800, 16200);
        ASSERT_TRUE(r.ok) << r.problem;
        EXPECT_EQ(w.Window.Text, c.caption);
        EXPECT_EQ(w.DC_Connect.Text, c.dc);
        EXPECT_EQ(w.CR1_Connect.Text, c.cr1);
        EXPECT_EQ(w.CR2_Connect.Text, c.cr2);
        for (const ui::PlacedControl* b : {&w.DC_Connect, &w.CR1_Connect, &w.CR2_Connect}) {
            EXPECT_FALSE(b->Visible);
            EXPECT_FALSE(b->Enabled);
        }
        EXPECT_EQ(w.Text1.Text, "");
        EXPECT_FALSE(w.Text2.Visible);
        EXPECT_TRUE(w.Timer1.Enabled);
        EXPECT_FALSE(w.Timer2.Enabled);
        EXPECT_EQ(w.Timer1.IntervalMs, 10);
        EXPECT_EQ(w.Timer2.IntervalMs, 10);
        EXPECT_EQ(w.Window.Left, (28800 - host::kCanInitWidth) / 2);
        EXPECT_EQ(w.Window.Top, (16200 - host::kCanInitHeight) / 2);
        const host::DetectionValues& d = host::Detection();
        EXPECT_EQ(d.Cr1Detected, 0);
        EXPECT_EQ(d.Cr2Detected, 0);
        EXPECT_EQ(d.DetectRow, 0);
        EXPECT_EQ(d.Stm8Present, 0);
        EXPECT_EQ(d.Stm8Version, "0");
        EXPECT_GT(host::Configuration().ParamCount, 0);
    }
}

TEST_F(CanInitLoad, EarlierBuildOptions)
{
    DirtyDetection();
    CanInitModel w;
    w.Window.Left = 120;
    host::CanInitLoadResult r =
        CanInitFormLoad(w, Fixture("config-no-runtime.mdb"),
                        {.centre = false, .readRuntime = false, .resetCoProcessor = false}, 28800, 16200);
    ASSERT_TRUE(r.ok) << r.problem;
    EXPECT_EQ(w.Window.Left, 120);
    EXPECT_EQ(w.Window.Text, "Velkor HOST (CAN) Gereric");
    EXPECT_EQ(w.DC_Connect.Text, "Connect to Drive Controller");  // "chin" is not "CHIN"
    EXPECT_EQ(host::Configuration().RuntimeCount, 0);
    EXPECT_EQ(host::Detection().Stm8Present, 1);
    EXPECT_EQ(host::Detection().Stm8Version, "513");
    EXPECT_EQ(host::Detection().DetectRow, 0);
}

TEST_F(CanInitLoad, UnreadableDatabaseStopsTheLoad)
{
    DirtyDetection();
    host::Configuration().LanguageSetting = "before";
    CanInitModel w;
    host::CanInitLoadResult r = CanInitFormLoad(w, Fixture("config-bad-null.mdb"), {}, 28800, 16200);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problem, "Table Parameter, row 33, column 9 (Max_Value): empty value");
    EXPECT_EQ(host::Configuration().LanguageSetting, "before");
    EXPECT_FALSE(w.Timer1.Enabled);
    EXPECT_TRUE(w.DC_Connect.Visible);
    EXPECT_EQ(host::Detection().DetectRow, 2);
}
