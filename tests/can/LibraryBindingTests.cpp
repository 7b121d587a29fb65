// Programs bind the adapter library by name: a missing library, a library
// without one of the calls, and the real libControlCAN.so on a virtual bus.
#include <gtest/gtest.h>

#include "can/ControlCAN.h"
#include "connection/CanAdapter.h"
#include "connection/ConnectLogic.h"
#include "connection/ConnectionState.h"
#include "tests/can/BusTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace connection;

using namespace cantest;

namespace {

// Every call on an adapter whose library cannot be loaded returns its failure value, and the bind
// error begins with the load failure and the path.
TEST(LibraryBinding, MissingLibraryFailsEveryCallAndNamesThePath)
{
    TempDir dir;
    // The path lies in a directory never made inside the temporary one, so loading it must fail.
    const std::string path = dir.path() + "/no-such/libControlCAN.so";
    connection::LibraryAdapter adapter(path);
    CanFrameRecord frames[2];
    CanErrorRecord err;
    const CanInitRecord init = DefaultInit();
    struct Call {
        const char* name;
        // The failure value is 0 for calls that report success as 1, and -1 for the counting
        // calls: transmit, receive and receive num.
        int32_t result, failure;
    };
    // The calls run while the array is built, in the listed order, so open is the first call the
    // adapter sees.
    const Call calls[] = {
        {"open", adapter.OpenDevice(4, 0, 0), 0},
        {"init", adapter.InitCAN(4, 0, 0, init), 0},
        {"start", adapter.StartCAN(4, 0, 0), 0},
        {"transmit", adapter.Transmit(4, 0, 0, frames, 1), -1},
        {"receive", adapter.Receive(4, 0, 0, frames, 2, 100), -1},
        {"clear", adapter.ClearBuffer(4, 0, 0), 0},
        {"read error", adapter.ReadErrInfo(4, 0, 0, &err), 0},
        {"receive num", adapter.GetReceiveNum(4, 0, 0), -1},
        {"close", adapter.CloseDevice(4, 0), 0},
    };
    for (const Call& c : calls) EXPECT_EQ(c.result, c.failure) << c.name;
    // rfind at position 0 checks only the start of the text, leaving room for the loader's own
    // reason after the path.
    EXPECT_EQ(adapter.BindError().rfind("cannot load " + path, 0), 0u) << adapter.BindError();
}

// A library without any one of the calls fails the very first call, the
// dialog's open, naming the missing call; nothing is called in it afterwards.
TEST(LibraryBinding, LibraryWithoutAnyOneCallFailsTheFirstCallNamingIt)
{
    const char* calls[] = {"VCI_OpenDevice", "VCI_CloseDevice", "VCI_InitCAN",     "VCI_StartCAN",     "VCI_Transmit",
                           "VCI_Receive",    "VCI_ClearBuffer", "VCI_ReadErrInfo", "VCI_GetReceiveNum"};
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        // Each prebuilt library lacks exactly the one call named in its file name.
        const std::string path = std::string(PARTIAL_LIBRARY_DIR) + "/libcontrolcan_without_" + call + ".so";
        LibraryAdapter adapter(path);
        ConnectionState conn;
        conn.AdapterDeviceType = 4;
        // Default settings with device type 4 drive the dialog's connect path, which must stop at
        // its open.
        const ConnectResult r = RunConnect(DialogSettings{}, adapter, conn);
        EXPECT_EQ(r.outcome, ConnectOutcome::OpenFailed);
        EXPECT_EQ(r.message, "Open Device Error");
        EXPECT_EQ(r.reason, std::string(call) + " is missing from " + path);
        EXPECT_EQ(conn.AdapterOpen, 0);
        CanFrameRecord frames[2];
        // After a failed bind, later calls still return their failure values and the bind error
        // stays the first one.
        EXPECT_EQ(adapter.Transmit(4, 0, 0, frames, 1), -1);
        EXPECT_EQ(adapter.Receive(4, 0, 0, frames, 2, 100), -1);
        EXPECT_EQ(adapter.BindError(), r.reason);
    }
}

TEST(LibraryBinding, RealLibraryTalksToThisProcessOverAVirtualBus)
{
    TempDir dir;
    const std::string bus = "virtual:" + dir.path() + "/bus";
    // The virtual bus directory in the temporary directory is shared by both adapters through the
    // channel setting.
    ChannelEnv env(bus.c_str());
    // The loaded library is a second adapter in this process, apart from the
    // statically linked one the VCI_* calls here reach.
    connection::LibraryAdapter library(CONTROLCAN_LIBRARY);
    const CanInitRecord init = DefaultInit();
    ASSERT_EQ(library.OpenDevice(3, 0, 0), 1) << library.BindError();
    ASSERT_EQ(library.InitCAN(3, 0, 0, init), 1) << library.BindError();
    ASSERT_EQ(library.StartCAN(3, 0, 0), 1);
    // The statically linked adapter's channel 0 joins the same bus, so each side hears the other.
    ASSERT_TRUE(OpenAndStart(3, {0}));

    const CanFrameRecord out = MakeDataFrame(0x005, {});
    ASSERT_EQ(library.Transmit(3, 0, 0, &out, 1), 1);
    // Waits until the static side has the frame queued before reading it.
    ASSERT_TRUE(WaitQueued(3, 0, 1));
    EXPECT_EQ(ReceiveAll(3, 0).at(0).Identifier, 0x005u);

    const CanFrameRecord in = MakeDataFrame(0x087, {0x29, 1, 2});
    ASSERT_EQ(VCI_Transmit(3, 0, 0, &in, 1), 1);
    CanFrameRecord got[61] = {};
    int n = 0;
    // Polls until a frame arrives: each receive may wait 100 ms, with 1 ms more after an empty
    // one.
    for (int i = 0; i < 10000 && n == 0; ++i) {
        n = library.Receive(3, 0, 0, got, 60, 100);
        if (n == 0) usleep(1000);
    }
    ASSERT_EQ(n, 1);
    EXPECT_EQ(got[0].Identifier, 0x087u);
    EXPECT_EQ(got[0].Payload[0], 0x29);
    // The one frame was taken, so nothing is left queued.
    EXPECT_EQ(library.GetReceiveNum(3, 0, 0), 0);
    EXPECT_EQ(library.CloseDevice(3, 0), 1);
    EXPECT_EQ(VCI_CloseDevice(3, 0), 1);
}

TEST(LibraryBinding, RealLibraryReportsWhyAStepFailed)
{
    // foo:bar is neither an interface name nor virtual:DIR, so open returns 0 and the library's
    // reason becomes the bind error.
    ChannelEnv env("foo:bar");
    connection::LibraryAdapter library(CONTROLCAN_LIBRARY);
    EXPECT_EQ(library.OpenDevice(3, 0, 0), 0);
    EXPECT_EQ(library.BindError(), "CONTROLCAN_CHANNEL0=foo:bar is not a SocketCAN interface name or virtual:DIR");
}

}  // namespace
