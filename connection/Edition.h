// One program's editions: each program holds a table of descriptors, and the
// one its file name selects is chosen once at start.
#pragma once

#include <string>
#include <vector>

#include "connection/DialogProfile.h"

namespace connection {

struct Edition {
    // The last four characters of the program's file name this edition is
    // chosen by, compared exactly; empty for the edition of any other name.
    std::string suffix;
    bool chineseTexts = true;         // ChineseTexts 1
    bool connectWhileLoading = true;  // false: the dialog waits for OK
    // Caption of the first window; empty keeps the window's own.
    std::string title;
    // The connection dialog of this edition, with what its start opens.
    DialogProfile dialog;
};

using EditionTable = std::vector<Edition>;

// The table of a program with two editions: " DEV" waits for OK, any other
// name connects at once; both with the same language and dialog.
EditionTable DevWaitsEditions(const DialogProfile& dialog, bool chineseTexts);

// The last four characters of the file name (the whole name when shorter).
std::string EditionSuffix(const std::string& programFileName);
// The table's edition for the name: the one whose suffix matches exactly,
// else the one with an empty suffix, else a default edition.
const Edition& EditionFor(const EditionTable& table, const std::string& programFileName);

}  // namespace connection
