// Simulated machine: plays the controllers on a virtual bus.
#include "sim/SimMachine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "can/ControlCAN.h"
#include "can/ControlCanCore.h"
#include "sim/SimFiles.h"

namespace sim {

// Each DirectAdapter method passes its arguments unchanged to the ControlCAN function of the same
// name and returns that result; Start treats any return other than 1 as a failure.
int32_t DirectAdapter::OpenDevice(int32_t type, int32_t index, int32_t reserved)
{
    return VCI_OpenDevice(type, index, reserved);
}
int32_t DirectAdapter::CloseDevice(int32_t type, int32_t index)
{
    return VCI_CloseDevice(type, index);
}
int32_t DirectAdapter::InitCAN(int32_t type, int32_t index, int32_t channel, const CanInitRecord& init)
{
    return VCI_InitCAN(type, index, channel, &init);
}
int32_t DirectAdapter::StartCAN(int32_t type, int32_t index, int32_t channel)
{
    return VCI_StartCAN(type, index, channel);
}
int32_t DirectAdapter::Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames,
                                int32_t count)
{
    return VCI_Transmit(type, index, channel, frames, count);
}
int32_t DirectAdapter::Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                               int32_t waitMs)
{
    return VCI_Receive(type, index, channel, frames, capacity, waitMs);
}
int32_t DirectAdapter::ClearBuffer(int32_t type, int32_t index, int32_t channel)
{
    return VCI_ClearBuffer(type, index, channel);
}
int32_t DirectAdapter::ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error)
{
    return VCI_ReadErrInfo(type, index, channel, error);
}
int32_t DirectAdapter::GetReceiveNum(int32_t type, int32_t index, int32_t channel)
{
    return VCI_GetReceiveNum(type, index, channel);
}
// Gives the library's last error text, which Start's fail lambda appends to its message when it is
// not empty.
std::string DirectAdapter::BindError() const
{
    return controlcan::LastErrorText();
}

// This constructor owns its DirectAdapter and points adapter_ at it, so only this kind of machine
// exempts its process from the refuse-transmit fault in Start.
SimMachine::SimMachine(SimOptions options, SimIdentity identity)
    : engine_(options, identity), boot_(options.boot), ownAdapter_(new DirectAdapter), adapter_(ownAdapter_.get())
{
    WireBootloader();
}

// The caller keeps ownership of adapter. ownAdapter_ stays empty, so Start leaves the fault
// exemption alone and the machine's own transmits can be refused like any other.
SimMachine::SimMachine(SimOptions options, SimIdentity identity, connection::CanAdapter* adapter)
    : engine_(options, identity), boot_(options.boot), adapter_(adapter)
{
    WireBootloader();
}

// Links the engine to the bootloader. Every received frame is offered to the bootloader first,
// periodic broadcasts stop while the application is not running, and the engine's missed-frame
// lines are queued in reportsDue_ for Run to hand on.
void SimMachine::WireBootloader()
{
    // Runs inside Step, with the lock held.
    engine_.intercept = [this](const CanFrameRecord& f, double nowMs, connection::CanAdapter& bus) {
        // The node is copied on every frame, so a SetNode or SetOptions made between steps takes
        // effect with the next frame.
        boot_.SetNode(engine_.Options().node);
        return boot_.Receive(f, nowMs, bus);
    };
    engine_.broadcastsPaused = [this] { return !boot_.ApplicationRuns(); };
    engine_.onMissed = [this](const std::string& line) { reportsDue_.push_back(line); };
}

// Stopping here joins the thread before the members it uses are destroyed, and closes the device
// and the record file.
SimMachine::~SimMachine()
{
    Stop();
}

std::string SimMachine::Error() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

// running_ is read before the lock is taken, so a second Start returns true without touching the
// open device or the record file.
bool SimMachine::Start(const std::string& busDir)
{
    if (running_) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    error_.clear();
    busDir_ = busDir;
    const std::string interfaceName = engine_.Options().interfaceName;
    if (busDir.empty() && interfaceName.empty()) {
        error_ = "no bus directory or interface given";
        return false;
    }
    // The bus directory takes precedence over the interface name. For example, busDir "/tmp/bus"
    // gives "virtual:/tmp/bus", and an empty busDir gives the interface name unchanged. The value
    // is set before OpenDevice, and overwrite 1 replaces any earlier value.
    setenv("CONTROLCAN_CHANNEL0", busDir.empty() ? interfaceName.c_str() : ("virtual:" + busDir).c_str(), 1);
    // The machine's own transmits never take part in the refuse-transmit
    // fault injection, which is meant for the tools under test.
    if (ownAdapter_) controlcan::SetProcessExemptFromFaults(true);

    // Builds a message such as "VCI_InitCAN failed: <reason>" and returns false. Callers after a
    // successful open also close the device, so a failed Start leaves nothing open.
    auto fail = [&](const std::string& step) {
        error_ = step + " failed";
        const std::string why = adapter_->BindError();
        if (!why.empty()) error_ += ": " + why;
        return false;
    };
    // There is no close here, because the device never opened.
    if (adapter_->OpenDevice(SimDeviceType, SimDeviceIndex, 0) != 1) return fail("VCI_OpenDevice");
    CanInitRecord init = DefaultInitRecord();
    if (adapter_->InitCAN(SimDeviceType, SimDeviceIndex, SimChannel, init) != 1) {
        fail("VCI_InitCAN");
        adapter_->CloseDevice(SimDeviceType, SimDeviceIndex);
        return false;
    }
    if (adapter_->StartCAN(SimDeviceType, SimDeviceIndex, SimChannel) != 1) {
        fail("VCI_StartCAN");
        adapter_->CloseDevice(SimDeviceType, SimDeviceIndex);
        return false;
    }

    const std::string& path = engine_.Options().recordFile;
    if (!path.empty()) {
        // A record never replaces an existing file.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // On success fdopen takes over the descriptor. If it fails, the descriptor is closed by
        // hand below.
        if (fd >= 0) record_ = fdopen(fd, "w");
        if (!record_) {
            error_ = "cannot create record file " + path + ": " + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            adapter_->CloseDevice(SimDeviceType, SimDeviceIndex);
            return false;
        }
        // A new record starts with writing enabled again, even after an earlier one failed.
        recordFailed_ = false;
    }

    // The clock, the receive hook and startNs_ are all set before the thread exists, so the first
    // Step already measures time from this Start.
    engine_.RestartClock();
    engine_.onReceived = [this](double t, const CanFrameRecord& f) { OnReceived(t, f); };
    startNs_ = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                   .count();
    stop_ = false;
    running_ = true;
    // The lock is released first because Run takes mutex_ on every pass.
    lock.unlock();
    thread_ = std::thread([this] { Run(); });
    return true;
}

// The join happens before the lock is taken, because Run locks mutex_ on each pass; joining while
// holding the lock could wait forever.
void SimMachine::Stop()
{
    if (!running_) return;
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    adapter_->CloseDevice(SimDeviceType, SimDeviceIndex);
    if (record_) {
        // An fclose error is reported only if no write had already failed, so the first record
        // error stays in error_.
        if (std::fclose(record_) != 0 && !recordFailed_)
            error_ = "cannot write record file " + engine_.Options().recordFile + ": " + std::strerror(errno);
        record_ = nullptr;
    }
    running_ = false;
}

// Milliseconds since Start, as a double. For example, 2,500,000 ns after startNs_ gives 2.5.
double SimMachine::Now() const
{
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    return double(ns - startNs_) / 1e6;
}

// On each pass the engine and then the bootloader are stepped at the same time value. Due report
// lines and a copy of the report callback are taken under the lock. Lines collected while no
// callback is set are cleared without being shown.
void SimMachine::Run()
{
    std::vector<std::string> reports;
    std::function<void(const std::string&)> report;
    while (!stop_) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const double now = Now();
            engine_.Step(now, *adapter_);
            boot_.Step(now, *adapter_);
            if (!reportsDue_.empty()) {
                reports.swap(reportsDue_);
                report = report_;
            }
        }
        // Handed on without the lock, so a slow reader of the lines never
        // holds up a setter.
        if (report)
            for (const std::string& line : reports) report(line);
        reports.clear();
        report = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Keeps only the newest KeptFrames frames. Each line is flushed at once, so the file holds every
// frame received so far.
void SimMachine::OnReceived(double nowMs, const CanFrameRecord& f)
{
    // Runs inside Step, with the lock held.
    received_.push_back({nowMs, f});
    if (received_.size() > KeptFrames) received_.pop_front();
    if (record_ && !recordFailed_) {
        const std::string line = RecordLine(nowMs, f) + "\n";
        // After the first failure no further writes are tried, so the error is printed to stderr
        // only once per record.
        if (std::fputs(line.c_str(), record_) < 0 || std::fflush(record_) != 0) {
            recordFailed_ = true;
            error_ = "cannot write record file " + engine_.Options().recordFile + ": " + std::strerror(errno);
            std::fprintf(stderr, "scrubber_sim: %s\n", error_.c_str());
        }
    }
}

void SimMachine::SetOptions(const SimOptions& options)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.Options() = options;
}

void SimMachine::SetNode(uint8_t node)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.Options().node = node;
}

void SimMachine::SetCustomerId(uint8_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.Options().customerId = id;
}

// An interval of zero or less is ignored and the old one stays.
void SimMachine::SetPageInterval(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (ms > 0) engine_.Options().pageIntervalMs = ms;
}

bool SimMachine::SetSwitch(const std::string& what, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return ApplySwitch(engine_.Options(), what, on);
}

// Now reads only the clock, so it is called before the lock is taken. When the machine is not
// running, the silence is measured from time 0.
void SimMachine::Silence(double ms)
{
    const double now = running_ ? Now() : 0;
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.SilenceFor(now, ms);
}

void SimMachine::ArmMiss(const CanFrameRecord& frame, double ms, bool pageFirst)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.ArmMiss(frame, ms, pageFirst);
}

void SimMachine::DisarmMiss()
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.DisarmMiss();
}

void SimMachine::SetReports(std::function<void(const std::string& line)> report)
{
    std::lock_guard<std::mutex> lock(mutex_);
    report_ = std::move(report);
}

void SimMachine::InjectBadPage(uint8_t page)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.InjectBadPage(page);
}

void SimMachine::InjectCrBadIndex()
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.InjectCrBadIndex();
}

void SimMachine::SetFault(SimOutput output, SimFaultKind kind)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.Outputs().SetFault(output, kind);
}

std::string SimMachine::OutputsLine() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_.Outputs().Line();
}

// Returns false while stopped, without touching the adapter.
bool SimMachine::SendFrame(const CanFrameRecord& frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ && engine_.SendNow(frame, *adapter_);
}

void SimMachine::SendEvery(double ms, const CanFrameRecord& frame)
{
    const double now = running_ ? Now() : 0;
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.SendEvery(now, ms, frame);
}

// Only a virtual bus directory has the shared count file. A negative count is written as 0, so -5
// writes "0\n".
bool SimMachine::RefuseTransmits(int64_t count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (busDir_.empty()) {
        error_ = "refuse-transmits needs a bus directory";
        return false;
    }
    // Written beside the target and renamed over it, so an endpoint never
    // reads a half-written count.
    return ReplaceFile(busDir_ + "/refuse-transmit", std::to_string(count < 0 ? 0 : count) + "\n", "", error_);
}

SimOptions SimMachine::Options() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_.Options();
}

std::vector<ReceivedFrame> SimMachine::ReceivedFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {received_.begin(), received_.end()};
}

uint64_t SimMachine::FramesSent() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_.FramesSent();
}

// The trap field has three values: off when no miss is armed, page-then-miss, or miss. Text longer
// than the 320-byte buffer is cut off by snprintf.
std::string SimMachine::StatusLine() const
{
    const double now = running_ ? Now() : 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const SimOptions& o = engine_.Options();
    auto onOff = [](bool b) { return b ? "on" : "off"; };
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "node=%u customer=%u rate=%d scrubber=%s cr1=%s cr2=%s sepex=%s debug=%s answer=%s "
                  "silent=%s trap=%s sent=%llu received=%llu failed=%llu",
                  unsigned(o.node), unsigned(o.customerId), o.pageIntervalMs, onOff(o.scrubber), onOff(o.cr1),
                  onOff(o.cr2), onOff(o.sepex), onOff(o.debug), onOff(o.answerRequests), onOff(engine_.Silent(now)),
                  !engine_.MissArmed()       ? "off"
                  : engine_.MissPagesFirst() ? "page-then-miss"
                                             : "miss",
                  (unsigned long long)engine_.FramesSent(), (unsigned long long)engine_.FramesReceived(),
                  (unsigned long long)engine_.TransmitFailures());
    return std::string(buf) + " " + engine_.Outputs().Line() + " " + engine_.HostSide().Status() + " " +
           boot_.StatusLine();
}

// On failure the bootloader's message replaces error_, where Error can read it.
bool SimMachine::WriteFlash(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::string error;
    if (boot_.WriteFlash(path, error)) return true;
    error_ = error;
    return false;
}

void SimMachine::SetDatabase(const SimDatabase& db)
{
    std::lock_guard<std::mutex> lock(mutex_);
    engine_.HostSide().SetDatabase(&db);
}

// Returns nullopt for a line that is not a host command. Otherwise it returns the error text,
// which is empty on success.
std::optional<std::string> SimMachine::HostCommand(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_.HostCommand(line);
}

}  // namespace sim
