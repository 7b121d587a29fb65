/*
 * Every constructor path clears the process-wide state and then installs the recording handlers,
 * so a test starts from program start with boxes and ends written into this harness; the
 * destructor clears everything again.
 */
#include "tests/support/ProgramHarness.h"

#include "connection/ConnectionState.h"
#include "connection/ProgramEnd.h"
#include "connection/ProgramInfo.h"
#include "ui/Seams.h"

ProgramHarness::ProgramHarness()
{
    ResetProgram();
    Record();
}

ProgramHarness::ProgramHarness(connection::CanAdapter& adapter) : ProgramHarness()
{
    UseAdapter(adapter);
}

ProgramHarness::~ProgramHarness()
{
    ResetProgram();
}

void ProgramHarness::UseAdapter(connection::CanAdapter& adapter)
{
    connection::SetAdapterForTesting(&adapter);
}

void ProgramHarness::UseProgramFolder(const std::string& folder)
{
    connection::SetProgramFolderForTesting(folder);
}

void ProgramHarness::ResetConnection()
{
    connection::ResetConnectionStateForTesting();
}

void ProgramHarness::Silence()
{
    // Handlers that do nothing, unlike the empty ones ResetProgram sets, which give back the
    // program-start behaviour.
    ui::SetPauseHandler([](int) {});
    ui::SetMessageHandler([](const std::string&, const std::string&) {});
    ui::SetEndHandler([](int) {});
}

void ProgramHarness::Record()
{
    ui::SetPauseHandler({});
    // These lambdas hold this; the destructor's ResetProgram drops them so no seam calls into a
    // harness that is gone.
    ui::SetMessageHandler([this](const std::string& text, const std::string& title) {
        boxes.push_back({text, title});
    });
    ui::SetEndHandler([this](int code) { ends.push_back(code); });
}

void ProgramHarness::ResetProgram()
{
    connection::ResetConnectionStateForTesting();
    connection::ForgetEndUnfinishedForTesting();
    connection::SetAdapterForTesting(nullptr);
    connection::SetProgramFolderForTesting("");
    ui::SetPauseHandler({});
    ui::SetMessageHandler({});
    ui::SetAskHandler({});
    ui::SetBeepHandler({});
    ui::SetCloseBoxesHandler({});
    ui::SetEndHandler({});
}
