// Files the simulated machine writes for other processes to read.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// Writes bytes to path beside it and renames the result over it, so a reader
// never sees half a file. False with error naming what (and why) when it
// cannot be written.
bool ReplaceFile(const std::string& path, std::string_view bytes, const std::string& what, std::string& error);

}  // namespace sim
