// The file list box of the main window: the names in one folder that match a
// pattern ("*.stu", "*.hex", any case), sorted by name, with the selected
// entry and the top index. The setup-file list and the firmware-file list are
// both one of these. The folder is set once (the working folder) and never
// changed; the list is read again, with nothing selected, each time it is
// shown.
#pragma once

#include <string>
#include <vector>

#include "ui/Model.h"

namespace host {

// True when name matches pattern ('*' any run, '?' one character), letters
// compared without case.
bool FileNameMatches(const std::string& pattern, const std::string& name);

// Place, size, visibility and enabled state are the placed control's (its
// Text is unused).
class FileListBox : public ui::PlacedControl {
public:
    explicit FileListBox(std::string pattern = "*.*", int left = 0, int top = 0, int width = 0, int height = 0)
        : ui::PlacedControl{"", false, left, top, width, height}, Pattern(std::move(pattern))
    {
    }

    std::string Pattern;
    uint32_t BackColor = ui::kWhite;
    uint32_t ForeColor = ui::kBlack;

    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    const std::string& Folder() const { return folder_; }

    // Reads the folder again: the regular files matching the pattern, sorted;
    // nothing selected, the top index 0.
    void Refresh();
    // Shows the list, read again.
    void Show();

    const std::vector<std::string>& Entries() const { return entries_; }
    int ListIndex() const { return selected_; }  // -1: nothing selected
    int TopIndex() const { return top_; }
    // The selected entry's name, or empty.
    std::string FileName() const;
    // Selects the entry of that name; false (nothing selected) when it is not listed.
    bool SelectName(const std::string& name);
    // Selects entry index (a click); an index outside the list selects nothing.
    void Select(int index);
    // A scroll: the list's top index moves, and the top entry becomes the selected one.
    void ScrollTo(int top);
    // The path of an entry in the list's folder.
    std::string PathOf(const std::string& name) const;

private:
    std::string folder_ = ".";
    std::vector<std::string> entries_;
    int selected_ = -1;
    int top_ = 0;
};

}  // namespace host
