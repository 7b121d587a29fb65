// Host communicator: connection dialog, controller detection, main window.
#include "connection/ProgramStart.h"
#include "host/views/HostStart.h"

int main(int argc, char** argv)
{
    return connection::StartProgram(host::HostCommunicatorEditions(), argc, argv);
}
