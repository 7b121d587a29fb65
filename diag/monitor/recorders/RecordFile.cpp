#include "diag/monitor/recorders/RecordFile.h"

#include <cerrno>
#include <cstring>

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
    for (int n = 1; n <= MaxNameTries; ++n) {
        std::string path = folder + "/" + baseName;
        if (n > 1) path += " (" + std::to_string(n) + ")";
        path += ".csv";
        // "x": fail instead of opening a file that already exists.
        std::FILE* f = std::fopen(path.c_str(), "wbx");
        if (f) {
            file_ = f;
            path_ = path;
            return true;
        }
        const int err = errno;
        if (err != EEXIST) {
            path_ = path;
            error_ = "Cannot create the file " + path + ": " + SystemError(err);
            return false;
        }
    }
    path_ = folder + "/" + baseName + ".csv";
    error_ = "Cannot create the file " + path_ + ": every free name is taken";
    return false;
}

bool RecordFile::WriteLine(std::string_view line)
{
    if (!file_) {
        error_ = "Cannot write the file " + path_ + ": it is not open";
        return false;
    }
    errno = 0;
    const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                    std::fwrite("\r\n", 1, 2, file_) == 2 && std::fflush(file_) == 0;
    if (!ok) {
        const int err = errno;
        error_ = "Cannot write the file " + path_ + ": " + (err ? SystemError(err) : std::string("write failed"));
        std::clearerr(file_);
    }
    return ok;
}

bool RecordFile::Close()
{
    if (!file_) return true;
    errno = 0;
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok) {
        const int err = errno;
        error_ = "Cannot write the file " + path_ + ": " + (err ? SystemError(err) : std::string("close failed"));
    }
    return ok;
}

}  // namespace diag::recorders