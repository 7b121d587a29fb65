// Reading config.mdb into the configuration values: tables Config (first
// row), Parameter (rows whose Open_To_Eng is "V", in any case) and Runtime
// (every row), columns by position.
#pragma once

#include <string>

#include "host/link/ConfigValues.h"
#include "host/link/JetTables.h"

namespace host {

struct ConfigReadOptions {
    // False: the Runtime table is not read at all, whether it is there or
    // not (a build without a runtime list).
    bool readRuntime = true;
};

struct ConfigReadResult {
    bool ok = false;
    std::string problem;  // what is wrong, in English, when !ok
    ConfigValues values;
};

// Fills values from tables already read (tests hand in tables no fixture
// file can hold). Rows are filtered before anything of them is converted.
ConfigReadResult LoadConfigTables(const JetFile& file, const ConfigReadOptions& options = {});

// Reads the database file at path.
ConfigReadResult ReadConfigDatabase(const std::string& path, const ConfigReadOptions& options = {});

// The box text for a database that cannot be read: "Configuration database
// error", the full path and the problem, one per line.
std::string ConfigErrorText(const std::string& path, const std::string& problem);
inline constexpr const char* kConfigErrorTitle = "ERROR";
// The same on one line, for standard error.
std::string ConfigFailureLine(const std::string& path, const std::string& problem);

// config.mdb in the given folder.
std::string ConfigDatabasePath(const std::string& folder);

}  // namespace host
