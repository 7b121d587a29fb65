/*
 * Holds the single process-wide ConnectionState behind Conn(), which tests can reset.
 */
#include "connection/ConnectionState.h"

namespace connection {

namespace {
ConnectionState g_state;
}

ConnectionState& Conn()
{
    return g_state;
}

void ResetConnectionStateForTesting()
{
    g_state = ConnectionState{};
}

}  // namespace connection
