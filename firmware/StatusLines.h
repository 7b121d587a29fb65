// The status lines of a download (S1 to S21), English or Chinese, each ended
// with CR LF. The full-width "，" and "：" stand in the English lines too.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/DownloadState.h"

namespace firmware {

// Line n (1..21) in the language of s.ChineseTexts. The lines that carry a
// value take it from s (ModelCode, ChunkPosition, the bootloader version),
// from hexLength, or, for S21, the elapsed-time text.
std::string StatusLine(int n, const DownloadState& s, int32_t hexLength = 0, const std::string& elapsed = {});

// The line of a download that ends because the device stopped answering
// what state s.SilentSince waits for, e.g. " Download failed: the controller
// stopped answering the final check".
std::string StoppedLine(const DownloadState& s);

// Seconds as the elapsed-time box shows them: one decimal.
std::string ElapsedText(double seconds);

}  // namespace firmware
