#include "can/ControlCAN.h"
#include "connection/AdapterRecords.h"

extern "C" {
int32_t VCI_OpenDevice(int32_t, int32_t, int32_t) { return 0; }
int32_t VCI_CloseDevice(int32_t, int32_t) { return 0; }
int32_t VCI_InitCAN(int32_t, int32_t, int32_t, const CanInitRecord*) { return 0; }
int32_t VCI_StartCAN(int32_t, int32_t, int32_t) { return 0; }
int32_t VCI_Transmit(int32_t, int32_t, int32_t, const CanFrameRecord*, int32_t) { return -1; }
int32_t VCI_Receive(int32_t, int32_t, int32_t, CanFrameRecord*, int32_t, int32_t) { return -1; }
int32_t VCI_ClearBuffer(int32_t, int32_t, int32_t) { return 0; }
int32_t VCI_ReadErrInfo(int32_t, int32_t, int32_t, CanErrorRecord*) { return 0; }
int32_t VCI_GetReceiveNum(int32_t, int32_t, int32_t) { return -1; }
}
