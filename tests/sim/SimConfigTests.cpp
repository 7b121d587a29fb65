/*
 * Checks the simulator's configuration database loader against fixture files. The sample database
 * yields 64 listed setup variables in a fixed numbering and 26 runtime items. A malformed,
 * incomplete or missing file yields no database and an error naming the file.
 */
#include <gtest/gtest.h>

#include "sim/SimConfig.h"

using namespace sim;

namespace {

// The sample database builds the stores the host communicator's tests expect:
// its selected rows numbered 1..399 first, then the smallest unused numbers.
TEST(SimConfig, SampleDatabaseGivesTheListedVariablesAndRuntimeItems)
{
    std::string error;
    const auto db = LoadSimDatabase(FIXTURE_DIR "/config.mdb", error);
    ASSERT_TRUE(db) << error;
    const std::vector<SimSetupVariable> v = ListedSetupVariables(64, &*db);
    ASSERT_EQ(v.size(), 64u);
    // Worked numbering: indices 0..40 hold ids 1..41, indices 41..46 hold 176..181, and indices
    // 47..63 fill in 42..58.
    for (int i = 0; i <= 40; ++i) EXPECT_EQ(v[i].id, i + 1) << i;
    for (int i = 41; i <= 46; ++i) EXPECT_EQ(v[i].id, 176 + i - 41) << i;
    for (int i = 47; i <= 63; ++i) EXPECT_EQ(v[i].id, 42 + i - 47) << i;
    EXPECT_EQ(db->runtimeItems.size(), 26u);
}

TEST(SimConfig, UnreadableDatabaseIsRefusedWithTheReadersMessage)
{
    for (const char* name : {"/config-bad-null.mdb", "/config-no-runtime.mdb", "/no-such.mdb"}) {
        std::string error;
        EXPECT_FALSE(LoadSimDatabase(std::string(FIXTURE_DIR) + name, error)) << name;
        EXPECT_NE(error.find("Configuration database error"), std::string::npos) << name;
        EXPECT_NE(error.find(name + 1), std::string::npos) << name;
    }
}

}  // namespace
