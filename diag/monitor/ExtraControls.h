// Creators of the monitor window's controls that only some builds have (their
// models are MonitorModel::extra). A build's addWindowControls calls them.
#pragma once

class QLineEdit;
class QListWidget;

namespace diag {

struct MonitorWindowParts;

// STM8_Ver: the co-processor version, read-only, red text, 735 x 285 twips
// at 15000,120 beside Label8.
QLineEdit* AddStm8VerBox(MonitorWindowParts& window);
// Controller_Code_Array: the list of node codes, 735 x 300 twips at the
// build's place; no entries until the tick adds one.
QListWidget* AddControllerCodeList(MonitorWindowParts& window, int left, int top);

}  // namespace diag
