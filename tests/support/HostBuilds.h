// The host builds that the shared host tables serve, for tests that run one
// table of cases for each: the host communicator and the earlier build the
// firmware download tool carries.
#pragma once

#include <gtest/gtest.h>

#include <ostream>

#include "editions/host-earlier/EarlierHostBuild.h"
#include "host/views/HostBuild.h"

struct HostBuildCase {
    const char* name;
    const host::HostBuild& (*build)();
    bool earlier;  // the build without runtime, error and write-mode requests
};

inline const HostBuildCase kHostBuilds[] = {
    {"HostCommunicator", &host::HostCommunicatorBuild, false},
    {"Earlier", &host_earlier::EarlierHostBuild, true},
};

inline std::ostream& operator<<(std::ostream& out, const HostBuildCase& c)
{
    return out << c.name;
}

// Test names: "/HostCommunicator", "/Earlier".
struct HostBuildName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return info.param.name;
    }
};

// A link fixture (with members `link` and SetUp) whose link takes the
// parameter's command rows and reply tables.
template <class Fixture>
class WithHostBuild : public Fixture, public ::testing::WithParamInterface<HostBuildCase> {
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        host::UseLinkTables(this->link, GetParam().build().link);
    }
};
