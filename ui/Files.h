// Files the programs open by a name someone else can change under them (a
// fixed name in the working folder, a name picked from a list, a name given
// on a command line): a symbolic link is never followed, a FIFO or device
// never waited on, and only a regular file is used. A new file is made only
// where no name exists, a dangling link included.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace ui {

// An open descriptor (close-on-exec, blocking), closed by the destructor;
// or why there is none.
class OpenedFile {
public:
    OpenedFile() = default;
    ~OpenedFile();
    OpenedFile(OpenedFile&& other) noexcept;
    OpenedFile& operator=(OpenedFile&& other) noexcept;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The errno of the refusal (ELOOP for a link, EISDIR for a folder,
    // ENXIO for a FIFO or device, ENOENT for none...).
    int error() const { return error_; }
    // The refusal as a line for a message: "It is a symbolic link", "It is a
    // folder", "It is not a regular file" or the system's text.
    std::string problem() const;
    // Closes now; false (errno set) when the close reports a failure.
    bool Close();

    static OpenedFile Refused(int error);
    static OpenedFile Adopt(int fd);

private:
    int fd_ = -1;
    int error_ = 0;
};

// The line for a refusal's errno, as OpenedFile::problem gives it.
std::string FileProblemText(int error);

// Whether a symbolic link at the name is refused (the default) or followed
// to what it names, for a name the user chose himself (a linked firmware
// file is a firmware file); what it names must still be a regular file.
enum class Links { Refused, Followed };

// An existing regular file, for reading.
OpenedFile OpenRegularFile(const std::string& path, Links links = Links::Refused);
// A regular file for appending; an absent one is created with `mode` (less
// the process's mask). Its folder is not created.
OpenedFile OpenForAppending(const std::string& path, mode_t mode = 0644);
// A new file where nothing of that name exists (EEXIST otherwise, a link or
// a dangling link too), for writing.
OpenedFile CreateNewFile(const std::string& path, mode_t mode = 0644);

// Reads an open file from its current position up to `limit` bytes (one
// more tells a longer file); none with errno set on a read failure.
std::optional<std::string> ReadUpTo(const OpenedFile& file, std::size_t limit);

// The bytes of the regular file at path, up to `limit` + 1 of them; none
// with the errno in `error` when it cannot be used or read.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t limit, int& error);

// The path of `name` in `folder`, joined by one slash whether or not the
// folder ends in one ("/opt/tool" and "/opt/tool/" give "/opt/tool/name",
// "/" gives "/name"); an empty folder is the working folder: `name` alone.
std::string PathInFolder(const std::string& folder, const std::string& name);

// Writes all of `bytes`; false with errno set on a failure.
bool WriteAll(const OpenedFile& file, const std::string& bytes);

}  // namespace ui
