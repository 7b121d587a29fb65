/*
 * Detects controllers and connects to one, working on the window model and the link values rather
 * than on widgets. Each detection tick receives a batch of frames from the adapter, records them
 * and hands each to DetectFrame. DetectFrame lists a controller the first time its page or
 * heartbeat frame arrives and places its connect button in the next row. A click records which
 * controller was requested and sends an identify request. When the requested controller replies,
 * TakeConnect fills the link and main-window identity and hands over from the detection tick to
 * the dispatch tick. Detection() holds the state shared across ticks.
 */
#include "host/link/Detection.h"

#include <algorithm>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "host/link/DetectionValues.h"
#include "host/link/protocol/EngineStates.h"
#include "host/link/protocol/ReceiveDispatcher.h"
#include "protocol/HostProtocol.h"
#include "protocol/Protocol.h"
#include "ui/Clock.h"
#include "ui/NumberText.h"
#include "ui/Seams.h"

namespace host {

namespace {

// Pause before and after the co-processor query in the drive click.
constexpr int kConnectPauseMs = 50;

void Transmit(const HostLink& link, const CanFrameRecord& frame)
{
    const connection::ConnectionState& c = link.conn;
    // Sends one frame on the configured device type and channel.
    link.adapter.Transmit(c.AdapterDeviceType, 0, c.AdapterChannel, &frame, 1);
}

CanFrameRecord CrIdentifyFrame(uint8_t node)
{
    // The plain identify request, with its identifier moved to the CR range and a one-byte payload
    // holding the node.
    CanFrameRecord f = protocol::IdentifyRequestFrame();
    f.Identifier = protocol::HostCrIdBase + protocol::HostIdentifyOffset;
    f.PayloadLength = 1;
    f.Payload[0] = node;
    return f;
}

void Select(DetectionContext& ctx, int16_t request)
{
    LinkValues& v = ctx.link.values;
    // For a known request exactly one flag is set, and ConnectRequest tells Requested which reply
    // to accept.
    v.DriveSelected = request == kDriveRequest;
    v.Cr1Selected = request == kCr1Request;
    v.Cr2Selected = request == kCr2Request;
    Detection().ConnectRequest = request;
    ctx.window.Text2.Visible = true;
}

void PlaceButton(ui::PlacedControl& button)
{
    DetectionValues& d = Detection();
    // Buttons stack in order of detection: each placed button takes the current row and moves
    // DetectRow on, so the second controller found goes one row lower.
    button.Top = ConnectButtonTop(d.DetectRow);
    d.DetectRow = int16_t(d.DetectRow + 1);
    button.Visible = true;
    button.Enabled = true;
}

void List(DetectionContext& ctx, const std::string& text)
{
    // Each listed line ends with CRLF.
    ctx.window.Text1.Text += text + "\r\n";
}

bool ShowsCoProcessor(const std::string& code)
{
    using ui::text::DecimalText;
    // The controller code is compared as decimal text against the two co-processor node values.
    return code == DecimalText(protocol::NodeScrubber) || code == DecimalText(protocol::NodeScrubber41);
}

std::string Stm8Text()
{
    const DetectionValues& d = Detection();
    // With Stm8Present 1 and version "258", this gives "STM8 Ver:1.258".
    return "STM8 Ver:" + ui::text::DecimalText(d.Stm8Present) + "." + d.Stm8Version;
}

// Whether a connect reply comes from the controller whose button was clicked
// last: 0x087 after the drive's button, 0x347 with node 0 or 1 after CR1's,
// with node 2 after CR2's.
bool Requested(uint32_t identifier, uint8_t node)
{
    const int16_t r = Detection().ConnectRequest;
    if (identifier == protocol::IdIdentityReply) return r == kDriveRequest;
    if (node <= 1) return r == kCr1Request;
    // A node byte above 2 never matches.
    return node == 2 && r == kCr2Request;
}

// What both kinds of connect reply do.
void TakeConnect(const DetectionContext& ctx, const CanFrameRecord& frame, const std::string& text,
                 const char* controllerType, IdentityArea* main)
{
    LinkValues& v = ctx.link.values;
    const uint8_t* d = frame.Payload;
    // The connected text goes to the status box, and the detection window is hidden.
    ctx.window.Text2.Text = text;
    ctx.window.Window.Visible = false;
    v.CommState = ST_CONNECTED;
    v.ControllerCodeText = ui::text::DecimalText(d[0]);
    v.FirmwareMajor = d[1];
    v.FirmwareMinor = d[2];
    if (main) {
        main->WindowVisible = true;
        main->WindowEnabled = true;
        main->Status.Caption = text;
        main->type_n_version.Text = controllerType;
        // The checksums show the high and then the low byte from payload bytes 3 to 6, and only
        // for profiles that read identity.
        if (ctx.profile.readsIdentity) {
            main->code_checksum.Text = ChecksumText("Code Checksum:0x", d[3], d[4]);
            main->EE_checksum.Text = ChecksumText("EE Checksum:0x", d[5], d[6]);
        }
        main->Mode_frame.Visible = true;
        // The buttons work after every connect, also after a view disabled them.
        main->Update_mode.Enabled = main->Runtime_mon_mode.Enabled = main->EE_xfer_mode.Enabled = true;
    }
    // Reading starts again from index 0, and payload byte 7 gives the count of setup variables.
    v.ReadIndex = 0;
    v.TotalSetupVariables = d[7];
    v.ReplyCode = "80";
    // Hand-over: the detection tick stops and the dispatch tick starts. EverConnected makes a
    // later loss hide this window instead of showing it.
    ctx.window.Timer1.Enabled = false;
    ctx.window.Timer2.Enabled = true;
    Detection().EverConnected = true;
}

}  // namespace

std::string DriveListedText(bool chinese)
{
    return chinese ? "检测到驱动控制器" : "Motor Controller Detected";
}

std::string Cr1ListedText(int nodeByte, bool chinese)
{
    // The Chinese text is used only for node byte 0; node byte 1 is always listed in English.
    return chinese && nodeByte == 0 ? "检测到CR1" : "CR1 Detected";
}

std::string Cr2ListedText(bool chinese)
{
    return chinese ? "检测到CR2" : "CR2 Detected";
}

std::string ConnectedText(int node, bool chinese)
{
    // Any node other than 2 gets the CR1 text.
    if (node == 2) return chinese ? "已连上CR2控制器" : "CR2 Connected";
    return chinese ? "已连上CR1控制器" : "CR1 Connected";
}

std::string DriveConnectedText(const std::string& code, bool chinese)
{
    return chinese ? "已连上驱动控制器 (控制器代号:" + code + " )"
                   : "Drive Controller Connected (Controller Code:" + code + " )";
}

std::string CustomerName(int id)
{
    // Only ids 16 to 18 have a name; any other id gives an empty text.
    switch (id) {
    case 16: return "Qorla";
    case 17: return "Tolvaric";
    case 18: return "Florix";
    default: return "";
    }
}

std::string ChecksumText(const char* prefix, uint8_t high, uint8_t low)
{
    return prefix + ui::text::HexText(high, 2) + ui::text::HexText(low, 2);
}

void DC_Connect_Click(DetectionContext& ctx)
{
    // The identify request goes out at once; the co-processor version query follows only for
    // profiles that ask for it, with a pause before and after it.
    Select(ctx, kDriveRequest);
    Transmit(ctx.link, protocol::IdentifyRequestFrame());
    if (!ctx.profile.queriesCoProcessor) return;
    ui::Pause(kConnectPauseMs);
    Transmit(ctx.link, protocol::ServiceRequestFrame(protocol::NodeScrubber, protocol::ServiceCoprocessorVersion));
    ui::Pause(kConnectPauseMs);
}

void CR1_Connect_Click(DetectionContext& ctx)
{
    // Node 1 once a CR page with byte 1 has been seen, otherwise node 0.
    const uint8_t node = Detection().Cr1Detected == 1 ? 1 : 0;
    Select(ctx, kCr1Request);
    Transmit(ctx.link, CrIdentifyFrame(node));
}

void CR2_Connect_Click(DetectionContext& ctx)
{
    Select(ctx, kCr2Request);
    Transmit(ctx.link, CrIdentifyFrame(2));
}

void DetectFrame(DetectionContext& ctx, const CanFrameRecord& frame)
{
    DetectionValues& det = Detection();
    LinkValues& v = ctx.link.values;
    const bool chinese = ctx.link.Chinese();
    const uint8_t* d = frame.Payload;
    const uint32_t id = frame.Identifier;
    IdentityArea* main = nullptr;
    // Asks for the main window only when a step first needs it, then keeps the pointer, so frames
    // that touch nothing there never open it.
    auto mainArea = [&ctx, &main]() {
        if (!main && ctx.mainWindow)
            if (ConnectedWindowPart* w = ctx.mainWindow()) main = &w->Identity();
        return main;
    };

    // Any frame keeps the link's count alive; only a controller's frames
    // list, connect or identify it.
    v.no_data_cnt = 0;
    // Frames from anything other than a controller stop here.
    if (!protocol::IsControllerFrame(frame)) return;
    if (id == protocol::IdCrPage) {
        // Byte 0 of a CR page tells the variant apart: 1 for CR1, 0 for legacy CR1, 2 for CR2.
        // Each is listed and placed only the first time it is seen.
        if (d[0] == 1 && det.Cr1Detected == 0) {
            List(ctx, Cr1ListedText(1, chinese));
            det.Cr1Detected = 1;
            PlaceButton(ctx.window.CR1_Connect);
        }
        if (d[0] == 0 && det.Cr1LegacyDetected == 0) {
            List(ctx, Cr1ListedText(0, chinese));
            det.Cr1LegacyDetected = 1;
            PlaceButton(ctx.window.CR1_Connect);
        }
        if (d[0] == 2 && det.Cr2Detected == 0) {
            List(ctx, Cr2ListedText(chinese));
            det.Cr2Detected = 1;
            PlaceButton(ctx.window.CR2_Connect);
        }
    }
    // The first heartbeat page lists the drive and places its button; later ones do nothing here.
    if (id == protocol::IdHeartbeatPage && det.DriveDetected == 0) {
        List(ctx, DriveListedText(chinese));
        det.DriveDetected = 1;
        PlaceButton(ctx.window.DC_Connect);
    }
    // Node bytes 0 and 1 connect as CR1 and byte 2 as CR2, but only when that controller's button
    // was clicked last.
    if (id == protocol::HostCrIdentityReply && d[0] <= 2 && Requested(id, d[0])) {
        const int node = d[0] == 2 ? 2 : 1;
        TakeConnect(ctx, frame, ConnectedText(node, chinese), node == 2 ? "CR2 Controller" : "CR1 Controller",
                    mainArea());
        v.NodeText = ui::text::DecimalText(d[0]);
        v.CanIdBase = id - 71;
    }
    // For this reply Requested checks only that the drive's button was clicked last; the node byte
    // is not compared.
    if (id == protocol::IdIdentityReply && Requested(id, d[0])) {
        const std::string code = ui::text::DecimalText(d[0]);
        TakeConnect(ctx, frame, DriveConnectedText(code, chinese), "Drive Controller", mainArea());
        if (main && ctx.profile.readsIdentity) {
            const std::string version =
                ui::text::DecimalText(v.FirmwareMajor) + "." + ui::text::DecimalText(v.FirmwareMinor);
            // With major 2 and minor 5 this shows "FW:2.5", or "STM32 Ver:2.5" for a co-processor
            // controller code.
            const bool coProcessor = ShowsCoProcessor(v.ControllerCodeText);
            main->FirmwareText.Text = (coProcessor ? "STM32 Ver:" : "FW:") + version;
            main->STM8_Ver.Text = coProcessor ? Stm8Text() : "";
        }
        v.CanIdBase = id - 135;
    }
    if (id == protocol::IdIdentityExtra && ctx.profile.readsIdentity) {
        // The customer id is stored even before a connection.
        v.FirmwareCustomerId = d[2];
        // Before a connection this does not open the main window.
        if (det.EverConnected && mainArea()) main->CustomerID.Text = CustomerName(d[2]);
    }
    // A co-processor version reply is recognised by payload bytes 1 and 2 alone, from any
    // controller identifier. Bytes 3 and 4 give the version: 1 and 2 make "258".
    if (ctx.profile.readsIdentity && d[1] == protocol::ServiceGroup && d[2] == protocol::ServiceCoprocessorVersion) {
        det.Stm8Present = 1;
        det.Stm8Version = ui::text::DecimalText(d[3] * 256 + d[4]);
        // Before any connection the main window is not opened for this.
        if (det.EverConnected && mainArea())
            main->STM8_Ver.Text = ShowsCoProcessor(v.ControllerCodeText) ? Stm8Text() : "";
    }
    // Apply runs only if some step fetched the main window's area during this frame.
    if (main && ctx.mainWindow) ctx.mainWindow()->Apply();
}

void DetectionTick(DetectionContext& ctx)
{
    LinkValues& v = ctx.link.values;
    const connection::ConnectionState& c = ctx.link.conn;
    connection::CanAdapter& adapter = ctx.link.adapter;
    // Asks for at most kDetectionCapacity frames. Receive may return a negative value, so the
    // count is clamped before the frames are recorded.
    CanFrameRecord slots[kDetectionCapacity + 1];
    int32_t n = adapter.Receive(c.AdapterDeviceType, 0, c.AdapterChannel, slots, kDetectionCapacity, 100);
    v.heard.Took(slots, std::clamp(n, 0, kDetectionCapacity), ui::CurrentClock().MonotonicNanoseconds());
    // The adapter's queue is cleared after every receive.
    connection::ClearQueue(v.heard, adapter, c);
    if (n <= 0) {
        CanErrorRecord error;
        adapter.ReadErrInfo(c.AdapterDeviceType, 0, c.AdapterChannel, &error);
        // On every silent tick the error info is read and the silence count rises. The loss is
        // shown on each tick once the count passes kSilentTicksBeforeLoss, not only on the first.
        v.no_data_cnt = AddCount(v.no_data_cnt, 1);
        if (ctx.link.parts.afterReceive) ctx.link.parts.afterReceive(false);
        if (v.no_data_cnt <= kSilentTicksBeforeLoss) return;
        const std::string text = DisconnectedText(ctx.link.Chinese());
        ctx.window.Text2.Text = text;
        if (!Detection().EverConnected) {
            // Nothing connected yet: the detection window stays with its
            // buttons and shows the loss itself.
            ctx.window.Text2.Visible = true;
            return;
        }
        // After a connection, the detection window hides and the loss shows in the main window's
        // status and type line.
        ctx.window.Window.Visible = false;
        if (ConnectedWindowPart* w = ctx.mainWindow ? ctx.mainWindow() : nullptr) {
            w->Identity().Status.Caption = text;
            w->Identity().type_n_version.Text = text;
            w->Apply();
        }
        return;
    }
    // Keeps the loop inside the slots the receive filled.
    if (n > kDetectionCapacity) n = kDetectionCapacity;
    for (int32_t k = 0; k < n; ++k) DetectFrame(ctx, slots[k]);
    // The log grows with the rows of buttons: with 2 rows it is 200 + 800 = 1000 high.
    ctx.window.Text1.Height = 200 + 400 * Detection().DetectRow;
    if (ctx.link.parts.afterReceive) ctx.link.parts.afterReceive(true);
}

void RestartDetection(HostLink& link)
{
    // Each timer is toggled only when its state differs, and a timer not attached is skipped; this
    // reverses the hand-over TakeConnect makes.
    if (link.parts.detectionTimer && !link.parts.detectionTimer->Active()) link.parts.detectionTimer->Start();
    if (link.parts.dispatchTimer && link.parts.dispatchTimer->Active()) link.parts.dispatchTimer->Stop();
}

}  // namespace host
