// One writer at a time: the writer's lock, the check at commit that the file
// on disk is still the one read, archives with other names, and the removal
// of temporary files that dead processes left.
#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <functional>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// Opens path, adds a host file holding text under the name fn, and leaves
// the handle uncommitted.
vma_archive *OpenAdding(const TempDir &d, const std::string &path, const char *fn) {
    vma_archive *a = nullptr;
    EXPECT_EQ(vma_open(path.c_str(), &a), VMA_OK);
    const std::string host = d.file(std::string("host-") + fn);
    WriteFile(host, std::string(fn) + "\n");
    EXPECT_EQ(vma_new(a, nullptr), VMA_OK);
    EXPECT_EQ(vma_setname(a, fn, "TXT", "A1"), VMA_OK);
    EXPECT_EQ(vma_add(a, host.c_str()), VMA_OK);
    return a;
}

std::vector<std::string> Names(const std::string &path) {
    std::vector<std::string> names;
    vma_archive *a = nullptr;
    if (vma_open(path.c_str(), &a) != VMA_OK)
        return {"(not readable)"};
    subfile *r;
    for (int c = vma_first(a, &r); c == VMA_OK; c = vma_next(a, &r))
        names.push_back(r->fn);
    vma_close(a);
    return names;
}

TEST(Writers, OneWriterAtATimeAndTheLockGoesToTheNewFile) {
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "existing archive" : "new archive");
#ifdef _WIN32
        // Windows locks no folders: an archive that does not exist yet has
        // no lock there (the check at commit still stands).
        if (!exists)
            continue;
#endif
        TempDir d;
        const std::string path = d.file("a.vmarc");
        if (exists)
            WriteFile(path, TextSubfile("BASE", "TXT", {"base"}));
        vma_archive *a = OpenAdding(d, path, "ONE"), *b = OpenAdding(d, path, "TWO");
        ASSERT_EQ(vma_lock(a, 0, nullptr), VMA_OK);
        int64_t holder = -1;
        EXPECT_EQ(vma_lock(b, 50, &holder), VMA_ELOCKED);
#ifdef _WIN32
        EXPECT_EQ(holder, 0);  // Windows does not tell who holds a lock
#else
        EXPECT_EQ(holder, (int64_t)getpid());
#endif
        // A commit of a handle without the lock takes it, and cannot now.
        EXPECT_EQ(vma_commit(b), VMA_ELOCKED);
        // Readers never wait.
        vma_archive *reader = nullptr;
        ASSERT_EQ(vma_open(path.c_str(), &reader), VMA_OK);
        vma_close(reader);

        const int committed = vma_commit(a);
#ifdef _WIN32
        if (committed == VMA_ERENAME) {
            vma_close(a);
            vma_close(b);
            GTEST_SKIP() << "this system cannot replace a file another process holds open (the commit failed safely)";
        }
#endif
        ASSERT_EQ(committed, VMA_OK);
        // b read what a replaced: it has to read again.
        EXPECT_EQ(vma_lock(b, 0, nullptr), VMA_ECHANGED);
        EXPECT_EQ(vma_commit(b), VMA_ECHANGED);
        vma_close(b);
        // Still a's after its commit: the new file has the lock.
        b = OpenAdding(d, path, "TWO");
        EXPECT_EQ(vma_lock(b, 0, nullptr), VMA_ELOCKED);
        vma_close(a);
        ASSERT_EQ(vma_lock(b, 0, nullptr), VMA_OK);
        ASSERT_EQ(vma_commit(b), VMA_OK);
        vma_close(b);
        EXPECT_EQ(Names(path),
                  exists ? (std::vector<std::string>{"BASE", "ONE", "TWO"}) : (std::vector<std::string>{"ONE", "TWO"}));
        EXPECT_EQ(d.list(), (std::vector<std::string>{"a.vmarc", "host-ONE", "host-TWO"}));
    }
}

// What another program does to the archive between the handle's reading it
// and its commit: every such change makes the commit fail and leaves the
// file as the other program made it.  Writing over it anyway works where the
// file read is still whole (it was replaced), and never where it was written
// in place (its subfiles would be copied from the wrong bytes).
TEST(Writers, AChangeOnDiskIsNeverWrittenOver) {
    struct Case {
        const char *what;
        std::function<void(const std::string &path, const TempDir &d)> change;
        bool overwritable;
    };
    const std::string other = TextSubfile("OTHER", "TXT", {"other"});
    const std::vector<Case> cases = {
#ifndef _WIN32
        // (Windows: the C runtime's rename does not replace a file, and a
        // file removed while open keeps its name until it is closed.)
        {"replaced by another archive",
         [&](const std::string &path, const TempDir &d) {
             WriteFile(d.file("new"), other);
             ASSERT_EQ(rename(d.file("new").c_str(), path.c_str()), 0);
         },
         true},
        {"removed", [](const std::string &path, const TempDir &) { ASSERT_EQ(unlink(path.c_str()), 0); }, true},
#endif
        {"appended to", [&](const std::string &path, const TempDir &) { WriteFile(path, ReadFile(path) + other); },
         false},
#ifndef _WIN32
        {"rewritten in place, same size and time",
         [](const std::string &path, const TempDir &) {
             struct stat st;
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             std::string bytes = ReadFile(path);
             bytes[bytes.size() / 2] ^= 0x01;
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), (ssize_t)bytes.size());
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(futimens(fd, times), 0);
             close(fd);
         },
         false},
#endif
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        const std::string path = d.file("a.vmarc");
        WriteFile(path, TextSubfile("BASE", "TXT", {"base"}) + TextSubfile("KEEP", "TXT", {"keep"}));
        vma_archive *a = OpenAdding(d, path, "MINE");
        c.change(path, d);
        const bool there = Exists(path);
        const std::string theirs = there ? ReadFile(path) : std::string();
        EXPECT_EQ(vma_commit(a), VMA_ECHANGED);
        EXPECT_EQ(Exists(path), there);
        if (there) {
            EXPECT_EQ(ReadFile(path), theirs);
        }
        EXPECT_EQ(vma_commit_flags(a, VMA_COMMIT_CHANGED), c.overwritable ? VMA_OK : VMA_ECHANGED);
        if (c.overwritable) {
            EXPECT_EQ(Names(path), (std::vector<std::string>{"BASE", "KEEP", "MINE"}));
        } else {
            EXPECT_EQ(ReadFile(path), theirs);
        }
        vma_close(a);
    }
}

TEST(Writers, AHardLinkedArchiveIsNotSplit) {
#ifdef _WIN32
    GTEST_SKIP() << "hard links made by the test (POSIX link)";
#else
    TempDir d;
    const std::string path = d.file("a.vmarc"), twin = d.file("twin.vmarc");
    const std::string original = TextSubfile("BASE", "TXT", {"base"});
    WriteFile(path, original);
    ASSERT_EQ(link(path.c_str(), twin.c_str()), 0);
    vma_archive *a = OpenAdding(d, path, "MINE");
    EXPECT_EQ(vma_commit(a), VMA_ELINKED);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(ReadFile(twin), original);
    // Saved elsewhere it is an archive of its own.
    EXPECT_EQ(vma_commit_as(a, d.file("copy.vmarc").c_str()), VMA_OK);
    vma_close(a);
    EXPECT_EQ(Names(d.file("copy.vmarc")), (std::vector<std::string>{"BASE", "MINE"}));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
#endif
}

// A temporary file under the library's own name that no process holds and
// that was not written for a minute is removed when the library next makes
// a file in its folder; nothing else is.
TEST(Writers, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links, lutimes and flock made by the test";
#else
    TempDir d;
    auto old = [](const std::string &path) {
        const struct timeval times[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
        ASSERT_EQ(lutimes(path.c_str(), times), 0);
    };
    const std::string stale = d.file(".plovik-tmp-Ab3dE9"), held = d.file(".plovik-tmp-HELD01"),
                      young = d.file(".plovik-tmp-young1"), foreign = d.file(".vmarc-ABCDEF"),
                      longer = d.file(".plovik-tmp-ABCDEFG"), link = d.file(".plovik-tmp-LINK01");
    for (const std::string &p : {stale, held, young, foreign, longer})
        WriteFile(p, "partial");
    ASSERT_EQ(symlink(stale.c_str(), link.c_str()), 0);
    for (const std::string &p : {stale, held, foreign, longer, link})
        old(p);
    // A live process holds its file (locked as the library locks its own).
    const int fd = open(held.c_str(), O_RDWR);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);

    const std::string path = d.file("a.vmarc");
    vma_archive *a = OpenAdding(d, path, "NEW");
    ASSERT_EQ(vma_commit(a), VMA_OK);
    vma_close(a);
    close(fd);
    EXPECT_EQ(d.list(), (std::vector<std::string>{".plovik-tmp-ABCDEFG", ".plovik-tmp-HELD01", ".plovik-tmp-LINK01",
                                                  ".plovik-tmp-young1", ".vmarc-ABCDEF", "a.vmarc", "host-NEW"}));
#endif
}

}  // namespace
