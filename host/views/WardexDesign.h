// The design of the main window "Wardex" that a host build shows: the numbers
// in which builds differ (width, the left edge of the mode area, the width of
// the frames, the setup list's columns), its captions by access level, and
// which of the optional parts it has (the identity frame, the paged runtime
// list or the four-row runtime frame). Geometry in twips.
#pragma once

#include <string>
#include <vector>

namespace host {

// The columns of the setup list and what the paging buttons size.
struct ListColumns {
    bool numberColumn = true;  // Parameter_number at numberLeft
    int numberLeft = 120;
    int nameLeft = 520;
    int valueLeft = 2600;
    int unitLeft = 3300;
    int frameWidth = 4265;  // Update_frame
    int nextLeft = 3210;    // CMD_Next
};

// The window caption and the first line of Version for one access level.
struct LevelCaption {
    const char* level;
    const char* caption;
    const char* versionPrefix;
};

struct WardexDesign {
    int width = 4450;
    int modeFrameLeft = 60;  // every frame put in the mode area
    // Width of type_n_version, Mode_frame, Status, and the transfer,
    // firmware and error frames.
    int frameWidth = 4265;
    ListColumns setupColumns;
    std::vector<LevelCaption> levels = {
        {"1", "Velkor HOST GENERIC", "Velkor Host    "},
        {"0", "Velkor HOST CUSTOM", "Velkor Host Custom"},
        {"2", "Velkor HOST ENGINEERING", "Velkor Host Eng"},
        {"3", "Velkor HOST PRODUCTION", "Velkor Host PRODUCTION"},
    };
    std::string version = "2.09";
    bool captionCarriesVersion = true;  // " Ver: " and the version after the caption
    // Frame3 with FirmwareText, STM8_Ver, code_checksum, EE_checksum and
    // CustomerID; without it Version and Image1 lie on the window.
    bool identityFrame = true;
    // The paged runtime list; without it Runtime_mon_frame is the four-row
    // frame, which the mode screen shows itself in the runtime mode.
    bool runtimeList = true;
};

// The host communicator's window.
const WardexDesign& HostCommunicatorDesign();

}  // namespace host
