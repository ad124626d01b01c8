// plovik-cli reading: cat, test, several archives and folders, archives in
// containers and in subfiles, JSON, progress and name patterns.
#include "archive_builder.h"
#include "containers.h"
#include "platform.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

using testsupport::Container;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The explicit length of 11 keeps the leading NUL byte. Built from a plain C string, the value
// would end at the first \x00 and be empty.
const std::string kBinary("\x00\x01\xFE\xFF binary", 11);
const std::string kText = "/* REXX */\nSAY 'HI'\n";

// PROFILE EXEC (text), LOGO BIN (binary), NOTES TXT (text).
const std::string kArchive = testsupport::TextSubfile("PROFILE", "EXEC", {"/* REXX */", "SAY 'HI'"}) +
                             testsupport::BinarySubfile("LOGO", "BIN", kBinary) +
                             testsupport::TextSubfile("NOTES", "TXT", {"x"});
// An archive holding kArchive as KIT VMARC.
const std::string kOuter =
    testsupport::TextSubfile("README", "TXT", {"outer"}) + testsupport::BinarySubfile("KIT", "VMARC", kArchive);

// An LZW subfile whose first code names no dictionary entry yet.
std::string Corrupt() {
    testsupport::Header h;
    h.flags = 0;
    // The tests below expect this to be reported as damage from byte 80 when it follows one text
    // subfile, and from byte 0 when it stands alone.
    return testsupport::Subfile(h, testsupport::PackCodes({4000, 4001, 4002, 4095}));
}

// cat writes only the selected subfiles' data to standard output and nothing to standard error.
// Names match regardless of case, so "profile.exec" finds PROFILE EXEC.
TEST(CliCat, WritesSubfilesAndNothingElse) {
    TempDir d;
    const std::string a = d.file("a.vmarc");
    WriteFile(a, kArchive);
    Result r = RunCli({"cat", a, "profile.exec"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kText);
    EXPECT_EQ(r.err, "");

    // In archive order whatever the order named; patterns; binary as stored.
    r = RunCli({"cat", a, "*.bin", "PROFILE.EXEC.A1", "--mode", "binary"});
    // With --mode binary, the text subfile comes out as stored: its two EBCDIC records back to
    // back with no line ends. LOGO BIN follows it although it was named first, because output
    // keeps archive order. NOTES TXT matches neither name.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, testsupport::Ebcdic("/* REXX */SAY 'HI'") + kBinary);

    // One unknown name fails the whole command with status 1. Nothing is written, not even the
    // subfile that exists.
    r = RunCli({"cat", a, "profile.exec", "nope.exec"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": nope.exec: no such subfile\n");

    // An archive that cannot be opened is also status 1, with the system's reason after the path.
    // Giving no subfile name at all is a usage error, status 2.
    r = RunCli({"cat", d.file("missing"), "x.y"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + d.file("missing") + ": cannot open: No such file or directory\n");
    EXPECT_EQ(RunCli({"cat", a}).status, 2);
}

TEST(CliTest, ReportsEachArchive) {
    TempDir d;
    const std::string good = d.file("good.vmarc"), bad = d.file("bad.vmarc"), text = d.file("notes.txt");
    WriteFile(good, kArchive);
    WriteFile(bad, testsupport::TextSubfile("FINE", "EXEC", {"x"}) + Corrupt());
    WriteFile(text, "plain text\n");

    Result r = RunCli({"test", good});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, good + ": OK (3 subfiles)\n");
    EXPECT_EQ(r.err, "");

    // Every archive is tested; one failure makes the status 1.  A damaged
    // one is tested up to the damage.
    const std::string damaged =
        ": FAILED: damaged from byte 80: rc 20, invalid compressed input data; 1 subfile before it can be read";
    // The status is 1 if any archive fails, yet each one is still reported in the order given. The
    // plain text file fails as not an archive rather than as damaged.
    r = RunCli({"test", bad, good, text});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, bad + damaged + "\n" + good + ": OK (3 subfiles)\n" + text + ": FAILED: not a VMARC archive\n");
    // -q keeps only the failure lines, so the good archive's OK line disappears.
    r = RunCli({"test", "-q", bad, good});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, bad + damaged + "\n");

    // In --json, each archive is one object with ok and its subfiles. A failed one also carries
    // error, which is the damaged text without its first 10 characters (": FAILED: "), and it
    // still lists the subfile read before the damage.
    r = RunCli({"test", "--json", good, bad});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("{\"archive\": \"" + Json(good) + "\", \"ok\": true, \"subfiles\": [\n    {\"Fn\": \"PROFILE\""),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\"Type\": \"Text\", \"ok\": true}"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"archive\": \"" + Json(bad) + "\", \"ok\": false, \"error\": \"" + damaged.substr(10) +
                         "\", \"subfiles\": [\n    {\"Fn\": \"FINE\""),
              std::string::npos)
        << r.out;
}

TEST(CliMany, ListsSeveralArchivesFoldersAndContainers) {
    TempDir d;
    vmi_mkdir(d.file("coll").c_str());
    vmi_mkdir(d.file("coll/2019").c_str());
    WriteFile(d.file("coll/2019/tools"), kArchive);  // found by its marker
    WriteFile(d.file("coll/readme.md"), "not an archive\n");
    ASSERT_TRUE(testsupport::WriteContainer(d.file("coll/bundle.zip"), Container::kZip,
                                            {{"kit/outer.vmarc", kOuter}, {"notes.txt", "x"}}));
    WriteFile(d.file("one.vmarc"), testsupport::TextSubfile("ONE", "EXEC", {"x"}));

    // -r descends into the folder. The extensionless coll/2019/tools is taken as an archive from
    // its content, readme.md is left out, and the zip contributes its member under the address
    // bundle.zip:kit/outer.vmarc.
    Result r = RunCli({"list", d.file("one.vmarc"), "-r", d.file("coll")});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string head = "Fn       Ft    Fm  Date                 Recfm  Lrecl  Compressed  Uncompressed  V.R  Method  Type\n";
    // This takes the output up to its second newline: the archive's name line and its table
    // header. The Fn column is narrower here than for an archive with longer names, so the spacing
    // depends on the names listed.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n', r.out.find('\n') + 1) + 1),
              d.file("one.vmarc") + ":\nFn   Ft    Fm  Date                 Recfm  Lrecl  Compressed  Uncompressed  V.R  Method  Type\n");
    EXPECT_NE(r.out.find("\n\n" + d.file("coll/2019/tools") + ":\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\n\n" + d.file("coll/bundle.zip:kit/outer.vmarc") + ":\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("readme"), std::string::npos) << r.out;

    // A folder without -r is refused and the rest still listed; a
    // container stands for the archives inside it.
    r = RunCli({"list", "--json", d.file("coll"), d.file("coll/bundle.zip")});
    // The folder given without -r makes the status 1 on its own. The zip named after it is still
    // read, and in --json it appears under its member's address.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + d.file("coll") + ": is a folder (use -r to read the archives in it)\n");
    EXPECT_NE(r.out.find("[\n  {\"archive\": \"" + Json(d.file("coll/bundle.zip:kit/outer.vmarc")) + "\", \"ok\": true"),
              std::string::npos)
        << r.out;

    // An archive inside a subfile, and inside that inside a zip file.
    r = RunCli({"list", d.file("coll/bundle.zip:kit/outer.vmarc:kit.vmarc")});
    // The address is read outward in: the zip member, then its subfile kit.vmarc opened as an
    // archive itself. The cat below shows the subfile part matches regardless of case.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 8), "Fn      ");
    EXPECT_NE(r.out.find("\nLOGO     BIN"), std::string::npos) << r.out;
    r = RunCli({"cat", d.file("coll/bundle.zip:kit/outer.vmarc:KIT.VMARC"), "profile.exec"});
    EXPECT_EQ(r.out, kText);

    // They can only be read.
    const std::string zip = ReadFile(d.file("coll/bundle.zip"));
    // delete on a nested archive is refused with status 1, and the byte comparison afterwards
    // shows the zip was not rewritten.
    r = RunCli({"delete", d.file("coll/bundle.zip:kit/outer.vmarc"), "readme.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + d.file("coll/bundle.zip:kit/outer.vmarc") +
                         ": an archive inside another file can only be read\n");
    EXPECT_EQ(ReadFile(d.file("coll/bundle.zip")), zip);

    // Each address fails in its own way: a missing zip member, a member that is not an archive, a
    // text subfile read as an archive, and a subfile that does not exist.
    const struct {
        std::string address, err;
    } failures[] = {
        {d.file("coll/bundle.zip:none.vmarc"), "none.vmarc: no such member"},
        {d.file("coll/bundle.zip:notes.txt"), "not a VMARC archive"},
        {d.file("one.vmarc:one.exec"), "not a VMARC archive"},
        {d.file("one.vmarc:two.exec"), "two.exec: no such subfile"},
    };
    for (const auto &f : failures) {
        r = RunCli({"list", f.address});
        EXPECT_EQ(r.status, 1) << f.address;
        EXPECT_EQ(r.err, "plovik-cli: " + f.address + ": " + f.err + "\n");
    }
}

TEST(CliMany, ExtractsEachArchiveIntoItsOwnFolder) {
    TempDir d, out;
    vmi_mkdir(d.file("coll").c_str());
    vmi_mkdir(d.file("coll/2019").c_str());
    WriteFile(d.file("coll/2019/tools.vmarc"), kArchive);
    WriteFile(d.file("coll/tools.vmarc"), kArchive);
    WriteFile(d.file("coll/tools.vma"), kArchive);  // the same folder name: tools~2
    WriteFile(d.file("coll/zz-broken.vmarc"), Corrupt());
    ASSERT_TRUE(testsupport::WriteContainer(d.file("coll/bundle.tar.gz"), Container::kTarGz, {{"../kit.vmarc", kOuter}}));

    // --per-archive gives each archive a folder named from its path under coll without the
    // extension. tools.vmarc and tools.vma both map to tools, so one of them gets tools~2. The
    // tar.gz member ../kit.vmarc lands in bundle/kit, and "*.txt" keeps PROFILE EXEC out.
    Result r = RunCli({"extract", "--per-archive", "-r", "-q", "-C", out.path(), d.file("coll"), "*.txt"});
    EXPECT_EQ(r.status, 1);  // the broken archive
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "plovik-cli: " + d.file("coll/zz-broken.vmarc") +
                         ": damaged from byte 0: rc 20, invalid compressed input data; only the subfiles before it are "
                         "extracted\n");
    for (const char *f : {"2019/tools/notes.txt.a1", "tools/notes.txt.a1", "tools~2/notes.txt.a1",
                          "bundle/kit/readme.txt.a1"})
        EXPECT_TRUE(Exists(out.file(f))) << f;
    // Text subfiles are written with the host's line ends, which NativeLines supplies.
    EXPECT_EQ(ReadFile(out.file("tools/notes.txt.a1")), NativeLines("x\n"));
    // zz-broken still gets a folder although its damage starts at byte 0. The top level holds
    // exactly these five entries.
    EXPECT_EQ(out.list(), (std::vector<std::string>{"2019", "bundle", "tools", "tools~2", "zz-broken"}));
    EXPECT_FALSE(Exists(out.file("tools/profile.exec.a1")));

    // Several archives by name, then subfiles; --json tells every path.
    TempDir flat;
    // Without --per-archive, the chosen subfile goes straight into the -C folder. The chained
    // address reaches the innermost archive, and the extracted binary equals kBinary byte for
    // byte.
    r = RunCli({"extract", "--json", "-C", flat.path(), d.file("coll/tools.vmarc"), d.file("coll/bundle.tar.gz:../kit.vmarc:kit.vmarc"),
                "logo.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Method\": \"ASIS\", \"Type\": \"Binary\", \"path\": \"" + Json(flat.file("logo.bin.a1")) + "\"}"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(ReadFile(flat.file("logo.bin.a1")), kBinary);

    // With several archives a name need only be in one of them.
    r = RunCli({"extract", "-q", "-C", flat.path(), d.file("coll/tools.vmarc"), d.file("coll/bundle.tar.gz"),
                "readme.txt", "nope.*"});
    // readme.txt is found in the tar.gz, so only the pattern that matches nothing anywhere is
    // reported. It is reported once, without an archive name, and still makes the status 1.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: nope.*: no such subfile in any archive\n");
    EXPECT_TRUE(Exists(flat.file("readme.txt.a1")));

    // After "--" every argument is a subfile name, even an existing file.
    r = RunCli({"extract", "-C", flat.path(), d.file("coll/tools.vmarc"), "--", d.file("coll/tools.vma")});
    // The path after "--" is looked up as a subfile of tools.vmarc, where it is not found, instead
    // of being opened as a second archive.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + d.file("coll/tools.vmarc") + ": " + d.file("coll/tools.vma") + ": no such subfile\n");
}

// A tar with an updated copy of an archive appended: list and extract reach
// both, each by its position among the members of that name.
TEST(CliMany, RepeatedMembersAreEachListedAndExtracted) {
    TempDir d, out;
    const std::string tar = d.file("b.tar");
    ASSERT_TRUE(testsupport::WriteContainer(tar, Container::kTar, {{"kit.vmarc", kArchive}, {"kit.vmarc", kOuter}}));
    Result r = RunCli({"list", tar});
    EXPECT_EQ(r.status, 0) << r.err;
    // Each copy is addressed by #1 or #2 in member order. README, which only kOuter holds, is
    // listed after the second heading.
    const size_t first = r.out.find(tar + ":kit.vmarc#1:\n"), second = r.out.find("\n\n" + tar + ":kit.vmarc#2:\n");
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(second, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nPROFILE "), std::string::npos) << r.out;
    EXPECT_GT(r.out.find("\nREADME "), second) << r.out;

    // A bare name that matches several members is refused with status 1, and the message names the
    // choices.
    r = RunCli({"list", tar + ":kit.vmarc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "plovik-cli: " + tar + ":kit.vmarc: kit.vmarc: names 2 members; give kit.vmarc#1 or kit.vmarc#2\n");
    r = RunCli({"cat", tar + ":kit.vmarc#2:kit.vmarc", "profile.exec"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kText);

    // Both copies go under b, the tar's name without extension, as kit and kit~2.
    r = RunCli({"extract", "-q", "--per-archive", "-C", out.path(), tar});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Exists(out.file("b/kit/profile.exec.a1")));
    EXPECT_TRUE(Exists(out.file("b/kit~2/readme.txt.a1")));
}

// An archive inside a container may only grow so far when copied
// (--member-limit raises it), and the copy is never left in TMPDIR.
TEST(CliMany, CopiesOfMembersStopAtTheLimit) {
    TempDir d, tmp;
    // 300000 bytes is above 100 KiB (102400 bytes) and below 1M, so the same archive fails at the
    // first limit and is listed at the second.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 % 251);
    const std::string gz = d.file("big.vmarc.gz");
    ASSERT_TRUE(testsupport::WriteContainer(gz, Container::kGz, {{"", testsupport::BinarySubfile("BIG", "BIN", big)}}));
    // TMPDIR points at an empty folder, so the check at the end would see any copy left behind by
    // any of these runs.
    const std::vector<std::pair<std::string, std::string>> env{{"TMPDIR", tmp.path()}};
    const std::string said = gz + ": larger than 100 KiB, the limit for an archive inside another file "
                                  "(--member-limit raises it)\n";
    Result r = RunCli({"list", "--member-limit", "100K", gz}, "", env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + said);
    r = RunCli({"test", "--member-limit", "100K", gz}, "", env);
    EXPECT_EQ(r.status, 1);
    // test prints the same reason on standard output after "FAILED: ". The substr drops the path
    // and its ": ", which is gz.size() + 2 characters.
    EXPECT_EQ(r.out, gz + ": FAILED: " + said.substr(gz.size() + 2));
    // 1000 is far below the member's size, so cat fails as well.
    EXPECT_EQ(RunCli({"cat", "--member-limit", "1000", gz, "big.bin"}, "", env).status, 1);
    r = RunCli({"list", "--member-limit", "1M", gz}, "", env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nBIG "), std::string::npos) << r.out;
    EXPECT_EQ(tmp.list(), std::vector<std::string>{});
}

TEST(CliProgress, OnlyOnATerminalAndNotWhenQuiet) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a pseudo-terminal (openpty)";
#else
    TempDir d, out;
    const std::string a = d.file("a.vmarc");
    WriteFile(a, kArchive);
    // A delay of 0 lets progress show at once, so even these short runs produce it.
    const std::vector<std::pair<std::string, std::string>> now{{"PLOVIK_PROGRESS_DELAY_MS", "0"}};
    Result r = RunCliOnTerminal({"extract", "-C", out.path(), a}, now);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(a + ": PROFILE.EXEC.A1"), std::string::npos) << r.err;
    // The line is cleared again before anything else is written.
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K") << r.err;
    // Standard output still carries each extracted path in archive order, while progress goes only
    // to standard error.
    EXPECT_EQ(r.out, out.file("profile.exec.a1") + "\n" + out.file("logo.bin.a1") + "\n" + out.file("notes.txt.a1") + "\n");

    // With -q, each run writes nothing to standard error on the terminal, add included.
    for (const auto &args : std::vector<std::vector<std::string>>{{"extract", "-q", "--overwrite", "-C", out.path(), a},
                                                                   {"test", "-q", a},
                                                                   {"add", "-q", d.file("b.vmarc"), a}}) {
        r = RunCliOnTerminal(args, now);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
    // Without -q, add's progress names the archive being written and is cleared in the same way at
    // the end.
    r = RunCliOnTerminal({"add", d.file("c.vmarc"), a}, now);
    EXPECT_NE(r.err.find(d.file("c.vmarc")), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K") << r.err;
    // Not a terminal: nothing.
    r = RunCli({"test", a}, "", now);
    EXPECT_EQ(r.err, "");
#endif
}

}  // namespace
