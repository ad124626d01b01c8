// plovik-cli never loses or overwrites the user's data unasked: files that
// are not archives, bytes it does not recognise, damaged and read-only
// archives, existing host files, names repeated in an archive, dates and
// names it cannot keep, host text in UTF-8.
#include "archive_builder.h"
#include "containers.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <string>
#include <vector>

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string Text(const std::string &fn, const std::string &ft, const std::string &line) {
    return testsupport::TextSubfile(fn, ft, {line});
}

TEST(CliSafety, FilesThatAreNotArchivesAreNeverWritten) {
    // "add thesis.txt notes.txt" with its arguments swapped, and zeros: every
    // command fails and the file stays as it was.
    TempDir d;
    // zeros is 100000 NUL bytes. notes is only a source to add, not a target.
    const std::string thesis = d.file("thesis.txt"), notes = d.file("notes.txt"), zeros = d.file("zeros");
    WriteFile(thesis, "My thesis.\n");
    WriteFile(notes, "notes\n");
    WriteFile(zeros, std::string(100000, '\0'));
    for (const std::string &file : {thesis, zeros}) {
        const std::string before = ReadFile(file);
        // Every command is tried on each file: three that would write, and two that only read.
        for (const auto &args : std::vector<std::vector<std::string>>{{"add", file, notes},
                                                                      {"list", file},
                                                                      {"extract", file, "-C", d.path()},
                                                                      {"delete", file, "A.B"},
                                                                      {"set", file, "A.B", "--time", "01:02:03"}}) {
            Result r = RunCli(args);
            EXPECT_EQ(r.status, 1) << args[0];
            // Each error has to say the file is not a VMARC archive.
            EXPECT_NE(r.err.find("VMARC archive"), std::string::npos) << args[0] << ": " << r.err;
            EXPECT_EQ(ReadFile(file), before) << args[0];
        }
    }
    // No extracted, temporary or backup file was left in the folder.
    EXPECT_EQ(d.list(), (std::vector<std::string>{"notes.txt", "thesis.txt", "zeros"}));

    // An empty file is an empty archive.
    const std::string empty = d.file("empty.vmarc");
    // A zero-length file is taken as an archive with no subfiles, so add succeeds and list shows
    // the new NOTES.
    WriteFile(empty, "");
    ASSERT_EQ(RunCli({"add", empty, notes}).status, 0);
    EXPECT_NE(RunCli({"list", empty}).out.find("NOTES"), std::string::npos);
}

TEST(CliSafety, UnrecognisedBytesAreToldAndOnlyDroppedWithForce) {
    TempDir d;
    const std::string a = d.file("a.vmarc");
    testsupport::Header bad;
    // The \x01 in the file name keeps the scan from taking this subfile as one. Its bytes become
    // the unrecognised run between ONE and TWO.
    bad.fn = "BAD\x01";
    const std::string bytes = Text("ONE", "EXEC", "one") +
                              testsupport::Subfile(bad, testsupport::AsisData({testsupport::Ebcdic("lost")})) +
                              Text("TWO", "EXEC", "two");
    WriteFile(a, bytes);
    Result r = RunCli({"list", a});
    EXPECT_EQ(r.status, 0);
    // Reading still succeeds with status 0, with a warning. The run starts at byte 80, where ONE's
    // 80 bytes end, and is 29 bytes long.
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": 29 bytes from byte 80 not part of any subfile\n");

    for (const auto &args : std::vector<std::vector<std::string>>{
             {"delete", a, "two.exec"}, {"set", a, "one.exec", "--time", "01:02:03"}, {"add", a, a}}) {
        r = RunCli(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "plovik-cli: " + a +
                             ": 29 bytes from byte 80 not part of any subfile, which a commit drops; nothing written "
                             "(--force writes it anyway)\n")
            << args[0];
        EXPECT_EQ(ReadFile(a), bytes) << args[0];
    }
    // With --force the commit happens. The result is exactly ONE: TWO is deleted and the stray
    // bytes are gone.
    r = RunCli({"delete", a, "two.exec", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(a), Text("ONE", "EXEC", "one"));
}

TEST(CliSafety, DamagedArchivesGiveWhatIsBeforeTheDamageAndCannotChange) {
    TempDir d, out;
    const std::string a = d.file("cut.vmarc");
    const std::string whole = Text("ONE", "EXEC", "one") + Text("TWO", "EXEC", "two");
    // ONE takes bytes 0 to 79, so a cut at 120 leaves TWO's header and part of its data. The
    // damage is reported from byte 80, where TWO starts.
    WriteFile(a, whole.substr(0, 80 + 40));  // cut inside the second subfile's data
    const std::string bytes = ReadFile(a);
    const std::string damage = "damaged from byte 80: rc 13, additional bytes expected, possibly corrupt input file";

    Result r = RunCli({"list", a});
    EXPECT_EQ(r.status, 1);
    // ONE is listed and TWO is not, yet the status is 1.
    EXPECT_NE(r.out.find("\nONE "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("TWO"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": " + damage + "; only the subfiles before it are listed\n");

    r = RunCli({"extract", a, "-C", out.path()});
    EXPECT_EQ(r.status, 1);
    // The path of each extracted file is printed, and only ONE's file is written.
    EXPECT_EQ(r.out, out.file("one.exec.a1") + "\n");
    EXPECT_EQ(ReadFile(out.file("one.exec.a1")), NativeLines("one\n"));
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": " + damage + "; only the subfiles before it are extracted\n");

    WriteFile(d.file("host"), "x\n");
    // Every change to a damaged archive is refused with the same damage text, and the bytes stay
    // as they were.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"add", a, d.file("host")}, {"delete", a, "one.exec"}, {"set", a, "one.exec", "--time", "01:02:03"}}) {
        r = RunCli(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "plovik-cli: " + a + ": " + damage + "; a damaged archive can only be read\n") << args[0];
        EXPECT_EQ(ReadFile(a), bytes) << args[0];
    }
}

TEST(CliSafety, TestSaysWhereTheDamageStartsAndWhatWasNotRecognised) {
    TempDir d;
    testsupport::Header bad;
    bad.fn = "BAD\x01";
    const std::string one = Text("ONE", "EXEC", "one"), two = Text("TWO", "EXEC", "two");
    const struct {
        const char *name;
        std::string bytes, out;
        int status;
    } cases[] = {
        {"sound", one + two, ": OK (2 subfiles)\n", 0},
        {"cut", one + two + Text("THREE", "EXEC", "three").substr(0, 40),
         ": FAILED: damaged from byte 160: rc 13, additional bytes expected, possibly corrupt input file; "
         "2 subfiles before it can be read\n",
         1},
        {"stray", one + testsupport::Subfile(bad, testsupport::AsisData({testsupport::Ebcdic("lost")})) + two,
         ": FAILED: 29 bytes from byte 80 not part of any subfile\n", 1},
    };
    for (const auto &c : cases) {
        const std::string a = d.file(c.name);
        WriteFile(a, c.bytes);
        const Result r = RunCli({"test", a, "-q"});
        EXPECT_EQ(r.status, c.status) << c.name;
        // With -q, test prints only a failure. Without it, it prints the file and result either
        // way.
        EXPECT_EQ(r.out, c.status ? a + c.out : "") << c.name;
        EXPECT_EQ(RunCli({"test", a}).out, a + c.out) << c.name;
    }
}

// A container holding an archive, which the scan finds inside its bytes
// (a tar, a cpio), or compressed: add, delete and set never write it,
// --force or not, and say what it is and how to get an archive file out.
TEST(CliSafety, ContainersAreNeverWritten) {
    TempDir d;
    const std::string archive = Text("HELLO", "EXEC", "say 'hi'") + Text("OTHER", "TXT", "x");
    WriteFile(d.file("notes.txt"), "notes\n");
    const struct {
        testsupport::Container kind;
        std::string file, format, tool;
    } kinds[] = {
        {testsupport::Container::kTar, "b.tar", "tar", "tar -xf"},
        {testsupport::Container::kCpio, "b.cpio", "cpio", "cpio -i"},
        {testsupport::Container::kGz, "b.gz", "gzip", "gunzip -k"},
    };
    for (const auto &k : kinds) {
        const std::string c = d.file(k.file);
        // The container holds the archive and one other file. WriteContainer reports whether it
        // could be built.
        ASSERT_TRUE(testsupport::WriteContainer(c, k.kind, {{"a.vmarc", archive}, {"readme", "x"}}));
        const std::string before = ReadFile(c);
        // Each writing command runs once plain and once with --force. *force is false only for the
        // empty string.
        for (const char *force : {"", "--force"}) {
            for (auto args : std::vector<std::vector<std::string>>{{"add", c, d.file("notes.txt")},
                                                                   {"delete", c, "hello.exec"},
                                                                   {"set", c, "hello.exec", "--time", "01:02:03"}}) {
                if (*force)
                    args.push_back(force);
                const Result r = RunCli(args);
                EXPECT_EQ(r.status, 1) << k.file << " " << args[0] << " " << force;
                // The message names the container's format and the tool that takes the archive
                // out.
                EXPECT_EQ(r.err, "plovik-cli: " + c + ": is a " + k.format +
                                     " file, which is never written; to change an archive inside it, take the "
                                     "archive out into a file of its own (with " +
                                     k.tool + ", or Save As in plovik) and change that file\n")
                    << args[0] << " " << force;
                // Comparing inside EXPECT_TRUE keeps gtest from printing the container's bytes
                // when this fails.
                EXPECT_TRUE(ReadFile(c) == before) << k.file << " " << args[0] << " " << force << ": written";
            }
        }
    }
    // No archive was taken out of a container and left in the folder.
    EXPECT_EQ(d.list(), (std::vector<std::string>{"b.cpio", "b.gz", "b.tar", "notes.txt"}));
}

TEST(CliSafety, ReadOnlyArchiveIsNotRewritten) {
    TempDir d;
    const std::string a = d.file("a.vmarc"), host = d.file("host");
    WriteFile(a, Text("ONE", "EXEC", "one"));
    WriteFile(host, "x\n");
    // With the archive at 0444, add reaches its commit and fails there with rc 41.
    ASSERT_EQ(chmod(a.c_str(), 0444), 0);
    Result r = RunCli({"add", a, host});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": commit failed: rc 41, archive file is read-only\n");
    EXPECT_EQ(ReadFile(a), Text("ONE", "EXEC", "one"));
}

TEST(CliSafety, ExistingFilesAreOnlyReplacedWhenAsked) {
    TempDir d, out;
    const std::string a = d.file("a.vmarc");
    WriteFile(a, Text("ONE", "EXEC", "one") + Text("TWO", "EXEC", "two") + Text("THREE", "EXEC", "three"));
    WriteFile(out.file("two.exec.a1"), "mine");

    // TWO's file exists, so the extraction stops there with status 1, after ONE was written.
    Result r = RunCli({"extract", a, "-C", out.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": TWO.EXEC.A1: " + out.file("two.exec.a1") +
                         " exists (--overwrite replaces it, --skip-existing keeps it)\n");
    EXPECT_EQ(ReadFile(out.file("two.exec.a1")), "mine");
    // Nothing after the failure, though it may be decoded already.
    EXPECT_EQ(out.list(), (std::vector<std::string>{"one.exec.a1", "two.exec.a1"}));

    // ONE's and TWO's files both exist and are kept with a note, so only THREE is written. The
    // status is 0.
    r = RunCli({"extract", a, "-C", out.path(), "--skip-existing"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, out.file("three.exec.a1") + "\n");  // ONE was written by the first run, and is kept too
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": ONE.EXEC.A1: " + out.file("one.exec.a1") + " exists; kept\n" +
                         "plovik-cli: " + a + ": TWO.EXEC.A1: " + out.file("two.exec.a1") + " exists; kept\n");
    EXPECT_EQ(ReadFile(out.file("two.exec.a1")), "mine");

    r = RunCli({"extract", a, "-C", out.path(), "--overwrite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out.file("two.exec.a1")), NativeLines("two\n"));

    // The two options contradict each other: a usage error, status 2.
    EXPECT_EQ(RunCli({"extract", a, "--overwrite", "--skip-existing"}).status, 2);
    // Never the archive itself, even when asked to replace.
    r = RunCli({"extract", a, "one.exec", "--pattern", "a.vmarc", "-C", d.path(), "--overwrite"});
    // The pattern and -C name the archive's own path, which is refused with rc 44 even with
    // --overwrite.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": ONE.EXEC.A1: extraction failed: rc 44, output file is the archive itself\n");
}

TEST(CliSafety, RepeatedNamesInOneExtractionAreNumbered) {
    // Real archives repeat names, and ABC EXEC A1 and abc exec A1 both
    // become abc.exec.a1.
    TempDir d, out;
    const std::string a = d.file("a.vmarc");
    // The first two names differ only in case and the third repeats the first: all three map to
    // abc.exec.a1.
    WriteFile(a, Text("ABC", "EXEC", "first") + Text("abc", "exec", "second") + Text("ABC", "EXEC", "third"));
    Result r = RunCli({"extract", a, "-C", out.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    // Later copies get _2 and _3 before the first dot.
    EXPECT_EQ(r.out, out.file("abc.exec.a1") + "\n" + out.file("abc_2.exec.a1") + "\n" + out.file("abc_3.exec.a1") + "\n");
    // Each renamed copy is named in its own case.
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": abc.exec.A1: written as " + out.file("abc_2.exec.a1") +
                         ": an earlier subfile has the same name\n" + "plovik-cli: " + a + ": ABC.EXEC.A1: written as " +
                         out.file("abc_3.exec.a1") + ": an earlier subfile has the same name\n");
    EXPECT_EQ(ReadFile(out.file("abc.exec.a1")), NativeLines("first\n"));
    EXPECT_EQ(ReadFile(out.file("abc_2.exec.a1")), NativeLines("second\n"));
    EXPECT_EQ(ReadFile(out.file("abc_3.exec.a1")), NativeLines("third\n"));
}

TEST(CliSafety, NamesAndDatesTheArchiveCannotKeepAreRefused) {
    TempDir d;
    const std::string a = d.file("a.vmarc"), host = d.file("host.txt");
    WriteFile(a, Text("PHONE", "MODULE", "x") + Text("OTHER", "MODULE", "y"));
    WriteFile(host, "x\n");
    WriteFile(d.file("phone.module"), "y\n");
    const std::string before = ReadFile(a);
    // Each case must fail with status 1 and leave the archive's bytes unchanged.
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"set", a, "other.module", "--date", "2025-02-30"}, "--date 2025-02-30: no such date"},
        {{"set", a, "other.module", "--date", "1959-12-31"}, "--date 1959-12-31: the year must be within 1960-2099"},
        {{"set", a, "other.module", "--name", "PHONE.MODULE.A1"}, "PHONE.MODULE.A1: another subfile has this name already"},
        {{"set", a, "other.module", "--name", "phone"}, "PHONE.MODULE.A1: another subfile has this name already"},
        {{"add", a, host, "--name", ".EXEC.A1"}, host + ": --name .EXEC.A1: the file name is empty"},
        {{"add", a, d.file("phone.module")},
         "PHONE.MODULE.A1: another subfile has this name already\nplovik-cli: " + a +
             ": 1 name is taken; nothing was added (--rename gives distinct names)"},
    };
    for (const auto &c : cases) {
        Result r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, "plovik-cli: " + a + ": " + c.err + "\n");
        EXPECT_EQ(ReadFile(a), before) << c.err;
    }
    // 29 February of a leap year is a date.
    EXPECT_EQ(RunCli({"set", a, "other.module", "--date", "2024-02-29"}).status, 0);

    // A host file with a long, odd name gets a valid name, its own date and
    // the default method.
    const std::string odd = d.file("Quarterly Report (final) 2024.text.txt");
    WriteFile(odd, "q\n");
    Result r = RunCli({"add", a, odd});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string list = RunCli({"list", a}).out;
    // The odd host name still gets the fn QUARTERL, type TEXT and mode A1, and is stored with LZW
    // as text.
    EXPECT_NE(list.find("\nQUARTERL  TEXT    A1"), std::string::npos) << list;
    EXPECT_NE(list.find("LZW     Text\n"), std::string::npos) << list;
}

TEST(CliSafety, HostTextInUtf8) {
    TempDir d, out;
    const std::string a = d.file("a.vmarc"), rexx = d.file("not.rexx");
    // Three non-ASCII characters, of two and three bytes.
    const std::string utf8 = "if a \xC2\xAC= b then say '\xC2\xA2 \xE2\x82\xAC'\n";
    WriteFile(rexx, utf8);
    Result r = RunCli({"add", a, rexx, "--encoding", "utf8"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Only the last character has no EBCDIC form. It is stored as SUB, which extracts as byte
    // 0x1A.
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": 1 character in NOT REXX has no EBCDIC form and was stored as SUB\n");
    r = RunCli({"extract", a, "-C", out.path(), "-q", "--encoding", "utf8"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The two characters that were kept come back as the same UTF-8.
    EXPECT_EQ(ReadFile(out.file("not.rexx.a1")), NativeLines("if a \xC2\xAC= b then say '\xC2\xA2 \x1A'\n"));
    // The same subfile as ISO 8859-1.
    r = RunCli({"extract", a, "-C", out.path(), "-q", "--overwrite", "--encoding", "latin1"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Read as ISO 8859-1, each kept character is one byte; SUB is still 0x1A.
    EXPECT_EQ(ReadFile(out.file("not.rexx.a1")), NativeLines("if a \xAC= b then say '\xA2 \x1A'\n"));
}

}  // namespace

// A file whose first bytes are those of a compression libarchive would hand
// to another program (lrzip) is never given to one: a program of that name
// on the PATH does not run.
TEST(CliSafety, NoFileStartsAProgram) {
#ifdef _WIN32
    // The test's own lrzip is a shell script, so it cannot run here.
    GTEST_SKIP() << "the stand-in program is a shell script, which Windows does not run";
#else
    TempDir d;
    const std::string ran = d.file("ran");
    // If anything runs this script, it creates the file ran and reads its input to the end.
    WriteFile(d.file("lrzip"), "#!/bin/sh\ntouch '" + ran + "'\ncat >/dev/null\n");
    ASSERT_EQ(chmod(d.file("lrzip").c_str(), 0755), 0);
    const std::string file = d.file("x.lrz");
    // The file starts with LRZI and then zeros, the opening of an lrzip file.
    WriteFile(file, std::string("LRZI\x00\x06", 6) + std::string(18, '\0'));
    const char *path = getenv("PATH");
    for (const char *verb : {"list", "test"}) {
        // The test folder goes first on PATH, so a lookup of lrzip finds the script. A plain path
        // is used if PATH is unset.
        const Result r = RunCli({verb, file}, "", {{"PATH", d.path() + ":" + (path ? path : "/usr/bin:/bin")}});
        EXPECT_EQ(r.status, 1) << verb;
        // Both commands fail with status 1, and ran must not exist afterwards, so the script was
        // never started.
        EXPECT_NE(access(ran.c_str(), F_OK), 0) << verb << ": " << r.err;
    }
#endif
}
