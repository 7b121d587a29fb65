// The title of a box that has none of its own: the program's name as started.
#pragma once

#include <string>

#include "connection/ProgramInfo.h"

namespace host {

inline std::string DefaultBoxTitle()
{
    return connection::ProgramFileName();
}

}  // namespace host
