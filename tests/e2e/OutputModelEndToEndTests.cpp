// The output-test build's monitor in this process on the real adapter library,
// with the simulated machine on a virtual bus: the machine model follows the
// customer id the machine reports and goes back when the bus falls silent,
// and the Output Information boxes follow the machine's pages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "diag/BaseMonitorBuild.h"
#include "connection/ConnectLogic.h"
#include "diag/monitor/Form1.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "tests/support/Process.h"
#include "tests/support/TestBus.h"
#include "tests/support/TestSupport.h"

using namespace connection;
using namespace diag;
using namespace std::chrono_literals;

namespace {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return WaitFor(done, limit, [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    });
}

class OutputTestOnBus : public ::testing::Test {
protected:
    void Connect(const std::vector<std::string>& simArgs)
    {
        sim = std::make_unique<ChildProcess>(BinFolder() + "/scrubber_sim", bus.SimArgs(simArgs),
                                             std::vector<std::string>{}, true);
        setenv("CONTROLCAN_CHANNEL0", bus.Channel().c_str(), 1);
        library = std::make_unique<LibraryAdapter>(BinFolder() + "/libControlCAN.so");
        SetAdapterForTesting(library.get());
        ResetConnectionStateForTesting();
        Conn().AdapterDeviceType = 4;
        Conn().ChineseTexts = 0;
        ASSERT_EQ(ConnectOutcome::Started, RunConnect(DialogSettings{}, *library, Conn()).outcome)
            << library->BindError();
        UseMonitorBuild(output_test::OutputTestBuild());
        monitor = &TheForm1();
        monitor->show();
    }
    void TearDown() override
    {
        if (!library) return;
        Conn().AdapterOpen = 0;
        library->CloseDevice(4, 0);
        ResetForm1ForTesting();
        UseMonitorBuild(BaseMonitorBuild());
        SetAdapterForTesting(nullptr);
    }
    output_test::OutputTestState& own() { return output_test::Own(monitor->core.Context()); }

    TestBus bus;
    std::unique_ptr<ChildProcess> sim;
    std::unique_ptr<LibraryAdapter> library;
    Form1* monitor = nullptr;
};

TEST_F(OutputTestOnBus, ModelFollowsTheCustomerIdAndASilenceTakesItBack)
{
    Connect({"--customer", "28", "--stdin-control"});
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
