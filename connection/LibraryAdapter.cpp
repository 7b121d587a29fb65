#include <dlfcn.h>

#include <cstdlib>

#include "can/ControlCAN.h"
#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/ProgramInfo.h"

namespace connection {

struct LibraryAdapter::Cache {
    decltype(&VCI_OpenDevice) open = nullptr;
    decltype(&VCI_CloseDevice) close = nullptr;
    decltype(&VCI_InitCAN) init = nullptr;
    decltype(&VCI_StartCAN) start = nullptr;
    decltype(&VCI_Transmit) transmit = nullptr;
    decltype(&VCI_Receive) receive = nullptr;
    decltype(&VCI_ClearBuffer) clear = nullptr;
    decltype(&VCI_ReadErrInfo) readErr = nullptr;
    decltype(&VCI_GetReceiveNum) receiveNum = nullptr;
};

LibraryAdapter::LibraryAdapter(std::string libraryPath) : path_(std::move(libraryPath)), cache_(new Cache)
{
    if (path_.empty()) {
        const char* env = std::getenv("CONTROLCAN_LIBRARY");
        if (env && *env)
            path_ = env;
        else
            path_ = ProgramFolder() + "/libControlCAN.so";
    }
}

LibraryAdapter::~LibraryAdapter()
{
    if (handle_) dlclose(handle_);
}

void* LibraryAdapter::Symbol(const char* name)
{
    if (!triedLoad_) {
        triedLoad_ = true;
        handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* why = dlerror();
            bindError_ = "cannot load " + path_ + (why ? std::string(": ") + why : std::string());
        }
    }
    if (!handle_) return nullptr;
    dlerror();
    void* sym = dlsym(handle_, name);
    if (!sym) bindError_ = std::string(name) + " is missing from " + path_;
    return sym;
}

// Binds one function on its first use; a failed binding is tried again on the
// next call so the reason stays current.
#define BIND(member, name, failResult)                                                               \
    if (!cache_->member) cache_->member = reinterpret_cast<decltype(cache_->member)>(Symbol(#name)); \
    if (!cache_->member) return failResult;

// Asks the library why its last call failed, where it can say.
void LibraryAdapter::NoteLibraryError(int32_t result, int32_t success)
{
    if (result == success) return;
    using LastErrorFn = int32_t (*)(char*, int32_t);
    if (!lastError_) lastError_ = Symbol("ControlCAN_LastErrorText");
    if (!lastError_) {
        bindError_.clear();  // the library has no way to say; the failure stands alone
        return;
    }
    char buf[512] = {};
    reinterpret_cast<LastErrorFn>(lastError_)(buf, int32_t(sizeof buf));
    bindError_ = buf;
}

int32_t LibraryAdapter::OpenDevice(int32_t type, int32_t index, int32_t reserved)
{
    BIND(open, VCI_OpenDevice, 0);
    const int32_t r = cache_->open(type, index, reserved);
    NoteLibraryError(r, 1);
    return r;
}

int32_t LibraryAdapter::CloseDevice(int32_t type, int32_t index)
{
    BIND(close, VCI_CloseDevice, 0);
    return cache_->close(type, index);
}

int32_t LibraryAdapter::InitCAN(int32_t type, int32_t index, int32_t channel, const CanInitRecord& init)
{
    BIND(init, VCI_InitCAN, 0);
    const int32_t r = cache_->init(type, index, channel, &init);
    NoteLibraryError(r, 1);
    return r;
}

int32_t LibraryAdapter::StartCAN(int32_t type, int32_t index, int32_t channel)
{
    BIND(start, VCI_StartCAN, 0);
    const int32_t r = cache_->start(type, index, channel);
    NoteLibraryError(r, 1);
    return r;
}

int32_t LibraryAdapter::Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames,
                                 int32_t count)
{
    BIND(transmit, VCI_Transmit, -1);
    return cache_->transmit(type, index, channel, frames, count);
}

int32_t LibraryAdapter::Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                                int32_t waitMs)
{
    BIND(receive, VCI_Receive, -1);
    return cache_->receive(type, index, channel, frames, capacity, waitMs);
}

int32_t LibraryAdapter::ClearBuffer(int32_t type, int32_t index, int32_t channel)
{
    BIND(clear, VCI_ClearBuffer, 0);
    return cache_->clear(type, index, channel);
}

int32_t LibraryAdapter::ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error)
{
    BIND(readErr, VCI_ReadErrInfo, 0);
    return cache_->readErr(type, index, channel, error);
}

int32_t LibraryAdapter::GetReceiveNum(int32_t type, int32_t index, int32_t channel)
{
    BIND(receiveNum, VCI_GetReceiveNum, -1);
    return cache_->receiveNum(type, index, channel);
}

#undef BIND

namespace {
CanAdapter* g_override = nullptr;
}

CanAdapter& Adapter()
{
    if (g_override) return *g_override;
    static LibraryAdapter library;
    return library;
}

bool CloseAdapterIfOpen(ConnectionState& conn, CanAdapter& adapter)
{
    if (conn.AdapterOpen != 1) return false;
    conn.AdapterOpen = 0;
    adapter.CloseDevice(conn.AdapterDeviceType, 0);
    return true;
}

void SetAdapterForTesting(CanAdapter* adapter)
{
    g_override = adapter;
}

}  // namespace connection
