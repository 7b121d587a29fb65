#include "editions/host-earlier/ConnectionDialog.h"

#include "connection/ConnectLogic.h"
#include "connection/ProgramInfo.h"
#include "editions/host-earlier/HiddenHostWindows.h"
#include "firmware/IAP.h"
#include "host/link/HostProgram.h"

namespace host_earlier {

connection::DialogProfile EarlierDialogProfile()
{
    // The host communicator's dialog: its load and its hexadecimal reading.
    connection::DialogProfile p = host::HostDialogProfile();
    p.captions = connection::ChineseDialogCaptions();

    p.messages = connection::SharedDialogMessages(true);
    p.messages.failureTitle.clear();  // the box shows the program's name
    p.messages.secondChannel = "通道2";
    // Once hidden after a start, the dialog is not shown again.
    p.shownAfterAutomaticStart = false;
    p.failureEndsProgram = false;
    p.keepsAdapterAfterFailedStart = true;
    p.started = [](const connection::ConnectionState&) {
        StopHiddenHostWindows();
        firmware::IAP& window = firmware::TheIAP();
        window.Form_Load(connection::ProgramFileName());
        window.show();
    };
    p.failed = [](const connection::ConnectResult& r) {
        if (r.outcome == connection::ConnectOutcome::StartFailed) LoadHiddenDetectionWindow();
    };
    return p;
}

}  // namespace host_earlier
