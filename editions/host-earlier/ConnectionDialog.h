// The earlier build's connection dialog: the host communicator's dialog (its
// load and its hexadecimal reading) with
// Chinese design texts and messages, boxes without a title of their own, the
// second channel always "通道2", the set-up record kept for the downloads, a
// failed step leaving the dialog open (a failed channel start keeps the
// adapter open, so the next OK only closes it), and the download window
// opened on a start.
#pragma once

#include "connection/DialogProfile.h"

namespace host_earlier {

// A failed channel start loads the earlier host build's detection window
// hidden (HiddenHostWindows.h); a successful one stops it before the
// download window loads.
connection::DialogProfile EarlierDialogProfile();

}  // namespace host_earlier
