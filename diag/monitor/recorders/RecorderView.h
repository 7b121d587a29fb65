// Controls and state of the three recorders.
#pragma once

#include "ui/Model.h"

struct RecorderView {
};
