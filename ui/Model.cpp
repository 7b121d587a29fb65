#include "ui/Model.h"

#include <cstdio>

namespace ui {

namespace {
// Drops text up to and including the first line breaks until at most
// maxLines line breaks remain.
void TrimToLines(TextBox& box, std::size_t maxLines)
{
    std::size_t lines = 0;
    for (char c : box.Text)
        if (c == '\n') ++lines;
    if (lines <= maxLines) return;
    std::size_t drop = lines - maxLines;
    std::size_t pos = 0;
    while (drop > 0) {
        pos = box.Text.find('\n', pos);
        if (pos == std::string::npos) break;
        ++pos;
        --drop;
    }
    box.Text.erase(0, pos);
}
}  // namespace

void AppendBounded(TextBox& box, const std::string& text, std::size_t maxLines)
{
    box.Text += text;
    TrimToLines(box, maxLines);
}

void ReplaceBounded(TextBox& box, const std::string& text, std::size_t maxLines)
{
    box.Text = text;
    TrimToLines(box, maxLines);
}

std::string ColourText(uint32_t colour)
{
    char text[12];
    std::snprintf(text, sizeof text, "0x%06X", unsigned(colour & 0xFFFFFFu));
    return text;
}

}  // namespace ui
