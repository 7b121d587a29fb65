// Host communicator: connection dialog, controller detection, main window.
#include "host/views/HostStart.h"

int main(int argc, char** argv)
{
    return host::StartHostCommunicator(argc, argv);
}
