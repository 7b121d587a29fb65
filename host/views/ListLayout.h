// The paged lists of the main window (setup variables and runtime values):
// rows of four controls, ten to a page. One class lays out either list: it
// creates rows on demand, places a row in a page slot, turns pages, sizes the
// frame, the window and the two page buttons, and hides rows left from a
// longer earlier list. Geometry in twips.
#pragma once

#include <string>

#include "host/views/WardexDesign.h"
#include "host/views/WardexModel.h"

namespace host {

inline constexpr int kRowsPerPage = 10;

// Pages of a list of `rows` rows: rows / 10 rounded up, at least 1.
int PageCountOf(int rows);
// The layout of page `page` of a list with `pageCount` pages.
enum class PageLayout { First, Full, Last };
PageLayout LayoutOf(int page, int pageCount);

// Which status form a text takes: after a build or "Next" (" ( Total = "),
// or after "Previous" ("  ( Total = ").
enum class PageTextForm { Next, Previous };
std::string PageStatusText(bool chinese, int page, int pageCount, int rows, PageTextForm form);

class ListLayout {
public:
    ListLayout(ListRows& rows, ui::PlacedControl& frame, ui::PlacedControl& prev, ui::PlacedControl& next,
               ui::PlacedControl& window, ListColumns columns = {})
        : rows_(rows), frame_(frame), prev_(prev), next_(next), window_(window), columns_(columns)
    {
    }

    // Creates rows up to `count` (new rows hidden, with row 0's widths).
    void EnsureRows(int count);
    // Hides rows 0..lastRow, and disables and hides every row after it.
    void HideRows(int lastRow);
    // Places row `row` in page slot `slot` and shows it.
    void PlaceRow(int row, int slot);

    // The page build: rows 0..lastRow, page 1. One page: both buttons
    // hidden, frame and window sized to the rows; more: the first page with
    // "Next". prevLeft is where the build puts the previous button.
    void BuildFirstPage(int lastRow, int prevLeft);
    // Shows page `page` of rows 0..lastRow with the paging geometry.
    void ShowPage(int page, int pageCount, int lastRow);

private:
    void SizeOnePage(int lastRow);
    ListRows& rows_;
    ui::PlacedControl& frame_;
    ui::PlacedControl& prev_;
    ui::PlacedControl& next_;
    ui::PlacedControl& window_;
    ListColumns columns_;
};

// A paging click of either list: the new page from the current one.
enum class PageStep { Next, Previous, RuntimeNext, RuntimePrevious };
int SteppedPage(PageStep step, int current, int pageCount);

}  // namespace host
