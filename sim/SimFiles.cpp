#include "sim/SimFiles.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ui/Files.h"

namespace sim {

bool ReplaceFile(const std::string& path, std::string_view bytes, const std::string& what, std::string& error)
{
    auto failed = [&](const std::string& reason) {
        error = "cannot write " + what + path + ": " + reason;
        return false;
    };
    // Only a regular file is replaced: a link is not followed, and a FIFO or
    // a folder stays where it is.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return failed(ui::FileProblemText(S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : ENXIO));
    // A name of its own beside the file, made new.
    std::string pattern = path + ".tmp.XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failed(std::strerror(errno));
    ui::OpenedFile file = ui::OpenedFile::Adopt(fd);
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && ui::WriteAll(file, std::string(bytes)) && file.Close() &&
              std::rename(temp.data(), path.c_str()) == 0;
    if (!ok) {
        const int reason = errno;
        std::remove(temp.data());
        return failed(std::strerror(reason));
    }
    return true;
}

}  // namespace sim
