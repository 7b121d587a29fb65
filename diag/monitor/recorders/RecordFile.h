// One recorder run's CSV file: created new (an existing file is never
// replaced), one CR LF line per write, each line flushed as it is written.
#pragma once

#include <cstdio>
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
    // Writes the line and CR LF, then flushes. False, with Error() set, when
    // the line could not be written completely.
    bool WriteLine(std::string_view line);
    // Closes the file; false, with Error() set, if buffered data was lost.
    // Nothing happens when no file is open.
    bool Close();

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& Path() const { return path_; }
    const std::string& Error() const { return error_; }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    std::string error_;
};

}  // namespace diag::recorders