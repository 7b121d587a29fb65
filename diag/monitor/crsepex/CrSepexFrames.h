// Receive-tick handlings of the CR pages, the SepEx pages, the propulsion
// debug frame and the command frames. Decoding lives in CrSepexDecode.cpp;
// these only route frames and write the results into the model.
#pragma once

#include "diag/monitor/MonitorContext.h"

namespace diag::crsepex {

void HandleCrPage(diag::MonitorContext& ctx, const CanFrameRecord& frame);        // 0x340
void HandleSepexPage(diag::MonitorContext& ctx, const CanFrameRecord& frame);     // node 28 on 0x080
void HandlePropelDebug(diag::MonitorContext& ctx, const CanFrameRecord& frame);   // 0x060
void HandleCommandFrame(diag::MonitorContext& ctx, const CanFrameRecord& frame);  // 0x001 and 0x041

}  // namespace diag::crsepex