/*
 * Tests the simulated bootloader by driving it with the request frames the firmware download code
 * builds, so both sides of the protocol are checked against each other. A Host helper owns a fake
 * adapter, a download state and a firmware image. Each Send delivers one request at the host's
 * clock, advances that clock by 1 ms, steps the bootloader and returns what it transmitted.
 * Download runs a whole download from the version read to the final check. The tests vary the
 * bootloader's role and options and check its answers, the flash it ends with and the flash file
 * it writes. The last test replays a recorded download through the download tool's own receive
 * routine.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "firmware/BootloaderLink.h"
#include "protocol/Bootloader.h"
#include "sim/SimBootloader.h"
#include "sim/SimOptions.h"
#include "tests/firmware/HexFiles.h"
#include "tests/support/PlantedFiles.h"
#include "tests/support/ProgramHarness.h"
#include "tests/support/TestSupport.h"

using namespace sim;
namespace req = firmware::req;

namespace {

// Matches only when the identifier is equal and every byte of p equals the frame's payload from
// its first byte.
bool Is(const CanFrameRecord& f, uint32_t id, const protocol::BootPayload& p)
{
    return f.Identifier == id && std::equal(p.begin(), p.end(), f.Payload);
}
// Counts the frames on one identifier whose first payload byte is d0, such as page reports on a
// status identifier.
int CountId(const std::vector<CanFrameRecord>& fs, uint32_t id, uint8_t d0)
{
    return int(std::count_if(fs.begin(), fs.end(),
                             [&](const CanFrameRecord& f) { return f.Identifier == id && f.Payload[0] == d0; }));
}

BootOptions Options(std::vector<std::string> args)
{
    // Every argument list gets a bus option first. The parse must succeed, and only the bootloader
    // part of the parsed options is returned.
    args.insert(args.begin(), {"--bus", "d"});
    const ParsedArgs p = ParseArgs(args);
    EXPECT_EQ(p.error, "");
    return p.options.boot;
}

// The host's side, built from the download tool's own request frames: every
// request goes to the bootloader at time t, which then moves by 1 ms.
class Host {
public:
    Host(SimBootloader& boot, int32_t length, int16_t base) : boot_(boot)
    {
        image.FwImage = hexfile::Bytes(firmware::FwImageSize, 7);
        // Bytes past length are set to 0xFF, and the same 0xFF padding is sent in the last chunk.
        std::fill(image.FwImage.begin() + length, image.FwImage.end(), uint8_t(0xFF));
        image.HexLength = image.FwByteCount = length;
        image.FwStartAddress = 0x08008000;
        // The whole image's sum is taken as one page that starts at 0 and is length bytes long.
        image.FwByteSum = protocol::PageSum(image.FwImage.data(), length, 0, length);
        s.NodeBase = base;
    }

    // With no data given, the request is built from the state's ChunkFrame1 bytes.
    std::vector<CanFrameRecord> Send(int16_t code, const uint8_t* data = nullptr)
    {
        CanFrameRecord f;
        EXPECT_TRUE(firmware::BuildRequest(code, s, image, data ? data : s.ChunkFrame1.data(), f));
        // The transmitted list is cleared first, so the returned frames are only the answers to
        // this one request.
        bus.transmitted.clear();
        boot_.Receive(f, t, bus);
        // The clock moves by 1 ms between receiving and stepping, so any answer due within that
        // millisecond goes out in this call.
        t += 1;
        boot_.Step(t, bus);
        sent.insert(sent.end(), bus.transmitted.begin(), bus.transmitted.end());
        // Kept in order for the replay test, which needs each request code with its own answers.
        exchanges.push_back({code, bus.transmitted});
        return bus.transmitted;
    }

    // Counts for one download: page reports seen, bad page verdicts, and chunk attempts that got
    // no acknowledgement.
    struct Result {
        bool passed = false, failed = false;
        int reports = 0, badVerdicts = 0, repeats = 0;
    };

    // A whole download as an ideal host runs it.
    Result Download(uint32_t ackId, uint32_t statusId, uint32_t failedId)
    {
        Result r;
        auto version = Send(req::ReadVersion);
        EXPECT_EQ(version.size(), 1u);
        if (version.empty()) return r;
        s.BootVersionMajor = version[0].Payload[0];
        s.BootVersionMinor = version[0].Payload[1];
        // Whether pages are checked depends on the version just read from the first answer.
        const bool checks = firmware::HasPageChecks(s);
        // The page code is bytes 3 and 4 of the version answer, high byte first; an answer
        // carrying 0 and 64 gives code 64. Without page checks the whole image is a single page.
        const int32_t pageBytes =
            checks ? protocol::PageBytesForCode(unsigned(version[0].Payload[3]) << 8 | version[0].Payload[4],
                                                ackId == protocol::IdBootAckPanel)
                   : image.HexLength;
        EXPECT_TRUE(Is(Send(req::Prepare).at(0), ackId, protocol::AckPrepare));
        EXPECT_TRUE(Is(Send(req::StartAddress).at(0), ackId, protocol::AckStartAddress));
        EXPECT_TRUE(Is(Send(req::ByteSum).at(0), ackId, protocol::AckByteSum));
        EXPECT_TRUE(Is(Send(req::ByteCount).at(0), ackId, protocol::AckByteCount));

        const int32_t length = image.HexLength;
        s.PageNumber = 1;
        // With 1,024-byte pages and 2,500 bytes, the pages run 0 to 1024, 1024 to 2048 and 2048 to
        // 2500. Each page is sent as 32-byte chunks, four frames of 8 bytes per chunk.
        for (int32_t start = 0; start < length;) {
            const int32_t end = std::min(start + pageBytes, length);
            for (int32_t pos = start; pos < end; pos += 32) {
                uint8_t chunk[32];
                // A chunk that runs past the image is padded with 0xFF.
                for (int k = 0; k < 32; ++k) chunk[k] = pos + k < length ? image.FwImage[size_t(pos + k)] : 0xFF;
                bool acked = false;
                for (int attempt = 0; attempt < 3 && !acked; ++attempt) {
                    // The first attempt always uses the A frames. Retries use the B frames only
                    // when pages are checked, and otherwise repeat the A frames.
                    const int16_t first = attempt > 0 && checks ? req::DataSetB1 : req::DataSetA1;
                    std::vector<CanFrameRecord> out;
                    for (int frame = 0; frame < 4; ++frame) out = Send(int16_t(first + frame), chunk + 8 * frame);
                    acked =
                        std::any_of(out.begin(), out.end(), [&](auto& f) { return Is(f, ackId, protocol::AckChunk); });
                    r.reports += CountId(out, statusId, protocol::BootStatusPageReport);
                    // Up to three attempts per chunk; each one that gets no acknowledgement counts
                    // as a repeat.
                    if (!acked) ++r.repeats;
                }
                EXPECT_TRUE(acked) << "chunk at " << pos;
            }
            if (end == length) {
                // This is the byte count of the last chunk, from 1 to 32. For 2,500 bytes it is
                // 2500 − 2499/32·32 = 2500 − 2496 = 4, and for 1,024 bytes it is 32.
                s.LastChunkBytes = int16_t(length - (length - 1) / 32 * 32);
                const auto out = Send(req::DataEnd);
                EXPECT_TRUE(Is(out.at(0), ackId, protocol::AckDataEnd));
                r.reports += CountId(out, statusId, protocol::BootStatusPageReport);
            }
            if (checks) {
                // The page's own sum, from its start over pageBytes.
                s.PageSum = protocol::PageSum(image.FwImage.data(), length, start, pageBytes);
                const auto out = Send(req::PageCheck);
                EXPECT_EQ(out.size(), 1u);
                if (!out.empty() && Is(out[0], ackId, protocol::AckPageBad)) {
                    ++r.badVerdicts;
                    EXPECT_LT(r.badVerdicts, 10);
                    if (r.badVerdicts >= 10) return r;
                    // start is not advanced, so the page's chunks are sent again. For the last
                    // page the data-end request is sent again too. Ten bad verdicts end the
                    // download.
                    continue;  // the page again, from its start
                }
                EXPECT_TRUE(!out.empty() && Is(out[0], ackId, protocol::AckPageGood));
                // The page number moves on only after a good verdict.
                ++s.PageNumber;
            }
            start = end;
        }
        const auto out = Send(req::FinalCheck);
        EXPECT_EQ(out.size(), 1u);
        // Passed and failed are read from the same single answer: an acknowledgement of the final
        // check, or a final-failed status on failedId.
        r.passed = !out.empty() && Is(out[0], ackId, protocol::AckFinalCheck);
        r.failed =
            !out.empty() && out[0].Identifier == failedId && out[0].Payload[0] == protocol::BootStatusFinalFailed;
        return r;
    }

    // Only the first HexLength bytes of the flash are compared; the padding is not.
    bool FlashMatches() const
    {
        return std::equal(image.FwImage.begin(), image.FwImage.begin() + image.HexLength, boot_.Flash().begin());
    }

    FakeAdapter bus;
    firmware::DownloadState s;
    firmware::FirmwareImage image;
    std::vector<CanFrameRecord> sent;
    std::vector<std::pair<int16_t, std::vector<CanFrameRecord>>> exchanges;  // request code, its answers
    // The host's clock in milliseconds; each Send adds one.
    double t = 0;

private:
    SimBootloader& boot_;
};

TEST(SimBootloader, RolesAnswerOnTheirIdentifiers)
{
    struct Row {
        const char* role;
        int16_t base;
        uint32_t status, version;
        uint8_t type;
        bool answersEnter;
    };
    // The controller answers enter-download and the panel does not. Each role has its own base,
    // status identifier, version identifier and device type.
    for (const Row& r :
         {Row{"controller", 0x40, 0x060, 0x067, 94, true}, Row{"panel", 0xC0, 0x0E0, 0x0E7, 95, false}}) {
        SCOPED_TRACE(r.role);
        SimBootloader boot(Options({"--boot", r.role}));
        EXPECT_FALSE(boot.ApplicationRuns());
        Host h(boot, 100, r.base);
        auto out = h.Send(req::Probe);
        ASSERT_EQ(out.size(), 1u);
        // The probe is answered on the status identifier with 0x80 as the first byte.
        EXPECT_TRUE(Is(out[0], r.status, {0x80, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(h.Send(req::EnterDownload).size(), r.answersEnter ? 1u : 0u);
        out = h.Send(req::ReadVersion);
        ASSERT_EQ(out.size(), 1u);
        // The version answer carries 2.0, the role's device type and, in bytes 3 and 4, page code
        // 64.
        EXPECT_TRUE(Is(out[0], r.version, {2, 0, r.type, 0, 64, 0, 0, 0}));
        // Nothing on other identifiers, and nothing unasked.
        h.s.NodeBase = 0;
        // With base 0 the request goes to another identifier, and the role's bootloader stays
        // silent.
        EXPECT_TRUE(h.Send(req::ReadVersion).empty());
        h.bus.transmitted.clear();
        // Stepping 1,000 ms later sends nothing unasked.
        boot.Step(h.t + 1000, h.bus);
        EXPECT_TRUE(h.bus.transmitted.empty());
    }
}

TEST(SimBootloader, SelectiveHandOverAndBackToTheApplication)
{
    for (bool together : {false, true}) {
        SCOPED_TRACE(together);
        // Both runs are the same except for the echo-with-status option.
        SimBootloader boot(together ? Options({"--boot-echo-with-status"}) : BootOptions{});
        boot.SetNode(29);
        FakeAdapter bus;
        EXPECT_TRUE(boot.ApplicationRuns());
        CanFrameRecord other;
        other.Identifier = 0x005;
        // With a node set, the application runs. A frame on another identifier and a hand-over for
        // node 28 are not taken, so Receive returns false for both.
        EXPECT_FALSE(boot.Receive(other, 0, bus));                               // the application's
        EXPECT_FALSE(boot.Receive(protocol::HandOverRequestFrame(28), 0, bus));  // another model
        EXPECT_TRUE(boot.Receive(protocol::HandOverRequestFrame(29), 100, bus));
        EXPECT_FALSE(boot.ApplicationRuns());
        boot.Step(100, bus);
        // The hand-over is echoed on 0x081. With the option, the status frame on 0x080 goes out in
        // the same step.
        ASSERT_EQ(bus.transmitted.size(), together ? 2u : 1u);
        EXPECT_TRUE(Is(bus.transmitted[0], 0x081, {29, 3, 0x27, 0, 0, 0, 0, 0}));
        if (!together) {
            boot.Step(109.9, bus);
            EXPECT_EQ(bus.transmitted.size(), 1u);
            // Without the option, the status frame goes out 10 ms after the echo: not at 109.9,
            // but at 110.
            boot.Step(110, bus);
        }
        ASSERT_EQ(bus.transmitted.size(), 2u);
        EXPECT_TRUE(Is(bus.transmitted[1], 0x080, {0x80, 0, 0, 0, 0, 0, 0, 0}));
        boot.Step(together ? 200 : 210, bus);
        // A third frame 100 ms after the first status frame.
        EXPECT_EQ(bus.transmitted.size(), 3u) << "repeated every 100 ms";

        // The first bootloader request ends the announcement; base 0x000.
        Host h(boot, 2500, 0);
        // The download starts at 300 ms, after the status frames counted above.
        h.t = 300;
        const auto r = h.Download(0x089, 0x080, 0x060);
        EXPECT_TRUE(r.passed);
        EXPECT_EQ(r.reports, 3);
        EXPECT_TRUE(h.FlashMatches());
        // No status frame beginning 0x80 appears in the download's answers; the announcement has
        // ended.
        EXPECT_EQ(CountId(h.sent, 0x080, 0x80), 0);
        EXPECT_TRUE(boot.ApplicationRuns());
    }
}

TEST(SimBootloader, DownloadsUnderEachOption)
{
    struct Row {
        std::vector<std::string> args;
        int32_t length;
        bool passed;
        int reports, bad, repeats;
    };
    // Each row is: the options, the image length, whether the download passes, and the expected
    // page reports, bad verdicts and repeats. With the default 2,500 bytes and three pages, the
    // first row expects one report per page. Versions 1.5 and 4.1 give no reports. A bad page for
    // two rounds adds two reports and two bad verdicts. Corruption with page checks is one bad
    // verdict; with version 1.5 it ends in a failed final check.
    const std::vector<Row> rows = {
        {{}, 2500, true, 3, 0, 0},
        {{"--boot-page-code", "256"}, 5000, true, 3, 0, 0},
        {{"--boot-version", "1.5"}, 2500, true, 0, 0, 0},
        {{"--boot-version", "4.1"}, 2500, true, 0, 0, 0},
        {{"--boot-version", "1.6"}, 1024, true, 1, 0, 0},
        {{"--boot-no-report"}, 2500, true, 0, 0, 0},
        {{"--boot-bad-page", "2:2"}, 2500, true, 5, 2, 0},
        {{"--boot-corrupt", "100"}, 2500, true, 4, 1, 0},
        {{"--boot-drop-ack", "3"}, 2500, true, 3, 0, 1},
        {{"--boot-lose-chunk", "5"}, 2500, true, 3, 0, 1},
        {{"--boot-lose-chunk", "5", "--boot-version", "1.5"}, 2500, true, 0, 0, 1},
        {{"--boot-corrupt", "100", "--boot-version", "1.5"}, 2500, false, 0, 0, 0},
        {{"--boot-fail-final"}, 2500, false, 3, 0, 0},
    };
    for (const Row& r : rows) {
        std::string name;
        for (const auto& a : r.args) name += a + " ";
        SCOPED_TRACE(name);
        auto args = r.args;
        args.insert(args.begin(), {"--boot", "controller"});
        SimBootloader boot(Options(args));
        Host h(boot, r.length, 0x40);
        const auto result = h.Download(0x069, 0x060, 0x060);
        EXPECT_EQ(result.passed, r.passed);
        // Each run ends as exactly one of passed or failed.
        EXPECT_EQ(result.failed, !r.passed);
        EXPECT_EQ(result.reports, r.reports);
        EXPECT_EQ(result.badVerdicts, r.bad);
        EXPECT_EQ(result.repeats, r.repeats);
        if (r.passed) {
            EXPECT_TRUE(h.FlashMatches());
        }
        // For the controller, the application runs afterwards exactly when the download passed.
        EXPECT_EQ(boot.ApplicationRuns(), r.passed);
    }
}

TEST(SimBootloader, PanelDownloadAndItsFailure)
{
    for (bool fail : {false, true}) {
        SimBootloader boot(fail ? Options({"--boot", "panel", "--boot-fail-final"}) : Options({"--boot", "panel"}));
        Host h(boot, 3000, 0xC0);
        const auto r = h.Download(0x0E9, 0x0E0, 0x0E0);
        EXPECT_EQ(r.passed, !fail);
        EXPECT_EQ(r.failed, fail);
        // A 3,000-byte image in 1,024-byte pages makes three pages and so three reports.
        EXPECT_EQ(r.reports, 3);  // code 64: 1,024-byte pages for a panel too
        EXPECT_FALSE(boot.ApplicationRuns());
    }
}

TEST(SimBootloader, RefusalsStallsAndLateAnswers)
{
    {
        // Refusing probe and version silences those two requests only; enter-download is still
        // answered.
        SimBootloader boot(Options({"--boot", "controller", "--boot-refuse", "version", "--boot-refuse", "probe"}));
        Host h(boot, 100, 0x40);
        EXPECT_TRUE(h.Send(req::Probe).empty());
        EXPECT_TRUE(h.Send(req::ReadVersion).empty());
        EXPECT_EQ(h.Send(req::EnterDownload).size(), 1u);
    }
    {
        SimBootloader boot(Options({"--boot", "panel", "--boot-type", "94", "--boot-version", "1.7"}));
        Host h(boot, 100, 0xC0);
        const auto out = h.Send(req::ReadVersion);
        ASSERT_EQ(out.size(), 1u);
        // The version and type options replace the version answer's first three bytes, even for
        // the panel role.
        EXPECT_TRUE(Is(out[0], 0x0E7, {1, 7, 94, 0, 64, 0, 0, 0}));
    }
    {
        SimBootloader boot(Options({"--boot", "controller", "--boot-stall-after", "2"}));
        Host h(boot, 100, 0x40);
        EXPECT_EQ(h.Send(req::Probe).size(), 1u);
        EXPECT_EQ(h.Send(req::ReadVersion).size(), 1u);
        // After two answers the bootloader stalls, stays silent for every request, and its status
        // line says so.
        EXPECT_TRUE(h.Send(req::ReadVersion).empty());
        EXPECT_TRUE(h.Send(req::Prepare).empty());
        EXPECT_NE(boot.StatusLine().find("boot-state=stalled"), std::string::npos);
    }
    {
        SimBootloader boot(Options({"--boot", "controller", "--boot-late-ms", "20"}));
        FakeAdapter bus;
        CanFrameRecord probe;
        probe.Identifier = 0x048;
        boot.Receive(probe, 0, bus);
        boot.Step(19.9, bus);
        EXPECT_TRUE(bus.transmitted.empty());
        // A probe received at 0 is answered at 20 ms and not before.
        boot.Step(20, bus);
        EXPECT_EQ(bus.transmitted.size(), 1u);
    }
    {
        SimBootloader boot(Options({"--boot-refuse", "handover"}));
        boot.SetNode(29);
        FakeAdapter bus;
        // A refused hand-over is still taken, but nothing is sent, even 500 ms later, and the
        // application keeps running.
        EXPECT_TRUE(boot.Receive(protocol::HandOverRequestFrame(29), 0, bus));  // not echoed as a panel command either
        boot.Step(500, bus);
        EXPECT_TRUE(bus.transmitted.empty());
        EXPECT_TRUE(boot.ApplicationRuns());
    }
}

TEST(SimBootloader, FlashFileAfterTheFinalCheck)
{
    TempDir dir;
    const std::string path = dir.path() + "/flash.bin";
    SimBootloader boot(Options({"--boot", "controller", "--boot-flash", path}));
    Host h(boot, 1500, 0x40);
    ASSERT_TRUE(h.Download(0x069, 0x060, 0x060).passed);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 1500u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), h.image.FwImage.begin()));

    std::string error;
    EXPECT_FALSE(boot.WriteFlash(dir.path() + "/no/such/folder/f.bin", error));
    EXPECT_NE(error.find("cannot write flash file"), std::string::npos);
}

// The flash file's place holding a link, a dangling link, a FIFO or a
// folder: refused with the reason, nothing followed or replaced; and a link
// planted at a name beside the file is not written through.
TEST(SimBootloader, FlashFileIsWrittenOnlyOverARegularFile)
{
    SimBootloader boot(Options({"--boot", "controller"}));
    for (Planted kind : AllPlanted()) {
        SCOPED_TRACE(PlantedName(kind));
        TempDir dir;
        const std::string path = dir.path() + "/flash.bin", target = dir.path() + "/elsewhere";
        Plant(kind, path, target);
        std::string error;
        bool written = true;
        EXPECT_TRUE(ReturnsWithoutWaitingOn(path, [&] { written = boot.WriteFlash(path, error); }));
        EXPECT_FALSE(written);
        EXPECT_EQ(error, "cannot write flash file " + path + ": " + PlantedRefusal(kind));
        ExpectPlantedUntouched(kind, path, target);
    }
    TempDir dir;
    const std::string path = dir.path() + "/flash.bin", target = dir.path() + "/elsewhere";
    // A link is planted at the flash path plus .tmp. and the process id.
    Plant(Planted::Link, path + ".tmp." + std::to_string(getpid()), target);
    std::string error;
    EXPECT_TRUE(boot.WriteFlash(path, error)) << error;
    // symlink_status does not follow links, so a link left at path would fail this check.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    ExpectPlantedUntouched(Planted::Link, path + ".tmp." + std::to_string(getpid()), target);
}

TEST(SimBootloader, OptionValues)
{
    const BootOptions o = Options({"--boot", "panel", "--boot-version", "4.1", "--boot-page-code", "512", "--boot-type",
                                   "7", "--boot-bad-page", "3", "--boot-late-ms", "20"});
    EXPECT_EQ(o.role, BootOptions::Role::Panel);
    EXPECT_EQ(o.versionMajor, 4);
    EXPECT_EQ(o.versionMinor, 1);
    EXPECT_EQ(o.pageCode, 512);
    EXPECT_EQ(o.deviceType, 7);
    EXPECT_EQ(o.badPage, 3);
    // With no count after the page number, the count is -1.
    EXPECT_EQ(o.badPageTimes, -1);
    EXPECT_EQ(o.lateMs, 20);
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{{"--boot", "ecu"},
                                                                              {"--boot-version", "2"},
                                                                              {"--boot-version", "2.x"},
                                                                              {"--boot-refuse", "all"},
                                                                              {"--boot-bad-page", "0"},
                                                                              {"--boot-bad-page", "2:0"},
                                                                              {"--boot-late-ms", "-1"},
                                                                              {"--boot-type"}}) {
        bad.insert(bad.begin(), {"--bus", "d"});
        // bad[2] is the first argument after the two inserted bus arguments.
        EXPECT_NE(ParseArgs(bad).error, "") << bad[2];
    }
    const ControlCommand c = ParseControlLine("flash /tmp/x.bin");
    EXPECT_EQ(c.kind, ControlCommand::Kind::Flash);
    EXPECT_EQ(c.what, "/tmp/x.bin");
    EXPECT_EQ(ParseControlLine("flash").kind, ControlCommand::Kind::Invalid);
}

// The simulated bootloader's answers, read by the download tool's own receive
// routine as it reads them (each in the state that sent its request, after
// the request went out), carry a forced download to its end.
TEST(SimBootloader, AnswersAsTheDownloadToolReadsThem)
{
    using namespace firmware;
    SimBootloader boot(Options({"--boot", "controller"}));
    Host h(boot, 2500, 0x40);
    h.Send(req::Probe);
    h.Send(req::EnterDownload);
    ASSERT_TRUE(h.Download(0x069, 0x060, 0x060).passed);

    // The state that sends each request (a chunk's answers follow its fourth frame).
    const std::map<int16_t, int16_t> sender = {
        {req::Probe, iap::Probe},
        {req::EnterDownload, iap::EnterDownload},
        {req::ReadVersion, iap::ReadVersion},
        {req::Prepare, iap::Prepare},
        {req::StartAddress, iap::StartAddress},
        {req::ByteSum, iap::ByteSum},
        {req::ByteCount, iap::ByteCount},
        {req::DataSetA1 + 3, iap::DataPhase},
        {req::DataSetB1 + 3, iap::DataPhase},
        {req::PageCheck, iap::PageCheck},
        {req::DataEnd, iap::DataEnd},
        {req::FinalCheck, iap::FinalCheck},
    };
    FakeAdapter adapter;
    ProgramHarness program(adapter);
    DownloadState s;
    s.DownloadMode = ModeForcedController;
    s.PageNumber = 1;
    DownloadBoxes boxes;
    BootloaderLink link(s, h.image, boxes);
    // The replay sends each recorded request through the link in the state that sends it, queues
    // its recorded answers as one receive batch, then lets the link read them.
    for (const auto& [code, answers] : h.exchanges) {
        const auto state = sender.find(code);
        if (state == sender.end()) {
            // Codes with no sending state, such as a chunk's first three frames, must have had no
            // answers.
            EXPECT_TRUE(answers.empty()) << code;
            continue;
        }
        SCOPED_TRACE(code);
        s.IapState = state->second;
        // The fourth frame completes a chunk, so the state is marked as having sent it before its
        // answers are read.
        if (code == req::DataSetA1 + 3 || code == req::DataSetB1 + 3) s.ChunkSent = true;
        link.IAP_Can_Send(code, s.ChunkFrame1.data());
        adapter.receiveBatches.push_back(answers);
        link.IAP_Can_Receive();
    }

    EXPECT_TRUE(s.DeviceFound && s.DownloadEntered && s.VersionAccepted && s.PrepareAcked && s.StartAddressAcked &&
                s.ByteSumAcked && s.ByteCountAcked && s.DataEndAcked && s.FinalCheckPassed);
    EXPECT_FALSE(s.FinalCheckFailed);
    EXPECT_EQ(s.NodeBase, 0x40);
    EXPECT_EQ(s.PageBytes, 1024);
    EXPECT_EQ(s.ChunkPosition, 2500);
    // The last chunk of 2,500 bytes is the four bytes after 2,496, as in Download.
    EXPECT_EQ(s.LastChunkBytes, 2500 - 2496);
    EXPECT_EQ(s.PageNumber, 4);  // three pages checked good
    EXPECT_EQ(s.IapState, iap::FinalCheck);
}

}  // namespace
