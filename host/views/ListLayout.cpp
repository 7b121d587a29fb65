/*
 * Lays out the paged lists through control descriptors held by reference. Free functions turn a
 * row count into pages, a page number into one of three layouts, and a paging click into the next
 * page. ListLayout moves the row, frame, window and button controls it was given. A page build
 * hides every row, then places the chosen page's rows into slots 0 to 9. Callers must grow the row
 * arrays with EnsureRows before they place a row index.
 */
#include "host/views/ListLayout.h"

#include <algorithm>

#include "ui/NumberText.h"

namespace host {

namespace {

constexpr int kSlotHeight = 350;
constexpr int kRowHeight = 240;
constexpr int kFullFrameHeight = 4230;
constexpr int kFullWindowHeight = 8700;
constexpr int kButtonTop = 3850;
constexpr int kPrevLeft = 120;

// Every placed control gets the same row height; only the position differs by column and slot.
void Place(ui::PlacedControl& c, int left, int top)
{
    c.Left = left;
    c.Top = top;
    c.Height = kRowHeight;
}

}  // namespace

int PageCountOf(int rows)
{
    // Integer division rounds up, with a floor of one page so an empty list still has page 1: 25
    // rows give (25 + 9) / 10 = 3 pages, and 0 rows give 1.
    return std::max(1, (rows + kRowsPerPage - 1) / kRowsPerPage);
}

PageLayout LayoutOf(int page, int pageCount)
{
    // Page 1 is tested before the last-page case, so a one-page list counts as First; with 3
    // pages, page 2 is Full and page 3 is Last.
    if (page < 2) return PageLayout::First;
    if (page >= pageCount) return PageLayout::Last;
    return PageLayout::Full;
}

std::string PageStatusText(bool chinese, int page, int pageCount, int rows, PageTextForm form)
{
    using ui::text::DecimalText;
    // The Chinese text ignores form; only the English spacing before "Total" depends on it.
    if (chinese)
        return "显示可以设置的参数 \r\n总共  " + DecimalText(rows) + " 个参数\r\n第 " + DecimalText(page) + " 页 (共 " +
               DecimalText(pageCount) + " 页)";
    return "Viewing Setup Variables \r\nPage " + DecimalText(page) + " of  " + DecimalText(pageCount) +
           (form == PageTextForm::Next ? " ( Total = " : "  ( Total = ") + DecimalText(rows) + " )";
}

int SteppedPage(PageStep step, int current, int pageCount)
{
    switch (step) {
    case PageStep::Next: return current + 1;
    case PageStep::Previous: return current - 1;
    // Only the runtime steps keep the page in range: RuntimeNext from the last page wraps to 1,
    // and RuntimePrevious stops at 1.
    case PageStep::RuntimeNext: return current + 1 > pageCount ? 1 : current + 1;
    case PageStep::RuntimePrevious: return current - 1 < 1 ? 1 : current - 1;
    }
    return current;
}

void ListLayout::EnsureRows(int count)
{
    for (std::vector<ui::PlacedControl>* array : {&rows_.name, &rows_.unit, &rows_.value, &rows_.number})
        while (int(array->size()) < count) {
            // New rows copy row 0, so each array must already hold at least one row.
            ui::PlacedControl c = array->front();
            c.Visible = false;
            array->push_back(c);
        }
}

void ListLayout::HideRows(int lastRow)
{
    for (int i = 0; i < rows_.Count(); ++i)
        for (std::vector<ui::PlacedControl>* array : {&rows_.name, &rows_.value, &rows_.unit, &rows_.number}) {
            ui::PlacedControl& c = (*array)[size_t(i)];
            c.Visible = false;
            // Rows past the list are left from a longer one: nobody edits them.
            if (i > lastRow) c.Enabled = false;
        }
}

void ListLayout::PlaceRow(int row, int slot)
{
    const size_t i = size_t(row);
    // Slot tops step by 350, so slot 2 sits at 1060; the value box sits 60 twips higher than the
    // other three controls.
    Place(rows_.number[i], columns_.numberLeft, 360 + kSlotHeight * slot);
    Place(rows_.name[i], columns_.nameLeft, 360 + kSlotHeight * slot);
    Place(rows_.value[i], columns_.valueLeft, 300 + kSlotHeight * slot);
    Place(rows_.unit[i], columns_.unitLeft, 360 + kSlotHeight * slot);
    for (std::vector<ui::PlacedControl>* array : {&rows_.name, &rows_.value, &rows_.unit}) (*array)[i].Visible = true;
    // The number control is positioned in every case but shown only when the columns ask for the
    // number column.
    rows_.number[i].Visible = columns_.numberColumn;
}

void ListLayout::SizeOnePage(int lastRow)
{
    frame_.Width = columns_.frameWidth;
    // Sized from the last row index rather than the count: lastRow 4 (five rows) gives a frame of
    // 2080 and a window of 6600.
    frame_.Height = kSlotHeight * lastRow + 680;
    window_.Height = kSlotHeight * lastRow + 5200;
    prev_.Visible = false;
    next_.Visible = false;
}

void ListLayout::BuildFirstPage(int lastRow, int prevLeft)
{
    // lastRow 9 means ten rows, which still fit one page; from lastRow 10 the list pages.
    if (lastRow < kRowsPerPage) {
        for (int r = 0; r <= lastRow; ++r) PlaceRow(r, r);
        SizeOnePage(lastRow);
        return;
    }
    for (int r = 0; r < kRowsPerPage; ++r) PlaceRow(r, r);
    frame_.Width = columns_.frameWidth;
    frame_.Height = kFullFrameHeight;
    window_.Height = kFullWindowHeight;
    prev_.Left = prevLeft;
    prev_.Top = kButtonTop;
    next_.Top = kButtonTop;
    next_.Left = columns_.nextLeft;
    prev_.Visible = false;
    next_.Visible = true;
}

void ListLayout::ShowPage(int page, int pageCount, int lastRow)
{
    // Every row is hidden first, so rows of the page left behind do not stay visible beside the
    // new ones.
    HideRows(lastRow);
    const PageLayout layout = LayoutOf(page, pageCount);
    // For page 3 of a 25-row list (lastRow 24), first is 20 and last is 24, which fill slots 0 to
    // 4.
    const int first = layout == PageLayout::First ? 0 : (page - 1) * kRowsPerPage;
    const int last = layout == PageLayout::Last ? lastRow : std::min(first + kRowsPerPage - 1, lastRow);
    for (int r = first; r <= last; ++r) PlaceRow(r, r - first);

    frame_.Width = columns_.frameWidth;
    if (layout == PageLayout::Last) {
        const int n = last - first + 1;
        // The last page fits its own rows and puts the buttons just below them: five rows give a
        // frame of 2480 and buttons at top 2100.
        frame_.Height = kSlotHeight * n + 730;
        window_.Height = kSlotHeight * n + 5200;
        prev_.Left = kPrevLeft;
        prev_.Top = kSlotHeight * n + 350;
        next_.Top = kSlotHeight * n + 350;
        next_.Left = columns_.nextLeft;
        prev_.Visible = true;
        next_.Visible = false;
        return;
    }
    frame_.Height = kFullFrameHeight;
    window_.Height = kFullWindowHeight;
    prev_.Left = kPrevLeft;
    prev_.Top = kButtonTop;
    next_.Top = kButtonTop;
    next_.Left = columns_.nextLeft;
    prev_.Visible = layout == PageLayout::Full;
    next_.Visible = true;
}

}  // namespace host
