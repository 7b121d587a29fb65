// Every name a build gives its window stands for a control: the rows it
// leaves out, moves or re-captions exist in the rows it starts from (else its
// composition throws as it is made), and each area control it leaves out or
// overrides is one the base window has, or its own window has.
#include <gtest/gtest.h>

#include <QWidget>

#include "diag/monitor/Form1.h"
#include "tests/support/MonitorBuilds.h"
#include "tests/support/TestSupport.h"
#include "ui/Seams.h"

using namespace diag;

namespace {

class BuildNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::SetPauseHandler([](int) {});
    }
    void TearDown() override { ui::SetPauseHandler({}); }
    std::unique_ptr<Form1> Window(const MonitorBuild& build) { return std::make_unique<Form1>(fake, conn, build); }
    FakeAdapter fake;
    connection::ConnectionState conn;
};

TEST_F(BuildNames, EveryNameABuildGivesItsWindowIsAControl)
{
    const auto base = Window(BaseMonitorBuild());
    for (auto buildOf : kMonitorBuilds) {
        // Making the build composes its rows: a misspelt row name throws here.
        const MonitorBuild* build = nullptr;
        ASSERT_NO_THROW(build = &buildOf());
        SCOPED_TRACE(build->name);
        const auto own = Window(*build);
        for (const std::string& name : build->window.leftOut)
            EXPECT_NE(nullptr, base->findChild<QWidget*>(QString::fromStdString(name))) << "left out: " << name;
        for (const ControlOverride& o : build->window.overrides)
            EXPECT_NE(nullptr, own->findChild<QWidget*>(QString::fromStdString(o.name))) << "overridden: " << o.name;
        // Every row became one control of its name.
        for (const WindowRow& row : build->window.rows)
            EXPECT_EQ(1, own->findChildren<QWidget*>(QString::fromStdString(row.name)).size()) << "row: " << row.name;
    }
}

}  // namespace
