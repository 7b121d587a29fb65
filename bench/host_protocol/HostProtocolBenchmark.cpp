// One engine tick and one dispatch tick of the host link, against an adapter
// that costs nothing, so the figures are the link's own work.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/support/ReplayAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/protocol/CommandSender.h"
#include "host/link/protocol/CommandSet.h"
#include "host/link/protocol/ProtocolEngine.h"
#include "host/link/protocol/ReceiveDispatcher.h"

namespace {

// Stands in for the engine's timer: it keeps whatever interval the engine sets and always reports
// itself active, while Start and Stop do nothing, so no real timer ever fires during a benchmark.
struct Timer : host::LinkTimer {
    int interval = 25;
    int IntervalMs() const override { return interval; }
    void SetIntervalMs(int ms) override { interval = ms; }
    void Start() override {}
    void Stop() override {}
    bool Active() const override { return true; }
};

// Members are built in declaration order, so the link must stay below the adapter, values, debug
// model and timer it is given, and the engine must stay below the link.
struct Bench {
    ReplayAdapter adapter;
    host::LinkValues values;
    host::DebugFrameModel debug;
    Timer timer;
    host::HostLink link{adapter, connection::Conn(), values, debug, {}};
    host::ProtocolEngine engine{link};

    Bench()
    {
        // The timer and the event pump are attached after the link is built; the empty pump means
        // a tick processes no other events.
        link.parts.engineTimer = &timer;
        link.parts.pumpEvents = [] {};
        values.DriveSelected = 1;
        values.TotalSetupVariables = 255;
    }
};

void BM_EngineTickSilent(benchmark::State& state)
{
    Bench b;
    host::ReplyWait rule;
    // A limit of 2^30 silent ticks is far beyond any iteration count, so every tick takes the
    // silent path and never the time-out.
    rule.silentTicks = 1 << 30;
    b.engine.Register(host::ST_UPDATE_REPLY_WAIT, [&rule](host::ProtocolEngine& e, const std::string& reply) {
        e.Values().msg_wait = 0;  // stays silent for ever
        // A silent tick ends the tick at once, which is the path being measured; any other outcome
        // falls through as a normal step.
        return e.ApplyWaitRule(rule, reply) == host::WaitOutcome::SilentTick ? host::StepEnd::EndTick
                                                                             : host::StepEnd::Normal;
    });
    b.values.CommState = host::ST_UPDATE_REPLY_WAIT;
    b.values.ReplyCode = "80";
    for (auto _ : state) b.engine.Tick();
}
BENCHMARK(BM_EngineTickSilent);

void BM_EngineTickResetAndRead(benchmark::State& state)
{
    Bench b;
    b.engine.Register(host::ST_UPDATE_POLL, [](host::ProtocolEngine& e, const std::string&) {
        host::ResetReply(e.Link(), 0);
        // Masking with 0x7F keeps the index in 0..127: after 127 it wraps to 0.
        e.Values().ReadIndex = (e.Values().ReadIndex + 1) & 0x7F;
        host::SendCommand(e.Link(), host::CmdReadSetup);
        return host::StepEnd::Normal;
    });
    b.values.CommState = host::ST_UPDATE_POLL;
    for (auto _ : state) b.engine.Tick();
}
BENCHMARK(BM_EngineTickResetAndRead);

void BM_DispatchSixtySetupReplies(benchmark::State& state)
{
    Bench b;
    std::vector<CanFrameRecord> batch;
    // Each of the 30 passes adds one 0x085 frame and one 0x086 frame, 60 frames in all, which
    // matches the 60 used for the item count below.
    for (uint8_t i = 0; i < 30; ++i) {
        batch.push_back(MakeDataFrame(0x085, {i, 0, uint8_t(i + 1), 1, 0x2C}));
        batch.push_back(MakeDataFrame(0x086, {i, 0, 200, 0, 10}));
    }
    b.adapter.SetBatch(batch);
    for (auto _ : state) {
        // Resetting the index makes each dispatch start from the same index, whatever the previous
        // dispatch left there.
        b.values.ReadIndex = 0;
        host::DispatchTick(b.link);
    }
    // Counting 60 frames per iteration makes the report show frames handled per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * 60);
}
BENCHMARK(BM_DispatchSixtySetupReplies);

}  // namespace

BENCHMARK_MAIN();
