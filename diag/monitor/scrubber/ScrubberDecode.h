// Decoding of the scrubber controller's heartbeat pages into the texts of its
// displays. Plain functions on the page image and the box texts; the window
// only copies the results into its widgets.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "diag/monitor/scrubber/ScrubberView.h"
#include "protocol/Protocol.h"

namespace diag::scrubber {

// Node numbers on the heartbeat identifier.
constexpr int kSepexNode = protocol::NodeSepex;

// The customer id: item 43's text read as a number (0 while it holds none).
double CustomerId(const ScrubberView& view);

// ---- Page handling, in the order the page handling runs them -----------------

// Stores a page's six data bytes (D2..D7) into the image when its page number
// (D1) is 1 to 10. Returns false, changing nothing, for any other page number.
bool StorePage(ScrubberState& state, const uint8_t payload[8]);

// Items 0 to 48 and SC_Direction from the whole image, then the customer-99
// forms of items 46 to 48. Direction codes 1 and 2 are "FWD" and "RVS"; 0 is
// "MID", and so is every other code when midForOtherCodes is set (otherwise
// they leave the box as it is).
void DecodeItems(ScrubberState& state, ScrubberView& view, bool midForOtherCodes = false);

// Label captions for the customer id in item 43; item 29's label by the
// water-flow customer ids, left alone when there are none.
void ApplyCaptions(ScrubberView& view, std::optional<std::span<const double>> waterFlowCustomers);

// Items 49 to 54.
void DecodeDrainItems(const ScrubberState& state, ScrubberView& view);

// SC_Performance(1), (2), (7) and (8) from the item texts.
void ComputePerformance(ScrubberView& view);

// Bit rows of the input flag bytes, the flag-18 byte chosen by the customer id.
void RefreshInputFlags(const ScrubberState& state, ScrubberView& view);

// Error flag bits and switch positions.
void RefreshErrorFlagsAndSwitches(const ScrubberState& state, ScrubberView& view);

// Position of a three-position switch from its H, M and L bits.
const char* SwitchPosition(bool h, bool m, bool l);

}  // namespace diag::scrubber