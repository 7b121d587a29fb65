/*
 * Turns one pass of received runtime values into display rows and shows them in the runtime list.
 * ScaleRuntimeValues divides each raw value by its item's divisor and takes its name and unit from
 * the configuration. ShowRuntimePage then writes the rows' texts and lays out the first page
 * through the window's runtime ListLayout. The loaded flag in the window model decides whether a
 * pass fills every row or only refreshes values.
 */
#include "host/views/RuntimeList.h"

#include <algorithm>
#include <cmath>

#include "host/views/ListLayout.h"
#include "ui/NumberText.h"

namespace host {

std::string ScaledValueText(double raw, int32_t divisor)
{
    // A zero divisor is not divided by, so the raw value shows unscaled; raw 1234 with divisor 10
    // shows 123.4.
    if (divisor == 0) return ui::text::DoubleText(raw);
    return ui::text::DoubleText(raw / double(divisor));
}

std::string RuntimeDisplayText(const std::string& valueText, int32_t formatCode)
{
    if (formatCode != 2 && formatCode != 3) return valueText;
    const double value = ui::text::RoundHalfEven(ui::text::ReadBoxValue(valueText));
    unsigned long long bits = 0;
    // A negative value is clamped to the 32-bit minimum and cut to 32 bits, so -1 shows as the
    // hexadecimal text of 4294967295. A positive value is capped so its conversion to unsigned
    // long long stays in range.
    if (value < 0)
        bits = uint32_t(int64_t(std::max(value, -2147483648.0)));
    else
        bits = (unsigned long long)std::min(value, 18446744073709549568.0);
    return "0x" + ui::text::HexText(bits);
}

namespace {

// An item has a definition when the database lists it.
bool Defined(const ConfigValues& config, int32_t item)
{
    // The item range check and the clamped count keep the per-item table lookups and the
    // RuntimeNumbers search within bounds.
    if (item < 0 || item > kLastRuntimeItem) return false;
    const int count = std::clamp(config.RuntimeCount, 0, kListRows);
    return std::find(config.RuntimeNumbers.begin(), config.RuntimeNumbers.begin() + count, item) !=
           config.RuntimeNumbers.begin() + count;
}

std::string RowDisplayText(const RuntimeRow& row, const ConfigValues& config)
{
    // An item the database does not list gets format code 0, so its text shows as received.
    const int32_t code = Defined(config, row.item) ? config.RuntimeHexFlags[size_t(row.item)] : 0;
    return RuntimeDisplayText(row.valueText, code);
}

// Where the runtime page build puts "Previous".
constexpr int kRuntimePrevLeft = 60;

}  // namespace

void ScaleRuntimeValues(RuntimePass& pass, const LinkValues& link, const ConfigValues& config)
{
    pass.clear();
    // The count is clamped to the records actually held in RuntimeValues.
    const int count = std::clamp<int>(link.RuntimeItemCount, 0, int(link.RuntimeValues.size()));
    for (int i = 0; i < count; ++i) {
        const RuntimeValueRecord& rec = link.RuntimeValues[size_t(i)];
        RuntimeRow row;
        row.item = rec.item;
        const double raw = ui::text::ReadBoxValue(rec.valueText);
        if (Defined(config, rec.item)) {
            const ParamRecord& def = config.RuntimeDefs[size_t(rec.item)];
            row.name = def.ParamName;
            row.unit = def.ParamUnit;
            row.valueText = ScaledValueText(raw, config.RuntimeDivisors[size_t(rec.item)]);
        } else {
            // A blank name and unit padded to their widths keep an unlisted item's row aligned; a
            // divisor of 1 leaves its value unscaled.
            row.name = FixedWidthText("", kNameWidth);
            row.unit = FixedWidthText("", kUnitWidth);
            row.valueText = ScaledValueText(raw, 1);
        }
        pass.push_back(row);
    }
}

void ShowRuntimePage(WardexCore& w, const RuntimePass& pass, const ConfigValues& config)
{
    WardexModel& m = w.model;
    LinkValues& v = w.link.values;
    ListRows& rows = m.runtimeRows;
    const int rowCount = int(pass.size());
    if (!m.RuntimeRowsLoaded) {
        m.tt1 = int16_t(rowCount - 1);
        w.runtimeList.EnsureRows(rowCount);
        for (int r = 0; r < rowCount; ++r) {
            const RuntimeRow& row = pass[size_t(r)];
            rows.name[size_t(r)].Text = row.name;
            rows.unit[size_t(r)].Text = row.unit;
            rows.number[size_t(r)].Text = ui::text::DecimalText(r + 1) + ".";
            for (std::vector<ui::PlacedControl>* a : {&rows.name, &rows.unit, &rows.number, &rows.value})
                (*a)[size_t(r)].Enabled = true;
            rows.value[size_t(r)].Text = RowDisplayText(row, config);
        }
        // Every row ends hidden; those of a longer earlier list stay so.
        w.runtimeList.HideRows(m.tt1);
    } else {
        // Later passes only rewrite value texts, never past the rows the filling pass covered or
        // the rows that exist.
        const int last = std::min<int>(m.tt1, std::min(rowCount, rows.Count()) - 1);
        for (int r = 0; r <= last; ++r) rows.value[size_t(r)].Text = RowDisplayText(pass[size_t(r)], config);
    }

    const int total = m.tt1 + 1;
    v.PageCount = PageCountOf(total);
    // A list of ten rows or fewer never sets the loaded flag, so it is refilled and laid out again
    // on every pass. A longer list is laid out only on the pass that fills it.
    if (total <= kRowsPerPage) {
        w.runtimeList.BuildFirstPage(m.tt1, kRuntimePrevLeft);
    } else if (!m.RuntimeRowsLoaded) {
        w.runtimeList.BuildFirstPage(m.tt1, kRuntimePrevLeft);
        m.RuntimeRowsLoaded = true;
    }
    m.ModeChanged = kTrue;
    w.link.SetStatus(PageStatusText(w.config.Chinese(), v.CurrentPage, v.PageCount, total, PageTextForm::Next));
}

}  // namespace host
