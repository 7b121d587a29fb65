/*
 * Tests the file-opening helpers of ui/Files.h against planted non-regular entries, ordinary
 * files, absent paths and links, and checks how PathInFolder joins a folder and a name. Each
 * planted case gets its own TempDir and plants an entry at "file", with "target" for entries that
 * point elsewhere. The open runs inside ReturnsWithoutWaitingOn, which must report true. The test
 * then checks the open's outcome and its error or problem text, and that the planted entry is
 * unchanged.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "tests/support/PlantedFiles.h"
#include "tests/support/TestSupport.h"
#include "ui/Files.h"

namespace fs = std::filesystem;

namespace {

std::string Bytes(const std::string& path)
{
    // Binary mode keeps the bytes exact for comparison, and a file that cannot be opened reads as
    // empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each way of opening against each thing in a file's place: refused at
// once with its own line, and nothing followed, made or changed.
TEST(Files, NothingButARegularFileIsUsed)
{
    // OpenForAppending also takes a mode, as used below, so captureless lambdas fit each opener to
    // one function-pointer signature.
    struct Open {
        const char* what;
        ui::OpenedFile (*open)(const std::string&);
    } opens[] = {
        {"read", [](const std::string& p) { return ui::OpenRegularFile(p); }},
        {"append", [](const std::string& p) { return ui::OpenForAppending(p); }},
        {"create", [](const std::string& p) { return ui::CreateNewFile(p); }},
    };
    for (const Open& o : opens)
        for (Planted kind : AllPlanted()) {
            SCOPED_TRACE(std::string(o.what) + " " + PlantedName(kind));
            // A fresh folder per case keeps one kind's leftovers away from the next.
            TempDir dir;
            const std::string path = dir.path() + "/file", target = dir.path() + "/target";
            Plant(kind, path, target);
            ui::OpenedFile file;
            EXPECT_TRUE(ReturnsWithoutWaitingOn(path, [&] { file = o.open(path); }));
            EXPECT_FALSE(file);
            // Creating is refused with "File exists" for every kind, since anything at the path
            // blocks it. Reading and appending give each kind's own refusal.
            const bool create = std::string(o.what) == "create";
            const std::string line = create ? "File exists" : PlantedRefusal(kind);
            EXPECT_EQ(file.problem(), line);
            ExpectPlantedUntouched(kind, path, target);
        }
}

TEST(Files, RegularFilesAndAbsentOnes)
{
    TempDir dir;
    const std::string path = dir.path() + "/log";
    // An absent path fails with ENOENT, and problem() gives the matching system text.
    EXPECT_EQ(ui::OpenRegularFile(path).error(), ENOENT);
    EXPECT_EQ(ui::OpenRegularFile(path).problem(), "No such file or directory");
    {
        // Appending makes an absent file, then adds to it.
        ui::OpenedFile file = ui::OpenForAppending(path, 0600);
        ASSERT_TRUE(file);
        EXPECT_TRUE(ui::WriteAll(file, "one "));
        EXPECT_TRUE(file.Close());
        // Masking with perms::all keeps only permission bits, so the 0600 mode must yield owner
        // read and write alone.
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    }
    ui::OpenedFile again = ui::OpenForAppending(path);
    EXPECT_TRUE(ui::WriteAll(again, "two"));
    again.Close();
    EXPECT_EQ(Bytes(path), "one two");
    EXPECT_EQ(ui::CreateNewFile(path).error(), EEXIST);
    // A missing parent folder is not created, so appending fails with ENOENT.
    EXPECT_EQ(ui::OpenForAppending(dir.path() + "/no/folder").error(), ENOENT);

    ui::OpenedFile reading = ui::OpenRegularFile(path);
    ASSERT_TRUE(reading);
    EXPECT_EQ(ui::ReadUpTo(reading, 3).value_or("?"), "one ");  // one more than the limit
    int error = 0;
    // value_or("?") turns a failed read into a value that compares unequal, rather than
    // dereferencing an empty optional.
    EXPECT_EQ(ui::ReadRegularFile(path, 100, error).value_or("?"), "one two");
    // A directory is refused, and the error reported through the out parameter is EISDIR.
    EXPECT_FALSE(ui::ReadRegularFile(dir.path(), 100, error));
    EXPECT_EQ(error, EISDIR);
}

// A name the user chose may be a link: followed on request, to a regular
// file only.
TEST(Files, LinksFollowedOnRequestToARegularFileOnly)
{
    for (Planted kind : AllPlanted()) {
        SCOPED_TRACE(PlantedName(kind));
        TempDir dir;
        const std::string path = dir.path() + "/file", target = dir.path() + "/target";
        Plant(kind, path, target);
        ui::OpenedFile file;
        EXPECT_TRUE(ReturnsWithoutWaitingOn(path, [&] { file = ui::OpenRegularFile(path, ui::Links::Followed); }));
        // A link to a regular file opens (0), a dangling link gives ENOENT, a FIFO gives ENXIO,
        // and every other kind gives EISDIR.
        const int expected = kind == Planted::Link           ? 0
                             : kind == Planted::DanglingLink ? ENOENT
                             : kind == Planted::Fifo         ? ENXIO
                                                             : EISDIR;
        // Success must coincide with an error of 0.
        EXPECT_EQ(expected == 0, bool(file));
        EXPECT_EQ(expected, file.error());
        if (file) {
            EXPECT_EQ(ui::ReadUpTo(file, 100).value_or("?"), kPlantedTargetBytes);
        }
        ExpectPlantedUntouched(kind, path, target);
    }
    // A link to a FIFO is refused as the FIFO is.
    TempDir dir;
    const std::string fifo = dir.path() + "/fifo", link = dir.path() + "/link";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    ASSERT_EQ(0, symlink(fifo.c_str(), link.c_str()));
    ui::OpenedFile file;
    // The wait guard watches the FIFO itself, since that is what an open through the link would
    // block on.
    EXPECT_TRUE(ReturnsWithoutWaitingOn(fifo, [&] { file = ui::OpenRegularFile(link, ui::Links::Followed); }));
    EXPECT_EQ(ENXIO, file.error());
}

}  // namespace

TEST(Files, PathInFolderJoinsWithOneSlash)
{
    const struct {
        const char* folder;
        const char* path;
    } cases[] = {
        {"/opt/tool", "/opt/tool/config.mdb"},
        {"/opt/tool/", "/opt/tool/config.mdb"},
        {"/opt/tool//", "/opt/tool/config.mdb"},
        {"/", "/config.mdb"},
        {"//", "/config.mdb"},
        {"tools", "tools/config.mdb"},
        {"", "config.mdb"},
    };
    // Streaming the folder names the failing case. The cases collapse repeated trailing slashes,
    // keep "/" as the root, and give the bare name for an empty folder.
    for (const auto& c : cases) EXPECT_EQ(c.path, ui::PathInFolder(c.folder, "config.mdb")) << '"' << c.folder << '"';
}
