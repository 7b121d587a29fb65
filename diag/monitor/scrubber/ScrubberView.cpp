/*
 * Gives each label its caption and visibility from the layout table, and each runtime item box its
 * visibility by index, once at construction.
 */
#include "diag/monitor/scrubber/ScrubberView.h"

#include "diag/monitor/scrubber/ScrubberLayout.h"

namespace diag {

ScrubberView::ScrubberView()
{
    for (const scrubber::LabelSpec& l : scrubber::Labels()) {
        SC3120Label[std::size_t(l.index)].Caption = l.caption;
        SC3120Label[std::size_t(l.index)].Visible = l.visible;
    }
    for (std::size_t i = 0; i < SC_Receive_Data_T.size(); ++i)
        SC_Receive_Data_T[i].Visible = scrubber::ItemVisible(int(i));
}

}  // namespace diag
