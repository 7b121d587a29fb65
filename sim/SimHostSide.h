// The simulated controllers' side of the host request/reply protocol: the
// scrubber (drive) controller on identifier base 0x000 and CR1/CR2 on 0x300,
// each with its own setup variables, runtime values, error store, hour meter
// and setup EEPROM image, plus the faults a host's tests ask for (delay,
// drops, half replies, garbled or other answers, refused writes).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "can/AdapterRecords.h"
#include "sim/SimFrames.h"
#include "sim/SimOptions.h"

namespace sim {

struct SimSetupVariable {
    uint16_t id = 0;
    uint16_t value = 0;
    uint16_t min = 0;
    uint16_t max = 0;
};

// What the machine takes from a configuration database: the selected setup
// variable rows in row order and the runtime item numbers in row order.
struct SimParamRow {
    int32_t number = 0;
    int32_t dbMin = 0;
    int32_t dbMax = 0;
};
struct SimDatabase {
    std::vector<SimParamRow> params;
    std::vector<int32_t> runtimeItems;
};

constexpr int DefaultSetupVariables = 64;
constexpr int MaxSetupVariables = 255;
constexpr int LockCodeVariables = 4;
constexpr uint16_t LockCodeKinds[LockCodeVariables] = {1070, 1080, 1090, 1100};

// The listed setup variables of a controller with count entries: the rows of
// the database numbered 1..399 first, then the smallest unused numbers.
std::vector<SimSetupVariable> ListedSetupVariables(int count, const SimDatabase* db);

// The four lock-code characters.
SimSetupVariable LockCodeVariable(int k);

// One controller's stores.
struct SimHostStore {
    std::vector<SimSetupVariable> variables;  // by index, the lock codes included
    std::vector<int32_t> runtimeItems;
    std::array<uint8_t, 8> errors{0x4E, 0x23, 0x1A, 0x13, 0x77, 0, 0, 0};
    uint8_t newestError = 3;
    std::optional<uint8_t> errorCount;  // 8 unless set
    uint32_t hourMeterSeconds = 100'000'000;
    int hourParts = 4;
    std::array<uint8_t, 256> image{};
    bool customerByteWritten = false;
    bool writeMode = false;
    // A line being written: its address, and the first eight bytes once in.
    std::optional<uint8_t> lineAddress;
    std::optional<std::array<uint8_t, 8>> lineFirstWords;
    std::vector<std::pair<int, int>> setupWrites;  // (index, value) received
    std::vector<int> linesWritten;                 // addresses

    // count listed entries; lock codes at lockAt..lockAt+3.
    void Build(int count, int lockAt, const SimDatabase* db);
    // The value of runtime item k at time t (a status word among them).
    uint16_t RuntimeValue(int k, double tMs) const;
    uint8_t ImageByte(int address, uint8_t customerId) const;
};

// The faults and settings that the commands set, alike for every controller.
struct SimHostFaults {
    int delayMs = 0;        // every answer leaves this long after its request
    int resentDelayMs = 0;  // more for an answer to a request that is the one before again
    int randomMs = 0;       // more, a random 0..randomMs for each answer
    int duplicatesMs = 0;   // > 0: every answer goes out once more, a random 0..duplicatesMs later
    uint32_t seed = 1;      // of the random times
    int64_t drop = 0;
    int64_t half = 0;
    int64_t garble = 0;
    int64_t other = 0;
    int64_t refuse = 0;
    uint8_t refuseByte = 0;
    int copyLines = 16;  // EEPROM reads answered: the first N lines only
    enum class LineWrites { Answer, Silent, Refuse } lineWrites = LineWrites::Answer;
    // The drive takes setup line writes only after a write-mode request
    // (0x001 [node 03 18 00 01]); off: at any time.
    bool writeModeNeeded = true;
    std::map<int32_t, uint16_t> runtimePins;  // item -> raw value
    int runtimeItems = -1;                    // items offered; -1: all
};

class SimHostSide {
public:
    using Send = std::function<void(const CanFrameRecord&)>;

    explicit SimHostSide(const SimDatabase* db = nullptr);

    // Handles a host request of a playing controller at nowMs. True when the
    // frame is such a request (answered or not): it is then not echoed.
    bool Receive(const CanFrameRecord& f, double nowMs, const SimOptions& options, const SimIdentity& identity,
                 const Send& send);
    // Sends the delayed answers that are due at nowMs.
    void Flush(double nowMs, const Send& send);

    // Applies a command line. Returns nullopt when the line is no command of
    // this side, else the error text (empty when done). Identity changes
    // (variables, firmware) go to identity; a saved image carries customerId
    // at 0x2C until that byte is written.
    std::optional<std::string> Command(const std::string& line, SimIdentity& identity, uint8_t customerId = 0);
    // The 256-byte setup image of "drive", "cr1" or "cr2" as a copy reads it,
    // written to a file, or loaded from one (into every store when which is
    // empty). False with error when the file cannot be written or read or has
    // another size.
    bool SaveImage(const std::string& path, const std::string& which, uint8_t customerId, std::string& error) const;
    bool LoadImage(const std::string& path, const std::string& which, std::string& error);

    // Whether line writes need the write mode, the write mode, the setup
    // writes received and the lines written.
    std::string Status() const;

    SimHostStore& Drive() { return drive_; }
    SimHostStore& Cr(int node) { return node == 2 ? cr2_ : cr1_; }
    // The node byte CR1 announces itself and answers with (1, or 0 as older ones do).
    uint8_t Cr1Node() const { return cr1Node_; }
    CanFrameRecord CrIdentityReply(uint8_t node, const SimIdentity& id) const;
    const SimHostFaults& Faults() const { return faults_; }
    int SetupVariables() const { return count_; }
    void SetDatabase(const SimDatabase* db);

private:
    void Rebuild();
    bool DriveRequest(const CanFrameRecord& f, double nowMs, const SimOptions& o, const SimIdentity& id,
                      std::vector<CanFrameRecord>& out);
    bool CrRequest(const CanFrameRecord& f, double nowMs, const SimOptions& o, const SimIdentity& id,
                   std::vector<CanFrameRecord>& out);
    void Answer(std::vector<CanFrameRecord> frames, CanFrameRecord otherAnswer, double nowMs, const Send& send);

    std::optional<SimDatabase> db_;
    int count_ = DefaultSetupVariables;
    int lockAt_ = -1;  // -1: the family's default place
    SimHostStore drive_, cr1_, cr2_;
    int lineCr_ = 0;  // the CR that got the first frame of a line write
    uint8_t cr1Node_ = 1;
    SimHostFaults faults_;
    struct Pending {
        double dueMs;
        CanFrameRecord frame;
    };
    std::deque<Pending> pending_;
    std::vector<uint8_t> lastAnswered_;  // the request frame that brought the last answer
    std::mt19937 random_{1};
};

// Host commands given as start options ("--drop 1", "--setup-variables 210",
// "--errors 1 2 3 4 5 6 7 8 3"): takes them out of args and returns them as
// command lines. A bad one sets error. "--config FILE" is taken out into
// configFile (the database the stores are built from).
std::vector<std::string> ExtractHostOptions(std::vector<std::string>& args, std::string& error,
                                            std::optional<std::string>* configFile = nullptr);

std::string HostHelpText();

}  // namespace sim
