// The output-test build's monitor in this process on the real adapter library,
// with the simulated machine on a virtual bus: the machine model follows the
// customer id the machine reports and goes back when the bus falls silent,
// and the Output Information boxes follow the machine's pages.
#include <gtest/gtest.h>

#include <chrono>

#include "diag/monitor/Form1.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "tests/e2e/MonitorOnBus.h"

using namespace connection;
using namespace diag;
using namespace std::chrono_literals;

namespace {

TEST_F(MonitorOnBus, ModelFollowsTheCustomerIdAndASilenceTakesItBack)
{
    ASSERT_NO_FATAL_FAILURE(Connect(output_test::OutputTestBuild(), {"--customer", "28", "--stdin-control"}));
    auto own = [this]() -> output_test::OutputTestState& { return output_test::Own(monitor->core.Context()); };
    ASSERT_TRUE(PumpUntil([&] { return monitor->windowTitle() == "Florix Zel90 Diagnostic Tool V1.6"; }, 30s));
    EXPECT_EQ(28, own().Customer_ID);
    EXPECT_EQ("Controller General Information (Configuration Group: ZQCF3120-0028)", own().Frame4.Caption);
    EXPECT_TRUE(own().Lamp("Brush_Motor_temp_SW1")->Visible);
    EXPECT_EQ(7200, own().Lamp("Accel_Pedal_X1")->Left);
    // The per-frame step has run: the switch lamps are lit and the boxes written.
    EXPECT_NE(output_test::kWhite, own().Lamp("Seat_SW")->FillColor);
    EXPECT_FALSE(own().OutputInformation("Text4")->Text.empty());

    sim->Send("customer 18");
    ASSERT_TRUE(PumpUntil([&] { return monitor->windowTitle() == "Florix Zel2 Diagnostic Tool V1.6"; }, 30s));
    EXPECT_EQ(18, own().Customer_ID);
    EXPECT_FALSE(own().Lamp("Brush_Motor_temp_SW1")->Visible);

    sim->Send("silent 600000");
    ASSERT_TRUE(PumpUntil([&] { return monitor->windowTitle() == "Florix Diagnostic Tool V1.7"; }, 30s));
    EXPECT_EQ(0, own().Customer_ID);
    EXPECT_EQ("", own().OutputInformation("Text4")->Text);
    EXPECT_EQ(output_test::kWhite, own().Lamp("Seat_SW")->FillColor);
    EXPECT_EQ(5400, own().Lamp("Accel_Pedal_X1")->Left);  // the layout stays
}

}  // namespace
