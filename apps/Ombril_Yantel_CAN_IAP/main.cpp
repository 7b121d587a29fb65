// Firmware download tool: connection dialog, then the download window.
#include "connection/ProgramStart.h"
#include "editions/host-earlier/Editions.h"

int main(int argc, char** argv)
{
    return connection::StartProgram(host_earlier::Ombril_Yantel_CAN_IAPEditions(), argc, argv);
}
