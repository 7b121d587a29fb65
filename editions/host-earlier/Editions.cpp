#include "editions/host-earlier/Editions.h"

#include "editions/host-earlier/ConnectionDialog.h"

namespace host_earlier {

connection::EditionTable Ombril_Yantel_CAN_IAPEditions()
{
    connection::EditionTable t;
    for (bool dev : {true, false}) {
        connection::Edition e;
        e.suffix = dev ? " DEV" : "";
        e.chineseTexts = true;
        e.connectWhileLoading = !dev;
        e.dialog = EarlierDialogProfile();
        t.push_back(e);
    }
    return t;
}

}  // namespace host_earlier
