// The main window "Wardex" as a Qt form over WardexCore: one named member per
// control (objectNames as the window design names them; the rows
// "Update_value(12)" and their arrays grow with the model), the debug frame,
// the repaint timer. It is the link's main-window part and the detection's
// connected window.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "host/link/Detection.h"
#include "host/link/LinkAdapters.h"
#include "host/link/protocol/DebugFrameWidget.h"
#include "host/views/WardexCore.h"
#include "ui/Forms.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace host {

class Wardex : public QWidget, public MainWindowPart, public ConnectedWindowPart {
public:
    Wardex(HostLink& link, const LinkConfig& config);
    ~Wardex() override;

    WardexCore core;
    WardexModel& model;

    // Identity area.
    QGroupBox* Frame3;
    QLineEdit* CustomerID;
    QPlainTextEdit* Version;
    QLineEdit* FirmwareText;
    QLineEdit* STM8_Ver;
    QPlainTextEdit* code_checksum;
    QPlainTextEdit* EE_checksum;
    QLabel* Image1;
    QLineEdit* type_n_version;
    // Mode frame and status.
    QGroupBox* Mode_frame;
    QRadioButton* Update_mode;
    QRadioButton* Runtime_mon_mode;
    QRadioButton* EE_xfer_mode;
    QRadioButton* Reprogram_button;
    QLabel* StatusLabel;  // objectName "Status" (Status() is the link's reading of it)
    // Setup page.
    QGroupBox* Update_frame;
    std::vector<QLabel*> Parameter_number, Parameter, Unit;
    std::vector<QLineEdit*> Update_value;
    QPushButton* CMD_Prev;
    QPushButton* CMD_Next;
    QPushButton* Previous_B;
    QPushButton* Next_B;
    // Runtime page.
    QGroupBox* Runtime_mon_frame;
    std::vector<QLabel*> Runtime_number, Runtime_name, Runtime_Unit;
    std::vector<QLineEdit*> Runtime_value;
    QPushButton* Runtime_Prev;
    QPushButton* Runtime_Next;
    // Setup transfer panel.
    QGroupBox* EE_xfer_frame;
    QGroupBox* Frame2;
    QRadioButton* Opt_Auxilary_Read;
    QRadioButton* EE_write_button;
    QRadioButton* EE_read_button;
    QLineEdit* EE_save_textbox;
    QPushButton* EE_xfer_button;
    QListWidget* EE_write_fileselect;
    QLabel* ProgressBarDL;
    // Firmware upgrade.
    QGroupBox* FW_xfer_frame;
    QPushButton* FW_xfer_button;
    QListWidget* FW_write_fileselect;
    // Error and hour-meter view.
    QGroupBox* Error_HourMeter_mon_FRM;
    // Older runtime display.
    QGroupBox* Runtime_mon_frame_old;
    std::array<QLineEdit*, 4> RT_D{};
    std::array<QLabel*, 4> RT_L{};
    QGroupBox* Frame1;
    QRadioButton* Option1;
    QRadioButton* Option2;
    // Debug frame and the repaint timer (Timer1 is the link's engine timer).
    DebugFrameWidget* Debug_frame;
    QTimer* Timer2;

    // The load: Form_Load, then the window shown. Runs once.
    void Load();
    bool Loaded() const { return loaded_; }
    // Copies the model into the widgets (rows created as the model grew).
    void Sync();
    // Where the other views bind the controls they add: called on every Sync.
    void AddSync(std::function<void()> sync);
    // Steps of the other views when the window closes, before the link's unload.
    std::vector<std::function<void()>> unloadSteps;

    // MainWindowPart.
    void Repaint() override;
    void TakeModeButtonsOutOfTabOrder() override;
    std::string Status() const override { return model.Status.Caption; }
    void SetStatus(const std::string& text) override;
    void SetTypeNVersion(const std::string& text) override;
    // ConnectedWindowPart.
    IdentityArea& Identity() override { return model; }
    void Apply() override { Sync(); }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void SyncRows(ListRows& rows, QGroupBox* frame, const char* const names[4], std::vector<QLabel*>& number,
                  std::vector<QLabel*>& name, std::vector<QLineEdit*>& value, std::vector<QLabel*>& unit,
                  std::vector<std::array<ui::PlacedControl, 4>>& shown);
    void Run(void (WardexCore::*handler)());
    void SelectMode(ui::OptionButton& selected);

    HostLink& link_;
    ui::Binder binder_;
    TimerModelLink repaintTimer_;
    std::vector<std::array<ui::PlacedControl, 4>> setupShown_, runtimeShown_;
    bool loaded_ = false;
};

}  // namespace host
