// The simulated bootloader: the download side of a controller or a control
// panel, stepped with the time like SimEngine. A controller is one node with
// an application and a bootloader: without a forced role the application
// runs, its hand-over request switches it into the bootloader on base 0x000,
// and a passed final check returns it to the application.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "connection/CanAdapter.h"
#include "protocol/Protocol.h"
#include "sim/SimBootFrames.h"

namespace sim {

struct BootOptions {
    enum class Role { None, Controller, Panel };
    Role role = Role::None;  // --boot: start in a forced bootloader
    int versionMajor = 2;    // --boot-version MAJ.MIN
    int versionMinor = 0;
    int pageCode = 64;             // --boot-page-code
    int deviceType = -1;           // --boot-type; -1: 94 controller, 95 panel
    std::set<std::string> refuse;  // --boot-refuse: requests never answered
    bool failFinal = false;        // --boot-fail-final
    int badPage = -1;              // --boot-bad-page N[:K]: page N judged bad ...
    int badPageTimes = -1;         // ... K times (-1: always)
    int64_t corruptOffset = -1;    // --boot-corrupt: flash byte stored wrong once
    int64_t dropAck = -1;          // --boot-drop-ack: chunk whose first acknowledgement is not sent
    int64_t loseChunk = -1;        // --boot-lose-chunk: chunk whose first transmission is ignored
    int lateMs = 0;                // --boot-late-ms: every answer this late
    int64_t stallAfter = -1;       // --boot-stall-after: silent after this many answered requests
    bool noReport = false;         // --boot-no-report
    bool echoWithStatus = false;   // --boot-echo-with-status
    std::string flashFile;         // --boot-flash
};

// The request names of --boot-refuse.
const std::set<std::string>& BootRequestNames();

// Reads args[i] (and its value) when it is a bootloader option; false when it
// is not one. A bad value sets error.
bool ParseBootArg(const std::vector<std::string>& args, size_t& i, BootOptions& o, std::string& error);
// The options' lines of the help text.
std::string BootHelpText();

class SimBootloader {
public:
    static constexpr int32_t FlashSize = 262144;

    explicit SimBootloader(BootOptions options = {});

    // The application's node, which the hand-over request names.
    void SetNode(uint8_t node) { node_ = node; }

    // A frame from the bus. True when the bootloader took it (every frame
    // while the bootloader runs, the hand-over request of the application);
    // false when the application should handle it.
    bool Receive(const CanFrameRecord& f, double nowMs, connection::CanAdapter& bus);
    // Sends what is due at nowMs: late answers, the bootloader's announcement.
    void Step(double nowMs, connection::CanAdapter& bus);

    // The application runs and sends its broadcasts.
    bool ApplicationRuns() const;
    bool InBootloader() const { return phase_ != Phase::Application; }

    const std::vector<uint8_t>& Flash() const { return flash_; }
    int32_t WritePosition() const { return writePos_; }
    uint32_t ByteCount() const { return byteCount_; }
    // Writes flash bytes 0 .. byte count - 1 to path through a temporary
    // file; false with error set when that fails.
    bool WriteFlash(const std::string& path, std::string& error) const;
    // One line: role, state, write position, page, last verdict.
    std::string StatusLine() const;
    const BootOptions& Options() const { return options_; }

private:
    enum class Phase { Application, Announcing, Bootloader };

    void Answer(const CanFrameRecord& f, double nowMs, connection::CanAdapter& bus);
    void Transmit(const CanFrameRecord& f, connection::CanAdapter& bus);
    bool Refused(const char* name) const { return options_.refuse.count(name) != 0; }
    bool Stalled() const { return options_.stallAfter >= 0 && answered_ >= options_.stallAfter; }
    bool PageChecks() const { return protocol::HasPageChecks(options_.versionMajor, options_.versionMinor); }
    int32_t PageBytes() const;
    int32_t DataLength() const { return dataEnded_ ? dataLength_ : int32_t(byteCount_); }
    int32_t SumOfPage(int32_t start) const;
    void Handle(const BootRequest& r, const uint8_t* payload, double nowMs, connection::CanAdapter& bus);
    void Chunk(const uint8_t* data, bool setB, double nowMs, connection::CanAdapter& bus);
    void Acknowledged(double nowMs, connection::CanAdapter& bus);
    void FinalCheck(uint32_t sum, double nowMs, connection::CanAdapter& bus);

    BootOptions options_;
    BootIds ids_;
    Phase phase_;
    uint8_t node_ = protocol::NodeScrubber;
    std::vector<uint8_t> flash_ = std::vector<uint8_t>(FlashSize, 0xFF);
    uint32_t startAddress_ = 0, byteSum_ = 0, byteCount_ = 0;
    int32_t writePos_ = 0;
    int32_t dataLength_ = 0;
    bool dataEnded_ = false;
    uint8_t setA_[32] = {}, setB_[32] = {};
    unsigned maskA_ = 0, maskB_ = 0;
    uint8_t lastChunk_[32] = {};
    bool lastChunkValid_ = false;
    int64_t answered_ = 0;
    int badPageCount_ = 0;
    bool corrupted_ = false, dropped_ = false, lost_ = false;
    int lastPage_ = 0;
    std::string lastVerdict_ = "none";
    double nextAnnounceMs_ = 0;
    struct Pending {
        double dueMs;
        CanFrameRecord frame;
    };
    std::deque<Pending> pending_;
};

}  // namespace sim
