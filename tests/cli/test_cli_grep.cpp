// plovik-cli grep: lines found in the decoded text of subfiles, its options,
// archives inside other files, many archives at once, and the exit status.
#include "archive_builder.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Binary data that holds "HELLO" in EBCDIC among bytes no text has.
const std::string kLogo = std::string("\x00\x01\xFE\xFF", 4) + testsupport::Ebcdic(" HELLO ");

const std::string kA =
    testsupport::TextSubfile("PROFILE", "EXEC", {"/* REXX */", "SAY 'HELLO WORLD'", "say 'hello again'", "EXIT"}) +
    testsupport::BinarySubfile("LOGO", "BIN", kLogo) +
    testsupport::TextSubfile("NOTES", "TXT", {"hello-world", "helloworld", "nothing"});
const std::string kB = testsupport::TextSubfile("README", "TXT", {"no match here", "HELLO"});

// An LZW subfile whose first code names no dictionary entry yet.
std::string Corrupt() {
    testsupport::Header h;
    h.flags = 0;
    return testsupport::Subfile(h, testsupport::PackCodes({4000, 4001, 4002, 4095}));
}

// A line as --color=always shows it: name, number, then text pieces
// alternating with the matches.
std::string Colour(const std::string &name, const std::string &line, const std::string &text, const std::string &match,
                   const std::string &more, const std::string &match2 = "", const std::string &rest = "") {
    const std::string sep = "\x1b[36m:\x1b[m", red = "\x1b[01;31m", off = "\x1b[m";
    std::string s = "\x1b[35m" + name + off + sep + "\x1b[32m" + line + off + sep + text + red + match + off + more;
    if (!match2.empty())
        s += red + match2 + off + rest;
    return s + "\n";
}

struct Shelf {
    TempDir d;
    std::string a = d.file("a.vmarc"), b = d.file("b.vmarc");
    Shelf() {
        WriteFile(a, kA);
        WriteFile(b, kB);
    }
};

TEST(CliGrep, PrintsEachLineFoundAndTellsBinarySubfiles) {
    Shelf s;
    Result r = RunCli({"grep", "HELLO", s.a, s.b});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, s.a + ":PROFILE.EXEC.A1:2:SAY 'HELLO WORLD'\n" + "Binary subfile " + s.a +
                         ":LOGO.BIN.A1 matches\n" + s.b + ":README.TXT.A1:2:HELLO\n");
    EXPECT_EQ(r.err, "");

    // Nothing found: 1 and no output.
    r = RunCli({"grep", "GOODBYE", s.a, s.b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(CliGrep, Options) {
    Shelf s;
    const std::string p = s.a + ":PROFILE.EXEC.A1", l = s.a + ":LOGO.BIN.A1", n = s.a + ":NOTES.TXT.A1";
    const std::string binary = "Binary subfile " + l + " matches\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-i", "hello"},
         p + ":2:SAY 'HELLO WORLD'\n" + p + ":3:say 'hello again'\n" + binary + n + ":1:hello-world\n" + n +
             ":2:helloworld\n"},
        // A word: nothing of a word just before or after it.
        {{"-w", "-i", "hello"},
         p + ":2:SAY 'HELLO WORLD'\n" + p + ":3:say 'hello again'\n" + binary + n + ":1:hello-world\n"},
        {{"--word-regexp", "'hello"}, p + ":3:say 'hello again'\n"},
        // A plain string: its characters are no syntax.
        {{"-F", "(/*"}, ""},
        {{"-F", "/* R"}, p + ":1:/* REXX */\n"},
        {{"-F", "S.Y"}, ""},
        {{"S.Y"}, p + ":2:SAY 'HELLO WORLD'\n"},
        {{"-v", "-I", "[lL]"}, p + ":1:/* REXX */\n" + p + ":4:EXIT\n" + n + ":3:nothing\n"},
        {{"-l", "-i", "hello"}, p + "\n" + l + "\n" + n + "\n"},
        {{"-c", "-i", "hello"}, p + ":2\n" + l + ":1\n" + n + ":2\n"},
        {{"-c", "-I", "WORLD"}, p + ":1\n" + n + ":0\n"},
        {{"-m", "1", "-i", "hello"}, p + ":2:SAY 'HELLO WORLD'\n" + binary + n + ":1:hello-world\n"},
        {{"-m", "0", "-i", "hello"}, ""},
        // Every subfile as text: the binary one's line is shown (in UTF-8,
        // the locale's host text).
        {{"--mode", "text", "HELLO"},
         p + ":2:SAY 'HELLO WORLD'\n" + l + ":1:" + std::string("\x00\x01\xC3\x9A\xC2\x9F HELLO \n", 14)},
        {{"--json", "-i", "hello w"},
         "{\"archive\": \"" + Json(s.a) +
             "\", \"subfile\": \"PROFILE.EXEC.A1\", \"line\": 2, \"text\": \"SAY 'HELLO WORLD'\", \"matches\": "
             "[[5, 12]]}\n"},
        {{"--json", "-l", "-I", "EXIT"}, "{\"archive\": \"" + Json(s.a) + "\", \"subfile\": \"PROFILE.EXEC.A1\"}\n"},
        {{"--json", "-c", "-I", "EXIT"},
         "{\"archive\": \"" + Json(s.a) + "\", \"subfile\": \"PROFILE.EXEC.A1\", \"count\": 1}\n{\"archive\": \"" +
             Json(s.a) + "\", \"subfile\": \"NOTES.TXT.A1\", \"count\": 0}\n"},
        {{"--json", "WORLD"},
         "{\"archive\": \"" + Json(s.a) +
             "\", \"subfile\": \"PROFILE.EXEC.A1\", \"line\": 2, \"text\": \"SAY 'HELLO WORLD'\", \"matches\": "
             "[[11, 16]]}\n"},
        // Every match of a line coloured, as grep colours them.
        {{"--color=always", "-I", "l+"},
         Colour(p, "3", "say 'he", "ll", "o again'") + Colour(n, "1", "he", "ll", "o-wor", "l", "d") +
             Colour(n, "2", "he", "ll", "owor", "l", "d")},
        {{"--color=never", "-I", "l+"}, p + ":3:say 'hello again'\n" + n + ":1:hello-world\n" + n + ":2:helloworld\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"grep"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(s.a);
        const Result r = RunCli(args);
        std::string shown;
        for (const std::string &a : c.args)
            shown += a + " ";
        EXPECT_EQ(r.status, c.out.empty() ? 1 : 0) << shown << r.err;
        EXPECT_EQ(r.out, c.out) << shown;
        EXPECT_EQ(r.err, "") << shown;
    }
}

TEST(CliGrep, ErrorsAreReportedAndTheRestSearched) {
    Shelf s;
    const std::string missing = s.d.file("missing.vmarc"), damaged = s.d.file("damaged.vmarc");
    WriteFile(damaged, testsupport::TextSubfile("FINE", "EXEC", {"HELLO there"}) + Corrupt());

    // Found or not, a failure makes the status 2.
    Result r = RunCli({"grep", "HELLO", missing, damaged, s.b});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, damaged + ":FINE.EXEC.A1:1:HELLO there\n" + s.b + ":README.TXT.A1:2:HELLO\n");
    EXPECT_NE(r.err.find("plovik-cli: " + missing + ": "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("plovik-cli: " + damaged + ": damaged from byte "), std::string::npos) << r.err;
    EXPECT_EQ(RunCli({"grep", "GOODBYE", missing, s.b}).status, 2);

    // A pattern PCRE2 cannot compile, and usage errors.
    r = RunCli({"grep", "(HELLO", s.a});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "plovik-cli: (HELLO: not a pattern: missing closing parenthesis at offset 6\n");
    EXPECT_EQ(RunCli({"grep", "HELLO"}).status, 2);
    EXPECT_EQ(RunCli({"grep", "--color=sometimes", "HELLO", s.a}).status, 2);
    EXPECT_EQ(RunCli({"grep", "--mode", "binary", "HELLO", s.a}).status, 2);
}

TEST(CliGrep, ArchivesInsideOtherFilesAndManyArchivesInOrder) {
    Shelf s;
    // The address of an archive inside a subfile is the archive's name.
    const std::string outer = s.d.file("outer.vmarc");
    WriteFile(outer,
              testsupport::TextSubfile("README", "TXT", {"outer"}) + testsupport::BinarySubfile("KIT", "VMARC", kB));
    Result r = RunCli({"grep", "-I", "HELLO|outer", outer, outer + ":KIT.VMARC"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, outer + ":README.TXT.A1:1:outer\n" + outer + ":KIT.VMARC:README.TXT.A1:2:HELLO\n");

    // Many archives, searched at once, each of many lines (what one finds
    // while another is still at work is kept until its turn): the order
    // given.
    std::vector<std::string> args = {"grep", "-c", "line"};
    std::string expected;
    for (int i = 11; i >= 0; --i) {
        std::vector<std::string> lines;
        for (int k = 0; k < 3000 + 500 * i; ++k)
            lines.push_back("line " + std::to_string(k));
        const std::string path = s.d.file("shelf" + std::to_string(i) + ".vmarc");
        WriteFile(path, testsupport::TextSubfile("LINES", "TXT", lines));
        args.push_back(path);
        expected += path + ":LINES.TXT.A1:" + std::to_string(lines.size()) + "\n";
    }
    r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    args[1] = "-v";  // no line lacks it
    r = RunCli(args);
    EXPECT_EQ(r.status, 1);
    args[1] = "-w";
    args[2] = "line 2999";
    r = RunCli(args);
    EXPECT_EQ(r.status, 0);
    std::string each;
    for (size_t k = 3; k < args.size(); ++k)
        each += args[k] + ":LINES.TXT.A1:3000:line 2999\n";
    EXPECT_EQ(r.out, each);
}

}  // namespace
