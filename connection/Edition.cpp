/*
 * Builds and searches a program's edition table, choosing the edition by the last four characters
 * of the program's file name.
 */
#include "connection/Edition.h"

namespace connection {

EditionTable DevWaitsEditions(const DialogProfile& dialog, bool chineseTexts)
{
    EditionTable t;
    // The " DEV" edition waits for OK; the unsuffixed one connects during load and serves any
    // other name.
    for (bool dev : {true, false}) {
        Edition e;
        e.suffix = dev ? " DEV" : "";
        e.chineseTexts = chineseTexts;
        e.connectWhileLoading = !dev;
        e.dialog = dialog;
        t.push_back(e);
    }
    return t;
}

std::string EditionSuffix(const std::string& name)
{
    return name.size() <= 4 ? name : name.substr(name.size() - 4);
}

const Edition& EditionFor(const EditionTable& table, const std::string& programFileName)
{
    const std::string s = EditionSuffix(programFileName);
    const Edition* fallback = nullptr;
    // An exact match wins wherever it stands; only the first empty suffix becomes the fallback, so
    // "Tool DEV" picks " DEV" and "Tool" falls back.
    for (const Edition& e : table) {
        if (e.suffix.empty()) {
            if (!fallback) fallback = &e;
        } else if (e.suffix == s) {
            return e;
        }
    }
    static const Edition none;
    return fallback ? *fallback : none;
}

}  // namespace connection
