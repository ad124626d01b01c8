// plovik-cli end to end: the built program runs on archives made here, and
// its exit status, output, messages and files are checked.
#include "archive_builder.h"
#include "platform.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <ctime>
#include <string>
#include <vector>

using testsupport::Exists;
using testsupport::LocalTime;
using testsupport::Mtime;
using testsupport::ReadFile;
using testsupport::SetMtime;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const std::string kBinary("\x00\x01\xFE\xFF\x7A\xC3 binary", 14);

// PROFILE EXEC (text, two lines), LOGO BIN (binary), CAFÉ DATA (an
// ISO 8859-1 name), all dated 2021-03-04 05:06:07, stored ASIS.
std::string Sample() {
    return testsupport::TextSubfile("PROFILE", "EXEC", {"/* REXX */", "SAY 'HI'"}) +
           testsupport::BinarySubfile("LOGO", "BIN", kBinary) +
           testsupport::TextSubfile("CAF\xC9", "DATA", {"x"});
}

class Cli : public ::testing::Test {
protected:
    TempDir dir;
    std::string archive = dir.file("sample.vmarc");
    void SetUp() override { WriteFile(archive, Sample()); }
};

TEST(CliUsage, BadCommandLinesExitTwo) {
    TempDir d;
    const std::string a = d.file("a.vma"), f = d.file("f.txt");
    WriteFile(f, "x\n");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"list"},
        {"list", a, "--bogus"},
        {"extract", a, "--from-ucm", f},
        {"extract", a, "--to-ucm", f},
        {"extract", a, "--mode", "ebcdic"},
        {"add", a},
        {"add", a, f, f, "--name", "TWO.FILES.A1"},
        {"add", a, f, "--method", "S2"},
        {"add", a, f, "--recfm", "U"},
        {"add", a, f, "--lrecl", "many"},
        {"add", a, f, "--name", "A.B.C.D"},
        {"delete", a},
        {"set", a, "PROFILE.EXEC"},
        {"set", a, "PROFILE.EXEC", "--date", "2021/03/04"},
        {"set", a, "PROFILE.EXEC", "--time", "12:00"},
    };
    for (const auto &args : cases) {
        std::string shown;
        for (const auto &s : args)
            shown += s + " ";
        Result r = RunCli(args);
        EXPECT_EQ(r.status, 2) << shown;
        EXPECT_FALSE(r.err.empty()) << shown;
        EXPECT_EQ(r.out, "") << shown;
    }
    EXPECT_FALSE(Exists(a)) << "a usage error must not create the archive";
    EXPECT_EQ(RunCli({"add", a, f, f, "--name", "X.Y"}).err,
              "--name: needs exactly one FILE\nRun with --help for more information.\n");
    EXPECT_EQ(RunCli({"set", a, "X.Y"}).err, "set: give --name, --date or --time\nRun with --help for more information.\n");
}

TEST(CliUsage, HelpAndVersion) {
    Result v = RunCli({"--version"});
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "plovik-cli 20.226a\n");
    for (const auto &args : std::vector<std::vector<std::string>>{{"--help"}, {"extract", "--help"}}) {
        Result h = RunCli(args);
        EXPECT_EQ(h.status, 0);
        EXPECT_NE(h.out.find("Usage"), std::string::npos) << h.out;
    }
}

TEST_F(Cli, ListPrintsAnAlignedTable) {
    Result r = RunCli({"list", archive});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The library's sizes: ASIS data is length-prefixed records plus the
    // two-byte end; the decoded size counts the record bytes.
    EXPECT_EQ(r.out,
              "Fn       Ft    Fm  Date                 Recfm  Lrecl  Compressed  Uncompressed  V.R  Method  Type\n"
              "PROFILE  EXEC  A1  2021/03/04 05:06:07  V         80          24            18  1.0  ASIS    Text\n"
              "LOGO     BIN   A1  2021/03/04 05:06:07  V         80          18            14  1.0  ASIS    Binary\n"
              "CAF\xC3\x89     DATA  A1  2021/03/04 05:06:07  V         80           5             1  1.0  ASIS    Text\n");
}

TEST(CliList, JsonIsEscapedAndKeyedByColumn) {
    TempDir d;
    const std::string a = d.file("q.vma");
    WriteFile(a, testsupport::TextSubfile("A\"B\\C", "\xC9T\xC9", {"x"}));
    Result r = RunCli({"list", a, "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    // One object per archive; numbers as numbers, the date in ISO 8601.
    EXPECT_EQ(r.out,
              "[\n  {\"archive\": \"" + Json(a) + "\", \"ok\": true, \"subfiles\": [\n"
              "    {\"Fn\": \"A\\\"B\\\\C\", \"Ft\": \"\xC3\x89T\xC3\x89\", \"Fm\": \"A1\", "
              "\"Date\": \"2021-03-04T05:06:07\", \"Recfm\": \"V\", \"Lrecl\": 80, \"Compressed\": 5, "
              "\"Uncompressed\": 1, \"V.R\": \"1.0\", \"Method\": \"ASIS\", \"Type\": \"Text\"}\n  ]}\n]\n");

    // An archive without subfiles has an empty list, and an empty table.
    const std::string empty = d.file("empty.vma");
    WriteFile(empty, "");
    EXPECT_EQ(RunCli({"list", empty, "--json"}).out, "[\n  {\"archive\": \"" + Json(empty) + "\", \"ok\": true, \"subfiles\": []}\n]\n");
    EXPECT_EQ(RunCli({"list", empty}).out, "Fn  Ft  Fm  Date  Recfm  Lrecl  Compressed  Uncompressed  V.R  Method  Type\n");
}

TEST(CliList, MissingAndCorruptArchivesFail) {
    TempDir d;
    const std::string missing = d.file("missing.vma");
    Result r = RunCli({"list", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + missing + ": cannot open: No such file or directory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(missing));

    // An LZW subfile whose first code names no dictionary entry yet.
    testsupport::Header h;
    h.flags = 0;
    const std::string corrupt = d.file("corrupt.vma");
    WriteFile(corrupt, testsupport::Subfile(h, testsupport::PackCodes({4000, 4001, 4002, 4095})));
    // Damaged where it starts: nothing is before the damage.
    r = RunCli({"list", corrupt});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + corrupt +
                         ": damaged from byte 0: rc 20, invalid compressed input data; only the subfiles before it "
                         "are listed\n");
    r = RunCli({"extract", corrupt, "-C", d.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + corrupt +
                         ": damaged from byte 0: rc 20, invalid compressed input data; only the subfiles before it "
                         "are extracted\n");
    EXPECT_EQ(d.list(), std::vector<std::string>{"corrupt.vma"});
}

TEST_F(Cli, ExtractAllWritesBytesAndDates) {
    TempDir out;
    Result r = RunCli({"extract", archive, "-C", out.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, out.file("profile.exec.a1") + "\n" + out.file("logo.bin.a1") + "\n" +
                         out.file("caf\xC3\xA9.data.a1") + "\n");
    EXPECT_EQ(ReadFile(out.file("profile.exec.a1")), NativeLines("/* REXX */\nSAY 'HI'\n"));
    EXPECT_EQ(ReadFile(out.file("logo.bin.a1")), kBinary);
    EXPECT_EQ(Mtime(out.file("profile.exec.a1")), LocalTime(2021, 3, 4, 5, 6, 7));
    EXPECT_EQ(Mtime(out.file("logo.bin.a1")), LocalTime(2021, 3, 4, 5, 6, 7));
}

TEST_F(Cli, TextLineEndsAreChosen) {
    // LF by default (CR LF on Windows), either by --line-ends; binary as
    // stored; adding takes CR LF lines back as the same records.
    const std::string native = NativeLines("/* REXX */\nSAY 'HI'\n");
    const struct {
        std::vector<std::string> option;
        std::string text;
    } cases[] = {{{}, native},
                 {{"--line-ends", "lf"}, "/* REXX */\nSAY 'HI'\n"},
                 {{"--line-ends", "crlf"}, "/* REXX */\r\nSAY 'HI'\r\n"}};
    for (const auto &c : cases) {
        TempDir out;
        std::vector<std::string> args{"extract", archive, "-C", out.path(), "-q"};
        args.insert(args.end(), c.option.begin(), c.option.end());
        Result r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(out.file("profile.exec.a1")), c.text);
        EXPECT_EQ(ReadFile(out.file("logo.bin.a1")), kBinary);
    }
    EXPECT_EQ(RunCli({"extract", archive, "--line-ends", "cr"}).status, 2);

    // The carriage returns dropped are told only where LF is the line end:
    // CR LF files are the system's own text on Windows.
    TempDir d;
    WriteFile(d.file("dos.txt"), "one\r\ntwo\r\n");
    const std::string told = "plovik-cli: " + d.file("new.vmarc") +
                             ": DOS TXT comes back as lines ending in a line feed: 2 carriage returns dropped\n";
    const struct {
        std::vector<std::string> option;
        std::string err;
    } adds[] = {{{}, NativeLines("\n") == "\n" ? told : ""}, {{"--line-ends", "lf"}, told}, {{"--line-ends", "crlf"}, ""}};
    for (const auto &c : adds) {
        vmi_unlink(d.file("new.vmarc").c_str());
        std::vector<std::string> args{"add", "-q", d.file("new.vmarc"), d.file("dos.txt")};
        args.insert(args.end(), c.option.begin(), c.option.end());
        Result r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, c.err) << (c.option.empty() ? "default" : c.option[1]);
        ASSERT_EQ(RunCli({"extract", "-q", d.file("new.vmarc"), "-C", d.path(), "--line-ends", "lf", "--overwrite"}).status, 0);
        EXPECT_EQ(ReadFile(d.file("dos.txt.a1")), "one\ntwo\n");
    }
    EXPECT_EQ(RunCli({"add", d.file("new.vmarc"), d.file("dos.txt"), "--line-ends", "cr"}).status, 2);
}

TEST_F(Cli, ExtractChosenSubfilesWithPatternModeAndQuiet) {
    // Names in any case, with or without the mode; the default folder is the
    // current one; each subfile once.
    TempDir out;
    Result r = RunCli({"extract", archive, "profile.EXEC", "Profile.Exec.a1", "--pattern", "%N-%T%", "--mode", "binary"},
                   out.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./PROFILE-EXEC%\n");
    EXPECT_EQ(out.list(), std::vector<std::string>{"PROFILE-EXEC%"});
    EXPECT_EQ(ReadFile(out.file("PROFILE-EXEC%")), testsupport::Ebcdic("/* REXX */SAY 'HI'"));

    r = RunCli({"extract", archive, "logo.bin", "caf\xC3\xA9.DATA", "-q", "--mode", "text", "-C", out.path() + "/"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Exists(out.file("logo.bin.a1")));
    EXPECT_EQ(ReadFile(out.file("caf\xC3\xA9.data.a1")), NativeLines("x\n"));
}

TEST_F(Cli, ExtractFailuresAreNamed) {
    TempDir out;
    // A name that matches nothing: nothing at all is extracted.
    Result r = RunCli({"extract", archive, "logo.bin", "NOPE.EXEC", "-C", out.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + archive + ": NOPE.EXEC: no such subfile\n");
    EXPECT_TRUE(out.list().empty());

    // The file or folder and the system's reason are named: a folder -C
    // names is made, unless something else is in its way.
    WriteFile(out.file("plain"), "x");
    r = RunCli({"extract", archive, "-C", out.file("plain/dir")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + archive + ": cannot create folder " + out.file("plain/dir") +
                         ": " + ThroughAFile() + "\n");
    r = RunCli({"extract", archive, "-C", out.file("plain")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + archive + ": PROFILE.EXEC.A1: extraction failed: rc 6, failed to open output file: " +
                         out.file("plain/profile.exec.a1") + ": " + ThroughAFile() + "\n");

    r = RunCli({"extract", archive, "--from-ucm", out.file("none.ucm"), "--to-ucm", out.file("none.ucm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + archive + ": loading the UCM files failed: rc 14, unable to open UCM: " +
                         out.file("none.ucm") + ": No such file or directory\n");
}

// Row of `list --json` for a subfile, up to and including the listed keys.
std::string JsonRow(const std::string &fn, const std::string &ft, const std::string &fm, const std::string &date,
                    const std::string &recfm) {
    return "{\"Fn\": \"" + fn + "\", \"Ft\": \"" + ft + "\", \"Fm\": \"" + fm + "\", \"Date\": \"" + date +
           "\", \"Recfm\": \"" + recfm + "\"";
}

TEST(CliAdd, NewSubfilesTakeHostNamesDatesAndDefaults) {
    TempDir d;
    const std::string a = d.file("new.vmarc");
    const std::string text = "hello\nworld\n", binary("\x00\x01\x02\xFF\xFE\x80 data\x00", 13);
    WriteFile(d.file("notes.txt"), text);
    WriteFile(d.file("report.final.b2"), "say 'hi'\n");
    WriteFile(d.file(".bashrc"), "x=1\n");
    WriteFile(d.file("blob.bin"), binary);
    for (const char *f : {"notes.txt", "report.final.b2", ".bashrc", "blob.bin"})
        SetMtime(d.file(f), LocalTime(2022, 6, 7, 8, 9, 10));

    Result r = RunCli({"create", a, d.file("notes.txt"), d.file("report.final.b2"), d.file(".bashrc"), d.file("blob.bin")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");

    const std::string json = RunCli({"list", a, "--json"}).out;
    const std::string when = "2022-06-07T08:09:10";
    for (const std::string &row : {JsonRow("NOTES", "TXT", "A1", when, "V"), JsonRow("REPORT", "FINAL", "B2", when, "V"),
                                   JsonRow("BASHRC", "DATA", "A1", when, "V"), JsonRow("BLOB", "BIN", "A1", when, "V")})
        EXPECT_NE(json.find(row), std::string::npos) << row << "\n" << json;
    // LZW, the default method, would make files this small larger: ASIS.
    EXPECT_NE(json.find("\"Method\": \"ASIS\", \"Type\": \"Binary\"}\n  ]}"), std::string::npos) << json;

    // The round trip gives the same bytes and the same dates.
    TempDir out;
    ASSERT_EQ(RunCli({"extract", a, "-C", out.path(), "-q"}).status, 0);
    EXPECT_EQ(ReadFile(out.file("notes.txt.a1")), NativeLines(text));
    EXPECT_EQ(ReadFile(out.file("blob.bin.a1")), binary);
    EXPECT_EQ(Mtime(out.file("report.final.b2")), LocalTime(2022, 6, 7, 8, 9, 10));
}

// However many threads encode the files, the archive is the same.
TEST(CliAdd, JobsMakeTheSameArchive) {
    TempDir d;
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
        files.push_back(d.file("f" + std::to_string(i) + (i % 3 ? ".txt" : ".bin")));
        WriteFile(files.back(), i % 3 ? testsupport::TextLines(4000 * i, i) : testsupport::RepetitiveBytes(9000 * i, i));
        SetMtime(files.back(), LocalTime(2022, 6, 7, 8, 9, 10));
    }
    std::string first;
    for (const char *jobs : {"1", "2", "4", "0"}) {
        const std::string a = d.file(std::string("j") + jobs + ".vmarc");
        std::vector<std::string> args{"create", a, "--jobs", jobs, "-q"};
        args.insert(args.end(), files.begin(), files.end());
        const Result r = RunCli(args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (first.empty())
            first = ReadFile(a);
        EXPECT_EQ(ReadFile(a), first) << jobs;
    }
}

TEST_F(Cli, AddWithOptionsKeepsAnExtractedDate) {
    TempDir out;
    ASSERT_EQ(RunCli({"extract", archive, "PROFILE.EXEC", "-C", out.path(), "-q"}).status, 0);
    Result r = RunCli({"add", archive, out.file("profile.exec.a1"), "--name", "prof.exec.c3", "--method", "ASIS",
                       "--recfm", "F", "--lrecl", "80", "--mode", "text"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string list = RunCli({"list", archive}).out;
    EXPECT_NE(list.find("\nPROF     EXEC  C3  2021/03/04 05:06:07  F         80"), std::string::npos) << list;
    EXPECT_NE(list.find("ASIS    Text\n"), std::string::npos) << list;
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 5) << list;  // header and four subfiles
}

// Every failure leaves the archive (or its absence) exactly as it was, with
// no temporary or merged file beside it.
TEST_F(Cli, FailedChangesCommitNothing) {
    const std::string good = dir.file("good.txt"), fresh = dir.file("fresh.vma");
    WriteFile(good, "fine\n");
    const std::string original = ReadFile(archive);
    const std::vector<std::string> files = dir.list();
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"add", archive, good, dir.file("missing.txt")},
         dir.file("missing.txt") + ": adding failed: rc 5, failed to open input file: No such file or directory"},
        {{"add", archive, dir.file("missing.txt"), good, "--jobs", "2"},
         dir.file("missing.txt") + ": adding failed: rc 5, failed to open input file: No such file or directory"},
        {{"add", archive, good, "--name", "TOOLONGNAME"}, good + ": --name TOOLONGNAME: file name limited to 8 characters"},
        {{"add", archive, good, "--lrecl", "0"}, good + ": setting the record length failed: rc 32, record length must be 1 to 65535"},
        {{"create", archive, good}, "archive already exists"},
        {{"delete", archive, "LOGO.BIN", "NOPE.BIN"}, "NOPE.BIN: no such subfile"},
        {{"set", archive, "profile.exec", "--name", "NEW", "--date", "2021-13-01"}, "--date 2021-13-01: no such date"},
        {{"set", archive, "logo.bin", "--time", "24:00:00"}, "LOGO.BIN.A1: setting the time failed: rc 27, hour must be within 0-23"},
        {{"set", archive, "logo.bin", "--name", "A.B.X1"},
         "LOGO.BIN.A1: --name A.B.X1: a file mode is a letter other than X followed by a digit, as A1"},
    };
    for (const auto &c : cases) {
        Result r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, "plovik-cli: " + archive + ": " + c.err + "\n");
        EXPECT_EQ(ReadFile(archive), original) << c.err;
        EXPECT_EQ(dir.list(), files) << c.err;
    }

    // Adding to a new archive that fails creates no archive at all.
    Result r = RunCli({"add", fresh, good, dir.file("missing.txt")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(dir.list(), files);
}

TEST_F(Cli, DeleteAndSetCommitOnce) {
    Result r = RunCli({"delete", archive, "logo.bin", "Logo.Bin.A1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    r = RunCli({"set", archive, "PROFILE.EXEC.A1", "--name", "NEW.DATA.B2", "--date", "1999-12-31", "--time", "23:59:58"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    r = RunCli({"set", archive, "new.data", "--name", ".REXX"});  // an empty piece keeps the name
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string json = RunCli({"list", archive, "--json"}).out;
    EXPECT_EQ(json.find("LOGO"), std::string::npos) << json;
    EXPECT_NE(json.find("[\n    " + JsonRow("NEW", "REXX", "B2", "1999-12-31T23:59:58", "V")), std::string::npos) << json;
    EXPECT_NE(json.find(JsonRow("CAF\xC3\x89", "DATA", "A1", "2021-03-04T05:06:07", "V")), std::string::npos) << json;

    TempDir out;
    ASSERT_EQ(RunCli({"extract", archive, "new.rexx", "-C", out.path(), "-q"}).status, 0);
    EXPECT_EQ(ReadFile(out.file("new.rexx.b2")), NativeLines("/* REXX */\nSAY 'HI'\n"));
    EXPECT_EQ(Mtime(out.file("new.rexx.b2")), LocalTime(1999, 12, 31, 23, 59, 58));
}

TEST(CliSet, AmbiguousNameIsRefused) {
    TempDir d;
    const std::string a = d.file("two.vma");
    testsupport::Header h;
    h.fm = "B1";
    WriteFile(a, testsupport::TextSubfile("PROFILE", "EXEC", {"x"}) + testsupport::Subfile(h, testsupport::AsisData({"y"})));
    const std::string original = ReadFile(a);
    Result r = RunCli({"set", a, "profile.exec", "--time", "01:02:03"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + a + ": profile.exec: names 2 subfiles; give FN.FT.FM of one of them\n");
    EXPECT_EQ(ReadFile(a), original);
    EXPECT_EQ(RunCli({"set", a, "profile.exec.b1", "--time", "01:02:03"}).status, 0);
}

// ISO 8859-1 text as it comes back: lines each ending in a line feed,
// carriage returns dropped, an empty line as one blank.  The built-in
// tables store NEL (85) as EBCDIC LF (25), which reads back as a line feed.
std::string Lines(const std::string &in) {
    std::string s, line;
    bool any = false;
    for (char c : in) {
        if (c == '\r')
            continue;
        if (c == '\n') {
            s += (line.empty() ? " " : line) + "\n";
            line.clear();
            any = true;
            continue;
        }
        line += c;
    }
    if (!line.empty() || !any)
        s += line + "\n";
    std::replace(s.begin(), s.end(), '\x85', '\n');
    return s;
}

// Every kind of file, added in each mode under each host encoding and read
// back with the defaults (cat in auto mode, the locale's encoding), comes
// back byte for byte, or the add said why not: characters stored as SUB,
// or the mode that gives the file back, which then does.
TEST(CliRoundTrip, DefaultsGiveEveryFileBackOrTheAddSaysWhichModeDoes) {
    TempDir d;
    std::string real = ReadFile("/bin/true");
    if (real.empty())
        real = std::string("\x7f" "ELF\x02\x01\x01", 7) + testsupport::RandomBytes(5000, 3);
    const struct {
        const char *name;
        std::string bytes;
    } files[] = {
        {"utf8.txt", "It\xE2\x80\x99s 5 \xE2\x82\xAC \xE2\x80\x94 done \xF0\x9F\x98\x80\nGr\xC3\xBC\xC3\x9F" "e\n"},
        {"latin1.txt", "Caf\xE9 cr\xE8me\n"},
        {"ascii.txt", "/* REXX */\nsay 'hello'\n"},
        {"real.bin", real},
        {"random.bin", testsupport::RandomBytes(3000, 18)},
    };
    // The locale decides the default encoding: UTF-8, or ISO 8859-1.
    // (Windows has only UTF-8.)
    std::vector<std::vector<std::pair<std::string, std::string>>> locales = {{}};
    if (!Latin1Locale().empty())
        locales.push_back(Latin1Locale());
    // What each add must have said: in "auto" mode under UTF-8 the UTF-8
    // file is text with four characters stored as SUB, ISO 8859-1 text is
    // binary that reads as text, and plain text and binaries come back
    // whole without a word.
    std::map<std::string, std::string> said;
    int cell = 0;
    for (const auto &env : locales)
        for (const char *mode : {"auto", "text", "binary"})
            for (const auto &f : files) {
                const std::string trace = std::string(env.empty() ? "utf8" : "latin1") + " " + mode + " " + f.name;
                SCOPED_TRACE(trace);
                const std::string a = d.file("rt" + std::to_string(cell++) + ".vmarc");
                WriteFile(d.file(f.name), f.bytes);
                const Result added = RunCli({"add", a, d.file(f.name), "--mode", mode, "-q"}, "", env);
                ASSERT_EQ(added.status, 0) << added.err;
                said[trace] = added.err;
                const Result back = RunCli({"cat", a, f.name}, "", env);
                ASSERT_EQ(back.status, 0) << back.err;
                if (back.out == f.bytes) {
                    EXPECT_EQ(added.err, "");
                    continue;
                }
                if (added.err.find("no EBCDIC form and w") != std::string::npos)
                    continue;  // told: those characters are SUB now
                // Told: text comes back as lines.
                const bool lines = added.err.find("comes back as lines ending in a line feed: ") != std::string::npos;
                const size_t how = added.err.find("extract it with --mode ");
                const std::string back_in_auto = back.out;
                std::string named = "auto";
                if (how != std::string::npos)
                    named = added.err.substr(how + 23, added.err.find(' ', how + 23) - how - 23);
                ASSERT_TRUE(lines || how != std::string::npos) << "changed without a word: " << added.err;
                EXPECT_EQ(RunCli({"cat", a, f.name, "--mode", named}, "", env).out,
                          lines ? Lines(f.bytes) : f.bytes);
            }
    const std::string prefix = "plovik-cli: " + d.file("rt");
    auto text_of = [&](const std::string &trace) {
        const std::string &err = said[trace];
        const size_t colon = err.find(".vmarc: ");
        return colon == std::string::npos ? err : err.substr(colon + 8);
    };
    EXPECT_EQ(text_of("utf8 auto utf8.txt"), "4 characters in UTF8 TXT have no EBCDIC form and were stored as SUB\n");
    EXPECT_EQ(text_of("utf8 auto latin1.txt"), "LATIN1 TXT was stored as binary but reads as text in auto mode: "
                                               "extract it with --mode binary to get the file back\n");
    EXPECT_EQ(text_of("utf8 auto ascii.txt"), "");
    EXPECT_EQ(text_of("utf8 auto real.bin"), "");
    EXPECT_EQ(text_of("utf8 auto random.bin"), "");
    if (locales.size() > 1) {
        EXPECT_EQ(text_of("latin1 auto latin1.txt"), "");
    }
    EXPECT_EQ(text_of("utf8 binary ascii.txt"), "ASCII TXT was stored as binary but reads as text in auto mode: "
                                                "extract it with --mode binary to get the file back\n");
}

}  // namespace
