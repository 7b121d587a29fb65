/*
 * Creates the value entry beside the main window's sessions, wires the lock page's callbacks back
 * to the value rows, and registers the lock-code and runtime-error states in the engine.
 */
#include "host/views/ValueViews.h"

#include "host/views/SetupStates.h"

namespace host {

ValueViews::ValueViews(WardexCore& w, ConfigValues& config) : window(w, config), entry{w, config, lock}
{
    aux.window = &window;
    window.armTransferButton = [&w](const std::string& caption) {
        w.model.ArmTransferButton(caption, w.config.AccessLevel());
    };
    LockCodePage& page = lock.page;
    // Restoring a row also requests focus on its box and a repaint.
    page.restoreRow = [this](int row) {
        RestoreEntry(entry, row);
        WardexCore& core = entry.w;
        core.model.Focus.control = ElementName("Update_value", row);
        core.link.values.RepaintRequested = kTrue;
    };
    // Each container is bounds-checked separately, so an out-of-range row is ignored.
    page.clearRow = [this](int row) {
        WardexModel& m = entry.w.model;
        if (row >= 0 && row < m.setupRows.Count()) m.setupRows.value[size_t(row)].Text.clear();
        if (row >= 0 && size_t(row) < m.Update_value_Edited.size()) m.Update_value_Edited[size_t(row)] = false;
    };
    page.rowName = [this](int row) { return entry.w.RowName(row); };
    page.accessLevel = [this] { return entry.w.config.AccessLevel(); };
    page.restartRead = [this] { RestartSetupRead(entry.w.link.values); };
}

void RegisterValueStates(ProtocolEngine& engine, ValueViews& views)
{
    RegisterLockCodeStates(engine, views.lock);
    RegisterRuntimeErrorStates(engine, views.aux);
}

}  // namespace host
