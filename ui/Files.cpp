/*
 * Opens files by name without following symbolic links or blocking on FIFOs and devices. Each open
 * is made non-blocking, and KeepRegular then uses fstat to accept only a regular file before
 * making it blocking again. OpenedFile owns the descriptor, or the errno of the refusal; the read
 * and write helpers loop over short transfers and EINTR.
 */
#include "ui/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace ui {

OpenedFile::~OpenedFile()
{
    // The result of close is dropped here; Close is the way to learn of a failure.
    if (fd_ >= 0) ::close(fd_);
}

// The moved-from object is left with fd -1 and error 0, so its destructor closes nothing.
OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, 0))
{
}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept
{
    // Without this guard a self-move would close fd_ and then keep the closed number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

std::string OpenedFile::problem() const
{
    return FileProblemText(error_);
}

bool OpenedFile::Close()
{
    if (fd_ < 0) return true;
    // fd_ is set to -1 before close runs, so even a failed close is never repeated by the
    // destructor.
    const int r = ::close(std::exchange(fd_, -1));
    if (r != 0) error_ = errno;
    return r == 0;
}

OpenedFile OpenedFile::Refused(int error)
{
    OpenedFile f;
    f.error_ = error;
    return f;
}

OpenedFile OpenedFile::Adopt(int fd)
{
    OpenedFile f;
    f.fd_ = fd;
    return f;
}

std::string FileProblemText(int error)
{
    switch (error) {
    case ELOOP: return "It is a symbolic link";
    case EISDIR: return "It is a folder";
    case ENXIO: return "It is not a regular file";
    default: return std::strerror(error);
    }
}

namespace {

// O_CLOEXEC keeps the descriptor out of child programs, and O_NOCTTY keeps a terminal device from
// becoming the controlling terminal.
constexpr int kNoFollow = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// What was opened without waiting: kept when it is a regular file, and then
// made blocking again; refused otherwise.
OpenedFile KeepRegular(int fd)
{
    if (fd < 0) return OpenedFile::Refused(errno);
    // Adopted first so that each early refusal below drops `file` and closes the descriptor.
    OpenedFile file = OpenedFile::Adopt(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return OpenedFile::Refused(errno);
    if (S_ISDIR(st.st_mode)) return OpenedFile::Refused(EISDIR);
    // Anything else that is not a regular file (a FIFO, a device, a socket) is refused with ENXIO.
    if (!S_ISREG(st.st_mode)) return OpenedFile::Refused(ENXIO);
    const int flags = ::fcntl(fd, F_GETFL);
    // Clears O_NONBLOCK, so the caller's reads and writes block as they normally do.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return OpenedFile::Refused(errno);
    return file;
}

}  // namespace

OpenedFile OpenRegularFile(const std::string& path, Links links)
{
    // Followed removes O_NOFOLLOW; with Refused, a link as the last part of the path fails with
    // ELOOP.
    const int flags = links == Links::Followed ? kNoFollow & ~O_NOFOLLOW : kNoFollow;
    return KeepRegular(::open(path.c_str(), O_RDONLY | O_NONBLOCK | flags));
}

OpenedFile OpenForAppending(const std::string& path, mode_t mode)
{
    // Twice at most: a file made by someone else between the two opens is
    // opened as an existing one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | kNoFollow);
        // Any outcome other than a missing name, failures included, goes to KeepRegular, which
        // turns fd -1 into a refusal with that errno.
        if (fd >= 0 || errno != ENOENT) return KeepRegular(fd);
        // O_CREAT with O_EXCL fails with EEXIST on any existing name, a dangling link included,
        // instead of creating the link's target.
        const int made = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | kNoFollow, mode);
        // EEXIST here means the name appeared between the two opens, so the loop tries again to
        // open it as an existing file.
        if (made >= 0 || errno != EEXIST) return KeepRegular(made);
    }
    // Reached only when the name vanished and reappeared twice.
    return OpenedFile::Refused(EEXIST);
}

OpenedFile CreateNewFile(const std::string& path, mode_t mode)
{
    // No non-blocking open or type check: O_EXCL succeeds only by making a new regular file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | kNoFollow, mode);
    return fd >= 0 ? OpenedFile::Adopt(fd) : OpenedFile::Refused(errno);
}

std::optional<std::string> ReadUpTo(const OpenedFile& file, std::size_t limit)
{
    std::string bytes;
    char buf[65536];
    // Stops once more than `limit` bytes are held. With a limit of 10 and a 15-byte file, the
    // first read asks for min(65536, 11) = 11 bytes; the size is then 11 > 10 and the loop ends,
    // which tells the caller that the file is longer.
    while (bytes.size() <= limit) {
        const std::size_t want = std::min(sizeof buf, limit + 1 - bytes.size());
        const ssize_t n = ::read(file.fd(), buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        // A read of 0 is the end of the file.
        if (n == 0) break;
        bytes.append(buf, std::size_t(n));
    }
    return bytes;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit, int& error)
{
    const OpenedFile file = OpenRegularFile(path);
    if (!file) {
        error = file.error();
        return std::nullopt;
    }
    std::optional<std::string> bytes = ReadUpTo(file, limit);
    // ReadUpTo returns straight after the failing read, so errno still holds that read's error.
    if (!bytes) error = errno;
    return bytes;
}

bool WriteAll(const OpenedFile& file, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write leaves `done` short, and the rest is written on the next pass.
        const ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

std::string PathInFolder(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    std::string path = folder;
    while (path.size() > 1 && path.back() == '/' && path[path.size() - 2] == '/') path.pop_back();
    // `path` is not empty here because an empty folder returned above.
    if (path.back() != '/') path += '/';
    return path + name;
}

}  // namespace ui
