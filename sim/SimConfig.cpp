/*
 * Turns the configuration database, as the host reader reads it, into the simulated stores' rows:
 * each listed parameter with its database minimum and maximum, plus every runtime item number.
 */
#include "sim/SimConfig.h"

#include "connection/ProgramInfo.h"
#include "host/link/ConfigReader.h"

namespace sim {

std::optional<SimDatabase> LoadSimDatabase(const std::string& path, std::string& error)
{
    const host::ConfigReadResult r = host::ReadConfigDatabase(path);
    if (!r.ok) {
        error = host::ConfigErrorText(path, r.problem);
        return std::nullopt;
    }
    SimDatabase db;
    for (int i = 0; i < r.values.ParamCount; ++i) {
        const int32_t number = r.values.ParamNumbers[i];
        const host::ParamRecord* def = r.values.ParamDefs.Find(number);
        // A listed number without a definition is skipped, so params can hold fewer rows than
        // ParamCount.
        if (!def) continue;
        db.params.push_back({number, def->DbMin, def->DbMax});
    }
    for (int i = 0; i < r.values.RuntimeCount; ++i) db.runtimeItems.push_back(r.values.RuntimeNumbers[i]);
    return db;
}

std::string ConfigDatabaseBesideProgram()
{
    return host::ConfigDatabasePath(connection::ProgramFolder());
}

}  // namespace sim
