// Detection window "Controller Detection": the plain model of its controls
// and its load step (centre, read config.mdb, captions, detection prepared).
#pragma once

#include <string>

#include "host/link/ConfigReader.h"
#include "ui/Model.h"

namespace host {

// Window size in twips.
inline constexpr int kCanInitWidth = 7110;
inline constexpr int kCanInitHeight = 2730;
inline constexpr int kDetectionTickMs = 10;

// Places in twips; Window's text is the caption.
struct CanInitModel {
    ui::PlacedControl Window{"Controller Detection", true, 0, 0, kCanInitWidth, kCanInitHeight};
    ui::PlacedControl Text1{"", true, 360, 240, 3255, 660};   // detection log
    ui::PlacedControl Text2{"", true, 360, 1440, 3255, 660};  // status
    ui::PlacedControl CR1_Connect{"Connect to CR1 Controller", true, 3840, 240, 2895, 495};
    ui::PlacedControl CR2_Connect{"Connect to CR2 Controller", true, 3840, 960, 2895, 495};
    ui::PlacedControl DC_Connect{"Connect to Drive Controller", true, 3840, 1680, 2895, 495};
    ui::TimerModel Timer1{kDetectionTickMs, false};  // detection tick
    ui::TimerModel Timer2{kDetectionTickMs, false};  // receive dispatch tick
};

// What differs in the earlier build's load: not centred, no Runtime table,
// the co-processor values not reset, and what an unreadable database does.
struct CanInitLoadOptions {
    bool centre = true;
    bool readRuntime = true;
    bool resetCoProcessor = true;
    // True: the box, the adapter closed, the program ended. False: one line
    // on standard error; nothing loaded, no timer started, the next load
    // tries again.
    bool databaseFailureEndsProgram = true;
};

// The window caption for an access level ("Controller Detection" for any
// other value).
std::string DetectionCaption(const std::string& accessLevel);

struct CanInitLoadResult {
    bool ok = false;
    std::string problem;  // why the database could not be read
};

// The load step: fills Configuration() and Detection() and the model. When
// the database cannot be read it stops before anything else of the load
// and returns the problem; the configuration values stay as they were.
CanInitLoadResult CanInitFormLoad(CanInitModel& window, const std::string& databasePath,
                                  const CanInitLoadOptions& options, int screenWidthTwips, int screenHeightTwips);

}  // namespace host
