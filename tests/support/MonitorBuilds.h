// The diagnostic tool's builds, for tests that hold every build to the same
// rules: the base build and the communication-mode, test, runtime-monitor and
// output-test builds.
#pragma once

#include "diag/BaseMonitorBuild.h"
#include "editions/comm-mode/CommModeBuild.h"
#include "editions/output-test/OutputTestBuild.h"
#include "editions/runtime-monitor/RuntimeMonitorBuild.h"
#include "editions/test-build/TestBuild.h"

inline const diag::MonitorBuild& (*const kMonitorBuilds[])() = {
    diag::BaseMonitorBuild, comm_mode::CommModeBuild, test_build::TestBuild, runtime_monitor::RuntimeMonitorBuild,
    output_test::OutputTestBuild};
