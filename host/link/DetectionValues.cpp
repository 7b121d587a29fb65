/*
 * Holds the one process-wide set of detection values and, for tests, resets it together with the
 * configuration values.
 */
#include "host/link/DetectionValues.h"

#include "host/link/ConfigValues.h"

namespace host {

DetectionValues& Detection()
{
    // A function-local static, so every caller shares the same set, and it is made on the first
    // call.
    static DetectionValues values;
    return values;
}

void ResetHostValuesForTesting()
{
    Detection() = DetectionValues{};
    Configuration() = ConfigValues{};
}

}  // namespace host
