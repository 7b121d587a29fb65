#include "diag/monitor/MonitorCore.h"

void MonitorCore::HandleHeartbeatPage(const CanFrameRecord&) {}
