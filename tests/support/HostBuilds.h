// The host builds that the shared host tables serve, for tests that run one
// table of cases for each: the host communicator and the earlier build the
// firmware download tool carries.
#pragma once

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
