#include "diag/monitor/MonitorCore.h"

void MonitorCore::HandleSepexPage(const CanFrameRecord&) {}
void MonitorCore::HandleCrPage(const CanFrameRecord&) {}
void MonitorCore::HandlePropelDebug(const CanFrameRecord&) {}
void MonitorCore::HandleCommandFrame(const CanFrameRecord&) {}
