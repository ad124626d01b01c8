// plovik-cli mount and unmount: the files a mounted archive shows are those
// extract writes (names, repeated names, contents, sizes from the first
// stat, dates); writing is refused; unmount leaves the folder empty.  Skips
// where FUSE is missing.
#include "archive_builder.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using testsupport::FolderNames;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Why archives cannot be mounted here, or "".
std::string NoFuse() {
    const int fd = open("/dev/fuse", O_RDWR);
    if (fd < 0)
        return std::string("FUSE is missing here: /dev/fuse: ") + std::strerror(errno);
    close(fd);
    return "";
}

// Unmounts the folder at the end of the test, whatever it asserted.
struct Mounted {
    std::string dir;
    bool on = false;
    ~Mounted() {
        if (on)
            RunCli({"unmount", dir});
    }
};

TEST(CliMount, ShowsWhatExtractWritesAndRefusesWrites) {
    const std::string why = NoFuse();
    if (!why.empty())
        GTEST_SKIP() << why;
    TempDir d;
    std::vector<std::string> big;
    for (int i = 0; i < 4000; ++i)
        big.push_back("record " + std::to_string(i) + " caf\xE9");
    testsupport::Header dated;
    dated.fn = "PROFILE";
    dated.year = 2019;
    dated.month = 7;
    const std::string a = d.file("a.vmarc");
    WriteFile(a, testsupport::TextSubfile("PROFILE", "EXEC", {"/* REXX */", "SAY 'caf\xE9'"}) +
                     testsupport::BinarySubfile("LOGO", "BIN", std::string("\x00\x01\xFE\xFF", 4)) +
                     testsupport::Subfile(dated, testsupport::AsisData({testsupport::Ebcdic("again")})) +
                     testsupport::TextSubfile("BIG", "LISTING", big));
    const std::string out = d.file("out"), mnt = d.file("mnt");
    ASSERT_EQ(RunCli({"extract", "-q", "-C", out, a}).status, 0);
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);

    Mounted m{mnt};
    // A cache smaller than BIG LISTING: it is decoded again for each read.
    Result r = RunCli({"mount", a, mnt}, "", {{"PLOVIK_MOUNT_CACHE", "65536"}});
    ASSERT_EQ(r.status, 0) << r.err;
    m.on = true;
    const std::vector<std::string> names = FolderNames(out);
    ASSERT_EQ(names.size(), 4u);  // the second PROFILE EXEC numbered
    EXPECT_EQ(FolderNames(mnt), names);
    for (const std::string &n : names) {
        struct stat mounted, extracted;
        ASSERT_EQ(stat((mnt + "/" + n).c_str(), &mounted), 0) << n;
        ASSERT_EQ(stat((out + "/" + n).c_str(), &extracted), 0) << n;
        EXPECT_EQ(mounted.st_size, extracted.st_size) << n;  // before any read
        EXPECT_EQ(mounted.st_mtime, extracted.st_mtime) << n;
        EXPECT_EQ(mounted.st_mode & 0777, 0444u) << n;
        EXPECT_EQ(ReadFile(mnt + "/" + n), ReadFile(out + "/" + n)) << n;
    }
    // A part read from the middle of the large file.
    const std::string whole = ReadFile(out + "/big.listing.a1");
    const int fd = open((mnt + "/big.listing.a1").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char part[5000];
    const ssize_t n = pread(fd, part, sizeof part, 40001);
    close(fd);
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof part));
    EXPECT_EQ(std::string(part, sizeof part), whole.substr(40001, sizeof part));

    // Nothing is written.
    const std::string profile = mnt + "/" + names[2];
    errno = 0;
    EXPECT_LT(open(profile.c_str(), O_WRONLY), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_LT(open((mnt + "/new.txt").c_str(), O_WRONLY | O_CREAT, 0644), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_NE(unlink(profile.c_str()), 0);
    EXPECT_EQ(errno, EROFS);
    EXPECT_NE(mkdir((mnt + "/sub").c_str(), 0755), 0);
    EXPECT_EQ(errno, EROFS);

    r = RunCli({"unmount", mnt});
    EXPECT_EQ(r.status, 0) << r.err;
    m.on = r.status != 0;
    EXPECT_EQ(FolderNames(mnt), std::vector<std::string>{});
}

TEST(CliMount, ArchivesInsideOtherFilesAndFailures) {
    const std::string why = NoFuse();
    if (!why.empty())
        GTEST_SKIP() << why;
    TempDir d;
    const std::string outer = d.file("outer.vmarc"), mnt = d.file("mnt");
    const std::string inner = testsupport::TextSubfile("README", "TXT", {"inner"});
    WriteFile(outer,
              testsupport::TextSubfile("README", "TXT", {"outer"}) + testsupport::BinarySubfile("KIT", "VMARC", inner));
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    {
        Mounted m{mnt};
        Result r = RunCli({"mount", "--pattern", "%N.%T", outer + ":KIT.VMARC", mnt});
        ASSERT_EQ(r.status, 0) << r.err;
        m.on = true;
        EXPECT_EQ(FolderNames(mnt), std::vector<std::string>{"README.TXT"});
        EXPECT_EQ(ReadFile(mnt + "/README.TXT"), "inner\n");
    }
    EXPECT_EQ(FolderNames(mnt), std::vector<std::string>{});

    // What cannot be mounted is said, with status 1; usage errors give 2.
    Result r = RunCli({"mount", d.file("missing.vmarc"), mnt});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + d.file("missing.vmarc") + ": cannot open: No such file or directory\n");
    EXPECT_EQ(RunCli({"mount", outer, d.file("nowhere")}).status, 2);
    EXPECT_EQ(RunCli({"unmount", mnt}).status, 1);  // nothing mounted there
}

}  // namespace
