// The programs' view of the adapter library: one object whose calls mirror the
// library's VCI_* functions. The real one binds the library by name at the
// first call; tests substitute a scripted one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "can/AdapterRecords.h"

namespace connection {

class CanAdapter {
public:
    virtual ~CanAdapter() = default;
    virtual int32_t OpenDevice(int32_t type, int32_t index, int32_t reserved) = 0;
    virtual int32_t CloseDevice(int32_t type, int32_t index) = 0;
    virtual int32_t InitCAN(int32_t type, int32_t index, int32_t channel, const CanInitRecord& init) = 0;
    virtual int32_t StartCAN(int32_t type, int32_t index, int32_t channel) = 0;
    virtual int32_t Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames,
                             int32_t count) = 0;
    virtual int32_t Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                            int32_t waitMs) = 0;
    virtual int32_t ClearBuffer(int32_t type, int32_t index, int32_t channel) = 0;
    virtual int32_t ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error) = 0;
    virtual int32_t GetReceiveNum(int32_t type, int32_t index, int32_t channel) = 0;

    // Why the last call failed before reaching the library (library missing,
    // function missing); empty when the library itself answered.
    virtual std::string BindError() const { return {}; }
};

// Adapter that loads the library on the first call: CONTROLCAN_LIBRARY when
// set, otherwise libControlCAN.so in the program's folder, and binds all nine
// VCI_* calls then. A missing library or function makes that call and every
// later one fail (result 0, or -1 for transmit, receive and receive count)
// and leaves the reason in BindError().
class LibraryAdapter : public CanAdapter {
public:
    explicit LibraryAdapter(std::string libraryPath = {});
    ~LibraryAdapter() override;

    int32_t OpenDevice(int32_t type, int32_t index, int32_t reserved) override;
    int32_t CloseDevice(int32_t type, int32_t index) override;
    int32_t InitCAN(int32_t type, int32_t index, int32_t channel, const CanInitRecord& init) override;
    int32_t StartCAN(int32_t type, int32_t index, int32_t channel) override;
    int32_t Transmit(int32_t type, int32_t index, int32_t channel, const CanFrameRecord* frames,
                     int32_t count) override;
    int32_t Receive(int32_t type, int32_t index, int32_t channel, CanFrameRecord* frames, int32_t capacity,
                    int32_t waitMs) override;
    int32_t ClearBuffer(int32_t type, int32_t index, int32_t channel) override;
    int32_t ReadErrInfo(int32_t type, int32_t index, int32_t channel, CanErrorRecord* error) override;
    int32_t GetReceiveNum(int32_t type, int32_t index, int32_t channel) override;
    std::string BindError() const override { return bindError_; }

    // The file the adapter loads (or tried to load).
    const std::string& LibraryPath() const { return path_; }

    struct Cache;

private:
    bool Bind();
    void NoteLibraryError(int32_t result, int32_t success);

    std::string path_;
    void* handle_ = nullptr;
    bool triedLoad_ = false;
    bool bound_ = false;
    void* lastError_ = nullptr;
    std::string bindError_;
    std::unique_ptr<Cache> cache_;
};

struct ConnectionState;

// Every close of the adapter: when the program holds it open, AdapterOpen
// goes to 0 first, then the library's close (its result is not looked at).
// Returns whether it was open.
bool CloseAdapterIfOpen(ConnectionState& conn, CanAdapter& adapter);

// The adapter every window of the program uses.
CanAdapter& Adapter();
// Tests and benchmarks replace it; pass nullptr to go back to the library.
void SetAdapterForTesting(CanAdapter* adapter);

}  // namespace connection
