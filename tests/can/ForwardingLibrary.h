// The common part of a stand-in adapter library that passes the calls on to
// our libControlCAN.so (FORWARD_LIBRARY): the lookup of a call there, and the
// calls that every such library passes on unchanged. Included by one source
// of each library (it defines the exported calls).
#pragma once

#include <dlfcn.h>
#include <stdint.h>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace forwarding {

// The call `name` of the library behind, null when it cannot be loaded.
template <class F>
F* Forwarded(const char* name)
{
    static void* library = dlopen(FORWARD_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<F*>(dlsym(library, name)) : nullptr;
}

}  // namespace forwarding

EXPORT int32_t VCI_InitCAN(int32_t t, int32_t i, int32_t c, const void* init)
{
    return forwarding::Forwarded<int32_t(int32_t, int32_t, int32_t, const void*)>("VCI_InitCAN")(t, i, c, init);
}
EXPORT int32_t VCI_ClearBuffer(int32_t t, int32_t i, int32_t c)
{
    return forwarding::Forwarded<int32_t(int32_t, int32_t, int32_t)>("VCI_ClearBuffer")(t, i, c);
}
EXPORT int32_t VCI_ReadErrInfo(int32_t t, int32_t i, int32_t c, void* error)
{
    return forwarding::Forwarded<int32_t(int32_t, int32_t, int32_t, void*)>("VCI_ReadErrInfo")(t, i, c, error);
}
EXPORT int32_t VCI_GetReceiveNum(int32_t t, int32_t i, int32_t c)
{
    return forwarding::Forwarded<int32_t(int32_t, int32_t, int32_t)>("VCI_GetReceiveNum")(t, i, c);
}
