/*
 * Keeps argv[0] and derives the program's file name and folder from it; a bare invocation falls
 * back to the executable's location read from /proc/self/exe.
 */
#include "connection/ProgramInfo.h"

#include <unistd.h>

#include <cctype>
#include <climits>
#include <filesystem>

namespace connection {

namespace {
std::string g_argv0;
std::string g_folderOverride;

std::string ExeFolder()
{
    char buf[PATH_MAX];
    // One byte is left free for the terminator, which readlink does not write.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // A failed read gives the current folder.
    if (n <= 0) return ".";
    buf[n] = 0;
    return std::filesystem::path(buf).parent_path().string();
}
}  // namespace

void SetProgramInvocation(const std::string& argv0)
{
    g_argv0 = argv0;
}

std::string ProgramFileName()
{
    std::string name = g_argv0;
    auto slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.size() >= 4) {
        std::string tail = name.substr(name.size() - 4);
        for (auto& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
        // The test is case-insensitive, so "tool.EXE" becomes "tool".
        if (tail == ".exe") name.resize(name.size() - 4);
    }
    return name;
}

std::string ProgramFolder()
{
    if (!g_folderOverride.empty()) return g_folderOverride;
    // A bare name found through PATH has no slash, so its folder comes from the running executable
    // instead.
    if (g_argv0.find('/') != std::string::npos) {
        std::error_code ec;
        auto p = std::filesystem::absolute(std::filesystem::path(g_argv0).parent_path(), ec);
        if (!ec) {
            // "./tool" gives "<cwd>/.", whose normal form ends in a slash: the
            // folder is named without it (the root alone keeps its own).
            std::string folder = p.lexically_normal().string();
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            return folder;
        }
    }
    return ExeFolder();
}

void SetProgramFolderForTesting(const std::string& folder)
{
    g_folderOverride = folder;
}

}  // namespace connection
