// The value entry, the lock-code states, the runtime list and the error view
// joined to the main window: what the program makes once beside the window
// and registers into its engine.
#pragma once

#include "host/link/LockCodeStates.h"
#include "host/link/RuntimeErrorStates.h"
#include "host/views/ErrorView.h"
#include "host/views/ValueEntry.h"
#include "host/views/WardexCore.h"

namespace host {

struct ValueViews {
    ValueViews(WardexCore& w, ConfigValues& config);
    ValueViews(const ValueViews&) = delete;
    ValueViews& operator=(const ValueViews&) = delete;

    LockCodeSession lock;
    RuntimeErrorSession aux;
    AuxWindow window;
    ValueEntryContext entry;
};

// Registers the lock-code, runtime and error states; views must outlive the
// engine.
void RegisterValueStates(ProtocolEngine& engine, ValueViews& views);

}  // namespace host
