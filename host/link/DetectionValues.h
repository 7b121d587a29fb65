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
    // The controller whose connect button was clicked last: only its connect
    // reply is taken.
    int16_t ConnectRequest = 0;  // kNoConnectRequest, kDriveRequest, kCr1Request, kCr2Request
    bool EverConnected = false;  // a connect reply was taken in this run
};

inline constexpr int16_t kNoConnectRequest = 0;
inline constexpr int16_t kDriveRequest = 1;
inline constexpr int16_t kCr1Request = 2;
inline constexpr int16_t kCr2Request = 3;

DetectionValues& Detection();
// Back to the program-start values (tests).
void ResetHostValuesForTesting();

}  // namespace host
