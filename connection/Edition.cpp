#include "connection/Edition.h"

std::string EditionSuffix(const std::string& name)
{
    return name.size() <= 4 ? name : name.substr(name.size() - 4);
}

Edition EditionFor(const std::string& programFileName)
{
    const std::string s = EditionSuffix(programFileName);
    Edition e;
    if (s == " ENG") {
        e.chineseTexts = false;
    } else if (s == " COM") {
        e.chineseTexts = false;
        e.showPanelButton = true;
    } else if (s == " DEV") {
        e.chineseTexts = false;
        e.showPanelButton = true;
        e.connectWhileLoading = false;
    }
    return e;
}
