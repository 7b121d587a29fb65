// C interface of the USB-CAN adapter library. Every call takes 32-bit integer
// arguments by value and records by address, and returns a 32-bit integer.
// The record layouts are those of can/AdapterRecords.h.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct CanFrameRecord;
struct CanInitRecord;
struct CanErrorRecord;

#if defined(__GNUC__)
#define CONTROLCAN_API __attribute__((visibility("default")))
#else
#define CONTROLCAN_API
#endif

// 1 opened; anything else failed.
CONTROLCAN_API int32_t VCI_OpenDevice(int32_t deviceType, int32_t deviceIndex, int32_t reserved);
// 1 closed.
CONTROLCAN_API int32_t VCI_CloseDevice(int32_t deviceType, int32_t deviceIndex);
// 1 initialised.
CONTROLCAN_API int32_t VCI_InitCAN(int32_t deviceType, int32_t deviceIndex, int32_t channel,
                                   const struct CanInitRecord* init);
// 1 started.
CONTROLCAN_API int32_t VCI_StartCAN(int32_t deviceType, int32_t deviceIndex, int32_t channel);
// Number of frames sent; -1 on failure.
CONTROLCAN_API int32_t VCI_Transmit(int32_t deviceType, int32_t deviceIndex, int32_t channel,
                                    const struct CanFrameRecord* frames, int32_t count);
// Number of frames delivered (at most capacity), oldest first; -1 on failure.
// The wait argument is accepted and not used: the call returns at once.
CONTROLCAN_API int32_t VCI_Receive(int32_t deviceType, int32_t deviceIndex, int32_t channel,
                                   struct CanFrameRecord* frames, int32_t capacity, int32_t waitMs);
// 1 cleared.
CONTROLCAN_API int32_t VCI_ClearBuffer(int32_t deviceType, int32_t deviceIndex, int32_t channel);
// 1 filled.
CONTROLCAN_API int32_t VCI_ReadErrInfo(int32_t deviceType, int32_t deviceIndex, int32_t channel,
                                       struct CanErrorRecord* error);
// Number of frames queued; -1 on failure.
CONTROLCAN_API int32_t VCI_GetReceiveNum(int32_t deviceType, int32_t deviceIndex, int32_t channel);

// Why the last failed call of this process failed: copies the text, cut to
// size - 1 characters and NUL-terminated, into buffer (when buffer is not null
// and size > 0) and returns the full text's length (0 when nothing failed yet).
CONTROLCAN_API int32_t ControlCAN_LastErrorText(char* buffer, int32_t size);

#ifdef __cplusplus
}
#endif
