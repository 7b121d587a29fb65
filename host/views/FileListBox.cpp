/*
 * Lists the files of one folder that match a wildcard pattern. Refresh reads the folder into a
 * sorted list and clears the selection. Select, SelectName and ScrollTo then move the selected
 * index within that list, and FileName and PathOf turn the selection back into a name and a path.
 */
#include "host/views/FileListBox.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "ui/Files.h"

namespace host {

namespace {

bool SameLetter(char a, char b)
{
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

bool Matches(const char* p, const char* n)
{
    for (; *p; ++p, ++n) {
        if (*p == '*') {
            while (p[1] == '*') ++p;
            for (const char* rest = n;; ++rest) {
                if (Matches(p + 1, rest)) return true;
                if (!*rest) return false;
            }
        }
        if (!*n || (*p != '?' && !SameLetter(*p, *n))) return false;
    }
    return *n == '\0';
}

}  // namespace

bool FileNameMatches(const std::string& pattern, const std::string& name)
{
    return Matches(pattern.c_str(), name.c_str());
}

void FileListBox::Refresh()
{
    namespace fs = std::filesystem;
    entries_.clear();
    selected_ = -1;
    top_ = 0;
    std::error_code ec;
    // An empty folder means the current one. An error opening or advancing the iterator ends the
    // listing with what was read so far.
    for (fs::directory_iterator it(folder_.empty() ? "." : folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Entries whose type cannot be read count as not regular and are skipped.
        if (!it->is_regular_file(typeError)) continue;
        std::string name = it->path().filename().string();
        if (FileNameMatches(Pattern, name)) entries_.push_back(std::move(name));
    }
    // The sort compares bytes, so upper-case names come before lower-case ones.
    std::sort(entries_.begin(), entries_.end());
}

void FileListBox::Show()
{
    Refresh();
    Visible = true;
}

std::string FileListBox::FileName() const
{
    return selected_ >= 0 && size_t(selected_) < entries_.size() ? entries_[size_t(selected_)] : std::string();
}

bool FileListBox::SelectName(const std::string& name)
{
    auto it = std::find(entries_.begin(), entries_.end(), name);
    selected_ = it == entries_.end() ? -1 : int(it - entries_.begin());
    return selected_ >= 0;
}

void FileListBox::Select(int index)
{
    selected_ = index >= 0 && size_t(index) < entries_.size() ? index : -1;
}

void FileListBox::ScrollTo(int top)
{
    // On an empty list the upper bound is max(0, -1) = 0, so top is 0 and Select(0) selects
    // nothing.
    top_ = std::clamp(top, 0, std::max(0, int(entries_.size()) - 1));
    Select(top_);
}

std::string FileListBox::PathOf(const std::string& name) const
{
    return ui::PathInFolder(folder_.empty() ? std::string(".") : folder_, name);
}

}  // namespace host
