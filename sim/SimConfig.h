// The simulated controllers' stores from a configuration database: the rows
// the host communicator reads from config.mdb, read by its own reader.
#pragma once

#include <optional>
#include <string>

#include "sim/SimHostSide.h"

namespace sim {

// The database at path as the stores take it; nullopt with the reader's
// message in error when it cannot be read.
std::optional<SimDatabase> LoadSimDatabase(const std::string& path, std::string& error);

// The path of config.mdb in the program's folder, as the host communicator
// builds it.
std::string ConfigDatabaseBesideProgram();

}  // namespace sim
