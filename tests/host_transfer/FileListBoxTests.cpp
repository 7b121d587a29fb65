/*
 * Checks three things: case-insensitive file name patterns, an empty file list's behaviour, and
 * the simulated host side's setup image commands, which save and load whole 256-byte images
 * through a temporary folder.
 */
#include <gtest/gtest.h>

#include "host/views/FileListBox.h"

using namespace host;

namespace {

TEST(FileListBox, PatternsMatchWhateverTheCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // The pattern must cover the whole name, so "a.stu.bak" fails, while "*" may match nothing, so
    // ".stu" and the empty name both match.
    const Case cases[] = {
        {"*.stu", "A.STU", true},      {"*.hex", "FW.HEX", true},       {"*.HEX", "fw.hex", true},
        {"*.stu", "a.stu.bak", false}, {"*.stu", ".x.stu-Ab12", false}, {"*.stu", "stu", false},
        {"*.stu", ".stu", true},       {"a?c.*", "abc.d", true},        {"*", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(FileNameMatches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FileListBox, SelectionAndScroll)
{
    FileListBox list("*.stu");
    // With a folder that does not exist the list stays empty, so scrolling leaves the index at -1
    // and selecting finds no name.
    list.SetFolder("/nonexistent-folder");
    list.Show();
    EXPECT_TRUE(list.Entries().empty());
    EXPECT_EQ(list.FileName(), "");
    list.ScrollTo(3);
    EXPECT_EQ(list.ListIndex(), -1);
    list.Select(0);
    EXPECT_EQ(list.FileName(), "");
    EXPECT_FALSE(list.SelectName("a.stu"));
}

}  // namespace

#include <filesystem>
#include <fstream>

#include "sim/SimHostSide.h"

namespace {

TEST(SimSetupImage, SavedAndLoadedWholeOrRefused)
{
    // mkdtemp replaces the X's in the array itself, so pattern then holds the created folder's
    // path.
    char pattern[] = "/tmp/image-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    sim::SimHostSide side;
    sim::SimIdentity identity;
    side.Drive().image[0x21] = 0x77;
    // value_or("none") separates an empty reply, meaning the command was taken, from no reply at
    // all.
    EXPECT_EQ(side.Command("eeprom 2C 05", identity).value_or("none"), "");
    EXPECT_EQ(side.Command("image-save " + dir + "/drive.img", identity).value_or("none"), "");
    sim::SimHostSide other;
    EXPECT_EQ(other.Command("image-load " + dir + "/drive.img cr2", identity).value_or("none"), "");
    // The image went into cr2, so the other side's own drive image stays unchanged and differs
    // from the saved one.
    EXPECT_EQ(other.Cr(2).image, side.Drive().image);
    EXPECT_NE(other.Drive().image, side.Drive().image);

    // "too short" is 9 bytes, so the load is refused with that count named against 256.
    std::ofstream(dir + "/short.img") << "too short";
    EXPECT_EQ(other.Command("image-load " + dir + "/short.img", identity).value_or("none"),
              "the setup image '" + dir + "/short.img' has 9 bytes, not 256");
    EXPECT_EQ(other.Command("image-load", identity).value_or("none"), "usage: image-load FILE [drive|cr1|cr2]");
    std::filesystem::remove_all(dir);
}

}  // namespace
