// Files the simulated machine writes for other processes to read.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// Writes bytes to a new file beside path and renames the result over it, so
// a reader never sees half a file. Only a regular file (or no file) at path
// is replaced. False with error naming what (and why) when it cannot be
// written.
bool ReplaceFile(const std::string& path, std::string_view bytes, const std::string& what, std::string& error);

}  // namespace sim
