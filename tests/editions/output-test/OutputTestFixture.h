// What the output-test build's tests share: the build on the monitor harness
// with its own state at hand, and a scrubber page image built from elements.
#pragma once

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "editions/output-test/OutputTestBuild.h"
#include "editions/output-test/OutputTestState.h"
#include "protocol/Protocol.h"
#include "tests/support/MonitorHarness.h"

namespace output_test_testing {

// The scrubber controller's page image (elements 0 to 59) as pages on 0x080:
// page p carries elements 6(p-1) .. 6(p-1)+5 in D2 .. D7.
class ScrubberImage {
public:
    ScrubberImage() = default;
    ScrubberImage(std::initializer_list<std::pair<int, uint8_t>> elements) { Set(elements); }
    ScrubberImage& Set(std::initializer_list<std::pair<int, uint8_t>> elements)
    {
        for (const auto& [e, v] : elements) e_[std::size_t(e)] = v;
        return *this;
    }
    // A 16-bit reading in a high/low pair of elements.
    ScrubberImage& Pair(int high, int value)
    {
        e_[std::size_t(high)] = uint8_t(value >> 8);
        e_[std::size_t(high + 1)] = uint8_t(value & 0xFF);
        return *this;
    }
    CanFrameRecord Page(int p, uint8_t node = protocol::NodeScrubber) const
    {
        const std::size_t b = std::size_t(6 * (p - 1));
        return MakeDataFrame(protocol::IdHeartbeatPage,
                             {node, uint8_t(p), e_[b], e_[b + 1], e_[b + 2], e_[b + 3], e_[b + 4], e_[b + 5]});
    }
    // All ten pages, 1 first.
    std::vector<CanFrameRecord> Pages(uint8_t node = protocol::NodeScrubber) const
    {
        std::vector<CanFrameRecord> out;
        for (int p = 1; p <= 10; ++p) out.push_back(Page(p, node));
        return out;
    }

private:
    std::array<uint8_t, 60> e_{};
};

// A heartbeat frame whose page number is out of range: nothing is stored.
inline CanFrameRecord EmptyPage(uint8_t page, uint8_t node = protocol::NodeScrubber)
{
    return MakeDataFrame(protocol::IdHeartbeatPage, {node, page, 9, 9, 9, 9, 9, 9});
}

// A frame that no row of the build reads (its per-frame step still runs).
inline CanFrameRecord OtherFrame()
{
    return MakeDataFrame(0x1E0, {1, 2, 3, 4, 5, 6, 7, 8});
}

class OutputTestHarness : public MonitorHarness {
public:
    OutputTestHarness() : MonitorHarness(output_test::OutputTestBuild()) { core.state.identity.GOT_VERSION = 1; }
    output_test::OutputTestState& own() { return output_test::Own(core.Context()); }
    diag::ScrubberView& sc() { return core.m.scrubber; }
    ui::Lamp& lamp(std::string_view name) { return *own().Lamp(name); }
    std::string& box(std::string_view name) { return own().OutputInformation(name)->Text; }
    // The image's ten pages in one tick.
    void Show(const ScrubberImage& image) { Receive(image.Pages()); }
    // A link loss: the reset has run once.
    void LoseLink() { EmptyTicks(21); }
};

}  // namespace output_test_testing
