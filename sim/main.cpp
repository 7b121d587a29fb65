// scrubber_sim: the simulated machine as a program. See --help.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "connection/ProgramInfo.h"
#include "sim/SimConfig.h"
#include "sim/SimMachine.h"

namespace {

std::atomic<bool> g_stop{false};

extern "C" void OnSignal(int)
{
    g_stop = true;
}

// Carries out one command line; false when the program should end.
bool Execute(sim::SimMachine& m, const std::string& line)
{
    using K = sim::ControlCommand::Kind;
    const sim::ControlCommand c = sim::ParseControlLine(line);
    switch (c.kind) {
    case K::None: break;
    case K::Customer: m.SetCustomerId(uint8_t(c.value)); break;
    case K::Node: m.SetNode(uint8_t(c.value)); break;
    case K::Rate: m.SetPageInterval(int(c.value)); break;
    case K::Switch: m.SetSwitch(c.what, c.on); break;
    case K::Silent: m.Silence(double(c.value)); break;
    case K::BadPage: m.InjectBadPage(uint8_t(c.value)); break;
    case K::CrBadIndex: m.InjectCrBadIndex(); break;
    case K::RefuseTransmits:
        if (!m.RefuseTransmits(c.value)) std::fprintf(stderr, "scrubber_sim: %s\n", m.Error().c_str());
        break;
    case K::Status:
        std::printf("%s\n", m.StatusLine().c_str());
        std::fflush(stdout);
        break;
    case K::Flash:
        if (!m.WriteFlash(c.what)) std::fprintf(stderr, "scrubber_sim: %s\n", m.Error().c_str());
        break;
    case K::Send:
        if (!m.SendFrame(c.frame)) std::fprintf(stderr, "scrubber_sim: send: the frame could not be transmitted\n");
        break;
    case K::SendEvery: m.SendEvery(double(c.value), c.frame); break;
    case K::Miss:
    case K::PageThenMiss:
        if (c.value == 0)
            m.DisarmMiss();
        else
            m.ArmMiss(c.frame, double(c.value), c.kind == K::PageThenMiss);
        break;
    case K::Fault: m.SetFault(c.fault.output, c.fault.kind); break;
    case K::Outputs:
        std::printf("%s\n", m.OutputsLine().c_str());
        std::fflush(stdout);
        break;
    case K::Quit: return false;
    case K::Invalid:
        if (const auto hostError = m.HostCommand(line)) {
            if (!hostError->empty()) std::fprintf(stderr, "scrubber_sim: %s\n", hostError->c_str());
        } else {
            std::fprintf(stderr, "scrubber_sim: %s\n", c.error.c_str());
        }
        break;
    }
    return true;
}

// Reads command lines until quit, end of input or a signal.
void ReadCommands(sim::SimMachine& m)
{
    std::string pending;
    char buf[4096];
    while (!g_stop) {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const int r = poll(&p, 1, 100);
        if (r < 0) continue;  // interrupted; the loop test sees a signal
        if (r == 0) continue;
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0) continue;
        if (n == 0) {  // end of input: a last line without line end still counts
            if (!pending.empty()) Execute(m, pending);
            return;
        }
        pending.append(buf, size_t(n));
        size_t start = 0;
        for (size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = pending.substr(start, nl - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!Execute(m, line)) return;
        }
        pending.erase(0, start);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string hostError;
    std::optional<std::string> configFile;
    const std::vector<std::string> hostLines = sim::ExtractHostOptions(args, hostError, &configFile);
    const sim::ParsedArgs parsed = sim::ParseArgs(args);
    if (parsed.help) {
        std::fputs((sim::HelpText() + sim::HostHelpText()).c_str(), stdout);
        return 0;
    }
    if (!hostError.empty()) {
        std::fprintf(stderr, "scrubber_sim: %s\n", hostError.c_str());
        return 2;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "scrubber_sim: %s\n", parsed.error.c_str());
        return 2;
    }

    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // A SIGINT ignored from the start (a script's background job, as
    // scripts/run.sh starts the machine) stays ignored: Ctrl+C closes the
    // tool, which still reaches the machine with its Off commands.
    struct sigaction inherited {};
    if (sigaction(SIGINT, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN) sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    // The named database must be read; the default one beside the program is
    // used when it is there and can be read.
    std::optional<sim::SimDatabase> database;
    std::string databaseError;
    if (configFile) {
        database = sim::LoadSimDatabase(*configFile, databaseError);
        if (!database) {
            std::fprintf(stderr, "scrubber_sim: %s\n", databaseError.c_str());
            return 2;
        }
    } else {
        connection::SetProgramInvocation(argc > 0 ? argv[0] : "");
        const std::string beside = sim::ConfigDatabaseBesideProgram();
        if (access(beside.c_str(), R_OK) == 0) database = sim::LoadSimDatabase(beside, databaseError);
    }

    sim::SimMachine machine(parsed.options);
    if (database) machine.SetDatabase(*database);
    // A fired miss trap says so at once, for a test reading this output.
    machine.SetReports([](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    });
    for (const std::string& line : hostLines) {
        const auto error = machine.HostCommand(line);
        if (error && !error->empty()) {
            std::fprintf(stderr, "scrubber_sim: --%s: %s\n", line.c_str(), error->c_str());
            return 2;
        }
    }
    if (!machine.Start(parsed.options.busDir)) {
        std::fprintf(stderr, "scrubber_sim: %s\n", machine.Error().c_str());
        return 1;
    }
    if (parsed.options.stdinControl) {
        ReadCommands(machine);
    } else {
        while (!g_stop) usleep(100 * 1000);
    }
    machine.Stop();
    const std::string error = machine.Error();
    if (!error.empty()) {
        std::fprintf(stderr, "scrubber_sim: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
