/*
 * Qt form for the detection window, driven by the plain CanInitModel. The constructor creates the
 * boxes, buttons and two precise timers, and binds each one to its part of the model, so every
 * Sync() copies the model into the widgets. The timers only call the detectionTick and
 * dispatchTick callbacks, which stay empty until attached. Form_Load runs the load step once, on
 * screen size given in twips. ShowStarted loads, sets the status and shows the window. Closing the
 * window stops both timers, closes the adapter and ends the program.
 */
#include "host/link/Can_Init.h"

#include <array>
#include <cstdio>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "host/link/ConfigReader.h"
#include "ui/Seams.h"

namespace host {

namespace {

QTimer* MakeTimer(QObject* parent, const char* name)
{
    // The form is the parent, so it owns the timer; the precise type keeps the 10 ms ticks from
    // being coarsened.
    auto* t = new QTimer(parent);
    t->setObjectName(name);
    t->setTimerType(Qt::PreciseTimer);
    return t;
}

void BindTimer(ui::Binder& binder, QTimer* timer, const ui::TimerModel* m)
{
    // Runs on every Sync: the interval is set only when it differs, and start/stop only when
    // Enabled disagrees with isActive(). A Sync therefore never restarts a timer that is already
    // running, which calling start() again would do.
    binder.BindCustom([timer, m]() {
        if (timer->interval() != m->IntervalMs) timer->setInterval(m->IntervalMs);
        if (m->Enabled != timer->isActive()) m->Enabled ? timer->start() : timer->stop();
    });
}

}  // namespace

Can_Init::Can_Init(connection::CanAdapter& adapter, connection::ConnectionState& conn, std::string databasePath,
                   CanInitLoadOptions options)
    : adapter_(adapter), conn_(conn), databasePath_(std::move(databasePath)), options_(options)
{
    setObjectName("Can_Init");
    setFont(ui::ArialFont());
    // Created with no size or place; the bindings below and the Sync at the end of the constructor
    // give them the model's places and texts.
    Text1 = ui::MakeMultiLineBox(this, "Text1", 0, 0, 0, 0);
    Text2 = ui::MakeMultiLineBox(this, "Text2", 0, 0, 0, 0);
    for (QPlainTextEdit* box : {Text1, Text2}) box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    CR1_Connect = ui::MakeButton(this, "CR1_Connect", {}, 0, 0, 0, 0);
    CR2_Connect = ui::MakeButton(this, "CR2_Connect", {}, 0, 0, 0, 0);
    DC_Connect = ui::MakeButton(this, "DC_Connect", {}, 0, 0, 0, 0);
    Timer1 = MakeTimer(this, "Timer1");
    Timer2 = MakeTimer(this, "Timer2");
    // Until a part attaches detectionTick, a timeout does nothing.
    connect(Timer1, &QTimer::timeout, this, [this] {
        if (detectionTick) detectionTick();
    });
    connect(Timer2, &QTimer::timeout, this, [this] {
        if (dispatchTick) dispatchTick();
    });

    binder_.Bind(Text1, &model.Text1);
    binder_.Bind(Text2, &model.Text2);
    binder_.Bind(CR1_Connect, &model.CR1_Connect);
    binder_.Bind(CR2_Connect, &model.CR2_Connect);
    binder_.Bind(DC_Connect, &model.DC_Connect);
    BindTimer(binder_, Timer1, &model.Timer1);
    BindTimer(binder_, Timer2, &model.Timer2);
    // The window itself: caption, place, and a change of its visibility (the
    // first showing is show()'s).
    binder_.BindCustom(
        [this, caption = std::string("\x01"), place = std::array<int, 4>{-1, -1, -1, -1}, shown = true]() mutable {
            // shown starts true, so the first Sync calls setVisible only when the model says
            // hidden; with the default true the widget stays unshown until show().
            if (model.Window.Visible != shown) setVisible((shown = model.Window.Visible));
            const ui::PlacedControl& m = model.Window;
            if (m.Text != caption) setWindowTitle(ui::Q(caption = m.Text));
            const std::array<int, 4> now{m.Left, m.Top, m.Width, m.Height};
            // place starts at -1 in every field, so the first Sync always sizes and moves the
            // window; after that only a change in the model does. The fixed size keeps the user
            // from resizing it.
            if (now != place) {
                place = now;
                setFixedSize(ui::Px(m.Width), ui::Px(m.Height));
                move(ui::Px(m.Left), ui::Px(m.Top));
            }
        });
    // Both model timers start disabled, so this first Sync leaves the timers stopped.
    Sync();
}

void Can_Init::Sync()
{
    binder_.Sync();
}

bool Can_Init::Form_Load()
{
    // A second call only reports success; it does not read the database again.
    if (loaded_) return true;
    // Without a primary screen a 1024 by 768 pixel area is assumed; times 15 this gives 15360 by
    // 11520 twips for centring.
    QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                    : QRect(0, 0, 1024, 768);
    CanInitLoadResult r = CanInitFormLoad(model, databasePath_, options_, screen.width() * 15, screen.height() * 15);
    // loaded_ stays false, so the next Form_Load or ShowStarted reads the database again.
    if (!r.ok && !options_.databaseFailureEndsProgram) {
        std::fprintf(stderr, "%s\n", ConfigFailureLine(databasePath_, r.problem).c_str());
        return false;
    }
    if (!r.ok) {
        // The program ends with status 1; the false is returned only if EndProgram comes back.
        ui::ShowMessage(ConfigErrorText(databasePath_, r.problem), kConfigErrorTitle);
        connection::CloseAdapterIfOpen(conn_, adapter_);
        ui::EndProgram(1);
        return false;
    }
    // Marked loaded only after success. The Sync pushes the caption, places and texts that the
    // load step wrote into the model.
    loaded_ = true;
    Sync();
    return true;
}

bool Can_Init::ShowStarted(const std::string& status)
{
    // If the load fails, the status is not set and the window is not shown.
    if (!Form_Load()) return false;
    model.Text2.Text = status;
    // Setting Visible in the model keeps the binding's remembered state in step with show(), so a
    // later hide in the model is applied.
    model.Window.Visible = true;
    Sync();
    show();
    return true;
}

void Can_Init::Form_Unload()
{
    // The timers are stopped through the model and synced before the adapter closes, so no tick
    // receives from a closed adapter.
    model.Timer1.Enabled = false;
    model.Timer2.Enabled = false;
    Sync();
    connection::CloseAdapterIfOpen(conn_, adapter_);
    ui::EndProgram(0);
}

void Can_Init::closeEvent(QCloseEvent* e)
{
    // The close is accepted; Form_Unload then ends the program with status 0.
    e->accept();
    Form_Unload();
}

}  // namespace host
