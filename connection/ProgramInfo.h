// Where the program lives and what it was started as.
#pragma once

#include <string>

namespace connection {

// Records argv[0]; call first thing in main.
void SetProgramInvocation(const std::string& argv0);
// The program's file name as started (links not resolved), without a
// Windows-style ".exe".
std::string ProgramFileName();
// The folder the program was started from, absolute, without trailing slash.
std::string ProgramFolder();
// Tests point the folder elsewhere (recorder files, the adapter library).
void SetProgramFolderForTesting(const std::string& folder);

}  // namespace connection
