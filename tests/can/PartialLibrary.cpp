// A stand-in adapter library that lacks VCI_GetReceiveNum, for the binding
// tests. Every call it has succeeds.
#include <stdint.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t VCI_OpenDevice(int32_t, int32_t, int32_t)
{
    return 1;
}
EXPORT int32_t VCI_CloseDevice(int32_t, int32_t)
{
    return 1;
}
EXPORT int32_t VCI_InitCAN(int32_t, int32_t, int32_t, const void*)
{
    return 1;
}
EXPORT int32_t VCI_StartCAN(int32_t, int32_t, int32_t)
{
    return 1;
}
EXPORT int32_t VCI_Transmit(int32_t, int32_t, int32_t, const void*, int32_t count)
{
    return count;
}
EXPORT int32_t VCI_Receive(int32_t, int32_t, int32_t, void*, int32_t, int32_t)
{
    return 0;
}
EXPORT int32_t VCI_ClearBuffer(int32_t, int32_t, int32_t)
{
    return 1;
}
EXPORT int32_t VCI_ReadErrInfo(int32_t, int32_t, int32_t, void*)
{
    return 1;
}
