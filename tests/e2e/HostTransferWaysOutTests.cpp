// The host communicator's setup transfers cut short from outside: a signal
// (a shutdown, a closing terminal) or a display that goes away during
// "Program" → "WRITE NOW", and a display that goes away during a copy; and
// the armed "WRITE NOW" clicked with the mouse where it is seen, at every
// access level. The program runs as delivered, in its own folder beside a
// fixture database, on a virtual bus with the simulated machine in its own
// process; its controls are worked by the driver preloaded into it
// (ClickDriver.cpp), and the machine's status line says whether the drive is
// still in write mode and which lines it wrote. Real time: the limits are
// generous and the tests wait for conditions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "connection/ControllerHeard.h"
#include "host/link/SetupFile.h"
#include "tests/support/AccessLevelDatabases.h"
#include "tests/support/BusTap.h"
#include "tests/support/Process.h"
#include "tests/support/SimMachineProcess.h"
#include "tests/support/TestBus.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XServer.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string Status(int status)
{
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    return "status " + std::to_string(status);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A field of the machine's status line ("drive.write-mode=on ..."); empty if absent.
std::string Field(const std::string& line, const std::string& name)
{
    std::istringstream in(line);
    for (std::string field; in >> field;)
        if (field.starts_with(name + "=")) return field.substr(name.size() + 1);
    return {};
}

// The distinct line addresses in a "drive.lines=00,10,10,20" field.
std::set<std::string> Lines(const std::string& field)
{
    std::set<std::string> out;
    std::istringstream in(field);
    for (std::string a; std::getline(in, a, ',');)
        if (!a.empty()) out.insert(a);
    return out;
}

// The lines a partial-setup line says were written, low and high: "(5 of 16
// lines written)", or with the line on its way "(5 or 6 of 16 lines
// written)"; -1 when it says none.
std::pair<int, int> LinesSaid(const std::string& line)
{
    const std::size_t at = line.find("partial setup (");
    if (at == std::string::npos) return {-1, -1};
    const char* from = line.c_str() + at;
    int low = -1, high = -1;
    if (std::sscanf(from, "partial setup (%d or %d of 16 lines written)", &low, &high) == 2) return {low, high};
    if (std::sscanf(from, "partial setup (%d of 16 lines written)", &low) == 1) return {low, low};
    return {-1, -1};
}

// The error output's lines that start so.
std::vector<std::string> LinesStarting(const std::string& path, const std::string& head)
{
    std::vector<std::string> out;
    for (const std::string& line : FileLines(path))
        if (line.starts_with(head)) out.push_back(line);
    return out;
}

// The text of a setup file of this 256-byte image for the simulated drive.
std::string SetupText(const std::string& image)
{
    std::string text = host::SetupHeaderLine({29, 3, 12, 64});
    for (int line = 0; line < host::kSetupDataLines; ++line) {
        host::EepromLineBytes b{};
        b[1] = uint8_t(line * 16);
        for (int k = 0; k < 16; ++k) b[size_t(2 + k)] = uint8_t(image[size_t(line * 16 + k)]);
        text += host::SetupDataLine(b);
    }
    return text;
}

// VELKOR_HOST_CAN started through a link in its own folder (its working
// folder too: the setup files are listed and made there) with the sample
// database, connected to the drive through our adapter library (or `library`
// in front of it); its error output kept in a file. Raised, the program and
// the machine run before other work on the computer.
class HostOnBus {
public:
    explicit HostOnBus(const std::vector<std::string>& display, const std::string& database = "config-english.mdb",
                       const std::string& library = BinFolder() + "/libControlCAN.so",
                       Priority priority = Priority::Usual)
        : machine(bus, {"--stdin-control"}, priority)
    {
        fs::copy_file(std::string(FIXTURE_DIR) + "/" + database, folder.path() + "/config.mdb");
        fs::create_symlink(BinFolder() + "/VELKOR_HOST_CAN", folder.path() + "/VELKOR_HOST_CAN");
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::vector<std::string> env{"CONTROLCAN_CHANNEL0=" + bus.Channel(),
                                     "CONTROLCAN_LIBRARY=" + library,
                                     std::string("LD_PRELOAD=") + CLICK_DRIVER,
                                     "CLICK_DRIVER_DIR=" + driver.path(),
                                     "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0",
                                     "LATE_TRANSMIT_LOG=" + driver.path() + "/late-transmit.log"};
        env.insert(env.end(), display.begin(), display.end());
        tool = std::make_unique<ChildProcess>(
            "/bin/sh",
            std::vector<std::string>{"-c", "cd \"$0\" && exec ./VELKOR_HOST_CAN 2> \"$1\"", folder.path(), errors()},
            env, false, priority);
    }
    std::string errors() const { return driver.path() + "/errors.txt"; }

    // A request to the driver, put in place whole; true once done.
    bool Ask(const std::string& request, const std::string& contents = {})
    {
        const std::string file = driver.path() + "/" + request;
        std::ofstream(driver.path() + "/.request") << contents;
        fs::rename(driver.path() + "/.request", file);
        return WaitFor([&] { return !fs::exists(file); }, 60s);
    }
    bool Click(const std::string& name) { return Ask("click-" + name); }
    // The shown control's text (line ends as blanks), asked now; unset when
    // the window did not answer.
    std::optional<std::string> Text(const std::string& name)
    {
        if (!Ask("text-" + name)) return std::nullopt;
        std::optional<std::string> text;
        for (const std::string& line : FileLines(driver.path() + "/texts"))
            if (line.starts_with(name + "\t")) text = line.substr(name.size() + 1);
        return text;
    }
    // Where the shown control's centre is on the screen.
    std::optional<std::pair<int, int>> Place(const std::string& name)
    {
        if (!Ask("place-" + name)) return std::nullopt;
        for (const std::string& line : FileLines(driver.path() + "/places")) {
            std::istringstream in(line);
            std::string control;
            int x = 0, y = 0;
            if (in >> control >> x >> y && control == name) return std::pair{x, y};
        }
        return std::nullopt;
    }
    // The boxes the driver answered: title, a tab, the text.
    std::vector<std::string> Boxes() const { return FileLines(driver.path() + "/boxes"); }

    // The machine's status line, asked now.
    std::string MachineStatus()
    {
        const std::size_t before = FileLines(bus.Dir() + "/machine.out").size();
        machine.Send("status");
        std::string line;
        WaitFor(
            [&] {
                const auto lines = FileLines(bus.Dir() + "/machine.out");
                for (std::size_t k = before; k < lines.size(); ++k)
                    if (lines[k].starts_with("node=")) return !(line = lines[k]).empty();
                return false;
            },
            30s);
        return line;
    }
    // The drive's setup image now.
    std::string DriveImage()
    {
        const std::string file = driver.path() + "/image-" + std::to_string(++images_) + ".img";
        machine.Send("image-save " + file);
        return WaitFor([&] { return SimCommandTaken(file); }, 30s) ? ReadAll(file) : std::string();
    }

    // Connected, "Setup Transfer" chosen.
    bool OnTransferPanel()
    {
        return WaitFor([&] { return BusEndpointsOf(bus.Dir(), tool->pid()) > 0; }, 60s) && Click("DC_Connect") &&
               Click("EE_xfer_mode");
    }

    // The names in the program's folder that hold `part` (a copy's hidden
    // temporary file ".NAME.stu-XXXXXX" among them).
    std::vector<std::string> FilesWith(const std::string& part) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().find(part) != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }

    // Connected, "Copy", `name` typed, the drive answering 150 ms late (the
    // copy takes a few seconds), "READ AND SAVE": empty once the copy's
    // temporary file is there, else the step that did not come.
    std::string CopyingSlowly(const std::string& name)
    {
        if (!OnTransferPanel()) return "never connected: " + ReadAll(errors());
        if (!Click("EE_read_button") || !Ask("type-EE_save_textbox", name)) return "no name box";
        machine.Send("delay 150");
        if (!Click("EE_xfer_button")) return "no READ AND SAVE";
        const bool begun = WaitFor(
            [&] {
                const auto names = FilesWith(name + ".stu");
                return names.size() == 1 && names[0].starts_with("." + name + ".stu-");
            },
            60s);
        return begun ? std::string() : "the copy never began";
    }

    // "Program" → "WRITE NOW" of a file that differs from the drive in 15 of
    // its 16 lines (line 0x20, the customer id's, stays), the drive told
    // `command` first (a delay), and the confirmation answered: empty then,
    // else the step that did not come. `before` gets the drive's image,
    // `image` the file's.
    std::string StartWriting(std::string& before, std::string& image, const std::string& command = {})
    {
        before = DriveImage();
        if (before.size() != 256u) return "no image of the drive";
        image = before;
        for (int k = 0; k < 256; ++k)
            if (k / 16 != 2) image[size_t(k)] = char(image[size_t(k)] ^ 0x5A);
        std::ofstream(folder.path() + "/new.stu", std::ios::binary) << SetupText(image);
        if (!OnTransferPanel()) return "never connected: " + ReadAll(errors());
        if (!Click("EE_write_button") || !Ask("pick-EE_write_fileselect", "new.stu")) return "no file to pick";
        if (!command.empty()) machine.Send(command);
        if (!Click("EE_xfer_button")) return "no WRITE NOW";
        if (!Ask("answer-box")) return "no confirmation: " + ReadAll(errors());
        return {};
    }

    // The same, the drive answering each line 300 ms late (the write takes
    // about six seconds), until the drive is in write mode with three lines
    // written: empty then, else the step that did not come. `status` gets the
    // machine's last status.
    std::string WritingSlowly(std::string& before, std::string& image, std::string& status)
    {
        if (std::string failed = StartWriting(before, image, "delay 300"); !failed.empty()) return failed;
        const bool writing = WaitFor(
            [&] {
                status = MachineStatus();
                return Field(status, "drive.write-mode") == "on" && Lines(Field(status, "drive.lines")).size() >= 3;
            },
            120s);
        return writing ? std::string() : "not writing: " + status;
    }

    // The drive paging every pageMs ms (deaf while silent where asked), then
    // "WRITE NOW" as StartWriting starts it, until `tap` sees the drive
    // acknowledge the last line (0x091 after the last line's request): when
    // it did; unset, with `failed` saying why, where a step did not come.
    std::optional<std::chrono::steady_clock::time_point> WrittenToTheLastAck(BusTap& tap, int pageMs, bool deaf,
                                                                             std::string& failed)
    {
        if (pageMs != 10) machine.Send("rate " + std::to_string(pageMs));
        if (deaf) machine.Send("deaf on");
        std::string before, image;
        if (!(failed = StartWriting(before, image)).empty()) return std::nullopt;
        std::optional<std::chrono::steady_clock::time_point> ackAt;
        tap.CollectUntil(
            [&ackAt](const std::vector<TimedFrame>& frames) {
                bool last = false;
                for (const TimedFrame& f : frames) {
                    if (f.frame.Identifier == 0x00A && f.frame.Payload[0] == 0x02 && f.frame.Payload[3] == 0xF0)
                        last = true;
                    if (last && f.frame.Identifier == 0x091) return (ackAt = f.at).has_value();
                }
                return false;
            },
            120s);
        if (!ackAt) failed = "the last line was never acknowledged";
        return ackAt;
    }

    TestBus bus;
    TempDir folder, driver;
    SimMachineProcess machine;
    std::unique_ptr<ChildProcess> tool;

private:
    int images_ = 0;
};

}  // namespace

namespace {

#define SKIP_ON_SOCKETCAN() \
    if (!TestBus().Virtual()) GTEST_SKIP() << "endpoints are seen on a virtual bus only"

// What a written download's way out left, once the program has ended, judged
// as every such end is: the drive holds the 16 lines; an exit 0 only with the
// drive out of write mode and nothing said, else an exit 1 with the download's
// line. Gives the exit status and the "Setup download" lines said.
struct WriteEnd {
    int status;
    std::vector<std::string> said;
    bool clean() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};
WriteEnd ExpectWrittenEndSafe(HostOnBus& run)
{
    WriteEnd end{run.tool->Stop(), LinesStarting(run.errors(), "Setup download")};
    const std::string status = run.MachineStatus();
    EXPECT_EQ(Lines(Field(status, "drive.lines")).size(), 16u) << status;
    if (end.clean()) {
        EXPECT_EQ(Field(status, "drive.write-mode"), "off") << status;
        EXPECT_TRUE(end.said.empty()) << ReadAll(run.errors());
    } else {
        EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 1) << Status(end.status);
        EXPECT_FALSE(end.said.empty()) << ReadAll(run.errors());
    }
    return end;
}

enum class WayOut { Sigterm, SigtermAndSighup, SecondSigtermAtTheBox, DisplayLost, CtrlZ };
struct WayOutRow {
    const char* name;
    WayOut way;
};

class WriteCutShort : public ::testing::TestWithParam<WayOutRow> {};

// "Program" → "WRITE NOW" of a file that differs from the drive in 15 of its
// 16 lines, the drive answering each line 300 ms late (the write takes about
// six seconds); a few lines in, the way out. The drive is out of write mode,
// the program said how many lines it holds (a box where the display is still
// there, the error output always), what it said is what the drive holds, and
// the status is 1.
TEST_P(WriteCutShort, EndsTheWriteModeSaysWhatTheDriveHoldsAndExitsOne)
{
    SKIP_ON_SOCKETCAN();
    const WayOut way = GetParam().way;
    // A display: the confirmation and the close's box are boxes to answer.
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    HostOnBus run(display.Environment());
    std::string before, image, status;
    ASSERT_EQ(run.WritingSlowly(before, image, status), "");

    if (way == WayOut::DisplayLost) {
        display.Kill();
    } else if (way == WayOut::CtrlZ) {
        // Ctrl+Z: the line before the program stops, the drive out of write
        // mode while it is stopped; the box after the continue, and no line
        // goes out by itself; a later SIGTERM ends it with 1.
        kill(run.tool->pid(), SIGTSTP);
        ASSERT_TRUE(WaitFor(
            [&] { return ReadAll(run.errors()).find("Setup download interrupted") != std::string::npos; }, 60s));
        ASSERT_TRUE(WaitFor([&] { return Field(status = run.MachineStatus(), "drive.write-mode") == "off"; }, 60s))
            << status;
        const std::string linesWhileStopped = Field(status, "drive.lines");
        kill(run.tool->pid(), SIGCONT);
        ASSERT_TRUE(run.Ask("answer-box")) << "no box after the continue";
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(Field(run.MachineStatus(), "drive.lines"), linesWhileStopped) << "a line went out after the continue";
        kill(run.tool->pid(), SIGTERM);
    } else {
        kill(run.tool->pid(), SIGTERM);
        if (way == WayOut::SigtermAndSighup) kill(run.tool->pid(), SIGHUP);
        if (way == WayOut::SecondSigtermAtTheBox) {
            // The line comes just before the box: the close is waiting there.
            ASSERT_TRUE(
                WaitFor([&] { return ReadAll(run.errors()).find("Setup download") != std::string::npos; }, 60s));
            kill(run.tool->pid(), SIGTERM);
        }
        ASSERT_TRUE(run.Ask("answer-box")) << "no box at the close";
    }
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running";
    const int ended = run.tool->Stop();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 1) << Status(ended);
    EXPECT_EQ(0, BusEndpointsOf(run.bus.Dir(), run.tool->pid())) << "the adapter was left open";

    status = run.MachineStatus();
    EXPECT_EQ(Field(status, "drive.write-mode"), "off") << status;
    const std::set<std::string> written = Lines(Field(status, "drive.lines"));
    const std::string after = run.DriveImage();
    ASSERT_EQ(after.size(), 256u);
    std::set<std::string> changed;
    for (int line = 0; line < 16; ++line) {
        const std::string held = after.substr(size_t(line) * 16, 16);
        if (held == image.substr(size_t(line) * 16, 16) && held != before.substr(size_t(line) * 16, 16)) {
            char address[4];
            std::snprintf(address, sizeof address, "%02X", unsigned(line * 16));
            changed.insert(address);
        } else {
            EXPECT_EQ(held, before.substr(size_t(line) * 16, 16)) << "line " << line << " is neither old nor new";
        }
    }
    // Line 0x20 is written with what it held: not counted as changed.
    std::set<std::string> writtenChanged = written;
    writtenChanged.erase("20");
    EXPECT_EQ(changed, writtenChanged);

    // Said once on the error output: the lines the drive confirmed, and the
    // one on its way when the program ended, perhaps written too: never fewer
    // than the drive holds.
    const std::vector<std::string> said = LinesStarting(run.errors(), "Setup download interrupted");
    ASSERT_EQ(said.size(), 1u) << ReadAll(run.errors());
    EXPECT_TRUE(said[0].starts_with("Setup download interrupted: the controller now holds a partial setup ("))
        << said[0];
    EXPECT_TRUE(said[0].ends_with(" of 16 lines written). Write the setup file again.")) << said[0];
    const auto [low, high] = LinesSaid(said[0]);
    EXPECT_GE(low, 2) << said[0];
    EXPECT_LE(low, int(written.size())) << said[0];
    EXPECT_GE(high, int(written.size())) << said[0];
    EXPECT_LE(high, low + 1) << said[0];
    if (way != WayOut::DisplayLost) {
        ASSERT_FALSE(run.Boxes().empty());
        EXPECT_EQ(run.Boxes().back(), "SETUP DOWNLOAD INTERRUPTED\t" + said[0]);
    }
}

INSTANTIATE_TEST_SUITE_P(WaysOut, WriteCutShort,
                         ::testing::Values(WayOutRow{"Sigterm", WayOut::Sigterm},
                                           WayOutRow{"SigtermAndSighupAtOnce", WayOut::SigtermAndSighup},
                                           WayOutRow{"SecondSigtermWhileTheBoxIsOpen", WayOut::SecondSigtermAtTheBox},
                                           WayOutRow{"DisplayLost", WayOut::DisplayLost},
                                           WayOutRow{"CtrlZThenContinuedThenSigterm", WayOut::CtrlZ}),
                         [](const auto& info) { return std::string(info.param.name); });

// A write that ends while the program runs, a few lines in: the link gone
// for 8 s (nothing either way), then back; or the drive no longer
// acknowledging its lines. The write times out and a box names the partial
// setup (never fewer lines than the drive holds), the same line on the error
// output; the drive ends out of write mode (at once where it is heard, else
// once the link is back); a later SIGTERM ends the program with status 1 and
// says nothing more.
struct WriteEndRow {
    const char* name;
    const char* machineCommand;  // a few lines in
    const char* why;             // in the box's first sentence
    bool owedWhileGone;          // the box says the write mode's end is owed
};
class WriteEndsWhileRunning : public ::testing::TestWithParam<WriteEndRow> {};

TEST_P(WriteEndsWhileRunning, BoxNamesThePartialSetupTheDriveLeavesWriteModeAndSigtermExitsOne)
{
    SKIP_ON_SOCKETCAN();
    const WriteEndRow& r = GetParam();
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    HostOnBus run(display.Environment());
    std::string before, image, status;
    ASSERT_EQ(run.WritingSlowly(before, image, status), "");
    run.machine.Send(r.machineCommand);

    ASSERT_TRUE(run.Ask("answer-box")) << "no box: " << ReadAll(run.errors());
    const std::vector<std::string> said = LinesStarting(run.errors(), "Setup download failed");
    ASSERT_EQ(said.size(), 1u) << ReadAll(run.errors());
    EXPECT_EQ(run.Boxes().back(), "SETUP DOWNLOAD FAILED\t" + said[0]);
    EXPECT_TRUE(said[0].starts_with(std::string("Setup download failed (") + r.why)) << said[0];
    EXPECT_EQ(said[0].find("may still be in write mode") != std::string::npos, r.owedWhileGone) << said[0];
    EXPECT_TRUE(said[0].ends_with("Write the setup file again.")) << said[0];

    ASSERT_TRUE(WaitFor([&] { return Field(status = run.MachineStatus(), "drive.write-mode") == "off"; }, 60s))
        << status;
    const std::set<std::string> written = Lines(Field(status, "drive.lines"));
    const auto [low, high] = LinesSaid(said[0]);
    EXPECT_GE(low, 2) << said[0];
    EXPECT_LE(low, int(written.size())) << said[0];
    EXPECT_GE(high, int(written.size())) << said[0];

    kill(run.tool->pid(), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running";
    const int ended = run.tool->Stop();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 1) << Status(ended);
    EXPECT_EQ(LinesStarting(run.errors(), "Setup download").size(), 1u) << ReadAll(run.errors());
}

INSTANTIATE_TEST_SUITE_P(Ends, WriteEndsWhileRunning,
                         ::testing::Values(WriteEndRow{"LinkGone8sThenBack", "silent 8000",
                                                       "the link to the controller was lost", true},
                                           WriteEndRow{"DriveStopsAcknowledging", "line-writes silent",
                                                       "the controller did not acknowledge", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Program" → "WRITE NOW", every line confirmed, and the adapter refuses
// every transmit from the last line's request on (a failing adapter, a cable
// pulled right after it): the host is stopped while the last line is on its
// way, the refusals are laid, and it goes on. Its write mode's end is refused:
// no success is claimed, and the drive stays in write mode. Refused to the
// end, a SIGTERM's close says that the controller may still be in write mode
// (box and error output) and exits 1. Refused for 10 s, during which the end
// goes again a few times a second and the window answers within 1 s every
// time it is asked, then taken again: the drive leaves write mode, the
// status says write mode ended, and the close exits 0, saying nothing.
class WholeWriteEndRefused : public ::testing::TestWithParam<bool> {};

TEST_P(WholeWriteEndRefused, NoSuccessAndTheCloseSaysWhatIsLeft)
{
    SKIP_ON_SOCKETCAN();
    const bool takenAgain = GetParam();
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    HostOnBus run(display.Environment());
    BusTap tap(run.bus.Tap());
    ASSERT_TRUE(tap.ok());
    std::string before, image, status;
    ASSERT_EQ(run.WritingSlowly(before, image, status), "");
    // The last line's three frames: its address, then its two halves.
    const auto lastLine = [](const std::vector<TimedFrame>& frames) {
        bool address = false;
        for (const TimedFrame& f : frames) {
            if (f.frame.Identifier == 0x00A && f.frame.Payload[0] == 0x02 && f.frame.Payload[3] == 0xF0) address = true;
            if (address && f.frame.Identifier == 0x00E) return true;
        }
        return false;
    };
    ASSERT_TRUE(tap.CollectUntil(lastLine, 120s)) << "the last line never went";
    // Its answer comes 300 ms later; the host is held until the refusals lie.
    kill(run.tool->pid(), SIGSTOP);
    constexpr long kLaid = 1'000'000;
    run.machine.Send("refuse-transmits " + std::to_string(kLaid));
    const bool laid = WaitFor([&] { return run.bus.RefusalsLeft() == kLaid; }, 30s);
    kill(run.tool->pid(), SIGCONT);
    ASSERT_TRUE(laid) << "no refusals laid";
    // The end is refused (it goes again a few times a second meanwhile).
    ASSERT_TRUE(WaitFor([&] { return run.bus.RefusalsLeft() < kLaid - 4; }, 60s)) << "nothing refused";
    status = run.MachineStatus();
    EXPECT_EQ(Field(status, "drive.write-mode"), "on") << status;
    EXPECT_EQ(Lines(Field(status, "drive.lines")).size(), 16u) << status;
    EXPECT_EQ(run.DriveImage(), image);

    if (takenAgain) {
        // The window's answer to a request, about every 0.2 s for 10 s.
        std::chrono::steady_clock::duration longest{};
        std::optional<std::string> shown;
        for (const auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
            const auto asked = std::chrono::steady_clock::now();
            ASSERT_TRUE(shown = run.Text("Status")) << "the window never answered";
            longest = std::max(longest, std::chrono::steady_clock::now() - asked);
            std::this_thread::sleep_for(200ms);
        }
        EXPECT_LT(longest, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
        EXPECT_TRUE(shown->ends_with("Write mode may still be open")) << *shown;
        run.machine.Send("refuse-transmits 0");
        ASSERT_TRUE(WaitFor([&] { return Field(status = run.MachineStatus(), "drive.write-mode") == "off"; }, 60s))
            << status;
        EXPECT_TRUE(WaitFor([&] { return (shown = run.Text("Status")) && shown->ends_with("Write mode ended"); }, 30s))
            << shown.value_or("(no answer)");
    }
    kill(run.tool->pid(), SIGTERM);
    if (!takenAgain) {
        ASSERT_TRUE(run.Ask("answer-box")) << "no box at the close: " << ReadAll(run.errors());
    }
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running";
    const int ended = run.tool->Stop();
    const std::vector<std::string> said = LinesStarting(run.errors(), "Setup download");
    if (takenAgain) {
        EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << Status(ended);
        EXPECT_TRUE(said.empty()) << ReadAll(run.errors());
    } else {
        EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 1) << Status(ended);
        const std::string text =
            "Setup download written (16 of 16 lines confirmed), but the controller may still be in write mode (the "
            "adapter refused its end). Switch the controller off and on.";
        EXPECT_EQ(said, std::vector<std::string>{text}) << ReadAll(run.errors());
        ASSERT_FALSE(run.Boxes().empty());
        EXPECT_EQ(run.Boxes().back(), "WRITE MODE NOT ENDED\t" + text);
        EXPECT_EQ(Field(run.MachineStatus(), "drive.write-mode"), "on");
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, WholeWriteEndRefused, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "TakenAgain10sLater" : "RefusedToTheClose"; });

// "Program" → "WRITE NOW", the drive paging every 10 or 500 ms; 0.05, 0.15 or
// 0.3 s after it acknowledged the last line (seen on the bus) it falls silent
// and deaf for 5 s, as behind a cut cable: the write mode's end goes into the
// silence (or just before it). No claim is made while the drive is in write
// mode: a SIGTERM during the silence says that the controller may still be
// in write mode and exits 1; after the silence the end goes again and the
// drive leaves write mode, the status says so, and a SIGTERM exits 0 saying
// nothing. Never an exit 0 with the drive in write mode.
struct SilenceRow {
    const char* name;
    int pageMs;
    int afterAckMs;
    bool closeInSilence;  // the SIGTERM 2 s into the silence, else once it is over
};

void PrintTo(const SilenceRow& r, std::ostream* os)
{
    *os << r.name;
}

class WriteModeEndIntoASilence : public ::testing::TestWithParam<SilenceRow> {};

TEST_P(WriteModeEndIntoASilence, NoExitZeroWithTheDriveInWriteMode)
{
    SKIP_ON_SOCKETCAN();
    const SilenceRow& r = GetParam();
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    HostOnBus run(display.Environment());
    BusTap tap(run.bus.Tap());
    ASSERT_TRUE(tap.ok());
    std::string failed, status;
    const auto ackAt = run.WrittenToTheLastAck(tap, r.pageMs, true, failed);
    ASSERT_TRUE(ackAt) << failed;
    std::this_thread::sleep_until(*ackAt + std::chrono::milliseconds(r.afterAckMs));
    run.machine.Send("silent 5000");
    const auto silentAt = std::chrono::steady_clock::now();

    const std::string notHeard =
        "Setup download written (16 of 16 lines confirmed), but the controller may still be in write mode (the "
        "controller was not heard when its end was sent). Switch the controller off and on.";
    if (r.closeInSilence) {
        // A claim that write mode ended rests on the drive out of it.
        std::this_thread::sleep_until(silentAt + 2s);
        const std::optional<std::string> shown = run.Text("Status");
        ASSERT_TRUE(shown) << "the window never answered";
        if (shown->ends_with("Write mode ended")) {
            EXPECT_EQ(Field(run.MachineStatus(), "drive.write-mode"), "off");
        }
        kill(run.tool->pid(), SIGTERM);
        ASSERT_TRUE(WaitFor(
            [&] { return !run.tool->Running() || !LinesStarting(run.errors(), "Setup download").empty(); }, 60s));
        if (!LinesStarting(run.errors(), "Setup download").empty()) {
            ASSERT_TRUE(run.Ask("answer-box")) << "no box at the close: " << ReadAll(run.errors());
            const std::string box = run.Boxes().back();
            if (box.starts_with("WRITE MODE NOT ENDED\t")) {
                EXPECT_EQ(box, "WRITE MODE NOT ENDED\t" + notHeard);
            }
        }
    } else {
        std::this_thread::sleep_until(silentAt + 5s);
        ASSERT_TRUE(WaitFor([&] { return Field(status = run.MachineStatus(), "drive.write-mode") == "off"; }, 60s))
            << status;
        // A download that succeeded says that its write mode ended. (On a
        // slow machine the drive's late answers may have put lines in doubt,
        // whose read-back the silence swallowed: the download failed, said so
        // and ends with status 1.)
        std::optional<std::string> shown;
        if (WaitFor([&] { return (shown = run.Text("Status")).has_value(); }, 30s) &&
            shown->starts_with("Successful Sending of")) {
            EXPECT_TRUE(
                WaitFor([&] { return (shown = run.Text("Status")) && shown->ends_with("Write mode ended"); }, 30s))
                << shown.value_or("(no answer)");
        }
        kill(run.tool->pid(), SIGTERM);
    }
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running";
    // Where it exits 1, the line is the written download's whose end was not
    // heard, or, where the close came before the download claimed success (or
    // a slow machine's download failed), what that download left.
    const WriteEnd end = ExpectWrittenEndSafe(run);
    if (!end.clean()) {
        for (const std::string& line : end.said) {
            if (line.starts_with("Setup download written")) {
                EXPECT_EQ(line, notHeard);
            }
        }
        if (!r.closeInSilence) {
            EXPECT_TRUE(end.said.size() == 1 && end.said[0].starts_with("Setup download failed ("))
                << ReadAll(run.errors());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteModeEndIntoASilence,
    ::testing::Values(SilenceRow{"At50ms10ms", 10, 50, false}, SilenceRow{"At150ms10ms", 10, 150, true},
                      SilenceRow{"At300ms10ms", 10, 300, false}, SilenceRow{"At50ms500ms", 500, 50, true},
                      SilenceRow{"At150ms500ms", 500, 150, false}, SilenceRow{"At300ms500ms", 500, 300, true}),
    [](const auto& info) { return std::string(info.param.name); });

// "Program" → "WRITE NOW" with the drive paging every 10, 100 or 500 ms;
// after it acknowledged the last line the bus is cut for 0.1 to 0.8 s (the
// bus folder moved away and back: nothing either way, as behind a cut cable),
// or the drive falls silent and deaf as long, aimed so that the write mode's
// end pair (about 0.4 s after the acknowledgement) goes out inside the
// outage; 0.3 s after it, a SIGTERM or the window's close. The drive ends out
// of write mode (the end went again once it was back) or the program exits 1
// with its line; never an exit 0, nor a status saying write mode ended, with
// the drive in write mode. Without an outage: one or two end pairs on the
// bus, the status says write mode ended and never that it may still be open,
// and the way out exits 0 saying nothing.
enum class Outage { None, CableCut, DriveSilent };
enum class EndWayOut { Sigterm, Close };
struct OutageRow {
    int pageMs;
    Outage outage;
    int ms;
    EndWayOut way;
};

std::string OutageRowName(const OutageRow& r)
{
    const char* outage = r.outage == Outage::None ? "Healthy" : r.outage == Outage::CableCut ? "Cut" : "Silent";
    const std::string ms = r.outage == Outage::None ? "" : std::to_string(r.ms) + "ms";
    return outage + ms + "Pages" + std::to_string(r.pageMs) + "ms" +
           (r.way == EndWayOut::Sigterm ? "Sigterm" : "Close");
}

void PrintTo(const OutageRow& r, std::ostream* os)
{
    *os << OutageRowName(r);
}

std::vector<OutageRow> OutageRows()
{
    std::vector<OutageRow> rows;
    for (int pageMs : {10, 100, 500}) {
        rows.push_back({pageMs, Outage::None, 0, EndWayOut::Sigterm});
        for (Outage outage : {Outage::CableCut, Outage::DriveSilent})
            for (int ms : {100, 300, 500, 800})
                for (EndWayOut way : {EndWayOut::Sigterm, EndWayOut::Close}) rows.push_back({pageMs, outage, ms, way});
    }
    return rows;
}

class WriteModeEndAcrossAnOutage : public ::testing::TestWithParam<OutageRow> {};

TEST_P(WriteModeEndAcrossAnOutage, NeverExitZeroNorEndedWithTheDriveInWriteMode)
{
    SKIP_ON_SOCKETCAN();
    const OutageRow& r = GetParam();
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    HostOnBus run(display.Environment());
    BusTap tap(run.bus.Tap());
    ASSERT_TRUE(tap.ok());
    std::string failed;
    const auto ackAt = run.WrittenToTheLastAck(tap, r.pageMs, r.outage == Outage::DriveSilent, failed);
    ASSERT_TRUE(ackAt) << failed;
    // The bus watched until then, so that the tap's times are the frames'.
    const auto watchUntil = [&tap](std::chrono::steady_clock::time_point until) {
        tap.CollectUntil([until](const std::vector<TimedFrame>&) { return std::chrono::steady_clock::now() >= until; },
                         60s);
    };
    constexpr int kPairAfterAckMs = 400;
    std::chrono::steady_clock::time_point outageEnds = *ackAt + std::chrono::milliseconds(kPairAfterAckMs);
    if (r.outage != Outage::None) {
        watchUntil(*ackAt + std::chrono::milliseconds(std::max(0, kPairAfterAckMs - r.ms * 4 / 10)));
        if (r.outage == Outage::DriveSilent) {
            run.machine.Send("silent " + std::to_string(r.ms));
            outageEnds = std::chrono::steady_clock::now() + std::chrono::milliseconds(r.ms);
        } else {
            const std::string away = run.bus.Dir() + ".away";
            fs::rename(run.bus.Dir(), away);
            std::this_thread::sleep_for(std::chrono::milliseconds(r.ms));
            fs::rename(away, run.bus.Dir());
            outageEnds = std::chrono::steady_clock::now();
        }
    }
    watchUntil(outageEnds + 300ms);

    std::optional<std::string> shown;
    if (r.outage == Outage::None) {
        // A healthy drive: the end is heard across within two pages.
        EXPECT_TRUE(WaitFor(
            [&] {
                shown = run.Text("Status");
                if (shown) {
                    EXPECT_EQ(shown->find("may still be open"), std::string::npos) << *shown;
                }
                return shown && shown->ends_with("Write mode ended");
            },
            30s))
            << shown.value_or("(no answer)");
        tap.CollectFor(200ms);
        const std::size_t ends = std::count_if(tap.frames.begin(), tap.frames.end(), [](const TimedFrame& f) {
            return f.frame.Identifier == 0x001 && f.frame.PayloadLength == 5 && f.frame.Payload[2] == 0x18 &&
                   f.frame.Payload[4] == 0;
        });
        EXPECT_TRUE(ends == 2 || ends == 4) << ends << " end frames";
    } else {
        // A claim that write mode ended rests on the drive out of it.
        shown = run.Text("Status");
        ASSERT_TRUE(shown) << "the window never answered";
        if (shown->ends_with("Write mode ended")) {
            EXPECT_EQ(Field(run.MachineStatus(), "drive.write-mode"), "off") << *shown;
        }
    }
    if (r.way == EndWayOut::Sigterm)
        kill(run.tool->pid(), SIGTERM);
    else
        ASSERT_TRUE(run.Ask("close-Wardex")) << "no main window to close";
    // A close that says what it leaves shows its box; answered, it ends.
    ASSERT_TRUE(
        WaitFor([&] { return !run.tool->Running() || !LinesStarting(run.errors(), "Setup download").empty(); }, 60s));
    if (run.tool->Running()) {
        ASSERT_TRUE(run.Ask("answer-box")) << "no box at the close: " << ReadAll(run.errors());
    }
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running";
    const WriteEnd end = ExpectWrittenEndSafe(run);
    if (!end.clean()) {
        EXPECT_NE(r.outage, Outage::None) << Status(end.status) << ": " << ReadAll(run.errors());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteModeEndAcrossAnOutage, ::testing::ValuesIn(OutageRows()),
                         [](const auto& info) { return OutageRowName(info.param); });

// What the late adapter's log (tests/can/LateTransmitLibrary.cpp) shows of
// the write mode's first two end frames: when the adapter took each, and
// whether a frame of the drive's own reached the program between the two
// later than kLeavesAdapterNs after the first was taken (one the program may
// count as the drive's after the first end frame); unset until the log holds
// both and the program took a frame of the drive's received after the
// second.
struct EndFramesTaken {
    int64_t firstNs = 0, secondNs = 0;
    bool driveHeardAfterTheMarginBetween = false;
};

std::optional<EndFramesTaken> LateAdapterEnd(const std::string& log, const std::string& endFrame)
{
    std::vector<int64_t> taken;
    struct Heard {
        int64_t low, high;
    };
    std::vector<Heard> heard;
    for (const std::string& line : FileLines(log)) {
        std::istringstream in(line);
        std::string kind, id, d0;
        int64_t low = 0, high = 0;
        if (line.starts_with("taken ") && line.ends_with(" " + endFrame) && in >> kind >> low) taken.push_back(low);
        // The drive's pages and replies: node 29 in D0.
        if (line.starts_with("received ") && in >> kind >> low >> high >> id >> d0 && d0 == "1D" &&
            (id == "080" || id == "081" || id == "087" || id == "097"))
            heard.push_back({low, high});
    }
    if (taken.size() < 2) return std::nullopt;
    EndFramesTaken end{taken[0], taken[1]};
    bool heardSince = false;
    for (const Heard& h : heard) {
        if (h.high > end.firstNs + connection::kLeavesAdapterNs && h.low < end.secondNs)
            end.driveHeardAfterTheMarginBetween = true;
        heardSince = heardSince || h.low > end.secondNs;
    }
    // Frames are taken in the order received: until one received after the
    // second end frame was taken, some from before may still be waiting.
    if (!heardSince) return std::nullopt;
    return end;
}

// One write through the late adapter, the trap laid, and the program ended
// with a SIGTERM; `inMargin`: the drive's page came within the margin (else
// the run shows nothing of the rule and only its steps are checked).
void WriteThroughALateAdapter(const XServer& display, bool& inMargin)
{
    inMargin = false;
    // Raised: the drive's page must come within the 4 ms the adapter's 6
    // leave of the margin, which a machine kept waiting by other work may
    // not keep.
    HostOnBus run(display.Environment(), "config-english.mdb", LATE_TRANSMIT_LIBRARY, Priority::Raised);
    const std::string log = run.driver.path() + "/late-transmit.log";
    BusTap tap(run.bus.Tap());
    ASSERT_TRUE(tap.ok());
    // The end frame: the drive's code 29 (0x1D), the setup write's service,
    // flag 0.
    const std::string endFrame = "001 1D 03 18 00 00";
    const std::string trap = "paged and missed " + endFrame + ", silent and deaf for 30 ms";
    run.machine.Send("page-then-miss 30 " + endFrame);
    std::string failed;
    ASSERT_TRUE(run.WrittenToTheLastAck(tap, 100, false, failed)) << failed;
    const std::string out = run.bus.Dir() + "/machine.out";
    const auto fired = [&] {
        const std::vector<std::string> lines = FileLines(out);
        return std::find(lines.begin(), lines.end(), trap) != lines.end();
    };
    ASSERT_TRUE(WaitFor(fired, 60s)) << "the trap never fired: " << ReadAll(out);
    std::optional<EndFramesTaken> end;
    ASSERT_TRUE(WaitFor([&] { return (end = LateAdapterEnd(log, endFrame)).has_value(); }, 60s))
        << "the end pair never went, or the drive was never heard after it";
    inMargin = !end->driveHeardAfterTheMarginBetween;

    // Once the drive is heard again the end goes once more; a claim that
    // write mode ended rests on the drive out of it.
    std::optional<std::string> shown;
    WaitFor([&] { return (shown = run.Text("Status")) && shown->ends_with("Write mode ended"); }, 30s);
    ASSERT_TRUE(shown) << "the window never answered";
    if (inMargin && shown->ends_with("Write mode ended")) {
        EXPECT_EQ(Field(run.MachineStatus(), "drive.write-mode"), "off") << *shown;
    }
    kill(run.tool->pid(), SIGTERM);
    ASSERT_TRUE(
        WaitFor([&] { return !run.tool->Running() || !LinesStarting(run.errors(), "Setup download").empty(); }, 60s));
    if (run.tool->Running()) {
        ASSERT_TRUE(run.Ask("answer-box")) << "no box at the close: " << ReadAll(run.errors());
    }
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running";
    if (inMargin) {
        ExpectWrittenEndSafe(run);
    } else {
        run.tool->Stop();
    }
}

// "Program" → "WRITE NOW" through an adapter that puts every frame on the
// bus 6 ms after its transmit took it (tests/can/LateTransmitLibrary.cpp in
// front of our library), the drive paging every 100 ms. As the write mode's
// first end frame reaches it, the drive sends one page at once and is silent
// and deaf for 30 ms, missing that frame and the pair's second: the page
// reaches the program while the end frame may still have been in the
// adapter, and is no frame of the drive's after it. The drive ends out of
// write mode (the end went again after its next page), or the program exits
// 1 with its line; never an exit 0, nor a status saying write mode ended,
// with the drive in write mode. A machine that sent its page too late (the
// program received it more than the margin after it handed the end frame
// over, before the pair's second: a drive that heard the frame and then
// missed it, which the program cannot tell) shows nothing of the rule: the
// write goes again, a few times at most.
TEST(WriteModeEndThroughALateAdapter, APageBeforeTheEndLeftTheAdapterDoesNotDeliverIt)
{
    SKIP_ON_SOCKETCAN();
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    constexpr int kWrites = 5;
    bool inMargin = false;
    for (int k = 0; k < kWrites && !inMargin; ++k) {
        SCOPED_TRACE("write " + std::to_string(k + 1));
        ASSERT_NO_FATAL_FAILURE(WriteThroughALateAdapter(display, inMargin));
    }
    EXPECT_TRUE(inMargin) << "in " << kWrites << " writes the drive's page never came within the margin";
}

// "Copy" with a typed name, the drive answering late; 0.8 s in, the link is
// gone for 2 s or 8 s: the machine silent (nothing either way), or the
// host's adapter gone (the bus unreachable for it). The copy ends with one
// box: the failure box naming the lost link, and no file; or, where the copy
// went on once the link was back, "EEPROM READ AND SAVED" with the drive's
// image. A link gone for longer than the copy's re-sends last always fails
// it. The program's close then exits 0.
enum class LinkGone { MachineSilent, AdapterGone };
struct CopyLinkRow {
    const char* name;
    LinkGone how;
    int ms;
    bool fails;  // the copy cannot have gone on
};

void PrintTo(const CopyLinkRow& r, std::ostream* os)
{
    *os << r.name;
}
class CopyCutByALostLink : public ::testing::TestWithParam<CopyLinkRow> {};

TEST_P(CopyCutByALostLink, EndsWithABoxAndTheImageOrNoFile)
{
    SKIP_ON_SOCKETCAN();
    const CopyLinkRow& r = GetParam();
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    HostOnBus run(display.Environment());
    const auto copyFiles = [&] { return run.FilesWith("cut.stu"); };
    ASSERT_EQ(run.CopyingSlowly("cut"), "");
    std::this_thread::sleep_for(800ms);
    if (r.how == LinkGone::MachineSilent) {
        run.machine.Send("silent " + std::to_string(r.ms));
    } else {
        const std::string away = run.bus.Dir() + ".away";
        fs::rename(run.bus.Dir(), away);
        std::this_thread::sleep_for(std::chrono::milliseconds(r.ms));
        fs::rename(away, run.bus.Dir());
    }
    ASSERT_TRUE(run.Ask("answer-box")) << "no box: " << ReadAll(run.errors());
    ASSERT_EQ(run.Boxes().size(), 1u) << ::testing::PrintToString(run.Boxes());
    const std::string box = run.Boxes().back();
    if (!r.fails && box == "EEPROM READ AND SAVED\tNew File Name cut.stu") {
        EXPECT_EQ(ReadAll(run.folder.path() + "/cut.stu"), SetupText(run.DriveImage()));
    } else if (r.fails) {
        EXPECT_TRUE(box.starts_with("EEPROM READ FAILED\tThe link to the controller was lost at EEPROM line ")) << box;
        EXPECT_TRUE(box.ends_with("No file was saved; copy again once the controller is heard.")) << box;
        EXPECT_TRUE(copyFiles().empty()) << copyFiles()[0];
    } else {
        // The link is judged lost by empty receive ticks: on a slow machine
        // fewer of them fit into 2 s, and the copy may fail instead on the
        // answers that came once the link was back.
        EXPECT_TRUE(box.starts_with("EEPROM READ FAILED\t")) << box;
        EXPECT_NE(box.find("No file was saved; copy again"), std::string::npos) << box;
        EXPECT_TRUE(copyFiles().empty()) << copyFiles()[0];
    }

    kill(run.tool->pid(), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running";
    const int ended = run.tool->Stop();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << Status(ended);
}

INSTANTIATE_TEST_SUITE_P(Lost, CopyCutByALostLink,
                         ::testing::Values(CopyLinkRow{"MachineSilent2s", LinkGone::MachineSilent, 2'000, false},
                                           CopyLinkRow{"MachineSilent8s", LinkGone::MachineSilent, 8'000, true},
                                           CopyLinkRow{"AdapterGone2s", LinkGone::AdapterGone, 2'000, false},
                                           CopyLinkRow{"AdapterGone8s", LinkGone::AdapterGone, 8'000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Copy" with a typed name, the drive answering late; the display goes away
// while the lines come in. The display plugin's exit() runs the safe stop:
// neither the new file nor its hidden temporary file is left in the folder.
TEST(CopyCutShort, DisplayLostLeavesNoFile)
{
    SKIP_ON_SOCKETCAN();
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    HostOnBus run(display.Environment());
    const auto copyFiles = [&] { return run.FilesWith("copy.stu"); };
    ASSERT_EQ(run.CopyingSlowly("copy"), "");
    display.Kill();
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running without its display";
    const int ended = run.tool->Stop();
    EXPECT_TRUE(WIFEXITED(ended)) << Status(ended);
    EXPECT_EQ(0, BusEndpointsOf(run.bus.Dir(), run.tool->pid())) << "the adapter was left open";
    EXPECT_TRUE(copyFiles().empty()) << copyFiles()[0];
}

// The download's armed action button ("开始导入", "WRITE NOW") at each access
// level a database holds: reached with "Setup Transfer" and "Program", or
// at the production level opened by the program itself once connected; and
// the first box its click brings.
struct MouseRow {
    const char* level;
    bool panelOpensItself;     // the production level's download needs no choosing
    const char* confirmation;  // the box's title; null: none, the check's refusal comes at once
};
const MouseRow kMouseRows[] = {
    {"0", false, "CONFIRM SETUP DOWNLOAD"},
    {"1", false, "CONFIRM SETUP DOWNLOAD"},
    {"2", false, "确认导入参数"},
    {"3", true, nullptr},
};

std::ostream& operator<<(std::ostream& out, const MouseRow& row)
{
    return out << "level " << row.level;
}

class ProgramWithTheMouse : public ::testing::TestWithParam<MouseRow> {};

// A setup file clicked: the armed button is clicked with the X server's
// pointer where its centre is seen, as a user clicks it (whatever lies in
// front of it there takes the click), and the download goes on: the
// confirmation comes, where the level asks for one. The file is no setup
// file: the check refuses it before anything is written.
TEST_P(ProgramWithTheMouse, ArmedWriteNowTakesAClickWhereItIsSeen)
{
    SKIP_ON_SOCKETCAN();
    const MouseRow& row = GetParam();
    const AccessLevelDatabase* at = DatabaseOfLevel(row.level);
    ASSERT_NE(at, nullptr);
    XServer display;
    ASSERT_TRUE(display.Started()) << "Xvfb did not start";
    HostOnBus run(display.Environment(), at->database);
    std::ofstream(run.folder.path() + "/drive.stu") << "not a setup\n";
    if (row.panelOpensItself) {
        ASSERT_TRUE(WaitFor([&] { return BusEndpointsOf(run.bus.Dir(), run.tool->pid()) > 0; }, 60s) &&
                    run.Click("DC_Connect"))
            << "never connected";
    } else {
        ASSERT_TRUE(run.OnTransferPanel()) << "never connected";
        ASSERT_TRUE(run.Click("EE_write_button"));
    }
    ASSERT_TRUE(run.Ask("pick-EE_write_fileselect", "drive.stu"));
    const auto place = run.Place("EE_xfer_button");
    ASSERT_TRUE(place) << "no armed button";
    ChildProcess pointer("/bin/sh",
                         {"-c", "exec xdotool mousemove --sync \"$0\" \"$1\" click 1", std::to_string(place->first),
                          std::to_string(place->second)},
                         display.Environment());
    ASSERT_TRUE(WaitFor([&] { return !pointer.Running(); }, 30s));
    const int clicked = pointer.Stop();
    ASSERT_TRUE(WIFEXITED(clicked) && WEXITSTATUS(clicked) == 0) << "xdotool: " << Status(clicked);
    // The boxes the click brings, answered in turn: the confirmation where
    // the level asks for one, then the check's refusal.
    std::vector<std::string> titles;
    if (row.confirmation) titles.push_back(row.confirmation);
    titles.push_back("FILE VERIFICATION ERROR");
    for (std::size_t k = 0; k < titles.size(); ++k)
        ASSERT_TRUE(run.Ask("answer-box"))
            << "no box " << titles[k] << " (the click did not reach the button?) " << ReadAll(run.errors());
    const std::vector<std::string> boxes = run.Boxes();
    ASSERT_EQ(boxes.size(), titles.size());
    for (std::size_t k = 0; k < titles.size(); ++k) EXPECT_TRUE(boxes[k].starts_with(titles[k])) << boxes[k];
    kill(run.tool->pid(), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !run.tool->Running(); }, 60s)) << "still running";
    const int ended = run.tool->Stop();
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << Status(ended);
    EXPECT_EQ(Field(run.MachineStatus(), "drive.write-mode"), "off");
}

INSTANTIATE_TEST_SUITE_P(AccessLevels, ProgramWithTheMouse, ::testing::ValuesIn(kMouseRows),
                         [](const auto& info) { return std::string(DatabaseOfLevel(info.param.level)->name); });

}  // namespace
