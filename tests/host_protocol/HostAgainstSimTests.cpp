// The engine, the sender and the dispatcher against the simulated machine on
// an in-process bus, all stepped on one fake clock: counts of ticks and
// simulated milliseconds, no wall time.
#include <gtest/gtest.h>

#include "host/link/RuntimeErrorStates.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "sim/SimEngine.h"
#include "tests/host_protocol/LinkFixture.h"
#include "tests/host_protocol/SimBusPair.h"
#include "tests/host_protocol/SimTimeline.h"
#include "tests/host_protocol/TestStates.h"

using namespace host;

namespace {

class HostAgainstSim : public LinkTest {
protected:
    HostAgainstSim() : LinkTest(bus.host) {}

    SimBusPair bus;
    sim::SimEngine machine;
    SimTimeline timeline{clock};
    ProtocolEngine engine{link};
    hosttest::TestStateLog log;
    TimelineTimer engineTick{clock, 25, [this] { engine.Tick(); }};
    TimelineTimer dispatchTick{clock, 10, [this] { DispatchTick(link); }};
    int64_t start = 0;

    void SetUp() override
    {
        LinkTest::SetUp();
        start = clock.now;
        machine.Options().cr1 = true;
        timeline.AddStepper(1, [this] { machine.Step(double(clock.now - start) / 1e6, bus.machine); });
        RunLinkOnTimeline(timeline, link, engineTick, dispatchTick);
        hosttest::RegisterTestStates(engine, log);
        values.CommState = ST_CONNECTED;
        engineTick.Start();
        dispatchTick.Start();
    }

    void Drive()
    {
        SelectDrive();
        values.TotalSetupVariables = machine.Identity().setupVariables;
    }
    void Command(const std::string& line) { ASSERT_EQ(machine.HostCommand(line).value_or("none"), ""); }
    bool RunUntilIdle(double limitMs)
    {
        return timeline.RunUntil([this] { return values.CommState == ST_UPDATE_MODE; }, limitMs);
    }
    double ElapsedMs() const { return double(clock.now - start) / 1e6; }
};

TEST_F(HostAgainstSim, ReadsEverySetupVariableAtOneTickEach)
{
    Drive();
    hosttest::StartReadAll(link, log);
    ASSERT_TRUE(RunUntilIdle(10'000));
    EXPECT_EQ(values.ReadIndex, 64);
    EXPECT_EQ(log.reads, 64);
    EXPECT_EQ(log.resends, 0);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(values.SetupValues[size_t(i)].id, i + 1) << i;
        EXPECT_EQ(values.SetupValues[size_t(i)].valueText, std::to_string(i + 1)) << i;
        EXPECT_EQ(values.SetupValues[size_t(i)].max, 1000) << i;
    }
    EXPECT_EQ(mainWindow.typeNVersion, "Drive Controller");
    // One engine tick per variable: the first reply is seen on the first tick.
    EXPECT_LE(ElapsedMs(), 64 * 25 + 25);
}

TEST_F(HostAgainstSim, ReadsACrController)
{
    SelectCr(1);
    values.TotalSetupVariables = 64;
    hosttest::StartReadAll(link, log);
    ASSERT_TRUE(RunUntilIdle(10'000));
    EXPECT_EQ(values.ReadIndex, 64);
    EXPECT_EQ(values.SetupValues[60].id, 1070);  // the lock codes close its list
    EXPECT_EQ(mainWindow.typeNVersion, "CR Controller");
}

TEST_F(HostAgainstSim, DroppedAnswerIsAskedForAgain)
{
    Drive();
    Command("drop 1");
    hosttest::StartReadAll(link, log);
    ASSERT_TRUE(RunUntilIdle(10'000));
    EXPECT_EQ(log.resends, 1);
    EXPECT_EQ(log.timeouts, 0);
    EXPECT_EQ(values.ReadIndex, 64);
}

TEST_F(HostAgainstSim, WriteAcceptedReadBackAndRefused)
{
    Drive();
    hosttest::StartWrite(link, 5, 500);
    ASSERT_TRUE(RunUntilIdle(5'000));
    EXPECT_EQ(log.writeVerdict, "B2");
    hosttest::StartReadAll(link, log);
    ASSERT_TRUE(RunUntilIdle(10'000));
    EXPECT_EQ(values.SetupValues[5].valueText, "500");

    Command("refuse 1 22");
    hosttest::StartWrite(link, 5, 7);
    ASSERT_TRUE(RunUntilIdle(5'000));
    EXPECT_EQ(log.writeVerdict, "F7");
    EXPECT_EQ(log.refusal, "22");

    // A write beyond the variable's limits is refused with byte 0.
    hosttest::StartWrite(link, 5, 1001);
    ASSERT_TRUE(RunUntilIdle(5'000));
    EXPECT_EQ(log.refusal, "0");
}

TEST_F(HostAgainstSim, AnotherCodeCountsAsSilenceUntilTheTimeout)
{
    Drive();
    Command("other 100");
    hosttest::StartWrite(link, 5, 500);
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState == ST_CONNECTED; }, 10'000));
    EXPECT_EQ(log.resends, 1);
    EXPECT_EQ(log.timeouts, 1);
    EXPECT_EQ(bus.host.transmitted, 2u);
}

// The host reads no slot number from an error answer: a drive slower than the
// error read's resend (five 25 ms ticks) answers each slot twice, and the
// late second answer is the same slot's, never the next one's.
TEST_F(HostAgainstSim, LateSecondAnswersOfAnErrorReadSentAgainAreDropped)
{
    Drive();
    Command("errors 11 22 33 44 55 66 77 88 3");
    Command("delay 200");
    RuntimeErrorSession session;
    RegisterRuntimeErrorStates(engine, session);
    values.CommState = ST_ERROR_DUMP_MODE;
    values.ErrorIndex = 0;
    SendCommand(link, CmdReadError);
    ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState == ST_DISPLAY_ERRORS; }, 60'000))
        << mainWindow.status;
    const std::vector<std::string> read(values.ErrorBuffer.begin(), values.ErrorBuffer.begin() + 9);
    EXPECT_EQ(read, (std::vector<std::string>{"11", "22", "33", "44", "55", "66", "77", "88", "3"}));
}

// The error read against drives whose answers come later for a slot asked
// again (after the read's resend, five ticks), at random times (within the
// read's own time-out of two resends), or twice: every slot holds its own
// code, never the one before's (a repeat that shows only after codes were
// taken has those read again, and all of them when one differs).
TEST_F(HostAgainstSim, ErrorCodesAreEachSlotsOwnWhateverTheDrivesTiming)
{
    struct Timing {
        const char* name;
        std::vector<std::string> commands;
    };
    const Timing timings[] = {
        {"resent plus 100", {"delay 130", "resent-delay 100"}},
        {"resent plus 250", {"delay 130", "resent-delay 250"}},
        {"random 0 to 200", {"random-delay 200", "seed 11"}},
        {"first answer 100, duplicates 0 to 200", {"delay 100", "duplicates 200", "seed 4"}},
        {"first answer 60, duplicates 0 to 300", {"delay 60", "duplicates 300", "seed 7"}},
        {"duplicates 0 to 300", {"duplicates 300", "seed 12"}},
    };
    Drive();
    Command("errors 11 22 33 44 55 66 77 88 3");
    RuntimeErrorSession session;
    RegisterRuntimeErrorStates(engine, session);
    for (const Timing& t : timings) {
        SCOPED_TRACE(t.name);
        for (const std::string& line : t.commands) Command(line);
        values.ErrorBuffer.fill("");
        values.CommState = ST_ERROR_DUMP_MODE;
        values.ErrorIndex = 0;
        SendCommand(link, CmdReadError);
        ASSERT_TRUE(timeline.RunUntil([this] { return values.CommState == ST_DISPLAY_ERRORS; }, 600'000))
            << mainWindow.status;
        const std::vector<std::string> read(values.ErrorBuffer.begin(), values.ErrorBuffer.begin() + 9);
        EXPECT_EQ(read, (std::vector<std::string>{"11", "22", "33", "44", "55", "66", "77", "88", "3"}));
        for (const char* reset : {"delay 0", "resent-delay 0", "random-delay 0", "duplicates 0"}) Command(reset);
        timeline.RunFor(5000);
        values.CommState = ST_CONNECTED;
    }
}

TEST_F(HostAgainstSim, SilentMachineIsReportedAfterAHundredEmptyTicks)
{
    Drive();
    machine.SilenceFor(double(clock.now - start) / 1e6, 1e9);
    timeline.RunFor(1000);
    EXPECT_EQ(detection.text2, "");
    timeline.RunFor(20);
    EXPECT_EQ(detection.text2, "CAN Disconnected");
}

}  // namespace
