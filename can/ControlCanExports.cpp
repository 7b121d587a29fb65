// The library's C entry points.
#include "can/ControlCAN.h"
#include "can/Device.h"

extern "C" {

// The third argument is ignored; only the type and index reach the device.
int32_t VCI_OpenDevice(int32_t deviceType, int32_t deviceIndex, int32_t)
{
    return controlcan::OpenDevice(deviceType, deviceIndex);
}

int32_t VCI_CloseDevice(int32_t deviceType, int32_t deviceIndex)
{
    return controlcan::CloseDevice(deviceType, deviceIndex);
}

int32_t VCI_InitCAN(int32_t deviceType, int32_t deviceIndex, int32_t channel, const CanInitRecord* init)
{
    return controlcan::InitCan(deviceType, deviceIndex, channel, init);
}

int32_t VCI_StartCAN(int32_t deviceType, int32_t deviceIndex, int32_t channel)
{
    return controlcan::StartCan(deviceType, deviceIndex, channel);
}

int32_t VCI_Transmit(int32_t deviceType, int32_t deviceIndex, int32_t channel, const CanFrameRecord* frames,
                     int32_t count)
{
    return controlcan::Transmit(deviceType, deviceIndex, channel, frames, count);
}

// The wait argument is dropped, so Receive never blocks: it returns the frames already queued,
// possibly none.
int32_t VCI_Receive(int32_t deviceType, int32_t deviceIndex, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                    int32_t)
{
    return controlcan::Receive(deviceType, deviceIndex, channel, frames, capacity);
}

int32_t VCI_ClearBuffer(int32_t deviceType, int32_t deviceIndex, int32_t channel)
{
    return controlcan::ClearBuffer(deviceType, deviceIndex, channel);
}

int32_t VCI_ReadErrInfo(int32_t deviceType, int32_t deviceIndex, int32_t channel, CanErrorRecord* error)
{
    return controlcan::ReadErrInfo(deviceType, deviceIndex, channel, error);
}

int32_t VCI_GetReceiveNum(int32_t deviceType, int32_t deviceIndex, int32_t channel)
{
    return controlcan::GetReceiveNum(deviceType, deviceIndex, channel);
}

// Copies the shared last error text of the whole process, not of one device or channel. Any
// failure on any thread overwrites it.
int32_t ControlCAN_LastErrorText(char* buffer, int32_t size)
{
    return controlcan::CopyLastErrorText(buffer, size);
}

}  // extern "C"
