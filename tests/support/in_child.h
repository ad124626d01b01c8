// Test support for tests that change what a whole process sees: process
// limits, the user id, mounted file systems.  Such a test runs its body in a
// child process.
#ifndef PLOVIK_TEST_IN_CHILD_H
#define PLOVIK_TEST_IN_CHILD_H
// POSIX only: Windows has no fork (the tests that need it skip there).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

// Runs body in a child process and expects it to pass; the child's failures
// are reported by its own output.
inline void InChild(const std::function<void()> &body) {
    fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In a child process: mounts a memory file system with the given options
// ("size=256k") on folder dir, seen by this process only (a mount namespace
// of its own; a user namespace too when not root).  False when the system
// allows neither.
inline bool SmallFileSystem(const std::string &dir, const char *options) {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        auto put = [](const char *file, const std::string &text) {
            int fd = open(file, O_WRONLY);
            bool ok = fd >= 0 && write(fd, text.data(), text.size()) == (ssize_t)text.size();
            if (fd >= 0)
                close(fd);
            return ok;
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    return mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
}

}  // namespace testsupport

#endif
#endif
