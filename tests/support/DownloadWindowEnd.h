// The end of a test that made the download window on the adapter library:
// the adapter closed if the test left it open, the window hidden and
// forgotten, and the boxes and ends no longer written into the test's own
// records. Made once the window is, it runs however the test ends (a failed
// ASSERT too), before the test's dialog and harness go.
#pragma once

#include <string>

#include "connection/ConnectionState.h"
#include "firmware/IAP.h"
#include "tests/support/HostTickAdapter.h"
#include "ui/Seams.h"

class DownloadWindowEnd {
public:
    explicit DownloadWindowEnd(FailedFirstStartAdapter& library) : library_(library) {}
    ~DownloadWindowEnd()
    {
        if (connection::Conn().AdapterOpen == 1) {
            connection::Conn().AdapterOpen = 0;
            library_.CloseDevice(connection::Conn().AdapterDeviceType, 0);
        }
        if (firmware::IAPMade()) firmware::TheIAP().hide();
        firmware::ResetIAPForTesting();
        ui::SetMessageHandler([](const std::string&, const std::string&) {});
        ui::SetEndHandler([](int) {});
    }
    DownloadWindowEnd(const DownloadWindowEnd&) = delete;
    DownloadWindowEnd& operator=(const DownloadWindowEnd&) = delete;

private:
    FailedFirstStartAdapter& library_;
};
