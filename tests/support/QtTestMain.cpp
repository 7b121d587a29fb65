// Test main for tests that need widgets: a QApplication on the offscreen
// platform, instant pauses and answered message boxes unless a test says otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "ui/Forms.h"
#include "ui/Seams.h"

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ui::InstallApplicationDefaults();
    ui::SetPauseHandler([](int) {});
    ui::SetMessageHandler([](const std::string&, const std::string&) {});
    ui::SetEndHandler([](int) {});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
