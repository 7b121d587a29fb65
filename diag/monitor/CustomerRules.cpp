/*
 * Maps an optional customer id to feature choices by exact membership in fixed id lists. An empty
 * id gives false, Standard and a default PanelLayout from every query. The spans point into
 * namespace-scope constexpr arrays, so they stay valid for the program's life.
 */
#include "diag/monitor/CustomerRules.h"

#include <algorithm>
#include <array>

namespace diag {

namespace {

constexpr std::array<double, 3> kWaterFlowCustomers{18, 27, 28};
constexpr std::array<double, 3> kWaterFlowCaptionCustomers{18, 16, 17};
constexpr double kCoProcessorCustomer = 99;
constexpr std::array<double, 6> kLevelModeCustomers{16, 17, 18, 26, 27, 28};
constexpr double kPurgeCustomer = 26;

template <std::size_t N>
bool OneOf(std::optional<double> id, const std::array<double, N>& ids)
{
    // An empty optional returns false without searching. Matching uses exact double equality, so
    // 18.0 matches but 18.5 does not.
    return id && std::find(ids.begin(), ids.end(), *id) != ids.end();
}

}  // namespace

bool IsWaterFlowCustomer(std::optional<double> id)
{
    return OneOf(id, kWaterFlowCustomers);
}

std::span<const double> WaterFlowCustomerIds()
{
    return kWaterFlowCustomers;
}

std::span<const double> WaterFlowCaptionCustomerIds()
{
    return kWaterFlowCaptionCustomers;
}

bool IsCoProcessorCustomer(std::optional<double> id)
{
    return id && *id == kCoProcessorCustomer;
}

ScrubberRecordKind ScrubberRecordFor(std::optional<double> id)
{
    // Example: id 27 is in the water-flow list, so it gives WaterFlow. Id 16 is not, so it gives
    // Standard.
    return IsWaterFlowCustomer(id) ? ScrubberRecordKind::WaterFlow : ScrubberRecordKind::Standard;
}

PanelLayout PanelLayoutFor(std::optional<double> id)
{
    PanelLayout p;
    // Example: id 26 gets purge buttons and level mode, because 26 is also in the level list. Id
    // 16 gets level mode only.
    p.purgeButtons = id && *id == kPurgeCustomer;
    p.levelMode = OneOf(id, kLevelModeCustomers);
    return p;
}

}  // namespace diag
