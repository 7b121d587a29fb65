// One recorder run's CSV file: created new (an existing file is never
// replaced), one CR LF line per write. Each line goes to the file whole, in
// one write, or not at all: a write that fails or stops short (a full disk)
// is cut back to the end of the last whole line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace diag::recorders {

class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    // Creates folder + "/" + baseName + ".csv". When that name is taken, the
    // first free name of baseName + " (2).csv", " (3).csv", ... is used.
    // Returns false, with Error() set, when no file could be created.
    bool Create(const std::string& folder, const std::string& baseName);
    // Writes the line and CR LF in one write. False, with Error() set, when
    // the line could not be written completely; the file then ends with the
    // last line that was.
    bool WriteLine(std::string_view line);
    // Closes the file; false, with Error() set, if the system reports data
    // lost. Nothing happens when no file is open.
    bool Close();

    bool IsOpen() const { return fd_ >= 0; }
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    int fd_ = -1;
    int64_t whole_ = 0;  // bytes of whole lines in the file
    std::string path_;
    std::string error_;
    std::string line_;  // the line being written, with its CR LF
};

}  // namespace diag::recorders