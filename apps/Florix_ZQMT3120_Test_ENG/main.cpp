// Diagnostic tool, English test build: connection dialog, monitor and panel
// shown together.
#include "connection/ProgramStart.h"
#include "editions/test-build/Editions.h"

int main(int argc, char** argv)
{
    return connection::StartProgram(test_build::TestBuildEditions(), argc, argv);
}
