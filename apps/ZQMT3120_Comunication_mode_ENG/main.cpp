// Diagnostic tool, English communication-mode build: connection dialog,
// monitor and panel shown together.
#include "connection/ProgramStart.h"
#include "editions/comm-mode/Editions.h"

int main(int argc, char** argv)
{
    return connection::StartProgram(comm_mode::CommModeEditions(), argc, argv);
}
