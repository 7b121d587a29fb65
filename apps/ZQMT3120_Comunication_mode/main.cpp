// Diagnostic tool: connection dialog, runtime monitor, virtual control panel.
#include <QApplication>

#include "connection/CanAdapter.h"
#include "connection/ConnectionState.h"
#include "connection/Form2.h"
#include "connection/ProgramInfo.h"
#include "ui/Forms.h"

int main(int argc, char** argv)
{
    SetProgramInvocation(argc > 0 ? argv[0] : "");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ui::InstallApplicationDefaults();

    Form2 dialog(Adapter(), Conn(), ProgramFileName());
    dialog.Form_Load();
    if (dialog.WaitsForUser()) dialog.show();
    return app.exec();
}
