// A stand-in adapter library that lacks one call, for the binding tests: built
// once per call with WITHOUT_<call> defined. Every call it has succeeds.
#include <stdint.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef WITHOUT_VCI_OpenDevice
EXPORT int32_t VCI_OpenDevice(int32_t, int32_t, int32_t)
{
    return 1;
}
#endif
#ifndef WITHOUT_VCI_CloseDevice
EXPORT int32_t VCI_CloseDevice(int32_t, int32_t)
{
    return 1;
}
#endif
#ifndef WITHOUT_VCI_InitCAN
EXPORT int32_t VCI_InitCAN(int32_t, int32_t, int32_t, const void*)
{
    return 1;
}
#endif
#ifndef WITHOUT_VCI_StartCAN
EXPORT int32_t VCI_StartCAN(int32_t, int32_t, int32_t)
{
    return 1;
}
#endif
#ifndef WITHOUT_VCI_Transmit
EXPORT int32_t VCI_Transmit(int32_t, int32_t, int32_t, const void*, int32_t count)
{
    return count;
}
#endif
#ifndef WITHOUT_VCI_Receive
EXPORT int32_t VCI_Receive(int32_t, int32_t, int32_t, void*, int32_t, int32_t)
{
    return 0;
}
#endif
#ifndef WITHOUT_VCI_ClearBuffer
EXPORT int32_t VCI_ClearBuffer(int32_t, int32_t, int32_t)
{
    return 1;
}
#endif
#ifndef WITHOUT_VCI_ReadErrInfo
EXPORT int32_t VCI_ReadErrInfo(int32_t, int32_t, int32_t, void*)
{
    return 1;
}
#endif
#ifndef WITHOUT_VCI_GetReceiveNum
EXPORT int32_t VCI_GetReceiveNum(int32_t, int32_t, int32_t)
{
    return 0;
}
#endif
