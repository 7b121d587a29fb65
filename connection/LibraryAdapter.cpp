/*
 * Loads the CAN adapter library at run time and forwards each adapter call to the function bound
 * from it. The constructor only settles the library path. The first call runs Bind, which opens
 * the library and fills the Cache of function pointers; every later call reuses that outcome.
 * Calls whose success value is 1 also fetch the library's error text into bindError_ through
 * NoteLibraryError. Adapter() hands out one process-wide instance unless a test set an override,
 * and CloseAdapterIfOpen closes the device recorded in the connection state.
 */
#include <dlfcn.h>

#include <cstdlib>

#include "can/ControlCAN.h"
#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/ProgramInfo.h"

namespace connection {

// One pointer per library call, typed from its declaration in ControlCAN.h; all stay null unless
// Bind found every one.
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
    // An empty path takes CONTROLCAN_LIBRARY when it is set and non-empty, else libControlCAN.so
    // in the program's folder.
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
    // handle_ stays set only after a load whose bindings all succeeded, because a failed bind
    // closes and clears it.
    if (handle_) dlclose(handle_);
}

namespace {

// Every call the programs make; all of them are bound together.
struct Binding {
    const char* name;
    void (*set)(LibraryAdapter::Cache&, void*);
};

// Pairs the stringized call name with a lambda that casts the found symbol to that member's own
// pointer type.
#define BINDING(member, name)                                                                                 \
    Binding                                                                                                   \
    {                                                                                                         \
#name, [](LibraryAdapter::Cache & c, void* p) { c.member = reinterpret_cast<decltype(c.member)>(p); } \
    }

}  // namespace

// Loads the library and binds all nine calls at the first call, so a library
// without one of them fails that first call (the dialog's open) with the
// reason instead of leaving the window deaf later. A failure is kept: later
// calls fail with the same reason.
bool LibraryAdapter::Bind()
{
    if (bound_) return true;
    // A load tried once and failed is not tried again; bindError_ keeps its reason.
    if (triedLoad_) return false;
    triedLoad_ = true;
    // RTLD_NOW resolves the library's own references before dlopen returns, so an incomplete
    // library fails here rather than at a later call.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* why = dlerror();
        bindError_ = "cannot load " + path_ + (why ? std::string(": ") + why : std::string());
        return false;
    }
    const Binding bindings[] = {
        BINDING(open, VCI_OpenDevice),   BINDING(close, VCI_CloseDevice),   BINDING(init, VCI_InitCAN),
        BINDING(start, VCI_StartCAN),    BINDING(transmit, VCI_Transmit),   BINDING(receive, VCI_Receive),
        BINDING(clear, VCI_ClearBuffer), BINDING(readErr, VCI_ReadErrInfo), BINDING(receiveNum, VCI_GetReceiveNum),
    };
    std::string missing;
    int missingCount = 0;
    for (const Binding& b : bindings) {
        // Clears any earlier error so that a null result belongs to this lookup.
        dlerror();
        void* sym = dlsym(handle_, b.name);
        if (sym) {
            b.set(*cache_, sym);
            continue;
        }
        // Two missing give, e.g., "VCI_Receive, VCI_ClearBuffer are missing from" followed by the
        // path.
        missing += (missing.empty() ? "" : ", ") + std::string(b.name);
        ++missingCount;
    }
    if (missingCount > 0) {
        bindError_ = missing + (missingCount == 1 ? " is" : " are") + " missing from " + path_;
        *cache_ = Cache{};
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    // Optional: only our own library can say why a call failed.
    lastError_ = dlsym(handle_, "ControlCAN_LastErrorText");
    bound_ = true;
    return true;
}

#undef BINDING

// Asks the library why its last call failed, where it can say.
void LibraryAdapter::NoteLibraryError(int32_t result, int32_t success)
{
    // A call that returned its success value leaves bindError_ as it was.
    if (result == success) return;
    using LastErrorFn = int32_t (*)(char*, int32_t);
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
    // An unbound library makes each call report failure: 0 for the status calls, -1 for Transmit,
    // Receive and GetReceiveNum.
    if (!Bind()) return 0;
    const int32_t r = cache_->open(type, index, reserved);
    NoteLibraryError(r, 1);
    return r;
}

int32_t LibraryAdapter::CloseDevice(int32_t type, int32_t index)
{
    if (!Bind()) return 0;
    return cache_->close(type, index);
}

int32_t LibraryAdapter::InitCAN(int32_t type, int32_t index, int32_t channel, const CanInitRecord& init)
{
    if (!Bind()) return 0;
    const int32_t r = cache_->init(type, index, channel, &init);
    NoteLibraryError(r, 1);
    return r;
}

int32_t LibraryAdapter::StartCAN(int32_t type, int32_t index, int32_t channel)
{
    if (!Bind()) return 0;
    const int32_t r = cache_->start(type, index, channel);
    NoteLibraryError(r, 1);
    return r;
}

int32_t LibraryAdapter::Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames,
                                 int32_t count)
{
    if (!Bind()) return -1;
    return cache_->transmit(type, index, channel, frames, count);
}

int32_t LibraryAdapter::Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                                int32_t waitMs)
{
    if (!Bind()) return -1;
    return cache_->receive(type, index, channel, frames, capacity, waitMs);
}

int32_t LibraryAdapter::ClearBuffer(int32_t type, int32_t index, int32_t channel)
{
    if (!Bind()) return 0;
    return cache_->clear(type, index, channel);
}

int32_t LibraryAdapter::ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error)
{
    if (!Bind()) return 0;
    return cache_->readErr(type, index, channel, error);
}

int32_t LibraryAdapter::GetReceiveNum(int32_t type, int32_t index, int32_t channel)
{
    if (!Bind()) return -1;
    return cache_->receiveNum(type, index, channel);
}

namespace {
CanAdapter* g_override = nullptr;
}

CanAdapter& Adapter()
{
    // A test's adapter, when set, replaces the library instance, which is built only on first use.
    if (g_override) return *g_override;
    static LibraryAdapter library;
    return library;
}

bool CloseAdapterIfOpen(ConnectionState& conn, CanAdapter& adapter)
{
    // Only an adapter marked open (1) is closed, always as device index 0; the mark is cleared
    // first, so a second call returns false and does nothing.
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
