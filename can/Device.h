// The adapter as the VCI_* calls see it: one device per process with one or
// two channels. Internal to the library; ControlCanExports.cpp forwards the
// C calls here.
#pragma once

#include <cstdint>

#include "can/AdapterRecords.h"

namespace controlcan {

int32_t OpenDevice(int32_t type, int32_t index);
int32_t CloseDevice(int32_t type, int32_t index);
int32_t InitCan(int32_t type, int32_t index, int32_t channel, const CanInitRecord* init);
int32_t StartCan(int32_t type, int32_t index, int32_t channel);
int32_t Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames, int32_t count);
int32_t Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity);
int32_t ClearBuffer(int32_t type, int32_t index, int32_t channel);
int32_t ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error);
int32_t GetReceiveNum(int32_t type, int32_t index, int32_t channel);
int32_t CopyLastErrorText(char* buffer, int32_t size);

}  // namespace controlcan
