// The detection values the detection window's load sets and its detection
// tick reads and writes; one process-wide set.
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct DetectionValues {
    int16_t DriveDetected = 0;  // 0 at program start; the load does not touch it
    int16_t Cr1Detected = 0;
    int16_t Cr1LegacyDetected = 0;  // 0 at program start; the load does not touch it
    int16_t Cr2Detected = 0;
    int16_t DetectRow = 0;    // connect buttons placed so far
    uint8_t Stm8Present = 0;  // co-processor version seen
    std::string Stm8Version = "0";
};

DetectionValues& Detection();
// Back to the program-start values (tests).
void ResetHostValuesForTesting();

}  // namespace host
