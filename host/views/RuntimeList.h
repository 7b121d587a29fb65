// The runtime value list: the received values scaled into display texts, and
// the rows of the runtime frame filled and laid out through the list layout,
// ten to a page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/link/ConfigValues.h"
#include "host/link/protocol/LinkValues.h"
#include "host/views/WardexCore.h"

namespace host {

// The display text of a raw value divided by the item's divisor (a divisor
// of 0 leaves the raw value as it is).
std::string ScaledValueText(double raw, int32_t divisor);
// The display text of a value text by the item's format code: 2 and 3 show
// hexadecimal ("0x", halves to even, a negative value as its 32-bit two's
// complement), any other code the text as it stands.
std::string RuntimeDisplayText(const std::string& valueText, int32_t formatCode);

// One scaled row: the item, its name and unit (blank for an item without a
// definition) and its value as displayed.
struct RuntimeRow {
    int32_t item = 0;
    std::string name, unit, valueText;
};

// The rows of the last pass, in delivery order; the runtime list keeps its
// own row-to-item map, so the setup list's map is left as it is.
using RuntimePass = std::vector<RuntimeRow>;

// Scales the pass's values (RuntimeValues 0..RuntimeItemCount-1).
void ScaleRuntimeValues(RuntimePass& pass, const LinkValues& link, const ConfigValues& config);

// Fills the rows and lays out the first page (a list of more than ten rows
// only once per entry into the mode; later passes refresh the value texts),
// and shows the page's status text.
void ShowRuntimePage(WardexCore& w, const RuntimePass& pass, const ConfigValues& config);

}  // namespace host
