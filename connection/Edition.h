// Edition and text language from the program's file name.
#pragma once

#include <string>

struct Edition {
    bool chineseTexts = true;   // ChineseTexts 1
    bool showPanelButton = false;
    bool connectWhileLoading = true;
};

// The last four characters of the file name (the whole name when shorter),
// compared exactly: " ENG", " COM", " DEV", or anything else.
std::string EditionSuffix(const std::string& programFileName);
Edition EditionFor(const std::string& programFileName);
