// The real program, offscreen, started through a link in a folder beside a
// chosen database, on a virtual bus with the simulated machine.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/support/Process.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The endpoints the process holds on the bus ("ep-<pid>-<n>.sock").
int EndpointsOf(const std::string& bus, pid_t pid)
{
    int n = 0;
    const std::string prefix = "ep-" + std::to_string(pid) + "-";
    for (const auto& e : fs::directory_iterator(bus))
        if (e.path().filename().string().starts_with(prefix)) ++n;
    return n;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

}  // namespace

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
            EXPECT_TRUE(WaitFor([&] { return EndpointsOf(bus.path(), tool.pid()) == 1; }, std::chrono::seconds(10)));
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            EXPECT_TRUE(tool.Running());
            EXPECT_EQ(EndpointsOf(bus.path(), tool.pid()), 1);
            // Detection only listens: nothing goes on the bus before a click.
            EXPECT_TRUE(fs::exists(record));
            EXPECT_EQ(fs::file_size(record), 0u);
        } else {
            ASSERT_TRUE(WaitFor([&] { return !tool.Running(); }, std::chrono::seconds(20)));
            const int status = tool.Stop();
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
            // The adapter was closed: the program's bus endpoint is gone.
            EXPECT_EQ(EndpointsOf(bus.path(), tool.pid()), 0);
        }
    }
}
