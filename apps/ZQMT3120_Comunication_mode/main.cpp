// Diagnostic tool: connection dialog, runtime monitor, virtual control panel.
#include "connection/ProgramStart.h"
#include "diag/DiagProgram.h"

int main(int argc, char** argv)
{
    return connection::StartProgram(diag::BaseEditions(), argc, argv);
}
