/*
 * Passes the earlier build's connection dialog profile to the shared DevWaitsEditions table
 * builder.
 */
#include "editions/host-earlier/Editions.h"

#include "editions/host-earlier/ConnectionDialog.h"

namespace host_earlier {

connection::EditionTable Ombril_Yantel_CAN_IAPEditions()
{
    return connection::DevWaitsEditions(EarlierDialogProfile(), true);
}

}  // namespace host_earlier
