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

#include "connection/ProgramEnd.h"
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
    // The design decides the optional parts: without the identity frame
    // Frame3, CustomerID, FirmwareText, STM8_Ver, code_checksum and
    // EE_checksum are not made; without the runtime list its rows and paging
    // buttons are not made and RT_D, RT_L and Frame1 lie in Runtime_mon_frame
    // (no Runtime_mon_frame_old); without the number column no
    // Parameter_number. Controls not made stay nullptr.
    Wardex(HostLink& link, const LinkConfig& config, const WardexDesign& design = HostCommunicatorDesign());
    ~Wardex() override;

    WardexCore core;
    WardexModel& model;

    // Identity area.
    QGroupBox* Frame3 = nullptr;
    QLineEdit* CustomerID = nullptr;
    QPlainTextEdit* Version = nullptr;
    QLineEdit* FirmwareText = nullptr;
    QLineEdit* STM8_Ver = nullptr;
    QPlainTextEdit* code_checksum = nullptr;
    QPlainTextEdit* EE_checksum = nullptr;
    QLabel* Image1 = nullptr;
    QLineEdit* type_n_version = nullptr;
    // Mode frame and status.
    QGroupBox* Mode_frame = nullptr;
    QRadioButton* Update_mode = nullptr;
    QRadioButton* Runtime_mon_mode = nullptr;
    QRadioButton* EE_xfer_mode = nullptr;
    QRadioButton* Reprogram_button = nullptr;
    QLabel* StatusLabel = nullptr;  // objectName "Status" (Status() is the link's reading of it)
    // Setup page.
    QGroupBox* Update_frame = nullptr;
    std::vector<QLabel*> Parameter_number, Parameter, Unit;
    std::vector<QLineEdit*> Update_value;
    QPushButton* CMD_Prev = nullptr;
    QPushButton* CMD_Next = nullptr;
    QPushButton* Previous_B = nullptr;
    QPushButton* Next_B = nullptr;
    // Runtime page.
    QGroupBox* Runtime_mon_frame = nullptr;
    std::vector<QLabel*> Runtime_number, Runtime_name, Runtime_Unit;
    std::vector<QLineEdit*> Runtime_value;
    QPushButton* Runtime_Prev = nullptr;
    QPushButton* Runtime_Next = nullptr;
    // Setup transfer panel.
    QGroupBox* EE_xfer_frame = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* Opt_Auxilary_Read = nullptr;
    QRadioButton* EE_write_button = nullptr;
    QRadioButton* EE_read_button = nullptr;
    QLineEdit* EE_save_textbox = nullptr;
    QPushButton* EE_xfer_button = nullptr;
    QListWidget* EE_write_fileselect = nullptr;
    QLabel* ProgressBarDL = nullptr;
    // Firmware upgrade.
    QGroupBox* FW_xfer_frame = nullptr;
    QPushButton* FW_xfer_button = nullptr;
    QListWidget* FW_write_fileselect = nullptr;
    // Error and hour-meter view.
    QGroupBox* Error_HourMeter_mon_FRM = nullptr;
    // Older runtime display.
    QGroupBox* Runtime_mon_frame_old = nullptr;
    std::array<QLineEdit*, 4> RT_D{};
    std::array<QLabel*, 4> RT_L{};
    QGroupBox* Frame1 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    // Debug frame and the repaint timer (Timer1 is the link's engine timer).
    DebugFrameWidget* Debug_frame = nullptr;
    QTimer* Timer2 = nullptr;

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
                  std::vector<std::array<ui::PlacedControl, 4>>& shown, bool withNumber);
    void Run(void (WardexCore::*handler)());
    void SelectMode(ui::OptionButton& selected);

    HostLink& link_;
    ui::Binder binder_;
    TimerModelLink repaintTimer_;
    std::vector<std::array<ui::PlacedControl, 4>> setupShown_, runtimeShown_;
    bool loaded_ = false;
    // The main window owns the program's life: its close is the program's.
    connection::OwnsProgramEnd programEnd_{[this] { close(); }};
};

}  // namespace host
