// The host builds that the shared host tables serve, for tests that run one
// table of cases for each: the host communicator and the earlier build the
// firmware download tool carries.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <type_traits>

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
// parameter's command rows and reply tables; a fixture made from a build (a
// window's design, a transfer's options) is made from the parameter's. A
// table whose expectations differ by build takes a parameter of its own that
// starts with the HostBuildCase and holds them.
namespace host_builds_detail {
// Whether a fixture (abstract as every test fixture) is made from a build.
template <class Fixture>
struct Concrete : Fixture {
    using Fixture::Fixture;
    void TestBody() override {}
};
template <class Fixture>
inline constexpr bool kMadeFromBuild = std::is_constructible_v<Concrete<Fixture>, const host::HostBuild&>;
}  // namespace host_builds_detail

template <class Fixture, class Param = HostBuildCase>
class WithHostBuild : public Fixture, public ::testing::WithParamInterface<Param> {
protected:
    WithHostBuild() requires host_builds_detail::kMadeFromBuild<Fixture> : Fixture(Build()) {}
    WithHostBuild() requires(!host_builds_detail::kMadeFromBuild<Fixture>) = default;

    static const host::HostBuild& Build()
    {
        const HostBuildCase& c = ::testing::WithParamInterface<Param>::GetParam();
        return c.build();
    }

    void SetUp() override
    {
        Fixture::SetUp();
        host::UseLinkTables(this->link, Build().link);
    }
};
