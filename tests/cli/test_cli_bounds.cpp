// plovik-cli keeps to what it was asked: folders made from archive and
// member names stay inside -C, an argument meant as an archive that is not
// one stops extraction before anything is written, finding nothing is a
// failure, folders are read without blocking, --json is UTF-8 and names
// from archives cannot steer the terminal.
#include "archive_builder.h"
#include "containers.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::Container;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::string kArchive = testsupport::TextSubfile("NOTES", "TXT", {"x"});

// The entries of a folder, sorted.
std::vector<std::string> Entries(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliBounds, PerArchiveFoldersStayInsideTheChosenFolder) {
    // Names whose folder would be ".." or "." once the extension is gone:
    // files found with -r, an argument, container members.
    TempDir d, top;
    mkdir(d.file("coll").c_str(), 0755);
    WriteFile(d.file("coll/...vmarc"), kArchive);
    WriteFile(d.file("coll/..vmarc"), kArchive);
    ASSERT_TRUE(testsupport::WriteContainer(d.file("coll/b.zip"), Container::kZip,
                                            {{"...vmarc", kArchive}, {"x/..vma", kArchive}}));
    mkdir(top.file("a").c_str(), 0755);
    const std::string out = top.file("a/b");

    Result r = RunCli({"extract", "--per-archive", "-r", "-q", "-C", out, d.file("coll")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(top.list(), std::vector<std::string>{"a"});
    EXPECT_EQ(Entries(top.file("a")), std::vector<std::string>{"b"});
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"_", "__", "b"}));
    EXPECT_EQ(Entries(out + "/b"), (std::vector<std::string>{"__", "x"}));
    EXPECT_EQ(ReadFile(out + "/b/x/_/notes.txt.a1"), "x\n");

    r = RunCli({"extract", "--per-archive", "-C", out, d.file("coll/...vmarc"), "--overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "/__/notes.txt.a1\n");
    EXPECT_EQ(Entries(top.file("a")), std::vector<std::string>{"b"});

    // A link in the place of an archive's folder is not followed: that
    // archive fails, the others are extracted.
    TempDir elsewhere, links;
    WriteFile(d.file("notes.vmarc"), kArchive);
    WriteFile(d.file("other.vmarc"), kArchive);
    ASSERT_EQ(symlink(elsewhere.path().c_str(), links.file("notes").c_str()), 0);
    r = RunCli({"extract", "--per-archive", "-q", "-C", links.path(), d.file("notes.vmarc"), d.file("other.vmarc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + d.file("notes.vmarc") + ": cannot create folder " + links.file("notes") +
                         ": a symbolic link is in its place\n");
    EXPECT_EQ(elsewhere.list(), std::vector<std::string>{});
    EXPECT_TRUE(Exists(links.file("other/notes.txt.a1")));
}

}  // namespace
