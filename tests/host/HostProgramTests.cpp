// The real program, offscreen, started through a link in a folder beside a
// chosen database, on a virtual bus with the simulated machine.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

TEST(HostProgram, ReadsTheDatabaseBesideItsLink)
{
    struct Case {
        const char* fixture;
        bool keepsRunning;
    } cases[] = {{"config.mdb", true}, {"config-bad-null.mdb", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir folder, bus;
        fs::copy_file(std::string(FIXTURE_DIR) + "/" + c.fixture, folder.path() + "/config.mdb");
        fs::create_symlink(BinFolder() + "/VELKOR_HOST_CAN", folder.path() + "/VELKOR_HOST_CAN");
        const std::string record = folder.path() + "/record.txt";
        ChildProcess sim(BinFolder() + "/scrubber_sim", {"--bus", bus.path(), "--cr1", "--record", record}, {});
        ChildProcess tool(folder.path() + "/VELKOR_HOST_CAN", {},
                          {"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=virtual:" + bus.path(),
                           "CONTROLCAN_LIBRARY=" + BinFolder() + "/libControlCAN.so"});
        if (c.keepsRunning) {
            // The adapter is open on the bus, and the program stays.
            EXPECT_TRUE(WaitFor([&] { return BusEndpointsOf(bus.path(), sim.pid()) == 1; }, std::chrono::seconds(60)));
            EXPECT_TRUE(WaitFor([&] { return BusEndpointsOf(bus.path(), tool.pid()) == 1; }, std::chrono::seconds(60)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_TRUE(tool.Running());
            EXPECT_EQ(BusEndpointsOf(bus.path(), tool.pid()), 1);
            // Detection only listens: nothing goes on the bus before a click.
            EXPECT_TRUE(fs::exists(record));
            EXPECT_EQ(fs::file_size(record), 0u);
        } else {
            ASSERT_TRUE(WaitFor([&] { return !tool.Running(); }, std::chrono::seconds(60)));
            const int status = tool.Stop();
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            // The adapter was closed: the program's bus endpoint is gone.
            EXPECT_EQ(BusEndpointsOf(bus.path(), tool.pid()), 0);
        }
    }
}

namespace {

// A copy of the sample with one byte changed at offset.
std::string DamagedSample(const std::string& folder, std::size_t offset, unsigned char value)
{
    const std::string path = folder + "/config.mdb";
    fs::copy_file(std::string(FIXTURE_DIR) + "/config.mdb", path);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(std::streamoff(offset));
    f.put(char(value));
    return path;
}

// Byte 55 of the definition pages of the catalog (page 2) and of Config,
// Parameter and Runtime (pages 24, 29 and 35 of the sample): libmdb cannot
// read them and crashed on each.
const std::size_t kDamagedOffsets[] = {2 * 4096 + 55, 24 * 4096 + 55, 29 * 4096 + 55, 35 * 4096 + 55};
const unsigned char kDamagedValues[] = {0xC8, 0x40, 0x80, 0xFF};

}  // namespace

// Every damaged copy, the programs started together: each ends with status 1
// after the box, its adapter closed (no endpoint left on its bus).
TEST(HostProgram, DamagedDatabaseEndsTheProgramWithTheAdapterClosed)
{
    struct Run {
        std::string what;
        TempDir folder, bus;
        std::unique_ptr<ChildProcess> tool;
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (std::size_t offset : kDamagedOffsets)
        for (unsigned char value : kDamagedValues) {
            auto run = std::make_unique<Run>();
            run->what = std::to_string(offset) + " = " + std::to_string(value);
            DamagedSample(run->folder.path(), offset, value);
            fs::create_symlink(BinFolder() + "/VELKOR_HOST_CAN", run->folder.path() + "/VELKOR_HOST_CAN");
            run->tool = std::make_unique<ChildProcess>(
                run->folder.path() + "/VELKOR_HOST_CAN", std::vector<std::string>{},
                std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "CONTROLCAN_CHANNEL0=virtual:" + run->bus.path(),
                                         "CONTROLCAN_LIBRARY=" + BinFolder() + "/libControlCAN.so"});
            runs.push_back(std::move(run));
        }
    for (auto& run : runs) {
        SCOPED_TRACE(run->what);
        ASSERT_TRUE(WaitFor([&] { return !run->tool->Running(); }, std::chrono::seconds(60)));
        const int status = run->tool->Stop();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(BusEndpointsOf(run->bus.path(), run->tool->pid()), 0);
    }
}

// The simulated machine given a damaged database ends at once with the
// reader's message.
TEST(SimulatedMachine, DamagedDatabaseEndsItWithTheReadersMessage)
{
    for (std::size_t offset : kDamagedOffsets) {
        SCOPED_TRACE(offset);
        TempDir folder, bus;
        const std::string path = DamagedSample(folder.path(), offset, 0xC8);
        const std::string command = BinFolder() + "/scrubber_sim --bus " + bus.path() + " --config " + path + " 2>&1";
        FILE* out = popen(command.c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string said;
        char buf[512];
        while (std::fgets(buf, sizeof buf, out)) said += buf;
        const int status = pclose(out);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 2);
        const std::string message =
            "scrubber_sim: Configuration database error\r\n" + path + "\r\nThe file is damaged (";
        EXPECT_EQ(said.substr(0, message.size()), message);
        EXPECT_EQ(said.find('\n', message.size()), said.size() - 1) << said;  // one line after the path
        EXPECT_EQ(said.substr(said.size() - 2), ")\n");
        EXPECT_TRUE(fs::is_empty(bus.path()));
    }
}

// Started at a raised priority (as the end-to-end fixtures start it), the
// simulated machine runs ahead of the usual processes in every thread it has,
// the ones it made after the start included.
TEST(SimulatedMachine, StartedRaisedEveryThreadRunsRaised)
{
    if (geteuid() != 0) GTEST_SKIP() << "raising a priority needs the right to (root)";
    const auto nices = [](pid_t pid) {
        std::vector<long> out;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
            std::ifstream in(task.path() / "stat");
            std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Fields after the command's closing parenthesis: the nice value is the 17th.
            std::istringstream fields(stat.substr(stat.rfind(')') + 2));
            std::string field;
            for (int k = 0; k < 17 && fields >> field;) ++k;
            out.push_back(std::stol(field));
        }
        return out;
    };
    const long usual = getpriority(PRIO_PROCESS, 0);
    for (const Priority priority : {Priority::Usual, Priority::Raised}) {
        SCOPED_TRACE(priority == Priority::Raised ? "raised" : "usual");
        TempDir bus;
        ChildProcess sim(BinFolder() + "/scrubber_sim", {"--bus", bus.path()}, {}, false, priority);
        // On the bus: its threads are all there by then.
        ASSERT_TRUE(WaitFor([&] { return BusEndpointsOf(bus.path(), sim.pid()) == 1; }, std::chrono::seconds(60)));
        const std::vector<long> seen = nices(sim.pid());
        ASSERT_FALSE(seen.empty());
        for (long nice : seen) {
            if (priority == Priority::Raised)
                EXPECT_LT(nice, usual);
            else
                EXPECT_EQ(nice, usual);
        }
    }
}
