// Detection window "Controller Detection" (Can_Init): the Qt form over
// CanInitModel. Its load step runs once, on the first Load(); its two 10 ms
// timers carry the detection tick (Timer1) and the receive dispatch tick
// (Timer2), which their own parts attach.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/ProgramEnd.h"
#include "host/link/CanInitLoad.h"
#include "ui/Forms.h"

class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace host {

class Can_Init : public QWidget {
public:
    Can_Init(connection::CanAdapter& adapter, connection::ConnectionState& conn, std::string databasePath,
             CanInitLoadOptions options = {});

    CanInitModel model;
    QPlainTextEdit* Text1 = nullptr;
    QPlainTextEdit* Text2 = nullptr;
    QPushButton* CR1_Connect = nullptr;
    QPushButton* CR2_Connect = nullptr;
    QPushButton* DC_Connect = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;

    // The ticks' work; empty until their parts attach them.
    std::function<void()> detectionTick;
    std::function<void()> dispatchTick;

    // Runs the load step on the first call only. When the database cannot be
    // read: the box "Configuration database error" titled "ERROR", the
    // adapter closed, the program ended with status 1, and false.
    bool Form_Load();
    bool Loaded() const { return loaded_; }
    // The dialog's hand-over after a started channel: load (first time
    // only), the status text, shown modeless.
    bool ShowStarted(const std::string& status);
    // Copies the model into the widgets and timers.
    void Sync();

    // Unload and termination: close the adapter when it is open, end the
    // program.
    void Form_Unload();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    connection::CanAdapter& adapter_;
    connection::ConnectionState& conn_;
    std::string databasePath_;
    CanInitLoadOptions options_;
    ui::Binder binder_;
    bool loaded_ = false;
    // Until the main window opens, the detection window's close is the program's.
    connection::OwnsProgramEnd programEnd_{[this] { close(); }};
};

}  // namespace host
