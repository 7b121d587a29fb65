// Whether the texts of a window fit their controls: every caption (labels,
// check boxes, option buttons, buttons, group box titles, list entries) and
// the text each single-line box holds now, measured with the control's own
// font and style. A box's text is whatever the test put in it, typically the
// largest value the box can show.
#pragma once

#include <string>
#include <vector>

class QWidget;

// One line per control whose text does not fit: "name: "text" needs N px,
// has M px". Controls inside the widgets named in skip (never shown) are
// left out.
std::vector<std::string> CutTexts(const QWidget& window, const std::vector<std::string>& skip = {});

// With SCREENSHOT_DIR set, saves the window there as "<name>.png".
void SaveScreenshotIfAsked(QWidget& window, const std::string& name);
