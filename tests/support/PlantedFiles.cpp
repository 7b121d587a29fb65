/*
 * Plants each kind of non-regular file where a program would open a file by name, checks
 * afterwards that the planted thing and its link target were left as they were, and runs an
 * operation under a watchdog thread that frees it if it blocks opening a FIFO. Plant and
 * ExpectPlantedUntouched take the same kind, path and target, and AllPlanted lists the four kinds
 * for tests that loop over them.
 */
#include "tests/support/PlantedFiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

const std::vector<Planted>& AllPlanted()
{
    static const std::vector<Planted> all{Planted::Link, Planted::DanglingLink, Planted::Fifo, Planted::Folder};
    return all;
}

const char* PlantedName(Planted kind)
{
    switch (kind) {
    case Planted::Link: return "symbolic link";
    case Planted::DanglingLink: return "dangling link";
    case Planted::Fifo: return "FIFO";
    case Planted::Folder: return "folder";
    }
    return "?";
}

const char* PlantedRefusal(Planted kind)
{
    switch (kind) {
    case Planted::Folder: return "It is a folder";
    case Planted::Fifo: return "It is not a regular file";
    // Link and DanglingLink both give the symbolic-link refusal.
    default: return "It is a symbolic link";
    }
}

void Plant(Planted kind, const std::string& path, const std::string& target)
{
    switch (kind) {
    case Planted::Link:
        std::ofstream(target, std::ios::binary) << kPlantedTargetBytes;
        fs::create_symlink(target, path);
        break;
    case Planted::DanglingLink: fs::create_symlink(target, path); break;
    case Planted::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0) << path; break;
    case Planted::Folder: fs::create_directory(path); break;
    }
}

void ExpectPlantedUntouched(Planted kind, const std::string& path, const std::string& target)
{
    // symlink_status looks at the path itself, so a link is seen as a link and not as whatever it
    // points at.
    const fs::file_status st = fs::symlink_status(path);
    switch (kind) {
    case Planted::Link: {
        EXPECT_TRUE(fs::is_symlink(st)) << path;
        std::ifstream in(target, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kPlantedTargetBytes) << target;
        break;
    }
    case Planted::DanglingLink:
        EXPECT_TRUE(fs::is_symlink(st)) << path;
        // Still nothing at the target: a program that wrote through the dangling link would have
        // created it.
        EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << target;
        break;
    case Planted::Fifo: EXPECT_TRUE(fs::is_fifo(st)) << path; break;
    case Planted::Folder:
        EXPECT_TRUE(fs::is_directory(st)) << path;
        EXPECT_TRUE(fs::is_empty(path)) << path;
        break;
    }
}

bool ReturnsWithoutWaitingOn(const std::string& fifo, const std::function<void()>& op)
{
    std::mutex m;
    std::condition_variable cv;
    bool done = false, released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        // Sixty seconds without op finishing counts as blocked; an op that ends sooner sets done
        // and the watchdog returns here.
        if (cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) return;
        // Both ends at once wake an opener of either end; a writer then finds
        // no reader (EPIPE, the signal ignored below).
        released = true;
        lock.unlock();
        const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
    });
    struct sigaction ignore {
    }, saved{};
    ignore.sa_handler = SIG_IGN;
    // SIGPIPE is ignored only while op runs, and the action it had before is put back afterwards.
    sigaction(SIGPIPE, &ignore, &saved);
    op();
    sigaction(SIGPIPE, &saved, nullptr);
    {
        std::lock_guard lock(m);
        // done is set under the mutex so the watchdog cannot miss it between checking the
        // predicate and starting to wait.
        done = true;
    }
    cv.notify_one();
    watchdog.join();
    return !released;
}
