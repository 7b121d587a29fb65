// The main window's logic with the value entry, the lock states and the
// runtime and error states, against the simulated machine on an in-process
// bus, all on one fake clock.
#pragma once

#include <gtest/gtest.h>

#include "connection/ProgramInfo.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "host/views/HostBuild.h"
#include "host/views/SetupStates.h"
#include "host/views/ValueViews.h"
#include "sim/SimEngine.h"
#include "tests/host_protocol/SimBusPair.h"
#include "tests/host_protocol/SimTimeline.h"
#include "tests/host_values/BoxRecorder.h"
#include "tests/host_views/ViewsFixture.h"

// The host's end of the bus, keeping every frame it sends.
class RecordingEnd : public BusEnd {
public:
    // Every frame passed to Transmit, in send order; tests clear it before an action so that only
    // the frames of that action are counted.
    std::vector<CanFrameRecord> sent;
    // Records each of the count frames first and then hands the same arguments to the base end, so
    // recording does not change what reaches the peer.
    int32_t Transmit(int32_t t, int32_t i, int32_t c, const CanFrameRecord* frames, int32_t count) override
    {
        for (int32_t k = 0; k < count; ++k) sent.push_back(frames[k]);
        return BusEnd::Transmit(t, i, c, frames, count);
    }
    // Keeps the recorded frames whose identifier matches, in send order. The tests here use 0x30B
    // for controller writes that carry a node byte, 0x00B for drive value writes and 0x306 for
    // table reads.
    std::vector<CanFrameRecord> SentTo(uint32_t identifier) const
    {
        std::vector<CanFrameRecord> out;
        for (const CanFrameRecord& f : sent)
            if (f.Identifier == identifier) out.push_back(f);
        return out;
    }
};

// Copies only the first PayloadLength bytes, so two frames compare equal by their used payload
// alone.
inline std::vector<uint8_t> Bytes(const CanFrameRecord& f)
{
    return std::vector<uint8_t>(f.Payload, f.Payload + f.PayloadLength);
}

// Joins a host protocol engine and a simulated machine through two bus ends, and drives the
// machine, the engine, dispatch and detection from one timeline on the shared fake clock.
class HostValues : public ViewsTest {
protected:
    // The views of a build (the host communicator's by default).
    explicit HostValues(const host::HostBuild& build = host::HostCommunicatorBuild())
        : ViewsTest(build.design, hostEnd), build_(build)
    {
    }
    const host::HostBuild& build_;
    RecordingEnd hostEnd;
    BusEnd machineEnd;
    sim::SimEngine machine;
    SimTimeline timeline{clock};
    host::ProtocolEngine engine{link};
    // The engine steps every 25 ms at first; the states change this interval later, and tests read
    // it back (300, 500, 100 or 10).
    TimelineTimer engineTick{clock, 25, [this] { engine.Tick(); }};
    TimelineTimer dispatchTick{clock, 10, [this] { host::DispatchTick(link); }};
    // Does nothing when it fires. SetUp gives it to the link as its detection timer, and tests
    // check only whether it is active.
    TimelineTimer detectionTick{clock, 10, [] {}};
    // The same object that views receives in the next line, so edits through cfg are what the
    // views read.
    host::ConfigValues& cfg = host::Configuration();
    host::ValueViews views{core, host::Configuration()};
    host::ValueEntryContext& entry = views.entry;
    host::AuxWindow& window = views.window;
    BoxRecorder boxes;
    // The clock reading at SetUp. The machine's time is measured from here.
    int64_t start = 0;

    void SetUp() override
    {
        ViewsTest::SetUp();
        // The link tables come from the build and must be in place before any timer runs.
        host::UseLinkTables(link, build_.link);
        connection::SetProgramInvocation("/opt/velkor/VELKOR_HOST_CAN");
        // The peers are crossed so that a frame sent on one end reaches the other end.
        hostEnd.peer = &machineEnd;
        machineEnd.peer = &hostEnd;
        start = clock.now;
        // Every step hands the machine the time since SetUp in milliseconds: the clock counts
        // nanoseconds, so 500 ms is 500'000'000 and divides to 500.
        timeline.AddStepper(1, [this] { machine.Step(double(clock.now - start) / 1e6, machineEnd); });
        RunLinkOnTimeline(timeline, link, engineTick, dispatchTick);
        timeline.Add(detectionTick);
        link.parts.detectionTimer = &detectionTick;
        // The states are registered before Form_Load and before the timers start, so the first
        // tick finds them.
        host::RegisterSetupStates(engine, core);
        host::RegisterValueStates(engine, views);
        core.Form_Load();
        // Each test starts at level "2" in the connected state; a test that needs another state
        // sets it after this.
        SetLevel("2");
        values.CommState = host::ST_CONNECTED;
        // The timers start last, once the link, the states and the level are in place.
        engineTick.Start();
        dispatchTick.Start();
    }

    void SetLevel(const std::string& level)
    {
        // The level goes into both the configuration and the view config, because each holds its
        // own copy that different code reads.
        cfg.AccessLevel = level;
        config.access = level;
    }
    void SetChinese(bool chinese)
    {
        cfg.LanguageSetting = chinese ? "CHIN" : "ENGL";
        config.language = cfg.LanguageSetting;
    }
    void Drive()
    {
        SelectDrive();
        // Counts the machine's own setup variables, so that a page read covers every one of them.
        values.TotalSetupVariables = machine.Identity().setupVariables;
    }
    // A command that succeeds returns an empty text; no reply becomes "none", so it fails the
    // assertion instead of passing unnoticed.
    void Command(const std::string& line) { ASSERT_EQ(machine.HostCommand(line).value_or("none"), ""); }
    bool RunUntilState(int16_t state, double limitMs)
    {
        // Runs the timeline until the state matches or limitMs passes, and returns false on the
        // limit.
        return timeline.RunUntil([this, state] { return values.CommState == state; }, limitMs);
    }
    // Reads the controller's setup variables and shows the page, as "Setup" does.
    void ReadSetupPage()
    {
        core.Update_mode_Click();
        ASSERT_TRUE(RunUntilState(host::ST_UPDATE_MODE, 20'000));
    }
    // The page row that shows variable id, or -1.
    int RowOf(int32_t id) const
    {
        // Linear search that returns the first row holding id.
        for (size_t r = 0; r < core.setup.RowIds.size(); ++r)
            if (core.setup.RowIds[r] == id) return int(r);
        return -1;
    }
    // A page of rows over these definitions, without a controller.
    struct RowDef {
        // min and max are the controller's limits and dbMin and dbMax the database's; shown is the
        // text the row displays.
        int32_t id;
        const char* name;
        int32_t min, max, dbMin, dbMax, controllerIndex;
        const char* shown;
    };
    // Only ids that already have a definition get their fields overwritten. A row with any other
    // id is still added, but it has no definition behind it.
    void Page(const std::vector<RowDef>& rows)
    {
        core.setup.RowIds.clear();
        core.setupList.EnsureRows(int(rows.size()));
        // One edited flag per row, all cleared, so leftover flags from an earlier page cannot
        // affect this one.
        m.Update_value_Edited.assign(rows.size(), false);
        for (size_t r = 0; r < rows.size(); ++r) {
            const RowDef& d = rows[r];
            host::ParamRecord* def = cfg.ParamDefs.Find(d.id);
            if (def) {
                def->ParamName = host::FixedWidthText(d.name, host::kNameWidth);
                def->MinValue = d.min;
                def->MaxValue = d.max;
                def->DbMin = d.dbMin;
                def->DbMax = d.dbMax;
                def->ControllerIndex = d.controllerIndex;
                def->ValueText = d.shown;
            }
            core.setup.RowIds.push_back(d.id);
            m.setupRows.value[r].Text = d.shown;
        }
        // Set to the last row index, for example 2 for three rows.
        m.tt1 = int16_t(rows.size() - 1);
        values.CurrentPage = 1;
    }
    std::string& BoxText(int row) { return m.setupRows.value[size_t(row)].Text; }
    bool Edited(int row) const { return m.Update_value_Edited[size_t(row)]; }
    // Types text into a row as a user does: the first key replaces the value.
    void Type(int row, const std::string& text)
    {
        // On an unedited box the Other key empties it, and the change then sets text. A box that
        // is already edited keeps its text on this key.
        host::Update_value_KeyDown(entry, row, host::EntryKey::Other);
        host::Update_value_Change(entry, row, text);
    }
};
