// scrubber_sim in its own process on a test bus, its commands on its standard
// input and its standard output in a file, so that a test reads the answers
// to its `outputs` command: what the machine has left switched on.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/TestBus.h"

// The lines of a text file (none when it does not exist).
inline std::vector<std::string> FileLines(const std::string& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class SimMachineProcess {
public:
    // Raised: a machine starved of the processor would look lost to the tool.
    explicit SimMachineProcess(const TestBus& bus, std::vector<std::string> options = {"--stdin-control"},
                               Priority priority = Priority::Usual)
        : out_(OutFile(bus)), process_("/bin/sh", Args(bus, out_, options), {}, true, priority)
    {
    }
    pid_t pid() const { return process_.pid(); }
    // A command line (customer, silent, deaf, fault …).
    void Send(const std::string& line) { process_.Send(line); }
    // The machine's outputs line, asked now; empty when no answer came.
    std::string Outputs() { return Answer("outputs"); }
    // The line a command prints (outputs, status), asked now; empty when no
    // answer came.
    std::string Answer(const std::string& command)
    {
        using namespace std::chrono_literals;
        const std::size_t before = FileLines(out_).size();
        process_.Send(command);
        std::string line;
        WaitFor(
            [&] {
                const auto lines = FileLines(out_);
                if (lines.size() <= before) return false;
                line = lines.back();
                return true;
            },
            30s);
        return line;
    }
    // Whether the machine has printed a line that holds `text` (a fired
    // trap's "missed …" line, which comes without being asked).
    bool Printed(const std::string& text) const
    {
        for (const std::string& line : FileLines(out_))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // An output's value in an outputs line ("pump=5 valve=0 …"); -1 if absent.
    static int Value(const std::string& line, const std::string& output)
    {
        std::istringstream in(line);
        for (std::string field; in >> field;)
            if (field.starts_with(output + "=")) return std::stoi(field.substr(output.size() + 1));
        return -1;
    }
    static bool AllOff(const std::string& line)
    {
        for (const char* o : {"pump", "valve", "vacuum", "deck", "brush", "squeegee", "brake", "alarm"})
            if (Value(line, o) != 0) return false;
        return true;
    }
    static bool AnyOn(const std::string& line)
    {
        for (const char* o : {"pump", "valve", "vacuum", "deck", "brush", "squeegee", "brake", "alarm"})
            if (Value(line, o) > 0) return true;
        return false;
    }

private:
    // The file its standard output goes to: machine.out for the first machine
    // on the bus, machine-2.out for a second one, and so on (each claimed
    // before its machine starts).
    static std::string OutFile(const TestBus& bus)
    {
        for (int n = 1;; ++n) {
            const std::string file = bus.Dir() + (n == 1 ? "/machine.out" : "/machine-" + std::to_string(n) + ".out");
            if (std::filesystem::exists(file)) continue;
            std::ofstream{file};
            return file;
        }
    }
    static std::vector<std::string> Args(const TestBus& bus, const std::string& out,
                                         const std::vector<std::string>& options)
    {
        std::vector<std::string> args{"-c", "exec \"$0\" \"$@\" > '" + out + "'", BinFolder() + "/scrubber_sim"};
        for (const std::string& a : bus.SimArgs(options)) args.push_back(a);
        return args;
    }
    std::string out_;
    ChildProcess process_;
};
