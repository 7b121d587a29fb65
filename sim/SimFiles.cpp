#include "sim/SimFiles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sim {

bool ReplaceFile(const std::string& path, std::string_view bytes, const std::string& what, std::string& error)
{
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        error = "cannot write " + what + path + ": " + std::strerror(errno);
        std::remove(temp.c_str());
    }
    return ok;
}

}  // namespace sim
