// Monitor window: identity row, controller group boxes, recorders, the
// "Panel" button, the receive tick and the build's own timers.
#pragma once

#include <map>

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "connection/ProgramEnd.h"
#include "diag/monitor/MonitorCore.h"
#include "diag/monitor/crsepex/CrSepexWidgets.h"
#include "diag/monitor/recorders/RecorderWidgets.h"
#include "diag/monitor/scrubber/ScrubberWidgets.h"
#include "ui/Forms.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace diag {

class Form3;

class Form1 : public QWidget {
    Q_OBJECT
public:
    // The window of a monitor build.
    Form1(connection::CanAdapter& adapter, connection::ConnectionState& conn, const diag::MonitorBuild& build);
    ~Form1() override;

    MonitorCore core;
    ui::Binder binder;

    QPlainTextEdit* Text1 = nullptr;
    QLabel *Label124 = nullptr, *Label3 = nullptr, *Label9 = nullptr, *Label5 = nullptr, *Label4 = nullptr;
    QLabel *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label10 = nullptr;
    QLineEdit *Controller_ID = nullptr, *Total_Parameter = nullptr, *Firmware_Major = nullptr,
              *Firmware_Minor = nullptr, *Firmware_Minor_Minor = nullptr, *Code_Checksum = nullptr,
              *EE_Checksum = nullptr, *STM8_Major = nullptr, *STM8_Minor = nullptr;
    QPushButton* Control_Panel = nullptr;

    QGroupBox *SC_performance_frame = nullptr, *SC_HB_runtime_frame = nullptr, *Sepex_performance_frame = nullptr,
              *Sepex_HB_runtime_frame = nullptr, *Capture1 = nullptr, *Frame5 = nullptr,
              *CR1_HB_runtime_frame = nullptr, *CR2_HB_runtime_frame = nullptr, *Frame1 = nullptr,
              *Debugframe = nullptr, *Controller_select = nullptr;

    // Debug box.
    QPushButton *Command1 = nullptr, *Command4 = nullptr;
    QPlainTextEdit *Text3 = nullptr, *Text5 = nullptr, *Text16 = nullptr, *Text6 = nullptr, *Text7 = nullptr,
                   *Text21 = nullptr;

    QRadioButton *Sepex_select = nullptr, *CR1_select = nullptr, *CR2_select = nullptr, *Scrubber_select = nullptr,
                 *PM70A_select = nullptr;

    // The timers every window has; the build's own (BuildTimer) by name.
    QTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr, *Timer4 = nullptr;
    QTimer* BuildTimer(std::string_view name) const;

    int16_t Control_Panel_Pressed = 0;

    ScrubberControls scrubberControls;
    CrSepexControls crsepexControls;
    RecorderControls recorderControls;

    // The panel window, created hidden on first touch.
    Form3& form3();
    bool HasForm3() const { return form3_ != nullptr; }

    // Copies the model into the widgets, the panel's too.
    void Sync();
    // What the close does before the window goes: the build's step (an
    // output-switching build's outputs off), then the adapter closed. Safe
    // to run more than once; it is also the program's safe stop at exit.
    void StopOutputsAndAdapter();
    // Before the process is stopped (Ctrl+Z): the build's step (the output
    // test's running test stopped).
    void BeforeSuspend();

public slots:
    void Timer1_Timer();
    void Control_Panel_Click();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    // The design's captions and places, over the controls that exist.
    void ApplyOverrides(const MonitorWindowDesign& design);
    // The model caption of a label by its name (none for labels without one).
    ui::Label* CaptionModel(const std::string& name);
    // The steps of the window's making after its rows: the option buttons'
    // selection handling, the timers, the area folders' and the build's own
    // controls with the design's overrides, the hooks into this window.
    void FollowOptions();
    void MakeTimers();
    void AddAreaControls();
    void BindHooks();
    // One row's widget, made inside its parent and bound to its model.
    QWidget* MakeRow(const WindowRow& row, QWidget* parent);
    // The named members, from the widgets the rows made (null: not in the rows).
    void TakeNamedControls();
    // The model of a base group box, by its objectName; null for another name.
    ui::GroupBox* GroupModel(const std::string& name);
    std::map<std::string, ui::GroupBox*> groupModels_;
    std::vector<QTimer*> buildTimers_;
    void SyncAtDisplayRate();
    std::unique_ptr<Form3> form3_;
    int64_t lastSyncNs_ = 0;  // on the process's clock
    static constexpr int64_t DisplayRefreshNs = 200'000'000;
    // The monitor owns the program's life: its close is the program's close,
    // its outputs-off step and the adapter's close the safe stop, the build's
    // step before a suspend its own.
    connection::OwnsProgramEnd programEnd_{[this] { close(); }, [this] { StopOutputsAndAdapter(); },
                                           [this] { BeforeSuspend(); }};
};

// The one monitor window of the process, created and loaded on first touch,
// with the build last given to UseMonitorBuild (which the program's start
// calls before the first touch; touching it before is a fault).
Form1& TheForm1();
// The build of the process's monitor window; takes effect when the window is
// created, so an edition's start-up calls it before the first touch.
void UseMonitorBuild(const diag::MonitorBuild& build);
bool Form1Loaded();
// Tests: forget the window (destroys it).
void ResetForm1ForTesting();

}  // namespace diag
