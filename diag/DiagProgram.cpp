#include "diag/DiagProgram.h"

#include "connection/ConnectLogic.h"
#include "diag/monitor/Form1.h"
#include "diag/panel/Form3.h"

namespace diag {

namespace {

void ShowPanelButton()
{
    Form1& monitor = TheForm1();
    if (ui::TextBox* button = monitor.core.m.Box("Control_Panel")) {
        button->Visible = true;
        button->Enabled = true;
    }
    monitor.Sync();
}

// The labels whose own captions are Chinese get the design's English ones.
void EnglishCaptions()
{
    Form1& monitor = TheForm1();
    for (const EnglishCaption& c : monitor.core.Build().window.englishCaptions)
        (monitor.core.m.*c.label).Caption = c.caption;
    monitor.Sync();
}

void OpenMonitor(const connection::ConnectionState& conn, const std::string& title)
{
    Form1& monitor = TheForm1();
    monitor.core.m.Text1.Text = conn.ChineseTexts == 1 ? "启动CAN成功" : "CAN Startup Successfully";
    monitor.Sync();
    if (!title.empty()) monitor.setWindowTitle(QString::fromStdString(title));
    monitor.show();
    // A build whose panel opens with the monitor shows it next.
    const PanelProfile* panel = monitor.core.Build().panel;
    if (panel && panel->shownWithMonitor) monitor.form3().show();
}

struct BaseEditionRow {
    const char* suffix;
    bool chineseTexts;
    bool connectWhileLoading;
    MonitorStart start;
};

const BaseEditionRow kBaseEditions[] = {
    {" ENG", false, true, {.panelButton = false}},
    {" COM", false, true, {.panelButton = true}},
    {" DEV", false, false, {.panelButton = true}},
    {"", true, true, {.panelButton = false}},
};

}  // namespace

connection::DialogProfile MonitorDialogProfile(bool chineseTexts, const MonitorStart& start, const std::string& title,
                                               bool waitsForOk)
{
    connection::DialogProfile p;
    p.captions = start.dialogCaptions;
    p.messages = connection::SharedDialogMessages(chineseTexts);
    // The monitor window is created on first touch, with this build. While the
    // dialog waits for OK the monitor is loaded, hidden: its tick and
    // keep-alive run and its labels get their captions before OK.
    p.beforeConnect = [start, waitsForOk](const connection::ConnectionState&) {
        UseMonitorBuild(*start.build);
        if (waitsForOk && start.loadBeforeOk) TheForm1();
        if (start.panelButton) ShowPanelButton();
    };
    // A monitor that is not loaded yet belongs to a connection that failed:
    // the program is ending, and touching it would load it for nothing.
    p.afterLoad = [](const connection::ConnectionState& conn) {
        if (conn.ChineseTexts == 0 && Form1Loaded()) EnglishCaptions();
    };
    p.started = [title](const connection::ConnectionState& conn) { OpenMonitor(conn, title); };
    p.failed = [](const connection::ConnectResult& r) {
        if (r.outcome == connection::ConnectOutcome::StartFailed && Form1Loaded()) TheForm1().hide();
    };
    return p;
}

connection::Edition MonitorEdition(const std::string& suffix, bool chineseTexts, bool connectWhileLoading,
                                   const MonitorStart& start, const std::string& title)
{
    connection::Edition e;
    e.suffix = suffix;
    e.chineseTexts = chineseTexts;
    e.connectWhileLoading = connectWhileLoading;
    e.title = title;
    e.dialog = MonitorDialogProfile(chineseTexts, start, title, !connectWhileLoading);
    return e;
}

connection::EditionTable EditionsWithoutPanelButton(const MonitorStart& start, const std::string& title)
{
    return {
        MonitorEdition(" ENG", false, true, start, title),
        MonitorEdition(" DEV", false, false, start, title),
        MonitorEdition("", true, true, start, title),
    };
}

const connection::EditionTable& BaseEditions()
{
    static const connection::EditionTable table = [] {
        connection::EditionTable t;
        for (const auto& row : kBaseEditions)
            t.push_back(MonitorEdition(row.suffix, row.chineseTexts, row.connectWhileLoading, row.start));
        return t;
    }();
    return table;
}

}  // namespace diag
