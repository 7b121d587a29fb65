// Florix Diagnostic Tool: connection dialog, then the output-test monitor.
#include "connection/ProgramStart.h"
#include "editions/output-test/Editions.h"

int main(int argc, char** argv)
{
    return connection::StartProgram(output_test::OutputTestEditions(), argc, argv);
}
