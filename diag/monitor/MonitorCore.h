// The monitor window's logic without the window: the 5 ms receive tick, the
// identity and service-reply decoding, the version queries, the keep-alive,
// and the per-identifier handlings that fill the plain control model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "can/AdapterRecords.h"
#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "diag/monitor/MonitorModel.h"
#include "protocol/Protocol.h"
#include "ui/NumberText.h"

class MonitorCore {
public:
    MonitorCore(CanAdapter& adapter, ConnectionState& conn);

    // Window values set by the load.
    void Load();
    // Timer1: one receive tick.
    void Tick();
    // Timer5: one keep-alive frame and its log line.
    void KeepAliveTick();

    void SendVersionRequest();
    void SendStm8VersionRequest();

    // One received record through the dispatch table.
    void Dispatch(const CanFrameRecord& frame);

    // Option buttons: selecting one runs its click handling.
    void SelectScrubber();
    void SelectSepex();
    void Scrubber_select_Click();
    void Sepex_select_Click();

    // Handlings of the identifiers, each in the file of its controller.
    void HandleIdentityReply(const CanFrameRecord& frame);   // 0x087
    void HandleIdentityExtra(const CanFrameRecord& frame);   // 0x097
    void HandleServiceReply(const CanFrameRecord& frame);    // 0x081
    void HandleHeartbeatPage(const CanFrameRecord& frame);   // 0x080, scrubber/
    void HandleSepexPage(const CanFrameRecord& frame);       // node 28 pages, crsepex/
    void HandleCrPage(const CanFrameRecord& frame);          // 0x340, crsepex/
    void HandlePropelDebug(const CanFrameRecord& frame);     // 0x060, crsepex/
    void HandleCommandFrame(const CanFrameRecord& frame);    // 0x001 and 0x041, crsepex/

    ConnectionState& conn;
    CanAdapter& adapter;
    MonitorModel m;

    // Receive tick values.
    int GOT_VERSION = 0;
    int16_t GOT_STM8_VER = 0;
    int16_t get_stm8_ver_retry = 0;
    int stm8_ver_major = 0;
    uint16_t stm8_ver_minor = 0;  // the co-processor version, D3 * 256 + D4
    int no_data = 0;
    uint16_t no_data_count = 0;

    // Detections.
    int CR1_Detected = 0, CR2_Detected = 0, SC_Detected = 0;
    int16_t Sepex_Detected = 0;
    int16_t Control_Panel_Allowed = 0;

    // Counts receive ticks; decoders use it to tell "earlier in this tick".
    uint64_t TickNumber = 0;

    ScrubberState scrubber;
    CrSepexState crsepex;

    // Hooks into the panel window and the window's timers; unset hooks do nothing.
    std::function<void()> ApplyPanelLayout;
    std::function<void(const std::string&)> AppendPanelLog;
    std::function<void(bool enabled)> SetKeepAliveTimerEnabled;

    // Lines kept in the notice box while the link is lost.
    static constexpr std::size_t NoticeLines = 200;
};
