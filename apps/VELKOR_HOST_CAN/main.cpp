// Host communicator: connection dialog, controller detection, main window.
#include "connection/ProgramStart.h"
#include "host/link/HostProgram.h"

int main(int argc, char** argv)
{
    return connection::StartProgram(host::HostEditions(), argc, argv);
}
