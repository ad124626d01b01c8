// plovik-cli keeps to what it was asked: folders made from archive and
// member names stay inside -C, an argument meant as an archive that is not
// one stops extraction before anything is written, finding nothing is a
// failure, folders are read without blocking, --json is UTF-8 and names
// from archives cannot steer the terminal.
#include "archive_builder.h"
#include "containers.h"
#include "platform.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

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

TEST(CliBounds, PerArchiveFoldersStayInsideTheChosenFolder) {
    // Names whose folder would be ".." or "." once the extension is gone:
    // files found with -r, an argument, container members.
    TempDir d, top;
    vmi_mkdir(d.file("coll").c_str());
    WriteFile(d.file("coll/...vmarc"), kArchive);
    WriteFile(d.file("coll/..vmarc"), kArchive);
    ASSERT_TRUE(testsupport::WriteContainer(d.file("coll/b.zip"), Container::kZip,
                                            {{"...vmarc", kArchive}, {"x/..vma", kArchive}}));
    vmi_mkdir(top.file("a").c_str());
    const std::string out = top.file("a/b");

    Result r = RunCli({"extract", "--per-archive", "-r", "-q", "-C", out, d.file("coll")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(top.list(), std::vector<std::string>{"a"});
    EXPECT_EQ(testsupport::FolderNames(top.file("a")), std::vector<std::string>{"b"});
    EXPECT_EQ(testsupport::FolderNames(out), (std::vector<std::string>{"_", "__", "b"}));
    EXPECT_EQ(testsupport::FolderNames(out + "/b"), (std::vector<std::string>{"__", "x"}));
    EXPECT_EQ(ReadFile(out + "/b/x/_/notes.txt.a1"), NativeLines("x\n"));

    r = RunCli({"extract", "--per-archive", "-C", out, d.file("coll/...vmarc"), "--overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out + "/__/notes.txt.a1\n");
    EXPECT_EQ(testsupport::FolderNames(top.file("a")), std::vector<std::string>{"b"});
}

TEST(CliBounds, ALinkInThePlaceOfAnArchivesFolderIsNotFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "making a symbolic link needs a privilege Windows does not give by default";
#else
    // That archive fails, the others are extracted.
    TempDir d, elsewhere, links;
    WriteFile(d.file("notes.vmarc"), kArchive);
    WriteFile(d.file("other.vmarc"), kArchive);
    ASSERT_EQ(symlink(elsewhere.path().c_str(), links.file("notes").c_str()), 0);
    Result r = RunCli({"extract", "--per-archive", "-q", "-C", links.path(), d.file("notes.vmarc"), d.file("other.vmarc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + d.file("notes.vmarc") + ": cannot create folder " + links.file("notes") +
                         ": a symbolic link is in its place\n");
    EXPECT_EQ(elsewhere.list(), std::vector<std::string>{});
    EXPECT_TRUE(Exists(links.file("other/notes.txt.a1")));
#endif
}

TEST(CliBounds, AnArgumentTakenForAnArchiveThatIsNotOneStopsExtraction) {
    // "extract a.vmarc notes.txt" beside a host file notes.txt: the file is
    // taken for a second archive.  It is not one, so nothing is extracted
    // (and the host file, which the pattern names, is not replaced).
    TempDir d;
    WriteFile(d.file("a.vmarc"), kArchive + testsupport::TextSubfile("OTHER", "EXEC", {"y"}));
    WriteFile(d.file("notes.txt"), "mine\n");
    vmi_mkdir(d.file("docs").c_str());
    vmi_mkdir(d.file("empty").c_str());
    ASSERT_TRUE(testsupport::WriteContainer(d.file("b.zip"), Container::kZip, {{"in.vmarc", kArchive}}));
    Result r = RunCli({"extract", "a.vmarc", "notes.txt", "--pattern", "%n.%t", "--overwrite"}, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "plovik-cli: notes.txt: not a VMARC archive\n"
                     "plovik-cli: nothing extracted (after -- every argument is a subfile name, even an existing "
                     "file's)\n");
    EXPECT_EQ(ReadFile(d.file("notes.txt")), "mine\n");
    EXPECT_FALSE(Exists(d.file("other.exec")));

    // Whatever makes an argument no archive, nothing is written.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"a.vmarc", "docs"}, "docs: is a folder (use -r to read the archives in it)"},
        {{"-r", "a.vmarc", "empty"}, "empty: no VMARC archive found"},
        {{"a.vmarc", "b.zip:none.vmarc"}, "b.zip:none.vmarc: none.vmarc: no such member"},
        {{"missing.vmarc", "a.vmarc"}, "missing.vmarc: cannot open: No such file or directory"},
        {{"a.vmarc", "--json", "notes.txt"}, "notes.txt: not a VMARC archive"},
    };
    for (const auto &c : cases) {
        TempDir out;
        std::vector<std::string> args{"extract", "-C", out.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = RunCli(args, d.path());
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "plovik-cli: " + c.err + "\n");
        EXPECT_EQ(out.list(), std::vector<std::string>{}) << c.err;
    }
    EXPECT_EQ(r.out, "[\n  {\"archive\": \"notes.txt\", \"ok\": false, \"error\": \"not a VMARC archive\", "
                     "\"subfiles\": []}\n]\n");
    // After "--" the name is a subfile's.
    TempDir out;
    r = RunCli({"extract", "-C", out.path(), "a.vmarc", "--", "notes.txt"}, d.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(out.list(), std::vector<std::string>{"notes.txt.a1"});
}

TEST(CliBounds, FindingNoArchiveOrNoSubfileFails) {
    TempDir d, out;
    vmi_mkdir(d.file("empty").c_str());
    vmi_mkdir(d.file("texts").c_str());
    WriteFile(d.file("texts/readme"), "not an archive\n");
    vmi_mkdir(d.file("one").c_str());
    WriteFile(d.file("one/a.vmarc"), kArchive);
    for (const std::string dir : {"empty", "texts"}) {
        for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
                 {"test", "-r", dir}, {"list", "-r", dir}, {"extract", "-r", "-C", out.path(), dir, "notes.txt"}}) {
            Result r = RunCli(args, d.path());
            EXPECT_EQ(r.status, 1) << args[0] << " " << dir;
            EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "plovik-cli: " + dir + ": no VMARC archive found\n")
                << args[0];
        }
    }
    // One archive found or several: a name in none of them fails.
    Result r = RunCli({"extract", "-r", "-C", out.path(), "one", "nope.exec"}, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: one/a.vmarc: nope.exec: no such subfile\n");
    WriteFile(d.file("one/b.vmarc"), kArchive);
    r = RunCli({"extract", "-r", "-C", out.path(), "one", "nope.exec"}, d.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: nope.exec: no such subfile in any archive\n");
    EXPECT_EQ(out.list(), std::vector<std::string>{});
}

// Whether bytes are UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.  (Not used on Windows.)
[[maybe_unused]] bool ValidUtf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        unsigned long cp = n == 1 ? c : c & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (t & 0x3F);
        }
        static const unsigned long least[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

TEST(CliBounds, JsonIsUtf8WhateverTheNames) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows passes arguments and file names in UTF-16: bytes that are not UTF-8 cannot be given";
#else
    // Member names and folders in bytes that are not UTF-8 end up in
    // "error" texts; each such byte is read as ISO 8859-1, as "archive" is.
    TempDir d;
    ASSERT_TRUE(testsupport::WriteContainer(d.file("b.zip"), Container::kZip, {{"in.vmarc", kArchive}}));
    WriteFile(d.file("a.vmarc"), kArchive);
    WriteFile(d.file("notes.txt.a1"), "mine\n");
    const std::string bad = "\xFF\xC3(\xED\xA0\x80";  // a stray byte, a cut sequence, a surrogate
    Result r = RunCli({"list", "--json", d.file("b.zip:" + bad + ".vmarc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ValidUtf8(r.out)) << r.out;
    EXPECT_NE(r.out.find("\"error\": \"\xC3\xBF\xC3\x83(\xC3\xAD\xC2\xA0\xC2\x80.vmarc: no such member\""),
              std::string::npos)
        << r.out;

    mkdir(d.file(bad).c_str(), 0755);
    WriteFile(d.file(bad + "/notes.txt.a1"), "mine\n");
    r = RunCli({"extract", "--json", "-C", d.file(bad), d.file("a.vmarc")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ValidUtf8(r.out)) << r.out;
    EXPECT_NE(r.out.find("\"error\": \"NOTES.TXT.A1: "), std::string::npos) << r.out;
    // Valid UTF-8 stays as it is.
    r = RunCli({"list", "--json", d.file("b.zip:\xC3\xA9\xE2\x82\xAC.vmarc")});
    EXPECT_NE(r.out.find("\"error\": \"\xC3\xA9\xE2\x82\xAC.vmarc: no such member\""), std::string::npos) << r.out;
#endif
}

TEST(CliBounds, FoldersAreReadWithoutTouchingSpecialFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "needs /proc, FIFOs and fork, which Windows does not have";
#else
    // A pseudo file says it is empty and yields data: a process whose
    // command line starts like an archive, linked into the folder.  A FIFO
    // would block a reader.  Only the archive is found.
    const char marker[] = "\x7A\xC3\xC6\xC6\x40\x40\x40\x40";
    const pid_t pid = fork();
    if (pid == 0) {
        char *const argv[] = {const_cast<char *>(marker), const_cast<char *>("60"), nullptr};
        execv("/bin/sleep", argv);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    const std::string cmdline = "/proc/" + std::to_string(pid) + "/cmdline";
    for (int i = 0; i < 500 && ReadFile(cmdline).compare(0, 8, marker) != 0; ++i)
        usleep(10000);
    TempDir d;
    WriteFile(d.file("a.vmarc"), kArchive);
    ASSERT_EQ(symlink(cmdline.c_str(), d.file("cmdline").c_str()), 0);
    ASSERT_EQ(mkfifo(d.file("fifo").c_str(), 0600), 0);
    Result r = RunCli({"list", "-r", d.path()});
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, 3), "Fn ");
    EXPECT_EQ(r.out.find("cmdline"), std::string::npos) << r.out;
#endif
}

TEST(CliBounds, ControlCharactersInNamesAreShownEscaped) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names cannot hold control characters (the member's folder under -C)";
#endif
    // A container member named to clear the screen, to start a line of its
    // own and with NEL (a C1 control): plain output shows them escaped,
    // JSON as JSON escapes.
    TempDir d, out;
    const std::string member = "x\x1B[2J\ny\xC2\x85.vmarc", zip = d.file("b.zip");
    ASSERT_TRUE(testsupport::WriteContainer(zip, Container::kZip, {{member, kArchive}, {"ok.vmarc", kArchive}}));
    const std::string shown = zip + ":x\\x1b[2J\\ny\\x85.vmarc";

    Result r = RunCli({"list", zip});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1B'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, shown.size() + 2), shown + ":\n") << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7) << r.out;

    r = RunCli({"test", zip});
    EXPECT_EQ(r.out, shown + ": OK (1 subfile)\n" + zip + ":ok.vmarc: OK (1 subfile)\n");

    r = RunCli({"extract", "--per-archive", "-C", out.path(), zip, "notes.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out.path() + "/b/x\\x1b[2J\\ny\\x85/notes.txt.a1\n" + out.path() + "/b/ok/notes.txt.a1\n");
    EXPECT_TRUE(Exists(out.path() + "/b/x\x1B[2J\ny\xC2\x85/notes.txt.a1"));
    r = RunCli({"extract", "-C", out.path(), zip + ":" + member});
    r = RunCli({"extract", "-C", out.path(), zip + ":" + member});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + shown + ": NOTES.TXT.A1: " + out.file("notes.txt.a1") +
                         " exists (--overwrite replaces it, --skip-existing keeps it)\n");

    r = RunCli({"list", "--json", zip});
    EXPECT_NE(r.out.find("\"archive\": \"" + Json(zip) + ":x\\u001b[2J\\u000ay\xC2\x85.vmarc\""), std::string::npos) << r.out;
}

}  // namespace
