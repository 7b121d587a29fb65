/*
 * Runs the shared start-up: records argv[0], enables the safe stop at exit, creates the
 * application and its signal close, then loads the connection dialog and enters the event loop.
 */
#include "connection/ProgramStart.h"

#include <QApplication>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "connection/ProgramEnd.h"
#include "connection/ProgramInfo.h"
#include "connection/SignalClose.h"
#include "ui/Forms.h"

namespace connection {

int StartProgram(const EditionTable& editions, int argc, char** argv)
{
    SetProgramInvocation(argc > 0 ? argv[0] : "");
    EnableSafeStopAtExit();
    QApplication app(argc, argv);
    InstallCloseOnSignals(&app);
    // Closing a window ends the program only where its unload says so.
    app.setQuitOnLastWindowClosed(false);
    ui::InstallApplicationDefaults();

    Form2 dialog(Adapter(), Conn(), EditionFor(editions, ProgramFileName()));
    dialog.Form_Load();
    // The dialog shows only when it waits for the user, or after a successful automatic start that
    // its profile asks to show.
    if (dialog.ShownAfterLoad()) dialog.show();
    return app.exec();
}

}  // namespace connection
