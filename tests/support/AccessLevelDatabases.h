// A configuration database of tests/fixtures for each access level a
// database holds, for tables of cases that run the host at every level.
#pragma once

#include <ostream>
#include <string>

struct AccessLevelDatabase {
    const char* level;     // Config.Access_Level as the file holds it
    const char* database;  // its file in tests/fixtures
    const char* name;      // of a test case
};

inline const AccessLevelDatabase kAccessLevelDatabases[] = {
    {"0", "config-english.mdb", "Custom"},
    {"1", "config-generic.mdb", "Generic"},
    {"2", "config.mdb", "Engineering"},
    {"3", "config-production.mdb", "Production"},
};

// The database of a level, or null.
inline const AccessLevelDatabase* DatabaseOfLevel(const std::string& level)
{
    for (const AccessLevelDatabase& d : kAccessLevelDatabases)
        if (level == d.level) return &d;
    return nullptr;
}

inline std::ostream& operator<<(std::ostream& out, const AccessLevelDatabase& d)
{
    return out << "level " << d.level << " (" << d.database << ")";
}
