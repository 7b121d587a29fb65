// The machine on the real virtual bus: in process, and as the scrubber_sim
// program driven through its stdin.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimMachine.h"
#include "tests/sim/RawEndpoint.h"
#include "tests/support/TestSupport.h"

using namespace connection;

namespace {

using namespace sim;

bool Is(const CanFrameRecord& f, uint32_t id, int byte = -1, int value = -1)
{
    return f.Identifier == id && (byte < 0 || f.Payload[byte] == value);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sends once the machine's broadcasts reach the endpoint: from then on the
// machine knows the endpoint, so its answers reach it too.
bool SendWhenReachable(RawEndpoint& ep, const CanFrameRecord& f)
{
    if (!ep.WaitFor([](const CanFrameRecord& g) { return g.Identifier == 0x080; })) return false;
    return ep.Send(f) > 0;
}

TEST(SimBus, InProcessMachineAnswersIdentifyAndBroadcastsPages)
{
    TempDir dir;
    SimOptions o;
    o.customerId = 18;
    SimMachine m(o);
    ASSERT_TRUE(m.Start(dir.path())) << m.Error();
    RawEndpoint ep(dir.path());
    ASSERT_TRUE(ep.Ok());

    ASSERT_TRUE(SendWhenReachable(ep, MakeDataFrame(0x005, {})));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x087, 0, 29); }));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x097, 2, 18); }));
    // Pages come in turn on the same bus.
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080, 1, 9) && f.Payload[2] == 18; }));
    int last = 0, inTurn = 0;
    for (const auto& f : ep.seen) {
        if (!Is(f, 0x080)) continue;
        if (last && f.Payload[1] == last % 10 + 1) ++inTurn;
        last = f.Payload[1];
    }
    EXPECT_GT(inTurn, 0);

    bool got = false;
    for (const auto& r : m.ReceivedFrames()) got |= r.frame.Identifier == 0x005;
    EXPECT_TRUE(got);
    m.Stop();
}

TEST(SimBus, MachineTransmitsAreExemptFromRefusedTransmits)
{
    TempDir dir;
    SimMachine m{SimOptions{}};
    ASSERT_TRUE(m.Start(dir.path())) << m.Error();
    ASSERT_TRUE(m.RefuseTransmits(2));
    RawEndpoint ep(dir.path());
    ASSERT_TRUE(SendWhenReachable(ep, MakeDataFrame(0x005, {})));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x087); }));
    EXPECT_EQ(ReadFile(dir.path() + "/refuse-transmit"), "2\n") << "the machine's own sends used up no refusal";
    m.Stop();
}

// scrubber_sim as a child process with pipes on stdin and stdout.
class SimProcess {
public:
    // interruptIgnored: started with SIGINT ignored, as a script's
    // background job is.
    explicit SimProcess(const std::vector<std::string>& args, bool interruptIgnored = false)
    {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(err[1], 2);
            if (interruptIgnored) signal(SIGINT, SIG_IGN);
            std::vector<char*> argv;
            std::string path = SCRUBBER_SIM_PATH;
            argv.push_back(path.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        close(err[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        stderr_ = err[0];
    }
    ~SimProcess()
    {
        CloseInput();
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) close(stdout_);
        if (stderr_ >= 0) close(stderr_);
    }

    void Write(const std::string& text) { ASSERT_EQ(write(stdin_, text.data(), text.size()), ssize_t(text.size())); }
    void CloseInput()
    {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
    }
    // One line of stdout (stderr), waiting up to waitMs (generous: the
    // machine may be busy with other work).
    std::string ReadLine(int waitMs = 30000) { return ReadLineFrom(stdout_, waitMs); }
    std::string ReadErrorLine(int waitMs = 30000) { return ReadLineFrom(stderr_, waitMs); }
    std::string ReadLineFrom(int fd, int waitMs)
    {
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char c;
            if (read(fd, &c, 1) != 1) break;
            if (c == '\n') return line;
            line += c;
        }
        return line;
    }
    // Everything left on stdout once the program has ended.
    std::string RestOfOutput()
    {
        std::string s;
        char buf[256];
        for (ssize_t n; (n = read(stdout_, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
        return s;
    }
    // Exit code, or -1 when it did not end within waitMs.
    int Wait(int waitMs = 30000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }
    bool Started() const { return pid_ > 0; }
    void Signal(int sig) { kill(pid_, sig); }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1, stderr_ = -1;
    bool exited_ = false;
};

TEST(SimBus, ProgramIsDrivenThroughStdinAndRecordsWhatItReceives)
{
    TempDir bus, files;
    const std::string record = files.path() + "/rx.txt";
    SimProcess p({"--bus", bus.path(), "--stdin-control", "--record", record, "--customer", "26"});
    ASSERT_TRUE(p.Started());
    RawEndpoint ep(bus.path());

    ASSERT_TRUE(SendWhenReachable(ep, MakeDataFrame(0x005, {})));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x087, 0, 29); }));
    ep.Send(MakeDataFrame(0x001, {29, 0xF7, 5, 0, 1}));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) {
        return Is(f, 0x041) && f.PayloadLength == 5 && f.Payload[1] == 0xF7 && f.Payload[4] == 1;
    }));
    ep.Send(MakeDataFrame(0x001, {29, 3, 0x86, 0, 0}));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x081, 1, 3) && f.Payload[2] == 0x86; }));

    p.Write("status\n");
    const std::string status = p.ReadLine();
    EXPECT_NE(status.find("customer=26"), std::string::npos) << status;

    p.Write("customer 99\ncr1 on\nbad-page 11\n");
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080, 1, 9) && f.Payload[2] == 99; }));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x340, 0, 1); }));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080, 1, 11); }));

    p.Write("refuse-transmits 4\n");
    p.Write("status\n");  // answered after the line before it was carried out
    EXPECT_NE(p.ReadLine().find("cr1=on"), std::string::npos);
    EXPECT_EQ(ReadFile(bus.path() + "/refuse-transmit"), "4\n");

    p.Write("quit\n");
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.RestOfOutput(), "") << "stdout carries only status answers";

    const std::string text = ReadFile(record);
    EXPECT_NE(text.find(" 005 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 001 5 1D F7 05 00 01\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 001 5 1D 03 86 00 00\n"), std::string::npos) << text;
}

// send ID B0 .. B7 puts one frame on the bus at once; a bad line is refused
// on stderr and the machine goes on.
TEST(SimBus, ProgramSendsAFrameAndRefusesBadSendLines)
{
    TempDir bus;
    SimProcess p({"--bus", bus.path(), "--stdin-control"});
    ASSERT_TRUE(p.Started());
    RawEndpoint ep(bus.path());
    ASSERT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080); })) << "running";

    const char* bad[] = {"send 800 1", "send 1 0 1 2 3 4 5 6 7 8", "send 1 1D zz", "send"};
    for (const char* line : bad) {
        p.Write(std::string(line) + "\n");
        EXPECT_NE(p.ReadErrorLine().find("scrubber_sim: send"), std::string::npos) << line;
    }
    p.Write("send 81 1D 3 86 81 2\nsend 7FF\n");
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) {
        const uint8_t want[8] = {0x1D, 3, 0x86, 0x81, 2, 0, 0, 0};
        return Is(f, 0x081) && f.PayloadLength == 5 && std::equal(want, want + 8, f.Payload);
    }));
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x7FF) && f.PayloadLength == 0; }));
    bool refusedOnBus = false;
    for (const auto& f : ep.seen) refusedOnBus |= Is(f, 0x001) || Is(f, 0x000);  // 0x800 would read 0x000
    EXPECT_FALSE(refusedOnBus) << "no refused line reached the bus";

    p.Write("status\n");
    EXPECT_NE(p.ReadLine().find("node=29"), std::string::npos) << "still running";
    p.Write("quit\n");
    EXPECT_EQ(p.Wait(), 0);
}

// The output test against the program: a start fault, commands from the
// bus, the outputs line, a fault set at run time and the status fields.
TEST(SimBus, ProgramModelsTheOutputsAndReportsThem)
{
    TempDir bus;
    SimProcess p({"--bus", bus.path(), "--stdin-control", "--fault", "alarm:open"});
    ASSERT_TRUE(p.Started());
    RawEndpoint ep(bus.path());
    ASSERT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080); })) << "running";
    p.Write("outputs\n");
    EXPECT_EQ(p.ReadLine(), "pump=0 valve=0 vacuum=0 deck=0 brush=0 squeegee=0 brake=0 alarm=0 diag=0 ignored=0");

    ep.Send(MakeDataFrame(0x449, {3, 0x80, 1}));
    ep.Send(MakeDataFrame(0x449, {3, 0x80}));  // too short: ignored
    // Page 1 carries elements 0..5 in D2..D7: element 4 bit 6 is the open alarm.
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080, 1, 1) && f.Payload[6] == 0x40; }));
    p.Write("fault pump overload\noutputs\n");
    p.ReadLine();  // the fault is laid before the pump is commanded on
    ep.Send(MakeDataFrame(0x449, {3, 0x10, 5}));
    // Page 3 carries elements 12..17: element 13 bit 1 is the pump's overload.
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080, 1, 3) && f.Payload[3] == 0x02; }));
    p.Write("outputs\nstatus\n");
    EXPECT_EQ(p.ReadLine(), "pump=5 valve=0 vacuum=0 deck=0 brush=0 squeegee=0 brake=0 alarm=1 diag=1 ignored=1");
    EXPECT_NE(p.ReadLine().find(" pump=5 valve=0 vacuum=0 deck=0 brush=0 squeegee=0 brake=0 alarm=1 diag=1 ignored=1 "),
              std::string::npos);
    bool answered = false;
    for (const auto& f : ep.seen) answered |= f.Identifier != 0x080;
    EXPECT_FALSE(answered) << "no frame but the pages";
    p.Write("fault pump sometimes\n");
    EXPECT_NE(p.ReadErrorLine().find("scrubber_sim: fault"), std::string::npos);
    p.Write("quit\n");
    EXPECT_EQ(p.Wait(), 0);
}

// The miss trap against the program: bad lines refused on stderr, the trap
// in the status line, one line on stdout as it fires, the missed Off frame
// not applied, and the same frame taken once the outage is over.
TEST(SimBus, ProgramMissesTheTrappedFrameAndSaysSoOnStdout)
{
    TempDir bus;
    SimProcess p({"--bus", bus.path(), "--stdin-control"});
    ASSERT_TRUE(p.Started());
    RawEndpoint ep(bus.path());
    ASSERT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080); })) << "running";
    const CanFrameRecord off = MakeDataFrame(0x449, {3, 0x10, 0});
    // The outage is over once the machine no longer says it is silent (it
    // is deaf no longer than silent); the bus hands frames on through
    // threads of its own, so what arrives here says nothing of that.
    auto waitOutageOver = [&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            p.Write("status\n");
            if (p.ReadLine().find(" silent=off ") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };

    for (const char* bad : {"miss 0 449 03 10 00", "miss 20 800", "miss 20 449 0 1 2 3 4 5 6 7 8",
                            "page-then-miss 20 449 zz", "miss off 449"}) {
        p.Write(std::string(bad) + "\n");
        const std::string error = p.ReadErrorLine();
        EXPECT_TRUE(error.rfind("scrubber_sim: miss", 0) == 0 || error.rfind("scrubber_sim: page-then-miss", 0) == 0)
            << bad << ": " << error;
    }
    p.Write("miss 20 449 03 10 00\nstatus\n");
    EXPECT_NE(p.ReadLine().find(" trap=miss "), std::string::npos);
    ep.Send(MakeDataFrame(0x449, {3, 0x10, 5}));
    ep.Send(off);
    EXPECT_EQ(p.ReadLine(), "missed 449 03 10 00, silent and deaf for 20 ms");
    p.Write("outputs\nstatus\n");
    EXPECT_EQ(p.ReadLine(), "pump=5 valve=0 vacuum=0 deck=0 brush=0 squeegee=0 brake=0 alarm=0 diag=1 ignored=0");
    EXPECT_NE(p.ReadLine().find(" trap=off "), std::string::npos) << "fired once";

    ASSERT_TRUE(waitOutageOver());
    p.Write("page-then-miss 40 449 03 10 00\n");
    p.Write("status\n");  // the trap is armed once the status is read
    EXPECT_NE(p.ReadLine().find(" trap=page-then-miss "), std::string::npos);
    ep.Send(off);
    EXPECT_EQ(p.ReadLine(), "paged and missed 449 03 10 00, silent and deaf for 40 ms");

    ASSERT_TRUE(waitOutageOver());
    p.Write("miss 20 449 03 10 00\nmiss off\nstatus\n");
    EXPECT_NE(p.ReadLine().find(" trap=off "), std::string::npos);
    ep.Send(off);
    bool pumpOff = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pumpOff && std::chrono::steady_clock::now() < end) {
        p.Write("outputs\n");
        pumpOff = p.ReadLine().rfind("pump=0 ", 0) == 0;
    }
    EXPECT_TRUE(pumpOff) << "the Off frame taken with the trap disarmed";
    p.Write("quit\n");
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.RestOfOutput(), "") << "no other line";
}

TEST(SimBus, ProgramEndsAtEndOfInputWithStdinControl)
{
    TempDir bus;
    SimProcess p({"--bus", bus.path(), "--stdin-control"});
    ASSERT_TRUE(p.Started());
    RawEndpoint ep(bus.path());
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080); })) << "running";
    p.CloseInput();
    EXPECT_EQ(p.Wait(), 0);
}

TEST(SimBus, ProgramWithoutStdinControlIgnoresStdin)
{
    TempDir bus;
    SimProcess p({"--bus", bus.path()});
    ASSERT_TRUE(p.Started());
    p.Write("quit\n");
    p.CloseInput();
    RawEndpoint ep(bus.path());
    EXPECT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080); }));
    EXPECT_EQ(p.Wait(100), -1) << "still running after quit and end of input";
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(), 0) << "a termination request ends it cleanly";
}

// Ctrl+C ends a machine started in the foreground; one started as a
// script's background job (scripts/run.sh: SIGINT ignored) keeps playing, so
// that the tool the same Ctrl+C closes still reaches it with its Off
// commands; the script ends it after the tool.
TEST(SimBus, InterruptEndsTheProgramUnlessItWasStartedIgnored)
{
    for (bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "started with SIGINT ignored" : "SIGINT as usual");
        TempDir bus;
        SimProcess p({"--bus", bus.path()}, ignored);
        ASSERT_TRUE(p.Started());
        RawEndpoint ep(bus.path());
        ASSERT_TRUE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080); })) << "running";
        p.Signal(SIGINT);
        if (!ignored) {
            EXPECT_EQ(p.Wait(), 0);
            continue;
        }
        EXPECT_EQ(p.Wait(300), -1) << "ended by SIGINT";
        RawEndpoint later(bus.path());
        EXPECT_TRUE(later.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080); })) << "no longer playing";
        p.Signal(SIGTERM);
        EXPECT_EQ(p.Wait(), 0);
    }
}

TEST(SimBus, ProgramRefusesBadArgumentsAndAnExistingRecordFile)
{
    TempDir bus;
    const std::string record = bus.path() + "/old.txt";
    {
        std::ofstream(record) << "keep\n";
    }
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--bus", bus.path(), "--node", "300"}, 2},
        {{"--bogus"}, 2},
        {{"--bus", bus.path(), "--record", record}, 1},
    };
    for (const Case& c : cases) {
        SimProcess p(c.args);
        ASSERT_TRUE(p.Started());
        EXPECT_EQ(p.Wait(), c.exitCode);
    }
    EXPECT_EQ(ReadFile(record), "keep\n");
}

// The program as a forced controller's bootloader: silent until probed, and
// its flash on request.
TEST(SimBus, ProgramPlaysABootloader)
{
    TempDir bus;
    SimProcess p({"--bus", bus.path(), "--boot", "controller", "--stdin-control"});
    ASSERT_TRUE(p.Started());
    RawEndpoint ep(bus.path());
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!answered && std::chrono::steady_clock::now() < until) {  // until the program is up
        ep.Send(MakeDataFrame(0x048, {0, 0, 0, 0, 0, 0, 0, 0}));
        answered = ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x060, 0, 0x80); }, 100);
    }
    EXPECT_TRUE(answered);
    EXPECT_FALSE(ep.WaitFor([](const CanFrameRecord& f) { return Is(f, 0x080); }, 100)) << "no pages";
    const std::string flash = bus.path() + "/flash.bin";
    p.Write("flash " + flash + "\nstatus\n");
    const std::string status = p.ReadLine();
    EXPECT_NE(status.find("boot=controller boot-state=bootloader write=0"), std::string::npos) << status;
    EXPECT_TRUE(std::ifstream(flash).good());
    EXPECT_EQ(ReadFile(flash), "");  // no byte count given yet
    p.Write("quit\n");
    EXPECT_EQ(p.Wait(), 0);
}

}  // namespace
