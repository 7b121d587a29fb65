// The output-test diagnostic build: the monitor of Florix Diagnostic Tool.
#pragma once

#include "diag/monitor/MonitorBuild.h"

namespace output_test {

const diag::MonitorBuild& OutputTestBuild();

// Frame handlings of its own.
void HandleIdentityReply(diag::MonitorContext& ctx, const CanFrameRecord& frame);  // 0x087

// Every empty tick once the link is lost: the controller's data blanked, the
// design captions back, the lamps white and the adapter's buffer emptied.
void LinkLost(diag::MonitorContext& ctx);

// The controller options' selection handlings: which frames each shows.
enum class Option { CR1, CR2, PM70A, Sepex };
void OptionSelected(diag::MonitorContext& ctx, Option option);

}  // namespace output_test
