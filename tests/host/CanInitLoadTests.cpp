/*
 * Tests that CanInitFormLoad fills a CanInitModel from a configuration database, picks the window
 * caption from the stored access level, and resets the detection values. For each build in
 * kLoadBuilds it also checks whether the window is centred, whether the Runtime table is required,
 * and whether the co-processor values are reset. HostHarness resets the shared host values, and
 * DirtyDetection then sets non-zero detection values so each reset the load makes can be seen. A
 * database that cannot be read must leave the model, the configuration and the detection values as
 * they were.
 */
#include <gtest/gtest.h>

#include "host/link/CanInitLoad.h"
#include "host/link/DetectionValues.h"
#include "tests/support/HostBuilds.h"
#include "tests/support/HostHarness.h"
#include "tests/support/TestSupport.h"

using host::CanInitFormLoad;
using host::CanInitModel;

namespace {

// Path of a named fixture file inside the fixture folder.
std::string Fixture(const std::string& name)
{
    return FixtureFolder(FIXTURE_DIR) + "/" + name;
}

// The harness is a member, so every test in the suite starts from the host values it resets.
class CanInitLoad : public ::testing::Test {
protected:
    HostHarness harness;

    // Detection values as a previous run would leave them, so the load's resets show.
    void DirtyDetection();
};

void CanInitLoad::DirtyDetection()
{
    // Resetting first makes each call start from the same state, even when a loop calls it after
    // an earlier load.
    harness.ResetHostValues();
    host::DetectionValues& d = host::Detection();
    d.Cr1Detected = d.Cr2Detected = 1;
    d.DetectRow = 2;
    d.Stm8Present = 1;
    d.Stm8Version = "513";
}

}  // namespace

// DetectionCaption matches the level text exactly: "0" to "3" each give a HOST caption, and
// anything else gives "Controller Detection", including an empty level, "4", a leading zero ("02")
// and a trailing blank ("2 ").
TEST_F(CanInitLoad, CaptionsByLevel)
{
    struct Case {
        const char* level;
        const char* caption;
    } cases[] = {{"1", "Velkor HOST (CAN) Gereric"},     {"0", "Velkor HOST (CAN) Custom"},
                 {"2", "Velkor HOST (CAN) Engineering"}, {"3", "Velkor HOST (CAN) Production"},
                 {"4", "Controller Detection"},          {"", "Controller Detection"},
                 {"02", "Controller Detection"},         {"2 ", "Controller Detection"}};
    // Streaming the level names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(host::DetectionCaption(c.level), c.caption) << c.level;
}

// How the builds' detection windows load: the host communicator's centred,
// with the Runtime table, resetting the co-processor values; the earlier
// build's where its design puts it, without the Runtime table (a database
// without one loads), the co-processor values kept.
struct LoadBuild : HostBuildCase {
    bool centres;
    bool loadsWithoutRuntime;
    bool resetsCoProcessor;
};

// Each row pairs a kHostBuilds entry with its expectations. Row 0 centres, requires Runtime and
// resets the co-processor values; row 1 does the opposite of all three.
const LoadBuild kLoadBuilds[] = {
    {kHostBuilds[0], true, false, true},
    {kHostBuilds[1], false, true, false},
};

class CanInitLoadBuilds : public CanInitLoad, public ::testing::WithParamInterface<LoadBuild> {
protected:
    // The load options come from the parameter's build, so the builds differ only through
    // GetParam.
    static const host::CanInitLoadOptions& Options() { return GetParam().build().link.load; }
};
// HostBuildName gives each instantiation its build's name in test output.
INSTANTIATE_TEST_SUITE_P(Builds, CanInitLoadBuilds, ::testing::ValuesIn(kLoadBuilds), HostBuildName());

TEST_P(CanInitLoadBuilds, LoadsEachFixture)
{
    struct Case {
        const char* fixture;
        const char* caption;
        const char* dc;
        const char* cr1;
        const char* cr2;
        // Marks the fixture that has no Runtime table; only a build that loads without Runtime
        // reaches the field checks for it.
        bool withoutRuntime = false;
    } cases[] = {
        {"config.mdb", "Velkor HOST (CAN) Engineering", "连接驱动控制器", "连接CR1控制器", "连接CR2控制器"},
        {"config-english.mdb", "Velkor HOST (CAN) Custom", "Connect to Drive Controller", "Connect to CR1 Controller",
         "Connect to CR2 Controller"},
        {"config-edge.mdb", "Controller Detection", "连接驱动控制器", "连接CR1控制器", "连接CR2控制器"},
        // "chin" is not "CHIN".
        {"config-no-runtime.mdb", "Velkor HOST (CAN) Gereric", "Connect to Drive Controller",
         "Connect to CR1 Controller", "Connect to CR2 Controller", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        // Dirtied again on each pass, because the previous pass's load has reset the values.
        DirtyDetection();
        CanInitModel w;
        // "old" text and an off-centre position let the checks see that Text1 is cleared and
        // whether the window moved.
        w.Text1.Text = "old";
        w.Window.Left = 120;
        w.Window.Top = 90;
        // 28800 and 16200 are the sizes the window is centred against, as the Left and Top checks
        // below show.
        host::CanInitLoadResult r = CanInitFormLoad(w, Fixture(c.fixture), Options(), 28800, 16200);
        // A build that requires the Runtime table refuses this fixture with a problem text, and
        // Timer1 is never started.
        if (c.withoutRuntime && !GetParam().loadsWithoutRuntime) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.problem, "Table Runtime is missing");
            EXPECT_FALSE(w.Timer1.Enabled);
            continue;
        }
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
        // With centring, Left is (28800 - kCanInitWidth) / 2; without it, the 120 set above stays.
        EXPECT_EQ(w.Window.Left, GetParam().centres ? (28800 - host::kCanInitWidth) / 2 : 120);
        EXPECT_EQ(w.Window.Top, GetParam().centres ? (16200 - host::kCanInitHeight) / 2 : 90);
        const host::DetectionValues& d = host::Detection();
        EXPECT_EQ(d.Cr1Detected, 0);
        EXPECT_EQ(d.Cr2Detected, 0);
        EXPECT_EQ(d.DetectRow, 0);
        // The co-processor values are either reset to 0 and "0" or keep DirtyDetection's 1 and
        // "513".
        EXPECT_EQ(d.Stm8Present, GetParam().resetsCoProcessor ? 0 : 1);
        EXPECT_EQ(d.Stm8Version, GetParam().resetsCoProcessor ? "0" : "513");
        // A non-zero ParamCount shows that Configuration() now holds the loaded values.
        EXPECT_GT(host::Configuration().ParamCount, 0);
        // Without the Runtime table nothing of it is read, even where there is one.
        if (GetParam().loadsWithoutRuntime) {
            EXPECT_EQ(host::Configuration().RuntimeCount, 0);
        } else {
            EXPECT_GT(host::Configuration().RuntimeCount, 0);
        }
    }
}

// A failed read changes nothing. LanguageSetting stays "before", Timer1 stays off, DC_Connect
// keeps its visible state, and DetectRow keeps DirtyDetection's 2.
TEST_P(CanInitLoadBuilds, UnreadableDatabaseStopsTheLoad)
{
    DirtyDetection();
    host::Configuration().LanguageSetting = "before";
    CanInitModel w;
    host::CanInitLoadResult r = CanInitFormLoad(w, Fixture("config-bad-null.mdb"), Options(), 28800, 16200);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problem, "Table Parameter, row 33, column 9 (Max_Value): empty value");
    EXPECT_EQ(host::Configuration().LanguageSetting, "before");
    EXPECT_FALSE(w.Timer1.Enabled);
    EXPECT_TRUE(w.DC_Connect.Visible);
    EXPECT_EQ(host::Detection().DetectRow, 2);
}
