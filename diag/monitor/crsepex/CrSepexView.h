// CR and SepEx controller displays, the propulsion debug boxes and the command
// sniffer's switch states.
#pragma once

#include "ui/Model.h"

struct CrSepexView {
};

struct CrSepexState {
};
