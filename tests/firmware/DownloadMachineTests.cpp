// The download state machine and the start buttons, stepped on a fake clock
// against the simulated bootloader.
#include <gtest/gtest.h>

#include "connection/ProgramEnd.h"
#include "firmware/StatusLines.h"
#include "tests/firmware/DownloadRig.h"

using namespace firmware;
using rig::Download;

namespace {

// Builds the simulated bootloader's options from a role, a bootloader version and a page code. The
// defaults, 2.0 with page code 64, are the page-checking, 1 KiB-page case that most tests below
// use.
sim::BootOptions Boot(sim::BootOptions::Role role, int major = 2, int minor = 0, int pageCode = 64)
{
    sim::BootOptions o;
    o.role = role;
    o.versionMajor = major;
    o.versionMinor = minor;
    o.pageCode = pageCode;
    return o;
}
// Short names for the three roles. The selective start runs against Role::None.
constexpr auto Controller = sim::BootOptions::Role::Controller;
constexpr auto Panel = sim::BootOptions::Role::Panel;
constexpr auto Selective = sim::BootOptions::Role::None;

// Counts the 32-byte chunks an image needs, rounding up. For example, 2500 bytes gives 2531 / 32 =
// 79 chunks, and the last chunk holds 4 bytes.
int Chunks(int length)
{
    return (length + 31) / 32;
}
// Counts pages, rounding up. For example, 2500 bytes in 1024-byte pages gives 3524 / 1024 = 3
// pages, and the last page is partial.
int Pages(int length, int pageBytes)
{
    return (length + pageBytes - 1) / pageBytes;
}
bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The end state shared by every finished, failed or refused download: the machine is not
// downloading, the rig's enabled flag is off and the adapter is closed. Buttons 0 to 2 are all
// enabled again and show the idle caption of the current language.
void ExpectIdle(Download& d)
{
    EXPECT_FALSE(d.core.state.Downloading);
    EXPECT_FALSE(d.enabled);
    EXPECT_EQ(0, connection::Conn().AdapterOpen);
    for (int16_t b = 0; b < 3; ++b) {
        EXPECT_TRUE(d.core.Button(b).Enabled) << b;
        EXPECT_EQ(IdleCaption(b, d.core.state.ChineseTexts), d.core.Button(b).Caption) << b;
    }
}

// ---- the three kinds against an ideal peer: S = A + C + P + 5 steps ----

struct KindRow {
    // Shown by SCOPED_TRACE so a failing row can be told apart.
    const char* name;
    sim::BootOptions::Role role;
    // The bootloader version and page code handed to Boot.
    int major, minor, pageCode;
    int length;
    int pageBytes;  // 0: no page checks
    // The steps the machine spends before the first chunk (A in S = A + C + P + 5): 14 for the
    // forced and selective starts, 12 for the panel.
    int entrySteps;
};

TEST(DownloadMachine, EachKindEndsOnItsMinimumStep)
{
    // Rows cover every role, page-checking and direct bootloaders, a partial last page, an image
    // smaller than one page and 64 KiB images.
    const KindRow rows[] = {
        {"forced, page-checking 1 KiB pages", Controller, 2, 0, 64, 2500, 1024, 14},
        {"forced, 2 KiB pages, partial last page", Controller, 1, 6, 256, 5000, 2048, 14},
        {"forced, direct 1.5", Controller, 1, 5, 64, 2500, 0, 14},
        {"forced, direct 4.1", Controller, 4, 1, 64, 100, 0, 14},
        {"forced, other class 1.2", Controller, 1, 2, 64, 2500, 0, 14},
        {"forced, other class 0.9", Controller, 0, 9, 64, 1000, 0, 14},
        {"panel, 2 KiB pages", Panel, 3, 0, 0, 4100, 2048, 12},
        {"panel, direct", Panel, 1, 5, 0, 700, 0, 12},
        {"selective, page-checking", Selective, 2, 0, 64, 3000, 1024, 14},
        {"selective, direct", Selective, 4, 1, 64, 64, 0, 14},
        {"forced, 64 KiB, 1 KiB pages", Controller, 2, 0, 64, 65536, 1024, 14},
        {"forced, 64 KiB, direct", Controller, 1, 5, 64, 65536, 0, 14},
    };
    for (const KindRow& r : rows) {
        SCOPED_TRACE(r.name);
        Download d(Boot(r.role, r.major, r.minor, r.pageCode));
        // The length doubles as the random seed, so each row gets its own image.
        d.Image(rig::RandomBytes(size_t(r.length), uint32_t(r.length)));
        // A model must be chosen or the selective start is refused (see
        // SelectiveWithoutModelIsRefused). The forced starts do not need it.
        d.core.ModelChosen(0);
        // Each role has its own start button.
        const int16_t button = r.role == Controller ? ButtonStartLoad
                               : r.role == Panel    ? ButtonPanelForceLoad
                                                    : ButtonSoftLoad;
        d.core.Click(button);
        // For the first row: 14 entry steps + 79 chunks + 3 page checks + 5 = 101 steps. Direct
        // rows add no page steps.
        const int expected = r.entrySteps + Chunks(r.length) + (r.pageBytes ? Pages(r.length, r.pageBytes) : 0) + 5;
        EXPECT_EQ(expected, d.step);
        EXPECT_EQ(iap::Finished, d.core.state.IapState);
        // Text6 shows the state as its number in text (see the CanFault test), here the finished
        // one.
        EXPECT_EQ("4000", d.core.boxes.Text6.Text);
        EXPECT_TRUE(d.FlashEqualsImage());
        EXPECT_TRUE(Has(d.core.boxes.Status.Text, StatusLine(20, d.core.state)));
        // The timer's first interval is 10 ms, and every later step is 5 ms.
        EXPECT_EQ(10, d.firstInterval);
        EXPECT_EQ(5, d.interval);
        // The bar's last value: the bytes acknowledged before the last chunk.
        EXPECT_DOUBLE_EQ(100.0 * (Chunks(r.length) - 1) * 32 / r.length, d.core.boxes.ProgressBar1);
        ExpectIdle(d);
        // Page checks only where the bootloader has them; set B never with an ideal peer.
        const uint32_t base = r.role == Controller ? 0x40 : r.role == Panel ? 0xC0 : 0x00;
        int pageChecks = 0;
        // Only requests whose first byte is 0x07 count as page checks. The other requests share
        // the identifier.
        for (const auto& s : d.bus.On(base + 0x08)) pageChecks += s.frame.Payload[0] == 0x07;
        EXPECT_EQ(r.pageBytes ? Pages(r.length, r.pageBytes) : 0, pageChecks);
        EXPECT_TRUE(d.bus.On(base + 0x13).empty());
        // Each chunk goes out exactly once as set A, since an ideal peer loses nothing.
        EXPECT_EQ(size_t(Chunks(r.length)), d.bus.On(base + 0x0F).size());
    }
}

TEST(DownloadMachine, ForcedControllerRequestsInOrder)
{
    Download d(Boot(Controller));
    d.Image(rig::RandomBytes(40, 1));
    // A 40-byte image gives two chunks, the second holding 8 bytes.
    d.core.Click(ButtonStartLoad);
    // (step, identifier, D0) of the requests before the data.
    const std::vector<std::tuple<int, uint32_t, uint8_t>> expected = {
        {1, 0x048, 0x00}, {3, 0x040, 0x00},  {5, 0x045, 0x00},  {7, 0x048, 0x88},
        {9, 0x048, 0x02}, {11, 0x048, 0x03}, {13, 0x048, 0x04}, {15, 0x04F, 0},
    };
    // Each expected request went out on its own odd step, two steps apart, in this order.
    ASSERT_GE(d.bus.sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::get<0>(expected[i]), d.bus.sent[i].step);
        EXPECT_EQ(std::get<1>(expected[i]), d.bus.sent[i].frame.Identifier);
        // The last entry is the first chunk, whose first byte is image data, so only its step and
        // identifier are checked.
        if (i + 1 < expected.size()) {
            EXPECT_EQ(std::get<2>(expected[i]), d.bus.sent[i].frame.Payload[0]);
        }
    }
    // The second chunk: 8 image bytes, then 0xFF.
    const auto first = d.bus.On(0x04F), second = d.bus.On(0x050);
    ASSERT_EQ(2u, first.size());
    ASSERT_EQ(2u, second.size());
    // The second chunk's first frame carries image bytes 32 to 39, which are all that remain.
    EXPECT_TRUE(std::equal(d.image.begin() + 32, d.image.end(), first[1].frame.Payload));
    // With no image bytes left, the chunk's next frame is all 0xFF padding.
    for (uint8_t b : second[1].frame.Payload) EXPECT_EQ(0xFF, b);
    // 40 − 32 = 8 bytes in the last chunk.
    EXPECT_EQ(8, d.core.state.LastChunkBytes);
}

// ---- status lines ----

TEST(DownloadMachine, StatusLinesOfBothLanguages)
{
    DownloadState s;
    s.ModelCode = 29;
    s.ChunkPosition = 2048;
    s.BootVersionMajor = 2;
    s.BootVersionMinor = 0;
    struct Row {
        int n;
        const char* english;
        const char* chinese;
    };
    const Row rows[] = {
        {1, " Scanning Signal of Contoller\r\n", " 扫描控制器信号\r\n"},
        {2, " Found Controller(ID:29 )，inform to enter FW download mode\r\n",
         " 发现控制器(ID:29 )，通知控制器进入固件下载模式\r\n"},
        {5, " Scanning signal of controller，wait to enter FW download mode\r\n",
         " 扫描控制器信号，等待控制器进入固件下载模式\r\n"},
        {9, " Controlller entered FW Download mode\r\n", " 控制器进入固件下载模式\r\n"},
        {10, " Controller Bootload Program Ver:2.0\r\n", " 控制器固件下载引导程序版本：2.0\r\n"},
        {11, " Control Panel Bootload Program Ver:2.0\r\n", " 控制面板固件下载引导程序版本：2.0\r\n"},
        {16, " FW data size:2500 Bytes \r\n", " 需要下载的固件程序文件大小为：2500 Bytes \r\n"},
        {17, " Downloading FW data, Completed：2048 Bytes \r\n", " 正在下载固件程序数据，已下载：2048 Bytes \r\n"},
        {19, " Checksum data is verified NG, End Download\r\n", " 数据校验失败，下载结束\r\n"},
        {20, " Checksum data OK.Next to enter application program.End Download\r\n",
         " 数据校验正确，进入固件程序，下载结束\r\n"},
        {21, " Total spent time: 1.5 Seconds\r\n", " 本次下载花费时间： 1.5 Seconds\r\n"},
    };
    // The same number gives the English line when ChineseTexts is 0 and the Chinese line when it
    // is 1. The size 2500 and the elapsed text "1.5" are passed in, not read from the state.
    for (const Row& r : rows) {
        s.ChineseTexts = 0;
        EXPECT_EQ(r.english, StatusLine(r.n, s, 2500, "1.5"));
        s.ChineseTexts = 1;
        EXPECT_EQ(r.chinese, StatusLine(r.n, s, 2500, "1.5"));
    }
    // ElapsedText keeps one decimal: 0.04 s shows as "0.0" and 12.34 s as "12.3".
    EXPECT_EQ("0.0", ElapsedText(0.04));
    EXPECT_EQ("12.3", ElapsedText(12.34));
}

// A 64-byte image against a direct 1.5 bootloader. The whole Status box is compared, so no other
// line may appear.
TEST(DownloadMachine, StatusOfAShortDownloadHoldsItsLastElevenLines)
{
    struct Row {
        const char* program;
        std::vector<int> lines;  // by number; 0: the receive routine's two data-end lines
    };
    // The developer edition writes S14 and S15; the others do not.
    const Row rows[] = {
        {"Ombril_Yantel_CAN_IAP DEV", {9, 10, 12, 14, 15, 16, 0, 18, 20, 21}},
        {"Ombril_Yantel_CAN_IAP ENG", {7, 8, 9, 10, 12, 16, 0, 18, 20, 21}},
        {"Ombril_Yantel_CAN_IAP", {7, 8, 9, 10, 12, 16, 0, 18, 20, 21}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.program);
        // The program name picks the edition: English, developer or Chinese (see Editions).
        Download d(Boot(Controller, 1, 5), r.program);
        d.Image(rig::RandomBytes(64, 3));
        d.core.Click(ButtonStartLoad);
        const DownloadState& s = d.core.state;
        // The language follows the edition. The name without a suffix gives Chinese texts.
        const bool zh = s.ChineseTexts != 0;
        std::string expected;
        for (int n : r.lines) {
            // The receive routine's two lines are spelled out here, because their wording differs
            // from the numbered StatusLine texts.
            if (n == 0) {
                expected += zh ? " 正在下载固件程序数据，已下载：64 Bytes \r\n"
                               : " Downloading Firmware Data, Completed:64 Bytes \r\n";
                expected += zh ? " 发送固件程序数据结束信号给控制器/面板\r\n"
                               : " Send FW-Data-End command to Controller/Pane\r\n";
            } else {
                // The elapsed text is taken from Text5, which the machine filled in.
                expected += StatusLine(n, s, 64, d.core.boxes.Text5.Text);
            }
        }
        // Ten entries, with the 0 entry giving two lines, make the eleven lines of the test's
        // name.
        EXPECT_EQ(expected, d.core.boxes.Status.Text);
        // Two chunks and the data end: three steps of 5 ms from the data start.
        EXPECT_EQ("0.0", d.core.boxes.Text5.Text);
    }
}

// ---- page checks, repeats and the mends ----

TEST(DownloadMachine, PageCheckRequestsWithoutReportsAndTheGiveUp)
{
    // The bootloader never reports page verdicts and refuses every page, so each page check goes
    // unanswered.
    auto o = Boot(Controller);
    o.noReport = true;
    o.refuse.insert("page");
    Download d(o);
    d.Image(rig::RandomBytes(2048, 5));
    d.core.Click(ButtonStartLoad);
    // Collects the steps of every page-check request on 0x048.
    const auto checks = [&] {
        std::vector<int> steps;
        for (const auto& s : d.bus.On(0x048))
            if (s.frame.Payload[0] == 0x07) steps.push_back(s.step);
        return steps;
    }();
    // The first page boundary: the acknowledgement of chunk 32 arrives on step 14 + 32 + 1.
    const int entry = 14 + 32 + 1;
    ASSERT_GE(checks.size(), 4u);
    // Unanswered, the request is sent again every 31 steps: 78, 109, 140 and 171.
    EXPECT_EQ((std::vector<int>{entry + 31, entry + 62, entry + 93, entry + 124}),
              std::vector<int>(checks.begin(), checks.begin() + 4));
    // Given up on its 155th step: the page checked (page 1) goes out again
    // from its start, its first chunk as set A on that step.
    const auto setA = d.bus.On(0x04F);
    // The first set-A frame after the boundary is where the page restarts.
    auto again = std::find_if(setA.begin(), setA.end(), [&](const auto& s) { return s.step > entry; });
    ASSERT_NE(setA.end(), again);
    // 155 steps are five waits of 31.
    EXPECT_EQ(entry + 155, again->step);
    // Page 1 starts at image byte 0, so the repeated frame carries the image's first 8 bytes.
    EXPECT_TRUE(std::equal(again->frame.Payload, again->frame.Payload + 8, d.image.begin()));
    EXPECT_EQ(1, d.core.state.PageNumber);
    // The page never accepted: after the fifth rejection the download fails.
    EXPECT_EQ(iap::Failed, d.core.state.IapState);
    EXPECT_TRUE(Has(d.core.boxes.Status.Text, StatusLine(19, d.core.state)));
    EXPECT_FALSE(Has(d.core.boxes.Status.Text, StatusLine(20, d.core.state)));
    // A failed download resets the bar to 0.
    EXPECT_EQ(0, d.core.boxes.ProgressBar1);
    ExpectIdle(d);
}

TEST(DownloadMachine, GivenUpLastPageIsSentAgainFromItsStart)
{
    Download d(Boot(Controller));
    // 2500 bytes in 1 KiB pages: page 3 starts at byte 2048 and is partial.
    d.Image(rig::RandomBytes(2500, 6));
    // The verdicts on the last page (3) are lost until it has been given up once.
    int givenUpAt = 0;
    // Returning true keeps a frame from the tool. Here only page verdicts (0x069, first byte 0x07)
    // are dropped, and only for page 3 before the first give-up.
    d.bus.dropToTool = [&](const CanFrameRecord& f) {
        const bool verdict = f.Identifier == 0x069 && f.Payload[0] == 0x07;
        return verdict && d.core.state.PageNumber == 3 && givenUpAt == 0;
    };
    d.beforeStep = [&](int step) {
        // The first step that sees a page failure records the step before it as the give-up. At
        // that point the position has been rewound to page 3's start, still in the data phase.
        if (givenUpAt == 0 && d.core.state.PageFailures > 0) {
            givenUpAt = step - 1;
            EXPECT_EQ(2048, d.core.state.ChunkPosition);
            EXPECT_EQ(3, d.core.state.PageNumber);
            EXPECT_EQ(iap::DataPhase, d.core.state.IapState);
        }
    };
    d.core.Click(ButtonStartLoad);
    ASSERT_GT(givenUpAt, 0);
    EXPECT_EQ(iap::Finished, d.core.state.IapState);
    EXPECT_TRUE(d.FlashEqualsImage());
    // The page's first chunk goes out again as set A on the step after the give-up.
    const auto setA = d.bus.On(0x04F);
    // The first set-A frame after the give-up must come on the very next step and carry the bytes
    // from 2048 on.
    auto again = std::find_if(setA.begin(), setA.end(), [&](const auto& s) { return s.step > givenUpAt; });
    ASSERT_NE(setA.end(), again);
    EXPECT_EQ(givenUpAt + 1, again->step);
    EXPECT_TRUE(std::equal(again->frame.Payload, again->frame.Payload + 8, d.image.begin() + 2048));
}

TEST(DownloadMachine, LostChunkIsRepeatedOnlyToAPageCheckingBootloader)
{
    struct Row {
        int major, minor;
        bool repeats;
    };
    // Set B on the eighth step for a page-checking bootloader; the others
    // cannot tell a repeat from the next chunk and never get one.
    for (const Row& r : {Row{2, 0, true}, Row{1, 5, false}, Row{4, 1, false}, Row{1, 2, false}}) {
        // Shows the version as one number, e.g. 20 for 2.0.
        SCOPED_TRACE(r.major * 10 + r.minor);
        auto o = Boot(Controller, r.major, r.minor);
        // The simulated bootloader loses chunk 3, the fourth chunk.
        o.loseChunk = 3;
        Download d(o);
        // 300 bytes make 10 chunks.
        d.Image(rig::RandomBytes(300, 7));
        d.core.Click(ButtonStartLoad);
        const auto first = d.bus.On(0x04F);
        // Chunk 3 goes out on step 18.
        ASSERT_GT(first.size(), 3u);
        // The chunks start at step 15, one a step, so index 3 is step 18.
        EXPECT_EQ(18, first[3].step);
        const auto setB = d.bus.On(0x053);
        if (r.repeats) {
            ASSERT_FALSE(setB.empty());
            // The repeat comes 8 steps after the lost chunk and starts with that chunk's first
            // byte, image[96] = 3 × 32.
            EXPECT_EQ(26, setB[0].step);
            EXPECT_EQ(d.image[96], setB[0].frame.Payload[0]);
            EXPECT_EQ(iap::Finished, d.core.state.IapState);
            EXPECT_TRUE(d.FlashEqualsImage());
        } else {
            EXPECT_TRUE(setB.empty());
            // The direct bootloaders get no chunk after the lost one, and the download fails.
            EXPECT_EQ(4u, first.size());
            EXPECT_EQ(iap::Failed, d.core.state.IapState);
            EXPECT_FALSE(Has(d.core.boxes.Status.Text, StatusLine(20, d.core.state)));
            ExpectIdle(d);
        }
    }
}

// ---- replies nobody asked for ----

struct StrayRow {
    const char* name;
    // Changes the simulated bootloader's options before the download starts.
    std::function<void(sim::BootOptions&)> set;
    // After a frame of the bootloader that matches, these reach the tool too;
    // without one, they reach it once in the first read where `when` holds.
    std::function<bool(const CanFrameRecord&)> after;
    std::function<bool(const DownloadState&)> when;
    // Builds the extra frames. Its argument is the matched frame, or an empty record when `when`
    // triggers.
    std::function<std::vector<CanFrameRecord>(const CanFrameRecord&)> frames;
    // Whether the success line must appear.
    bool passes;
};

// Compares as many bytes as p holds against the start of the frame's payload.
bool IsAck(const CanFrameRecord& f, const protocol::BootPayload& p)
{
    return f.Identifier == protocol::IdBootAckForced && std::equal(p.begin(), p.end(), f.Payload);
}
CanFrameRecord Ack(const protocol::BootPayload& p)
{
    return protocol::BootFrame(protocol::IdBootAckForced, p);
}

TEST(DownloadMachine, RepliesNobodyAskedForChangeNothing)
{
    using namespace protocol;
    // A single final-check acknowledgement that nobody asked for.
    const auto finalAck = [](const CanFrameRecord&) { return std::vector<CanFrameRecord>{Ack(AckFinalCheck)}; };
    // The bootloader never answers the final check, so only a stray acknowledgement could pass it.
    const auto refuseFinal = [](sim::BootOptions& o) { o.refuse.insert("final"); };
    const StrayRow rows[] = {
        {"final acknowledgement in the step after the data end, final check never answered", refuseFinal, nullptr,
         [](const DownloadState& s) {
             // Fires in the read after the data end was acknowledged while no question is pending,
             // during a page check or the final check.
             return s.DataEndAcked && !s.Asked && (s.IapState == iap::PageCheck || s.IapState == iap::FinalCheck);
         },
         finalAck, false},
        {"final acknowledgement with the data end's acknowledgement, final check never answered", refuseFinal,
         [](const CanFrameRecord& f) { return IsAck(f, AckDataEnd); }, nullptr, finalAck, false},
        {"final acknowledgement with every page verdict, final check never answered", refuseFinal,
         [](const CanFrameRecord& f) { return IsAck(f, AckPageGood); }, nullptr, finalAck, false},
        {"final acknowledgement and a failed check with every chunk acknowledgement", [](sim::BootOptions&) {},
         [](const CanFrameRecord& f) { return IsAck(f, AckChunk); }, nullptr,
         [](const CanFrameRecord&) {
             return std::vector<CanFrameRecord>{Ack(AckFinalCheck),
                                                BootFrame(IdBootStatusForced, {BootStatusFinalFailed})};
         },
         true},
        {"every acknowledgement twice", [](sim::BootOptions&) {},
         [](const CanFrameRecord& f) { return f.Identifier == IdBootAckForced; }, nullptr,
         [](const CanFrameRecord& f) { return std::vector<CanFrameRecord>{f}; }, true},
        {"every acknowledgement out of turn, right after the version reply", [](sim::BootOptions&) {},
         [](const CanFrameRecord& f) { return f.Identifier == IdBootVersionForced; }, nullptr,
         [](const CanFrameRecord&) {
             std::vector<CanFrameRecord> v;
             for (const BootPayload* p : {&AckPrepare, &AckStartAddress, &AckByteSum, &AckByteCount, &AckChunk,
                                          &AckPageGood, &AckDataEnd, &AckFinalCheck})
                 v.push_back(Ack(*p));
             return v;
         },
         true},
        {"version replies of another class and another device during the data", [](sim::BootOptions&) {},
         [](const CanFrameRecord& f) { return IsAck(f, AckChunk); }, nullptr,
         [](const CanFrameRecord&) {
             // Version replies of another class and another device, arriving in the middle of the
             // data.
             return std::vector<CanFrameRecord>{BootFrame(IdBootVersionForced, {1, 5, BootDeviceController, 1, 0}),
                                                BootFrame(IdBootVersionForced, {2, 0, BootDevicePanel, 0, 64})};
         },
         true},
    };
    for (const StrayRow& r : rows) {
        // Each row runs against a page-checking bootloader (2.0) and a direct one (1.5).
        for (auto [major, minor] : {std::pair{2, 0}, std::pair{1, 5}}) {
            SCOPED_TRACE(std::string(r.name) + ", bootloader " + std::to_string(major) + "." + std::to_string(minor));
            auto o = Boot(Controller, major, minor);
            r.set(o);
            Download d(o);
            d.Image(rig::RandomBytes(2500, 30));
            // On a matching frame, the frame is queued again followed by the extras, and the
            // original is dropped. The tool then reads the frame and its extras in one read, in
            // that order.
            d.bus.dropToTool = [&](const CanFrameRecord& f) {
                if (!r.after || !r.after(f)) return false;
                d.bus.inbox.push_back(f);
                for (const CanFrameRecord& extra : r.frames(f)) d.bus.inbox.push_back(extra);
                return true;
            };
            // Makes sure the `when` frames go in once only.
            bool sent = false;
            d.onEvents = [&](int) {
                if (!r.when || sent || !r.when(d.core.state)) return;
                sent = true;
                // No frame triggered this, so an empty record is passed.
                for (const CanFrameRecord& extra : r.frames({})) d.bus.inbox.push_back(extra);
            };
            d.core.Click(ButtonStartLoad);
            const DownloadState& s = d.core.state;
            // Passing is judged by the success line alone.
            const bool passed = Has(d.core.boxes.Status.Text, StatusLine(20, s));
            EXPECT_EQ(r.passes, passed) << d.core.boxes.Status.Text;
            // The success line only after the device's answer to a final check asked for.
            if (passed) {
                EXPECT_EQ(iap::Finished, s.IapState);
                EXPECT_TRUE(d.FlashEqualsImage());
                // The simulated bootloader itself must have passed the final check, not just
                // acknowledged it.
                EXPECT_TRUE(Has(d.bus.boot.StatusLine(), "verdict=final passed"));
            } else {
                EXPECT_EQ(iap::Failed, s.IapState);
                // A `when` row that fails must still have had its frames injected.
                if (r.when) {
                    EXPECT_TRUE(sent);
                }
                // A failing row must have asked for a final check at least once.
                int finalChecks = 0;
                for (const auto& f : d.bus.On(0x048)) finalChecks += f.frame.Payload[0] == BootCtlFinalCheck;
                EXPECT_GT(finalChecks, 0);
            }
            EXPECT_EQ(major, s.BootVersionMajor);
            EXPECT_EQ(minor, s.BootVersionMinor);
            // Every request before the data went out, in its order.
            std::vector<uint8_t> controls;
            // Repeats of the same request collapse into one, so only the order is checked.
            for (const auto& f : d.bus.On(0x048))
                if (controls.empty() || controls.back() != f.frame.Payload[0]) controls.push_back(f.frame.Payload[0]);
            ASSERT_GE(controls.size(), 5u);
            EXPECT_EQ(
                (std::vector<uint8_t>{0x00, BootPrepareByte, BootCtlStartAddress, BootCtlByteSum, BootCtlByteCount}),
                std::vector<uint8_t>(controls.begin(), controls.begin() + 5));
            ExpectIdle(d);
        }
    }
}

// ---- late acknowledgements ----

TEST(DownloadMachine, LateAcknowledgementsNeverPassAWrongFlash)
{
    // Images whose second half is the first half reversed: the same byte sum
    // (and page sum) if the first half were written twice.
    for (size_t length : {size_t(64), size_t(4096)}) {
        // The first half is random, and the second half is that half reversed.
        std::vector<uint8_t> image = rig::RandomBytes(length / 2, uint32_t(length));
        image.insert(image.end(), image.rbegin(), image.rend());
        for (auto [major, minor] : {std::pair{1, 5}, std::pair{4, 1}, std::pair{2, 0}}) {
            SCOPED_TRACE(std::to_string(length) + " bytes, bootloader " + std::to_string(major) + "." +
                         std::to_string(minor));
            auto o = Boot(Controller, major, minor);
            // Every acknowledgement comes 45 ms late, which is nine 5 ms steps.
            o.lateMs = 45;
            Download d(o);
            d.Image(image);
            d.core.Click(ButtonStartLoad);
            const DownloadState& s = d.core.state;
            const bool passed = Has(d.core.boxes.Status.Text, StatusLine(20, s));
            if (passed) {
                EXPECT_TRUE(d.FlashEqualsImage());
            } else {
                EXPECT_EQ(iap::Failed, s.IapState);
            }
            // Each bootloader here can be programmed with acknowledgements this late.
            EXPECT_TRUE(passed) << d.core.boxes.Status.Text;
            // A direct bootloader cannot tell a repeat from the next chunk, so each chunk must go
            // out once only.
            if (!protocol::HasPageChecks(major, minor)) {
                EXPECT_EQ(size_t(Chunks(int(length))), d.bus.On(0x04F).size());
            }
            ExpectIdle(d);
        }
    }
}

// ---- a device that stops answering ----

struct StallRow {
    const char* name;
    sim::BootOptions::Role role;
    int major, minor;
    // The step after which the simulated device stops answering.
    int64_t stallAfter;
    int length;
    // The row's expected stall state, set into SilentSince for the StoppedLine check below.
    int16_t silentIn;      // the state whose answer never comes
    int32_t acknowledged;  // the bytes the device took by then
};

// In every waiting state the device has been asked into its bootloader: it
// may hold part of an image, which the program says once the download has
// ended (how far it got), and its end is unfinished.
TEST(DownloadMachine, DeviceThatStopsAnsweringEndsTheDownloadInEachWaitingState)
{
    // For 2048 bytes there are 64 chunks, starting at step 7. The page check follows the 32nd
    // chunk, and the data end follows the last chunk and its page check.
    const StallRow rows[] = {
        {"enter request", Controller, 2, 0, 1, 2048, iap::EnterDownload, 0},
        {"version", Controller, 2, 0, 2, 2048, iap::ReadVersion, 0},
        {"prepare", Controller, 2, 0, 3, 2048, iap::Prepare, 0},
        {"start address", Controller, 2, 0, 4, 2048, iap::StartAddress, 0},
        {"byte sum", Controller, 2, 0, 5, 2048, iap::ByteSum, 0},
        {"byte count", Controller, 2, 0, 6, 2048, iap::ByteCount, 0},
        {"first chunk", Controller, 2, 0, 7, 2048, iap::DataPhase, 0},
        {"page check", Controller, 2, 0, 7 + 32, 2048, iap::PageCheck, 0},
        {"data end", Controller, 2, 0, 7 + 64 + 1, 2048, iap::DataEnd, 2048},
        {"last page check", Controller, 2, 0, 7 + 64 + 2, 2048, iap::PageCheck, 1024},
        {"final check", Controller, 2, 0, 7 + 64 + 3, 2048, iap::FinalCheck, 2048},
        {"direct: second chunk", Controller, 1, 5, 8, 64, iap::DataPhase, 32},
        {"direct: data end", Controller, 1, 5, 9, 64, iap::DataEnd, 64},
        {"direct: final check", Controller, 1, 5, 10, 64, iap::FinalCheck, 64},
        {"panel: version", Panel, 2, 0, 1, 64, iap::ReadVersion, 0},
        {"panel: final check", Panel, 1, 5, 9, 64, iap::FinalCheck, 64},
        {"selective: hand-over", Selective, 2, 0, 0, 64, iap::HandOver, 0},
        {"selective: bootloader never reports", Selective, 2, 0, 1, 64, iap::WaitBootloader, 0},
        {"selective: final check", Selective, 2, 0, 10, 64, iap::FinalCheck, 64},
    };
    for (const StallRow& r : rows) {
        // Each stall runs on a quiet bus and with another node's frames present.
        for (bool chatter : {false, true}) {
            SCOPED_TRACE(std::string(r.name) + (chatter ? ", another node talking" : ", nothing else on the bus"));
            auto o = Boot(r.role, r.major, r.minor);
            o.stallAfter = r.stallAfter;
            Download d(o);
            d.Image(rig::RandomBytes(size_t(r.length), 31));
            d.core.ModelChosen(0);
            // Another node: a CR controller's page and another model's status
            // page, ten frames a second.
            if (chatter)
                d.beforeStep = [&](int step) {
                    if (step % 20 == 0) {
                        d.bus.Deliver(protocol::BootFrame(protocol::IdCrPage, {1, 2, 3, 4, 5, 6, 7, 8}));
                        d.bus.Deliver(protocol::BootFrame(protocol::IdHeartbeatPage, {31, 0, 0, 0, 0, 0, 0, 0}));
                    }
                };
            const int16_t button = r.role == Controller ? ButtonStartLoad
                                   : r.role == Panel    ? ButtonPanelForceLoad
                                                        : ButtonSoftLoad;
            d.core.Click(button);
            DownloadState& s = d.core.state;
            EXPECT_EQ(iap::Failed, s.IapState);
            EXPECT_EQ("5000", d.core.boxes.Text6.Text);
            const std::string& status = d.core.boxes.Status.Text;
            EXPECT_FALSE(Has(status, StatusLine(20, s)));
            // Within the limit: no later than the limit's step after the
            // device's last frame, or earlier when nothing at all came.
            const int silent = d.step - d.bus.lastBootFrameStep;
            EXPECT_LE(silent, DownloadMachine::DeviceSilenceSteps + 2);
            // Sets the state the machine should name, so StoppedLine(s) builds the expected line.
            s.SilentSince = r.silentIn;
            // The silence limit ended it, which needs at least DeviceSilenceSteps of silence.
            if (Has(status, StoppedLine(s))) {
                EXPECT_GE(silent, DownloadMachine::DeviceSilenceSteps);
            } else {
                // A bus with nothing on it ends by the empty reads first.
                EXPECT_FALSE(chatter);
                EXPECT_TRUE(Has(status, " Download Faile! Don't receivev any data")) << status;
                // The empty-read limit ends it first, which is possible only with no frames on the
                // bus.
                EXPECT_LE(silent, BootloaderLink::MaxEmptyReads + 2);
            }
            if (chatter) {
                // With another node talking, reads are never empty, so only the silence limit can
                // end it.
                EXPECT_TRUE(Has(status, StoppedLine(s))) << status << StoppedLine(s);
            }
            EXPECT_EQ(0, d.core.boxes.ProgressBar1);
            ExpectIdle(d);
            // The device holds part of an image: said once the download has
            // ended, and the program's end is unfinished.
            ASSERT_EQ(1u, d.boxes.size());
            // The message counts the bytes the device acknowledged, out of the image length.
            EXPECT_EQ("download failed at " + std::to_string(r.acknowledged) + " of " + std::to_string(r.length) +
                          " bytes: the link to the device was lost",
                      d.boxes[0].text);
            EXPECT_EQ("Error Message", d.boxes[0].title);
            EXPECT_TRUE(connection::EndUnfinished());
            // The window's close then says nothing more.
            d.core.Unload();
            EXPECT_EQ(1u, d.boxes.size());
        }
    }
}

// The device lost in the middle of a download, then back: the download tried
// again and verified whole leaves nothing undone at the program's end.
TEST(DownloadMachine, ADownloadVerifiedAfterALostOneLeavesTheEndFinished)
{
    Download d(Boot(Controller, 2, 0));
    d.Image(rig::RandomBytes(2048, 7));
    d.beforeStep = [&](int step) {
        // From step 30 on the bus delivers nothing, in the middle of the 2048-byte data.
        if (step == 30) d.bus.silent = true;
    };
    d.core.Click(ButtonStartLoad);
    ASSERT_EQ(iap::Failed, d.core.state.IapState);
    ASSERT_EQ(1u, d.boxes.size());
    // The failed attempt leaves the end unfinished.
    EXPECT_TRUE(connection::EndUnfinished());

    // The bus answers again and the extra step hook is removed before the retry.
    d.bus.silent = false;
    d.beforeStep = nullptr;
    d.core.Click(ButtonStartLoad);
    EXPECT_EQ(iap::Finished, d.core.state.IapState);
    EXPECT_TRUE(d.FlashEqualsImage());
    // A retry verified whole clears the unfinished end.
    EXPECT_FALSE(connection::EndUnfinished());
}

TEST(DownloadMachine, StoppedLinesNameWhatWentUnanswered)
{
    DownloadState s;
    struct Row {
        int16_t mode, state;
        const char* english;
        const char* chinese;
    };
    const Row rows[] = {
        {ModeForcedController, iap::FinalCheck,
         " Download failed: the controller stopped answering the final check\r\n",
         " 下载失败！控制器停止应答数据校验\r\n"},
        {ModeForcedPanel, iap::DataPhase, " Download failed: the control panel stopped answering the firmware data\r\n",
         " 下载失败！控制面板停止应答固件程序数据\r\n"},
        {ModeSelectiveController, iap::HandOver,
         " Download failed: the controller stopped answering the hand-over request\r\n",
         " 下载失败！控制器停止应答进入固件下载模式的通知\r\n"},
    };
    for (const Row& r : rows) {
        // The line depends on both the download mode and the state that went unanswered.
        s.DownloadMode = r.mode;
        s.SilentSince = r.state;
        s.ChineseTexts = 0;
        EXPECT_EQ(r.english, StoppedLine(s));
        s.ChineseTexts = 1;
        EXPECT_EQ(r.chinese, StoppedLine(s));
    }
}

TEST(DownloadMachine, FirstPageSumCoversTheImageBytesOnly)
{
    // Page code 256 with a 40-byte image gives a single page and a single page check.
    Download d(Boot(Controller, 2, 0, 256));
    d.Image(rig::RandomBytes(40, 8));
    d.core.Click(ButtonStartLoad);
    uint32_t sum = 0;
    // The sum covers the 40 image bytes only, without the chunk padding.
    for (uint8_t b : d.image) sum += b;
    std::vector<uint32_t> sums;
    // Bytes 1 to 4 of the page-check request carry the sum, most significant byte first.
    for (const auto& s : d.bus.On(0x048))
        if (s.frame.Payload[0] == 0x07)
            sums.push_back(uint32_t(s.frame.Payload[1]) << 24 | uint32_t(s.frame.Payload[2]) << 16 |
                           uint32_t(s.frame.Payload[3]) << 8 | s.frame.Payload[4]);
    EXPECT_EQ(std::vector<uint32_t>{sum}, sums);
    EXPECT_EQ(iap::Finished, d.core.state.IapState);
}

struct FailureRow {
    const char* name;
    std::function<void(sim::BootOptions&)> set;
    const char* line;  // English failure line expected in Status
};

TEST(DownloadMachine, FailuresEndInTheFailedState)
{
    // Each failure ends with its own English line. A stall at step 20 ends by the empty reads.
    const FailureRow rows[] = {
        {"final check failed", [](sim::BootOptions& o) { o.failFinal = true; },
         " Checksum data is verified NG, End Download"},
        {"page always bad", [](sim::BootOptions& o) { o.badPage = 2; }, " Checksum data is verified NG, End Download"},
        {"wrong device type", [](sim::BootOptions& o) { o.deviceType = 95; },
         " Rev information proves it is not controller"},
        {"stall", [](sim::BootOptions& o) { o.stallAfter = 20; }, " Download Faile! Don't receivev any data"},
    };
    for (const FailureRow& r : rows) {
        SCOPED_TRACE(r.name);
        auto o = Boot(Controller);
        r.set(o);
        Download d(o);
        d.Image(rig::RandomBytes(3000, 9));
        d.core.Click(ButtonStartLoad);
        EXPECT_EQ(iap::Failed, d.core.state.IapState);
        EXPECT_EQ("5000", d.core.boxes.Text6.Text);
        EXPECT_TRUE(Has(d.core.boxes.Status.Text, r.line)) << d.core.boxes.Status.Text;
        EXPECT_FALSE(Has(d.core.boxes.Status.Text, StatusLine(20, d.core.state)));
        EXPECT_EQ(0, d.core.boxes.ProgressBar1);
        // The step loop ran once. The failed starts below never run it.
        EXPECT_EQ(1, d.loops);
        ExpectIdle(d);
    }
}

TEST(DownloadMachine, BadPageAFewTimesIsSentAgainAndPasses)
{
    auto o = Boot(Controller);
    // Page 2 is rejected four times, then accepted. The page-check test fails after the fifth
    // rejection.
    o.badPage = 2;
    o.badPageTimes = 4;
    Download d(o);
    d.Image(rig::RandomBytes(3000, 10));
    d.core.Click(ButtonStartLoad);
    EXPECT_EQ(iap::Finished, d.core.state.IapState);
    EXPECT_TRUE(d.FlashEqualsImage());
}

TEST(DownloadMachine, BothFinalFlagsCountAsPassed)
{
    Download d(Boot(Controller, 1, 5));
    d.Image(rig::RandomBytes(64, 11));
    // A failure status arrives in the same read as the passed check.
    d.bus.dropToTool = [&](const CanFrameRecord& f) {
        if (f.Identifier == 0x069 && f.Payload[0] == 0x06)
            d.bus.inbox.push_back(protocol::BootFrame(0x060, {0x83, 0, 0, 0, 0, 0, 0, 0}));
        return false;
    };
    d.core.Click(ButtonStartLoad);
    // Both flags are set, and the passed check still decides the outcome.
    EXPECT_TRUE(d.core.state.FinalCheckFailed);
    EXPECT_EQ(iap::Finished, d.core.state.IapState);
}

// ---- selective downloads and the cycle test ----

TEST(DownloadMachine, SelectiveHandOverWithEchoAndStatusInOneRead)
{
    auto o = Boot(Selective);
    // The simulated bootloader sends the hand-over echo and its status together.
    o.echoWithStatus = true;
    Download d(o);
    d.Image(rig::RandomBytes(500, 12));
    d.core.ModelChosen(0);
    // Two downloads in a row: the second must not depend on state left from the first.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Counts the hand-over requests so far, so each round can show its own.
        const size_t before = d.bus.On(0x001).size();
        d.core.Click(ButtonSoftLoad);
        EXPECT_EQ(iap::Finished, d.core.state.IapState);
        EXPECT_TRUE(d.FlashEqualsImage());
        // Each download sends its own hand-over request.
        EXPECT_GT(d.bus.On(0x001).size(), before);
        EXPECT_TRUE(Has(d.core.boxes.Status.Text, StatusLine(20, d.core.state)));
    }
}

TEST(DownloadMachine, CycleTestRestartsAfterTwoSecondsOnTheRunningTimer)
{
    Download d(Boot(Selective));
    d.Image(rig::RandomBytes(300, 13));
    d.core.ModelChosen(5);
    // The simulated bootloader answers as node 9. The hand-over requests below must carry 9 in
    // their first byte.
    d.bus.boot.SetNode(9);
    // Check1 is the cycle box. It is ticked, so each finished download starts again.
    d.core.Check1.Value = true;
    std::vector<int> restartSteps;
    int cycles = 0;
    d.beforeStep = [&](int step) {
        // Records the step of each restart and checks that Text7 shows the cycle count.
        if (d.core.state.CycleCount != cycles) {
            cycles = d.core.state.CycleCount;
            restartSteps.push_back(step);
            EXPECT_EQ(std::to_string(cycles), d.core.boxes.Text7.Text);
        }
        // After two restarts the box is cleared during the pause.
        if (cycles == 2 && d.core.state.IapState == iap::FinalCheck && d.core.state.FinalCheckPassed)
            d.core.Check1.Value = false;
    };
    // The rig sends no application status by itself. The step hook below sends it once the
    // application runs.
    d.bus.applicationStatus = false;
    // The application of model 9 announces itself.
    d.onEvents = [&](int) {
        if (d.bus.boot.ApplicationRuns())
            d.bus.Deliver(protocol::BootFrame(protocol::IdBootStatusSelective, {9, 0, 0, 0, 0, 0, 0, 0}));
    };
    d.core.Click(ButtonSoftLoad);
    EXPECT_EQ(2, cycles);
    EXPECT_EQ(iap::Finished, d.core.state.IapState);
    EXPECT_EQ(1, d.loops);
    // One enable for the start and one for each of the two restarts.
    EXPECT_EQ(3, d.enableCalls);
    EXPECT_TRUE(d.FlashEqualsImage());
    // Three hand-over requests, one per round, naming model 9.
    int handOvers = 0;
    // Counts hand-over requests with 9 in byte 0 and 0x27 in byte 2.
    for (const auto& s : d.bus.On(0x001)) handOvers += s.frame.Payload[0] == 9 && s.frame.Payload[2] == 0x27;
    EXPECT_GE(handOvers, 3);
    ASSERT_EQ(2u, restartSteps.size());
    // More than 2.0 s (400 steps of 5 ms) after each data end.
    EXPECT_GT(restartSteps[1] - restartSteps[0], 400);
}

TEST(DownloadMachine, StepShowsTheStateAndDoesNothingMoreWhileCanFault)
{
    Download d(Boot(Controller));
    d.Image(rig::RandomBytes(3000, 21));
    d.beforeStep = [&](int step) {
        // A CAN fault is raised on step 10. From then on the steps send nothing.
        if (step == 10) d.core.state.CanFault = true;
    };
    d.onEvents = [&](int step) {
        // The click on step 30 stops the download, which ends the run at that step.
        if (step == 30) d.core.Click(ButtonStartLoad);
    };
    d.core.Click(ButtonStartLoad);
    EXPECT_EQ(30, d.step);
    for (const auto& s : d.bus.sent) EXPECT_LT(s.step, 10);
    // Text6 still shows the current state's number.
    EXPECT_EQ(std::to_string(d.core.state.IapState), d.core.boxes.Text6.Text);
    EXPECT_EQ(5, d.interval);
}

TEST(DownloadMachine, ForcedDownloadIgnoresTheCycleBox)
{
    Download d(Boot(Controller));
    d.Image(rig::RandomBytes(100, 14));
    d.core.Check1.Value = true;
    d.core.Click(ButtonStartLoad);
    EXPECT_EQ(iap::Finished, d.core.state.IapState);
    // A forced download never counts cycles, even with the box ticked.
    EXPECT_EQ(0, d.core.state.CycleCount);
}

TEST(DownloadMachine, TimesAreMonotonicAcrossMidnight)
{
    Download d(Boot(Controller, 1, 5));
    // The clock starts 10 ms before midnight, so the download crosses it.
    d.clock.SetLocal(23, 59, 59.99);
    // 32 × 250 = 8000 bytes make 250 chunks.
    d.Image(rig::RandomBytes(32 * 250, 15));
    d.core.Click(ButtonStartLoad);
    // 251 steps of 5 ms from the data start to the last step before the data end.
    EXPECT_EQ("1.3", d.core.boxes.Text5.Text);
    EXPECT_TRUE(Has(d.core.boxes.Status.Text, " Total spent time: 1.3 Seconds"));
}

// ---- start buttons ----

TEST(StartButtons, StopAndRestartWithTheirCaptions)
{
    struct Row {
        int16_t button;
        sim::BootOptions::Role role;
        const char* stopCaption;
    };
    // The two forced starts, each with the caption its button shows after a stop.
    for (const Row& r : {Row{ButtonStartLoad, Controller, "Forced Controller FW Download"},
                         Row{ButtonPanelForceLoad, Panel, "Force Download Panel FW"}}) {
        Download d(Boot(r.role));
        d.Image(rig::RandomBytes(3000, 16));
        // A stop click among the window events of step 40.
        d.onEvents = [&](int step) {
            if (step == 40) d.core.Click(r.button);
        };
        d.core.Click(r.button);
        EXPECT_EQ(40, d.step);
        // Nothing is sent from the stop's step on.
        for (const auto& s : d.bus.sent) EXPECT_LT(s.step, 40);
        EXPECT_EQ(r.stopCaption, d.core.Button(r.button).Caption);
        EXPECT_FALSE(d.core.state.Downloading);
        // A stop leaves the adapter open, and the progress bar keeps its value.
        EXPECT_EQ(1, connection::Conn().AdapterOpen);
        EXPECT_TRUE(d.core.boxes.Text1.Text.empty());
        EXPECT_GT(d.core.boxes.ProgressBar1, 0);
        for (int16_t b = 0; b < 3; ++b) EXPECT_TRUE(d.core.Button(b).Enabled);
        // The next click starts again, closing and reopening the adapter.
        d.onEvents = nullptr;
        const int closes = d.bus.closes;
        d.core.Click(r.button);
        // The restart closes the adapter still open from the stop, and the finished download
        // closes it again.
        EXPECT_EQ(closes + 1 + 1, d.bus.closes);  // the restart's close and the end's
        EXPECT_EQ(iap::Finished, d.core.state.IapState);
        EXPECT_EQ(IdleCaption(r.button, 0), d.core.Button(r.button).Caption);
        EXPECT_TRUE(d.FlashEqualsImage());
    }
}

TEST(StartButtons, FailedStartsReturnToIdle)
{
    struct Row {
        const char* name;
        // The adapter's results for open, init and start, where 0 means the call failed.
        int32_t open, init, start;
        bool emptyPath;
        std::vector<std::string> boxes;
        const char* status;
        // The adapter closes expected by the end of the row.
        int closes;
    };
    // With no adapter, open fails, and a start error is shown as well.
    const Row rows[] = {
        {"no adapter",
         0,
         1,
         0,
         false,
         {"Error to open CAN device", "Error to Start CAN device"},
         "CAN Open Error.Close program,disconnect PC and CAN adaptor,and then connect again, open program",
         1},
        {"init fails", 1, 0, 1, false, {"CAN initialization error"}, "CAN Open Error.Close", 2},
        {"start fails", 1, 1, 0, false, {"Error to Start CAN device"}, "CAN Open Error.Close", 1},
        {"no file", 1, 1, 1, true, {"请选择要下载的固件程序"}, "Download Failed请选择要下载的固件程序", 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Download d(Boot(Controller));
        d.Image(rig::RandomBytes(100, 17));
        // With an empty path there is no file to send.
        if (r.emptyPath) d.core.LoadFilePath.Text.clear();
        d.bus.openResult = r.open;
        d.bus.initResult = r.init;
        d.bus.startResult = r.start;
        d.core.Click(ButtonStartLoad);
        std::vector<std::string> texts;
        for (const auto& b : d.boxes) texts.push_back(b.text);
        EXPECT_EQ(r.boxes, texts);
        // The adapter errors come in untitled boxes. The missing-file message has a title.
        if (!r.emptyPath)
            for (const auto& b : d.boxes) EXPECT_EQ("", b.title);
        else
            EXPECT_EQ("Error Message", d.boxes.back().title);
        EXPECT_TRUE(Has(d.core.boxes.Status.Text, r.status)) << d.core.boxes.Status.Text;
        EXPECT_EQ(r.closes, d.bus.closes);
        // A failed start never runs the step loop.
        EXPECT_EQ(0, d.loops);
        EXPECT_FALSE(d.core.state.Downloading);
        EXPECT_EQ("Forced Controller FW Download", d.core.Button(ButtonStartLoad).Caption);
        for (int16_t b = 0; b < 3; ++b) EXPECT_TRUE(d.core.Button(b).Enabled);
        // The next click starts.
        d.bus.openResult = d.bus.initResult = d.bus.startResult = 1;
        d.Image(d.image);
        d.core.Click(ButtonStartLoad);
        EXPECT_EQ(iap::Finished, d.core.state.IapState);
    }
}

TEST(StartButtons, SelectiveWithoutModelIsRefused)
{
    Download d(Boot(Selective));
    d.Image(rig::RandomBytes(100, 18));
    d.core.Click(ButtonSoftLoad);
    ASSERT_EQ(1u, d.boxes.size());
    EXPECT_EQ("Please select model", d.boxes[0].text);
    // The refusal comes before the adapter is opened.
    EXPECT_EQ(0, d.bus.opens);
    EXPECT_TRUE(d.bus.sent.empty());
    EXPECT_FALSE(d.core.state.Downloading);
    EXPECT_EQ("Selective Controller FW Download", d.core.Button(ButtonSoftLoad).Caption);
}

TEST(StartButtons, DownloadRunsOnChannelZeroWithTheDialogsRecord)
{
    Download d(Boot(Controller, 1, 5));
    d.Image(rig::RandomBytes(100, 19));
    // Settings that ask for channel 1, with their own acceptance code and mode.
    connection::Conn().AdapterChannel = 1;
    connection::Conn().InitRecord.AcceptanceCode = 0x12345678;
    connection::Conn().InitRecord.OperatingMode = 2;
    d.core.Click(ButtonStartLoad);
    ASSERT_EQ(1u, d.bus.initRecords.size());
    EXPECT_EQ(0x12345678u, d.bus.initRecords[0].AcceptanceCode);
    // The acceptance code and mode come from the record, but the mask is all ones.
    EXPECT_EQ(0xFFFFFFFFu, d.bus.initRecords[0].AcceptanceMask);
    EXPECT_EQ(2, d.bus.initRecords[0].OperatingMode);
    EXPECT_EQ(std::vector<int32_t>{0}, d.bus.initChannels);
    EXPECT_EQ(std::vector<int32_t>{0}, d.bus.startChannels);
    // The setting is moved to channel 0.
    EXPECT_EQ(0, connection::Conn().AdapterChannel);
}

TEST(StartButtons, HowToIsRebuiltOnEveryClick)
{
    Download d(Boot(Controller), "Ombril_Yantel_CAN_IAP");
    d.Image(rig::RandomBytes(100, 20));
    d.core.ModelChosen(3);
    // Choosing list entry 3 sets model code 28.
    EXPECT_EQ(28, d.core.state.ModelCode);
    // An index of -1 leaves the model code as it was.
    d.core.ModelChosen(-1);
    EXPECT_EQ(28, d.core.state.ModelCode);
    // Nothing answers the selective start, so it stops at once.
    d.core.Click(ButtonSoftLoad);  // nothing answers the selective start: stopped at once
    d.core.Click(ButtonPanelForceLoad);
    // The help text follows the last button clicked, here the panel button with Chinese texts.
    EXPECT_EQ(d.core.WelcomeText + IapCore::HowTo(ButtonPanelForceLoad, true), d.core.Welcome.Text);
    EXPECT_TRUE(Has(d.core.Welcome.Text,
                    " 欢迎使用Ombril-Yantel 在线下载固件程序    版本：1.4\r\n\r\n 功能：强制下载控制面板固件"));
    // The Welcome text holds nine line breaks: two from the welcome line and seven from the help.
    EXPECT_EQ(2 + 7, std::count(d.core.Welcome.Text.begin(), d.core.Welcome.Text.end(), '\n'));
}

TEST(Editions, ByTheLastFourCharacters)
{
    struct Row {
        const char* name;
        bool chinese, full, developer;
    };
    // Only an exact, upper-case " ENG" or " DEV" ending changes the edition. A lower-case " dev",
    // or "DEV" with nothing before it, gives the Chinese default.
    const Row rows[] = {
        {"Ombril_Yantel_CAN_IAP ENG", false, false, false},     {"Ombril_Yantel_CAN_IAP DEV", false, true, true},
        {"Ombril_Yantel_CAN_IAP", true, false, false},          {"Ombril_Yantel_CAN_IAP dev", true, false, false},
        {"Ombril_Yantel_CAN_IAP ENG.exe", false, false, false}, {"DEV", true, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string name = r.name;
        // A trailing ".exe" is removed before the edition is looked up, as for the "ENG.exe" row.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".exe") name.resize(name.size() - 4);
        const IapEdition& e = IapEditionFor(name);
        EXPECT_EQ(r.chinese, e.chinese);
        EXPECT_EQ(r.full, e.fullWindow);
        EXPECT_EQ(r.developer, e.developer);
    }
}

}  // namespace
