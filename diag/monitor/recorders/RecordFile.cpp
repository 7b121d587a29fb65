/*
 * Implements RecordFile on POSIX file calls. fd_ is -1 while no file is open. whole_ counts the
 * bytes of complete lines and is both the offset of the next pwrite and the length a failed write
 * is cut back to.
 */
#include "diag/monitor/recorders/RecordFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ui/NumberText.h"

namespace diag::recorders {

namespace {
// Names tried for one base before giving up.
constexpr int MaxNameTries = 1000;

std::string SystemError(int err)
{
    return std::strerror(err);
}
}  // namespace

RecordFile::~RecordFile()
{
    Close();
}

bool RecordFile::Create(const std::string& folder, const std::string& baseName)
{
    Close();
    error_.clear();
    whole_ = 0;
    // n 1 tries the bare name, and n 2 to 1000 add " (n)", so "log" becomes "log.csv", then "log
    // (2).csv", and so on.
    for (int n = 1; n <= MaxNameTries; ++n) {
        std::string path = folder + "/" + baseName;
        if (n > 1) path += " (" + ui::text::DecimalText(n) + ")";
        path += ".csv";
        // O_EXCL: fail instead of opening a file that already exists.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            path_ = path;
            return true;
        }
        const int err = errno;
        // Any error other than a taken name, such as a missing folder, ends the search at once.
        if (err != EEXIST) {
            path_ = path;
            error_ = "Cannot create the file " + path + ": " + SystemError(err);
            return false;
        }
    }
    // After 1000 taken names the message names the base file.
    path_ = folder + "/" + baseName + ".csv";
    error_ = "Cannot create the file " + path_ + ": every free name is taken";
    return false;
}

bool RecordFile::WriteLine(std::string_view line)
{
    if (fd_ < 0) {
        error_ = "Cannot write the file " + path_ + ": it is not open";
        return false;
    }
    line_.assign(line);
    line_ += "\r\n";
    ssize_t written;
    do {
        // Writing at the explicit offset whole_ means a truncation needs no seek afterwards; a
        // call interrupted by a signal is retried.
        written = pwrite(fd_, line_.data(), line_.size(), whole_);
    } while (written < 0 && errno == EINTR);
    if (written == ssize_t(line_.size())) {
        whole_ += written;
        return true;
    }
    // A short write leaves errno unset, so err 0 selects the disk-full text.
    const int err = written < 0 ? errno : 0;
    // A part of the line may have reached the file: take it back.
    const bool cut = written <= 0 || ftruncate(fd_, whole_) == 0;
    error_ = "Cannot write the file " + path_ + ": " +
             (err ? SystemError(err) : std::string("the disk is full or the file too large")) +
             (cut ? "" : "; the last line could not be removed and is incomplete");
    return false;
}

bool RecordFile::Close()
{
    if (fd_ < 0) return true;
    const bool ok = close(fd_) == 0;
    // errno is read right after close. fd_ is cleared even on failure, so a second Close does
    // nothing.
    const int err = errno;
    fd_ = -1;
    // An interrupted close is counted as success.
    if (!ok && err != EINTR) {
        error_ = "Cannot write the file " + path_ + ": " + SystemError(err);
        return false;
    }
    return true;
}

}  // namespace diag::recorders
