/*
 * Turns the dialog's settings into an init record and drives the adapter through open, init and
 * start, stopping at the first step that does not return 1 and reporting which one in a
 * ConnectResult. Each operation has a profile form and a shorter form that builds a default
 * profile carrying the shared texts. An OK while the adapter is already held open closes it
 * instead of connecting again.
 */
#include "connection/ConnectLogic.h"

#include "connection/ProgramEnd.h"

namespace connection {

bool BuildInitRecord(const DialogSettings& s, CanInitRecord& r, std::string& message, const DialogProfile& profile)
{
    // The four texts are read in this order, with widths of 32, 32, 8 and 8 bits. The index of the
    // first text that fails picks its fieldTooLarge message.
    const std::string* texts[4] = {&s.acceptance, &s.mask, &s.timer0, &s.timer1};
    const int bits[4] = {32, 32, 8, 8};
    uint32_t values[4];
    for (int i = 0; i < 4; ++i) {
        if (!profile.readHexField(*texts[i], bits[i], values[i])) {
            message = profile.messages.fieldTooLarge[i];
            return false;
        }
    }
    r = CanInitRecord{};
    r.AcceptanceCode = values[0];
    r.AcceptanceMask = values[1];
    r.SpareWord = 0;
    // Combo entries count from zero while the filter mode counts from one: entry 0 gives mode 1.
    r.FilterMode = uint8_t(s.filterEntry + 1);
    r.BusTiming0 = uint8_t(values[2]);
    r.BusTiming1 = uint8_t(values[3]);
    r.OperatingMode = uint8_t(s.modeEntry);
    return true;
}

bool BuildInitRecord(const DialogSettings& s, CanInitRecord& r, std::string& message, bool chinese)
{
    DialogProfile profile;
    profile.messages = SharedDialogMessages(chinese);
    return BuildInitRecord(s, r, message, profile);
}

ConnectResult RunConnect(const DialogSettings& s, CanAdapter& adapter, ConnectionState& conn,
                         const DialogProfile& profile)
{
    ConnectResult res;
    const DialogMessages& texts = profile.messages;

    if (CloseAdapterIfOpen(conn, adapter)) {
        res.outcome = ConnectOutcome::ClosedInstead;
        return res;
    }
    if (s.deviceEntry < 0 || s.channelEntry < 0) {
        res.outcome = ConnectOutcome::NothingSelected;
        return res;
    }
    CanInitRecord record;
    if (!BuildInitRecord(s, record, res.message, profile)) {
        res.outcome = ConnectOutcome::BadSetting;
        res.title = texts.failureTitle;
        return res;
    }
    // Stored before opening, so it stays the last OK's record even if open, init or start then
    // fails.
    conn.InitRecord = record;
    if (adapter.OpenDevice(conn.AdapterDeviceType, 0, 0) != 1) {
        res.outcome = ConnectOutcome::OpenFailed;
        res.message = texts.openFailed;
        res.title = texts.failureTitle;
        res.reason = adapter.BindError();
        return res;
    }
    const int32_t c = s.channelEntry;
    if (adapter.InitCAN(conn.AdapterDeviceType, 0, c, conn.InitRecord) != 1) {
        res.outcome = ConnectOutcome::InitFailed;
        res.message = texts.initFailed;
        res.title = texts.failureTitle;
        res.reason = adapter.BindError();
        // The device was opened: release it before the program ends.
        adapter.CloseDevice(conn.AdapterDeviceType, 0);
        return res;
    }
    // Marked open only after init succeeds, so a start failure closes through CloseAdapterIfOpen
    // while an init failure closes the device directly.
    conn.AdapterOpen = 1;
    AdapterOpened();
    conn.AdapterChannel = c;
    if (adapter.StartCAN(conn.AdapterDeviceType, 0, conn.AdapterChannel) != 1) {
        res.outcome = ConnectOutcome::StartFailed;
        res.message = texts.startFailed;
        res.title = texts.failureTitle;
        res.reason = adapter.BindError();
        if (!profile.keepsAdapterAfterFailedStart) CloseAdapterIfOpen(conn, adapter);
        return res;
    }
    res.outcome = ConnectOutcome::Started;
    return res;
}

ConnectResult RunConnect(const DialogSettings& s, CanAdapter& adapter, ConnectionState& conn)
{
    DialogProfile profile;
    profile.messages = SharedDialogMessages(conn.ChineseTexts == 1);
    return RunConnect(s, adapter, conn, profile);
}

}  // namespace connection
