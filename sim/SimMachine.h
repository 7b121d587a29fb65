// The simulated machine on a bus: opens channel 0 of the adapter library on a
// virtual bus and runs a SimEngine on its own thread until stopped. Every
// setter may be called from any thread while it runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection/CanAdapter.h"
#include "sim/SimBootloader.h"
#include "sim/SimEngine.h"

namespace sim {

struct ReceivedFrame {
    double timeMs = 0;  // since Start
    CanFrameRecord frame;
};

// connection::CanAdapter that calls the adapter library linked into this program.
class DirectAdapter : public connection::CanAdapter {
public:
    int32_t OpenDevice(int32_t type, int32_t index, int32_t reserved) override;
    int32_t CloseDevice(int32_t type, int32_t index) override;
    int32_t InitCAN(int32_t type, int32_t index, int32_t channel, const CanInitRecord& init) override;
    int32_t StartCAN(int32_t type, int32_t index, int32_t channel) override;
    int32_t Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames,
                     int32_t count) override;
    int32_t Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                    int32_t waitMs) override;
    int32_t ClearBuffer(int32_t type, int32_t index, int32_t channel) override;
    int32_t ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error) override;
    int32_t GetReceiveNum(int32_t type, int32_t index, int32_t channel) override;
    std::string BindError() const override;
};

class SimMachine {
public:
    // At most this many received frames are kept for ReceivedFrames(); the
    // oldest go first.
    static constexpr size_t KeptFrames = 100000;

    explicit SimMachine(SimOptions options = {}, SimIdentity identity = {});
    // Runs on `adapter` (not owned) instead of the library; tests only.
    SimMachine(SimOptions options, SimIdentity identity, connection::CanAdapter* adapter);
    ~SimMachine();
    SimMachine(const SimMachine&) = delete;
    SimMachine& operator=(const SimMachine&) = delete;

    // Points channel 0 at the virtual bus in busDir (CONTROLCAN_CHANNEL0),
    // or, with busDir empty, at the options' SocketCAN interface,
    // opens the adapter (type 4, index 0), initialises channel 0 to accept
    // every frame at 250 kbit/s in normal mode, starts it, opens the record
    // file when one is set, and starts the machine's thread. False with
    // Error() set when a step fails; nothing is left open then.
    bool Start(const std::string& busDir);
    // Stops the thread and closes the adapter and the record file.
    void Stop();
    bool Running() const { return running_; }
    std::string Error() const;

    // Replaces every setting; the bus directory and the record file only
    // count at the next Start.
    void SetOptions(const SimOptions& options);
    void SetNode(uint8_t node);
    void SetCustomerId(uint8_t id);
    void SetPageInterval(int ms);
    // "scrubber", "cr1", "cr2", "sepex", "debug", "answer"; false if unknown.
    bool SetSwitch(const std::string& what, bool on);
    void Silence(double ms);
    // The miss trap (the `miss` and `page-then-miss` commands; see
    // SimEngine::ArmMiss).
    void ArmMiss(const CanFrameRecord& frame, double ms, bool pageFirst);
    void DisarmMiss();
    // Where the lines the machine reports on its own go (a miss trap that
    // fired): called on the machine's thread, outside its lock, one line at
    // a time without its line end. Without one they are dropped.
    void SetReports(std::function<void(const std::string& line)> report);
    void InjectBadPage(uint8_t page);
    void InjectCrBadIndex();
    // Lays a fault on an output (SimFaultKind::None clears it).
    void SetFault(SimOutput output, SimFaultKind kind);
    // The outputs line (the `outputs` command).
    std::string OutputsLine() const;
    // Transmits one frame at once (the `send` command), also while the
    // machine is silent; false when the machine is not running or the
    // transmit failed.
    bool SendFrame(const CanFrameRecord& frame);
    // Sends the frame now and every ms milliseconds (the `send-every`
    // command), also while the machine is silent; 0 stops it.
    void SendEvery(double ms, const CanFrameRecord& frame);
    // Writes busDir/refuse-transmit with the count: the other endpoints' next
    // `count` transmits fail. False with Error() set when it cannot be written.
    bool RefuseTransmits(int64_t count);

    // A command of the controllers' host side; nullopt when the line is none,
    // else the error text (empty when done).
    // The configuration database the controllers' setup variables and runtime
    // items are built from (the stores are built anew).
    void SetDatabase(const SimDatabase& db);
    std::optional<std::string> HostCommand(const std::string& line);

    SimOptions Options() const;
    std::vector<ReceivedFrame> ReceivedFrames() const;
    uint64_t FramesSent() const;
    // Writes the bootloader's flashed bytes to path; false with Error() set
    // when that fails.
    bool WriteFlash(const std::string& path);

    // One line: the settings and counters, for the `status` command.
    std::string StatusLine() const;

private:
    void Run();
    double Now() const;
    void OnReceived(double nowMs, const CanFrameRecord& f);

    mutable std::mutex mutex_;
    SimEngine engine_;
    SimBootloader boot_;
    void WireBootloader();
    std::unique_ptr<DirectAdapter> ownAdapter_;
    connection::CanAdapter* adapter_ = nullptr;
    std::deque<ReceivedFrame> received_;
    std::vector<std::string> reportsDue_;  // filled inside Step, handed on after it
    std::function<void(const std::string&)> report_;
    std::FILE* record_ = nullptr;
    bool recordFailed_ = false;
    std::string error_;
    std::string busDir_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    int64_t startNs_ = 0;
};

}  // namespace sim
