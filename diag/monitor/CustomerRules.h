// Which customer ids get what: the scrubber captions and readings, the
// scrubber test record's layout and the panel's layout. The customer id is
// the number in runtime item 43; each caller reads the text its own way and
// passes the number (none while the box holds no number).
#pragma once

#include <optional>
#include <span>

namespace diag {

// Item 29 is a water flow level, and the scrubber test record has the water
// flow layout.
bool IsWaterFlowCustomer(std::optional<double> customerId);
// Those customer ids (18, 27, 28).
std::span<const double> WaterFlowCustomerIds();
// The water-flow customer ids of the scrubber captions of the builds that
// caption by them (18, 16, 17; the communication-mode and runtime builds).
std::span<const double> WaterFlowCaptionCustomerIds();
// Items 46 to 48 and the flag-18 row carry co-processor readings, and the
// labels read the co-processor captions.
bool IsCoProcessorCustomer(std::optional<double> customerId);

// The scrubber test record's columns.
enum class ScrubberRecordKind { WaterFlow, Standard };
ScrubberRecordKind ScrubberRecordFor(std::optional<double> customerId);

// The panel window's layout.
struct PanelLayout {
    bool purgeButtons = false;  // Purge_On and Purge_Off shown
    bool levelMode = false;     // Aux2 and valve driven with a PWM level; level boxes shown
};
PanelLayout PanelLayoutFor(std::optional<double> customerId);

}  // namespace diag
