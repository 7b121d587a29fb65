#include "editions/host-earlier/ConnectionDialog.h"

#include "editions/host-earlier/HiddenHostWindows.h"
#include "connection/ConnectLogic.h"
#include "connection/ProgramInfo.h"
#include "firmware/IAP.h"
#include "host/link/HostProgram.h"

namespace host_earlier {

connection::DialogProfile EarlierDialogProfile()
{
    // The host communicator's dialog: its load and its hexadecimal reading.
    connection::DialogProfile p = host::HostDialogProfile();
    connection::DialogCaptions& c = p.captions;
    c.caption = "CAN_USB Setting";
    c.frame2 = "设备参数";
    c.label9 = "设备类型：";
    c.deviceTypes = {"USB_CAN", "USB_CAN2"};
    c.label10 = "CAN通道：";
    c.channels = {"通道1", "通道2"};
    c.frame3 = "初始化CAN参数";
    c.label1 = "验收码：";
    c.label2 = "屏蔽码：";
    c.label8 = "定时器0：";
    c.label11 = "定时器1：";
    c.label12 = "滤波方式：";
    c.filters = {"接收所有类型", "只接收标准帧", "只接收扩展帧"};
    c.label13 = "模式：";
    c.modes = {"正常模式", "只听模式", "自测模式"};
    c.confirm = "OK";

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
