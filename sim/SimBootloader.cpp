/*
 * Simulates a device's firmware bootloader on the bus, configured by the --boot options that
 * ParseBootArg fills. Receive feeds each incoming frame into a phase machine: Application waits
 * for a hand-over, Announcing repeats ready statuses, and Bootloader decodes requests through
 * ReadBootRequest and Handle. Data chunks are written into flash_ at writePos_, with page reports,
 * page checks and a final checksum comparing the flash against the sender's figures. Answers are
 * sent at once or queued in pending_ when delayed; Step must be called regularly to release the
 * queue and send announcements. The fault options refuse, delay, stall, drop, lose, corrupt or
 * misjudge individual answers and writes.
 */
#include "sim/SimBootloader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/SimEngine.h"
#include "sim/SimFiles.h"
#include "sim/SimOptions.h"

namespace sim {

using namespace protocol;

const std::set<std::string>& BootRequestNames()
{
    // Handle passes these same names to Refused, so each name must match one used there.
    static const std::set<std::string> names = {"probe", "enter", "version", "prepare", "start", "sum",
                                                "count", "data",  "end",     "page",    "final", "handover"};
    return names;
}

bool ParseBootArg(const std::vector<std::string>& args, size_t& i, BootOptions& o, std::string& error)
{
    const std::string& a = args[i];
    // False hands any non --boot argument, and at the end any unknown --boot option, to other
    // parsers; true means consumed, with error set on a bad value.
    if (a.rfind("--boot", 0) != 0) return false;
    auto value = [&](std::string& out) { return TakeValue(args, i, out, error); };
    auto integer = [&](int64_t lo, int64_t hi, int64_t& out) { return TakeInteger(args, i, lo, hi, out, error); };
    std::string v;
    int64_t n = 0;
    if (a == "--boot") {
        // A missing value still returns true so the argument is not handed on.
        if (!value(v)) return true;
        if (v == "controller")
            o.role = BootOptions::Role::Controller;
        else if (v == "panel")
            o.role = BootOptions::Role::Panel;
        else
            error = "--boot takes controller or panel, not '" + v + "'";
    } else if (a == "--boot-version") {
        if (!value(v)) return true;
        const size_t dot = v.find('.');
        const auto major = dot == std::string::npos ? std::nullopt : ParseInteger(v.substr(0, dot), 0, 255);
        const auto minor = dot == std::string::npos ? std::nullopt : ParseInteger(v.substr(dot + 1), 0, 255);
        if (!major || !minor) {
            error = "--boot-version takes MAJOR.MINOR (0..255 each), not '" + v + "'";
        } else {
            o.versionMajor = int(*major);
            o.versionMinor = int(*minor);
        }
    } else if (a == "--boot-page-code") {
        if (integer(0, 65535, n)) o.pageCode = int(n);
    } else if (a == "--boot-type") {
        if (integer(0, 255, n)) o.deviceType = int(n);
    } else if (a == "--boot-refuse") {
        if (!value(v)) return true;
        if (BootRequestNames().count(v))
            o.refuse.insert(v);
        else
            error =
                "--boot-refuse takes probe, enter, version, prepare, start, sum, count, data, end, page, final "
                "or handover, not '" +
                v + "'";
    } else if (a == "--boot-fail-final") {
        o.failFinal = true;
    } else if (a == "--boot-bad-page") {
        if (!value(v)) return true;
        const size_t colon = v.find(':');
        // Without a colon the whole text is the page and times becomes -1, which Handle treats as
        // always; "3:2" judges page 3 bad twice.
        const auto page = ParseInteger(v.substr(0, colon), 1, 255);
        const auto times =
            colon == std::string::npos ? std::optional<int64_t>(-1) : ParseInteger(v.substr(colon + 1), 1, 1000000);
        if (!page || !times) {
            error = "--boot-bad-page takes N or N:K (page 1..255, times 1..1000000), not '" + v + "'";
        } else {
            o.badPage = int(*page);
            o.badPageTimes = int(*times);
        }
    } else if (a == "--boot-corrupt") {
        if (integer(0, SimBootloader::FlashSize - 1, n)) o.corruptOffset = n;
    } else if (a == "--boot-drop-ack") {
        // Chunk indexes count whole chunks from the flash start, as Chunk derives them from
        // writePos_ / BootChunkBytes.
        if (integer(0, SimBootloader::FlashSize / BootChunkBytes, n)) o.dropAck = n;
    } else if (a == "--boot-lose-chunk") {
        if (integer(0, SimBootloader::FlashSize / BootChunkBytes, n)) o.loseChunk = n;
    } else if (a == "--boot-late-ms") {
        if (integer(0, 60000, n)) o.lateMs = int(n);
    } else if (a == "--boot-stall-after") {
        if (integer(0, 1000000000, n)) o.stallAfter = n;
    } else if (a == "--boot-no-report") {
        o.noReport = true;
    } else if (a == "--boot-echo-with-status") {
        o.echoWithStatus = true;
    } else if (a == "--boot-flash") {
        value(o.flashFile);
    } else {
        return false;
    }
    return true;
}

std::string BootHelpText()
{
    return "Bootloader (firmware download; without --boot the application runs and hands\n"
           "over to its bootloader on base 0x000 when asked with 0x001 [node 03 27 00 00]):\n"
           "  --boot controller|panel\n"
           "                       start in a forced controller's bootloader (requests on\n"
           "                       0x040..0x056, replies 0x060/0x067/0x069, no pages) or play a\n"
           "                       control panel's bootloader alone (0x0C0..0x0D6; 0x0E0/0x0E7/0x0E9)\n"
           "  --boot-version MAJ.MIN  bootloader version (default 2.0; 1.5, 4.1, 0.x and 1.0..1.5\n"
           "                       have no page checks)\n"
           "  --boot-page-code N   page-size code of the version reply (default 64: 1,024 bytes)\n"
           "  --boot-type N        device type of the version reply (default 94, panel 95)\n"
           "  --boot-refuse REQ    never answer REQ: probe, enter, version, prepare, start, sum,\n"
           "                       count, data, end, page, final or handover (repeatable)\n"
           "  --boot-fail-final    fail every final check\n"
           "  --boot-bad-page N[:K]  judge page N (from 1) bad K times (without K: always)\n"
           "  --boot-corrupt OFFSET  store that flash byte wrong the first time it is written\n"
           "  --boot-drop-ack N    write chunk N (from 0) but do not send its first acknowledgement\n"
           "  --boot-lose-chunk N  ignore the first transmission of chunk N\n"
           "  --boot-late-ms MS    send every answer MS ms late\n"
           "  --boot-stall-after N  go silent after N answered requests\n"
           "  --boot-no-report     send no page reports [84]\n"
           "  --boot-echo-with-status  send the hand-over echo and the first status back to back\n"
           "  --boot-flash FILE    after every final check write the flashed bytes to FILE\n";
}

// Without a role the simulator starts in the application with HandedOverIds; a role starts
// directly in the bootloader with that role's identifiers.
SimBootloader::SimBootloader(BootOptions options)
    : options_(std::move(options)),
      ids_(options_.role == BootOptions::Role::Controller ? ForcedControllerIds
           : options_.role == BootOptions::Role::Panel    ? PanelIds
                                                          : HandedOverIds),
      phase_(options_.role == BootOptions::Role::None ? Phase::Application : Phase::Bootloader)
{
}

bool SimBootloader::ApplicationRuns() const
{
    // The panel role never plays an application, even after a passed final check sets the
    // Application phase.
    return phase_ == Phase::Application && options_.role != BootOptions::Role::Panel;
}

int32_t SimBootloader::PageBytes() const
{
    return PageBytesForCode(unsigned(options_.pageCode), options_.role == BootOptions::Role::Panel);
}

int32_t SimBootloader::SumOfPage(int32_t start) const
{
    // The summed range is capped at FlashSize.
    return protocol::PageSum(flash_.data(), std::min<int32_t>(DataLength(), FlashSize), start, PageBytes());
}

void SimBootloader::Transmit(const CanFrameRecord& f, connection::CanAdapter& bus)
{
    bus.Transmit(SimDeviceType, SimDeviceIndex, SimChannel, &f, 1);
}

void SimBootloader::Answer(const CanFrameRecord& f, double nowMs, connection::CanAdapter& bus)
{
    // Once anything is queued, later answers queue too even with lateMs 0, so they leave behind
    // the earlier ones in order.
    if (options_.lateMs > 0 || !pending_.empty())
        pending_.push_back({nowMs + options_.lateMs, f});
    else
        Transmit(f, bus);
}

bool SimBootloader::Receive(const CanFrameRecord& f, double nowMs, connection::CanAdapter& bus)
{
    if (phase_ == Phase::Application) {
        if (options_.role == BootOptions::Role::Panel) return true;  // the panel's application is not played
        // Frames other than the hand-over request return false while the application runs.
        if (!IsHandOverRequest(f, node_)) return false;
        if (Refused("handover") || Stalled()) return true;
        ++answered_;
        Answer(HandOverReplyFrame(node_), nowMs, bus);
        // The identifiers switch only after the reply is built, and that reply uses node_ rather
        // than ids_.
        ids_ = HandedOverIds;
        phase_ = Phase::Announcing;
        // echoAt is when the hand-over reply leaves; at time 1000 with no lateness, the first
        // announcement comes at 1010, or at 1000 back to back with echoWithStatus.
        const double echoAt = nowMs + options_.lateMs;
        if (options_.echoWithStatus) {
            pending_.push_back({echoAt, BootStatusFrame(ids_.status, BootStatusReady)});
            nextAnnounceMs_ = echoAt + 100;
        } else {
            nextAnnounceMs_ = echoAt + 10;
        }
        return true;
    }
    // A stalled bootloader takes every frame and answers none.
    if (Stalled()) return true;
    const BootRequest r = ReadBootRequest(f, ids_.base);
    if (r.kind != BootRequest::Kind::None) Handle(r, f.Payload, nowMs, bus);
    return true;
}

void SimBootloader::Step(double nowMs, connection::CanAdapter& bus)
{
    // Only the queue front is tested, so a due frame waits behind an earlier-queued one that is
    // not yet due.
    while (!pending_.empty() && pending_.front().dueMs <= nowMs) {
        Transmit(pending_.front().frame, bus);
        pending_.pop_front();
    }
    if (phase_ == Phase::Announcing && !Stalled() && nowMs >= nextAnnounceMs_) {
        Transmit(BootStatusFrame(ids_.status, BootStatusReady), bus);
        nextAnnounceMs_ += 100;
        // After a late Step the next announcement is rescheduled rather than bursting: next 1100
        // at now 1350 becomes 1200, still past, so 1450.
        if (nextAnnounceMs_ <= nowMs) nextAnnounceMs_ = nowMs + 100;
    }
}

void SimBootloader::Handle(const BootRequest& r, const uint8_t* payload, double nowMs, connection::CanAdapter& bus)
{
    using K = BootRequest::Kind;
    // After a hand-over the base is BootBaseHandedOver, so forced is false from then on.
    const bool forced = options_.role != BootOptions::Role::None && ids_.base != BootBaseHandedOver;
    // Probes and the enter request reach forced bootloaders only.
    if ((r.kind == K::Probe && !forced) ||
        (r.kind == K::Enter && !(forced && options_.role == BootOptions::Role::Controller)))
        return;
    // These returns happen before the phase change, so an ignored request does not end the
    // announcement.
    if (r.kind == K::PageCheck && !PageChecks()) return;
    phase_ = Phase::Bootloader;  // the first request ends the announcement

    // Returns false when refused, so start and sum store their value only when the acknowledgement
    // went out; answered_ feeds the stall limit.
    auto answer = [&](const char* name, const CanFrameRecord& f) {
        if (Refused(name)) return false;
        ++answered_;
        Answer(f, nowMs, bus);
        return true;
    };
    switch (r.kind) {
    case K::Probe: answer("probe", BootStatusFrame(ids_.status, BootStatusReady)); break;
    case K::Enter: answer("enter", BootStatusFrame(ids_.status, BootStatusReady)); break;
    case K::Version: {
        // A negative deviceType selects the default for the role.
        const int type = options_.deviceType >= 0                    ? options_.deviceType
                         : options_.role == BootOptions::Role::Panel ? BootDevicePanel
                                                                     : BootDeviceController;
        answer("version", BootVersionFrame(ids_.version, uint8_t(options_.versionMajor), uint8_t(options_.versionMinor),
                                           uint8_t(type), uint16_t(options_.pageCode)));
        break;
    }
    case K::Prepare:
        // A refused prepare leaves the flash and write state untouched.
        if (Refused("prepare")) break;
        std::fill(flash_.begin(), flash_.end(), uint8_t(0xFF));
        writePos_ = 0;
        dataEnded_ = false;
        lastChunkValid_ = false;
        maskA_ = maskB_ = 0;
        answer("prepare", BootFrame(ids_.ack, AckPrepare));
        break;
    case K::StartAddress:
        if (answer("start", BootFrame(ids_.ack, AckStartAddress))) startAddress_ = r.value;
        break;
    case K::ByteSum:
        if (answer("sum", BootFrame(ids_.ack, AckByteSum))) byteSum_ = r.value;
        break;
    case K::ByteCount:
        if (Refused("count")) break;
        byteCount_ = r.value;
        // The count restarts writing at the flash start without erasing it.
        writePos_ = 0;
        dataEnded_ = false;
        answer("count", BootFrame(ids_.ack, AckByteCount));
        break;
    case K::DataSetA:
    case K::DataSetB: {
        if (Refused("data")) break;
        const bool setB = r.kind == K::DataSetB;
        uint8_t* buffer = setB ? setB_ : setA_;
        unsigned& mask = setB ? maskB_ : maskA_;
        // Frame 1 clears the mask and each frame sets its bit; at frame 4 the chunk is written
        // only if all four bits are set, so frames 1, 2 and 4 (mask 0xB) are discarded.
        if (r.frame == 1) mask = 0;
        // The frame's eight bytes; r.frame is 1..4.
        std::memcpy(buffer + (r.frame - 1) * 8, payload, 8);
        mask |= 1u << (r.frame - 1);
        if (r.frame == BootChunkFrames) {
            if (mask == 0xF) Chunk(buffer, setB, nowMs, bus);
            mask = 0;
        }
        break;
    }
    case K::DataEnd: {
        if (Refused("end")) break;
        // Every chunk but the last is counted whole: three chunks written with five bytes in the
        // last give 2 × BootChunkBytes + 5.
        const int64_t length = int64_t(writePos_) - BootChunkBytes + r.frame;
        dataLength_ = int32_t(std::clamp<int64_t>(length, 0, FlashSize));
        dataEnded_ = true;
        answer("end", BootFrame(ids_.ack, AckDataEnd));
        if (PageChecks() && !options_.noReport && dataLength_ > 0) {
            // Start of the page holding the last byte: 1024-byte pages and 2500 bytes give 2499 /
            // 1024 × 1024 = 2048.
            const int32_t last = (dataLength_ - 1) / PageBytes() * PageBytes();
            // This report bypasses answer(), so it cannot be refused and does not count toward the
            // stall limit.
            Answer(PageReportFrame(ids_.status, uint32_t(SumOfPage(last))), nowMs, bus);
        }
        break;
    }
    case K::PageCheck: {
        if (Refused("page") || r.frame < 1) break;
        // Page 1 starts at offset 0; the start is clamped to FlashSize.
        const int32_t start = std::min<int32_t>((r.frame - 1) * PageBytes(), FlashSize);
        bool good = uint32_t(SumOfPage(start)) == r.value;
        // Each forced bad verdict counts toward badPageTimes; a negative count forces it every
        // time.
        if (r.frame == options_.badPage && (options_.badPageTimes < 0 || badPageCount_ < options_.badPageTimes)) {
            ++badPageCount_;
            good = false;
        }
        // A bad page rewinds writing to the page start, so the resent chunks overwrite it.
        if (!good) writePos_ = start;
        lastPage_ = r.frame;
        lastVerdict_ = good ? "page good" : "page bad";
        answer("page", BootFrame(ids_.ack, good ? AckPageGood : AckPageBad));
        break;
    }
    case K::FinalCheck:
        if (Refused("final")) break;
        FinalCheck(r.value, nowMs, bus);
        break;
    case K::None: break;
    }
}

void SimBootloader::Chunk(const uint8_t* data, bool setB, double nowMs, connection::CanAdapter& bus)
{
    // Only set B is matched against the last chunk; a match is acknowledged again without writing
    // or advancing.
    if (setB && lastChunkValid_ && std::memcmp(data, lastChunk_, sizeof lastChunk_) == 0) {
        // A repeat of the chunk just written: its acknowledgement was lost.
        ++answered_;
        Answer(BootFrame(ids_.ack, AckChunk), nowMs, bus);
        Acknowledged(nowMs, bus);
        return;
    }
    const int64_t index = writePos_ / BootChunkBytes;
    // Only a set A transmission is lost, and only once; nothing is written or answered.
    if (!setB && index == options_.loseChunk && !lost_) {
        lost_ = true;
        return;
    }
    for (int k = 0; k < BootChunkBytes; ++k) {
        const int64_t offset = int64_t(writePos_) + k;
        // Bytes past the flash end are dropped.
        if (offset >= FlashSize) break;
        uint8_t v = data[k];
        if (offset == options_.corruptOffset && !corrupted_) {
            corrupted_ = true;
            // The lowest bit is flipped once, at the first write of that offset.
            v ^= 0x01;
        }
        flash_[size_t(offset)] = v;
    }
    std::memcpy(lastChunk_, data, sizeof lastChunk_);
    lastChunkValid_ = true;
    writePos_ = std::min<int32_t>(writePos_ + BootChunkBytes, FlashSize);
    // The chunk is already written and remembered, so a set B resend matches lastChunk_ above and
    // gets the acknowledgement then.
    if (index == options_.dropAck && !dropped_) {
        dropped_ = true;
        return;
    }
    ++answered_;
    Answer(BootFrame(ids_.ack, AckChunk), nowMs, bus);
    Acknowledged(nowMs, bus);
}

void SimBootloader::Acknowledged(double nowMs, connection::CanAdapter& bus)
{
    if (!PageChecks() || options_.noReport) return;
    const int32_t page = PageBytes();
    // Reports the page just completed when writing reaches a page boundary before the announced
    // count: 1024-byte pages at writePos_ 1024 report bytes 0..1023; at the count itself the data
    // end sends the last report instead.
    if (writePos_ % page == 0 && uint32_t(writePos_) < byteCount_)
        Answer(PageReportFrame(ids_.status, uint32_t(SumOfPage(writePos_ - page))), nowMs, bus);
}

void SimBootloader::FinalCheck(uint32_t sum, double nowMs, connection::CanAdapter& bus)
{
    // The 32-bit sum wraps; passing needs failFinal off and the sent sum equal to both the flash
    // sum and the announced byte sum.
    const uint32_t n = std::min<uint32_t>(byteCount_, FlashSize);
    uint32_t flashSum = 0;
    for (uint32_t i = 0; i < n; ++i) flashSum += flash_[i];
    const bool passed = !options_.failFinal && sum == flashSum && sum == byteSum_;
    ++answered_;
    if (passed) {
        Answer(BootFrame(ids_.ack, AckFinalCheck), nowMs, bus);
        // A pass returns to the application, so a further download needs a new hand-over or forced
        // request.
        phase_ = Phase::Application;
    } else {
        // For handed-over identifiers the failure status goes on the forced status identifier.
        Answer(BootStatusFrame(ids_.failed, BootStatusFinalFailed), nowMs, bus);
    }
    lastVerdict_ = passed ? "final passed" : "final failed";
    if (!options_.flashFile.empty()) {
        std::string error;
        // A failed write is only reported on stderr; the verdict is already answered.
        if (!WriteFlash(options_.flashFile, error)) std::fprintf(stderr, "scrubber_sim: %s\n", error.c_str());
    }
}

bool SimBootloader::WriteFlash(const std::string& path, std::string& error) const
{
    const uint32_t n = std::min<uint32_t>(byteCount_, FlashSize);
    return ReplaceFile(path, std::string_view(reinterpret_cast<const char*>(flash_.data()), n), "flash file ", error);
}

std::string SimBootloader::StatusLine() const
{
    const char* role = options_.role == BootOptions::Role::Controller ? "controller"
                       : options_.role == BootOptions::Role::Panel    ? "panel"
                                                                      : "none";
    const char* phase = phase_ == Phase::Application  ? "application"
                        : phase_ == Phase::Announcing ? "announcing"
                                                      : "bootloader";
    // The 1-based page holding the write position: 1024-byte pages and writePos_ 2048 give page 3.
    const int32_t page = writePos_ / PageBytes() + 1;
    return std::string("boot=") + role + " boot-state=" + (Stalled() ? "stalled" : phase) +
           " write=" + std::to_string(writePos_) + " page=" + std::to_string(page) +
           " checked-page=" + std::to_string(lastPage_) + " verdict=" + lastVerdict_;
}

}  // namespace sim
