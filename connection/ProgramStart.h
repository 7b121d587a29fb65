// The start-up every program shares: record the program's name, pick its
// edition from the table, run the connection dialog and the event loop.
#pragma once

#include "connection/Edition.h"

namespace connection {

int StartProgram(const EditionTable& editions, int argc, char** argv);

}  // namespace connection
