/*
 * Holds the one process-wide set of link values, made on first use. Also provides a 16-bit add
 * that clamps instead of wrapping, and picks the reply family from the selection flags.
 */
#include "host/link/protocol/LinkValues.h"

#include <memory>

namespace host {

int16_t AddCount(int16_t count, long long step)
{
    // The sum is taken in long long, so 32767 plus 1 gives 32768 before the clamp brings it back
    // to 32767.
    long long sum = count + step;
    if (sum > 32767) return 32767;
    if (sum < -32768) return -32768;
    return int16_t(sum);
}

namespace {
std::unique_ptr<LinkValues> g_link;
}

LinkValues& Link()
{
    if (!g_link) g_link = std::make_unique<LinkValues>();
    return *g_link;
}

void ResetLinkForTesting()
{
    // In place: whoever holds the values keeps holding them.
    Link() = LinkValues{};
}

Family SelectedFamily(const LinkValues& v)
{
    // Only a flag equal to exactly 1 counts, and the drive wins when both kinds are set.
    if (v.DriveSelected == 1) return Family::Drive;
    if (v.Cr1Selected == 1 || v.Cr2Selected == 1) return Family::Cr;
    return Family::None;
}

}  // namespace host
