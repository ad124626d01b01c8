// plovik-cli and the rules of new subfiles: the CMS name rule of --name, the
// file-type rules of add, name clashes and --rename, and extract -C making
// its folder.
#include "archive_builder.h"
#include "platform.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Each subfile of the archive as "FN FT FM RECFM LRECL METHOD", from list.
std::vector<std::string> Subfiles(const std::string &archive) {
    // Runs list and keeps words 0, 1, 2, 5, 6 and 10 of each row, which the comment above names FN
    // FT FM RECFM LRECL METHOD. Any row with fewer than eleven words is skipped, so only full
    // subfile rows are returned.
    const Result r = RunCli({"list", archive});
    // EXPECT rather than ASSERT, because an ASSERT cannot return from a function that returns a
    // value; a failed list is recorded and whatever it printed is still parsed.
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    // The first line is dropped unread, so a list that prints no heading would lose its first
    // subfile.
    std::getline(lines, line);  // the heading
    std::vector<std::string> out;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.size() >= 11)
            out.push_back(w[0] + " " + w[1] + " " + w[2] + " " + w[5] + " " + w[6] + " " + w[10]);
    }
    return out;
}

// Each test gets a fresh TempDir, and the archive file does not exist until a command first writes
// it.
class CliRules : public ::testing::Test {
protected:
    TempDir dir;
    // dir is declared before archive, so it is built first and dir.file() can be called here.
    std::string archive = dir.file("new.vmarc");
    // No settings of the user's: the built-in table (Windows keeps them
    // under %APPDATA%).
    std::vector<std::pair<std::string, std::string>> env = {
        {"XDG_CONFIG_HOME", dir.file("config")}, {"APPDATA", dir.file("config")}, {"HOME", dir.path()}};
    // Writes bytes to a file named name in the test folder and returns its path. The default is
    // one line of twelve characters, which is where the V 12 of P ASSEMBLE comes from in the
    // settings test.
    std::string Host(const std::string &name, const std::string &bytes = "         END\n") {
        WriteFile(dir.file(name), bytes);
        return dir.file(name);
    }
    // Every command gets empty input and the fixture's env, so no test reads the settings of the
    // user running it.
    Result Run(std::vector<std::string> args) { return RunCli(args, "", env); }
};

TEST_F(CliRules, NameOptionSaysWhatIsWrong) {
    const std::string host = Host("host.txt", "x\n");
    ASSERT_EQ(Run({"add", archive, host}).status, 0);
    // Taken after the first add, so each refused case below can prove the archive's bytes did not
    // change.
    const std::string before = ReadFile(archive);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"add", archive, host, "--name", "A/B.C"}, host + ": --name A/B.C: '/' cannot be part of a file name"},
        {{"add", archive, host, "--name", "\xc3\xa9.EXEC"},
         host + ": --name \xc3\xa9.EXEC: '\xc3\xa9' cannot be part of a file name"},
        {{"add", archive, host, "--name", "TOOLONGNAME"},
         host + ": --name TOOLONGNAME: file name limited to 8 characters"},
        {{"set", archive, "host.txt", "--name", "report.a.b"},
         "HOST.TXT.A1: --name report.a.b: a file mode is a letter other than X followed by a digit, as A1"},
        {{"set", archive, "host.txt", "--name", "report notes"},
         "HOST.TXT.A1: --name report notes: ' ' cannot be part of a file name"},
    };
    // Every case must fail with status 1 and an error prefixed by the program and archive, and
    // must leave the archive as it was.
    for (const auto &c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, "plovik-cli: " + archive + ": " + c.err + "\n");
        EXPECT_EQ(ReadFile(archive), before);
    }
    // Lower case is taken in capitals, as the window takes it.
    ASSERT_EQ(Run({"set", archive, "host.txt", "--name", "report.notes.b2"}).status, 0);
    // The one-line host file "x" gives V records of length 1, and the method is LZW.
    EXPECT_EQ(Subfiles(archive), (std::vector<std::string>{"REPORT NOTES B2 V 1 LZW"}));
}

TEST_F(CliRules, FileTypesGetTheirRecordFormatUnlessTheOptionsSayOtherwise) {
    const std::string source = Host("prog.assemble", "PROG     CSECT\n         END\n");
    const std::string listing = Host("prog.listing", "1 PAGE\n");
    const std::string exec = Host("tool.exec", "say 'hi'\n");
    const std::string notes = Host("notes.txt", "note\n");
    Result r = Run({"add", archive, source, listing, exec, notes});
    ASSERT_EQ(r.status, 0) << r.err;
    // Built-in rules: ASSEMBLE gets F 80 and LISTING F 133, both LZW; EXEC and TXT stay V, sized
    // by their longest line ("say 'hi'" is 8, "note" is 4), and stored ASIS.
    EXPECT_EQ(Subfiles(archive), (std::vector<std::string>{"PROG ASSEMBLE A1 F 80 LZW", "PROG LISTING A1 F 133 LZW",
                                                           "TOOL EXEC A1 V 8 ASIS", "NOTES TXT A1 V 4 ASIS"}));
    // The options win over the rule.
    const std::string other = dir.file("other.vmarc");
    r = Run({"add", other, source, "--recfm", "V", "--method", "ASIS"});
    ASSERT_EQ(r.status, 0) << r.err;
    // V 14 is the longest line of prog.assemble, "PROG     CSECT": 4 + 5 + 5 characters.
    EXPECT_EQ(Subfiles(other), (std::vector<std::string>{"PROG ASSEMBLE A1 V 14 ASIS"}));
    r = Run({"add", other, Host("more.copy", "X\n"), "--lrecl", "72"});
    ASSERT_EQ(r.status, 0) << r.err;
    // --lrecl alone changes only the length: this COPY subfile is F 72 and keeps LZW.
    EXPECT_EQ(Subfiles(other).back(), "MORE COPY A1 F 72 LZW");
    r = Run({"add", other, Host("plain.macro", "X\n"), "--no-type-rules"});
    ASSERT_EQ(r.status, 0) << r.err;
    // With no type rules, the defaults apply: V records as long as the longest line (1) and LZW.
    EXPECT_EQ(Subfiles(other).back(), "PLAIN MACRO A1 V 1 LZW");

    // A line longer than the fixed record is refused, not cut.
    const std::string wide = Host("wide.assemble", "short\n" + std::string(81, 'A') + "\n");
    // The second line has 81 characters, one more than the 80 of the ASSEMBLE rule, so the add
    // fails with rc 49.
    const std::string third = dir.file("third.vmarc");
    r = Run({"add", third, wide});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + third + ": " + wide +
                         ": adding failed: rc 49, text line longer than the fixed record length\n");
    // A failed add to an archive that did not exist leaves no file behind.
    EXPECT_FALSE(Exists(third));
}

TEST_F(CliRules, TheUsersTableComesFromTheWindowsSettingsFile) {
#ifdef _WIN32
    const std::string conf = dir.file("config") + "\\plovik\\plovik.conf";
#else
    const std::string conf = dir.file("config/plovik/plovik.conf");
#endif
    // vmi_mkdir is expected to return 0. The parent is made first because the second call only
    // makes the last folder.
    ASSERT_EQ(vmi_mkdir(dir.file("config").c_str()), 0);
    ASSERT_EQ(vmi_mkdir(dir.file("config/plovik").c_str()), 0);
    // Two rules, separated by ';'. D* matches the type DATA, and ASSEMBLE is absent, so P ASSEMBLE
    // below gets no fixed record.
    WriteFile(conf, "[Settings]\nFile Type Rules=TXT F 20 ASIS; D* V BINARY\n");
    Result r = Run({"add", archive, Host("notes.txt", "note\n"), Host("x.data", "a\nb\n"), Host("p.assemble")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The user's table replaces the built-in one; a rule's mode stands in
    // for auto (binary data that LZW would grow is stored ASIS, in records
    // of the default length).
    EXPECT_EQ(Subfiles(archive), (std::vector<std::string>{"NOTES TXT A1 F 20 ASIS", "X DATA A1 V 65535 ASIS",
                                                           "P ASSEMBLE A1 V 12 LZW"}));

    // A rule that names F with no length is refused before anything is added. The error gives the
    // file, the rule's number and its text.
    WriteFile(conf, "[Settings]\nFile Type Rules=TXT F\n");
    r = Run({"add", archive, Host("more.txt", "x\n")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "plovik-cli: " + archive + ": " + conf +
                         ": File Type Rules: rule 1, 'TXT F': F needs a record length (--no-type-rules adds without "
                         "them)\n");
    // --no-type-rules does not read the faulty table, so the same add now succeeds.
    EXPECT_EQ(Run({"add", archive, dir.file("more.txt"), "--no-type-rules"}).status, 0);
}

// Long host names that cut to one CMS name: by default every clash is
// listed and nothing is written; --rename numbers the later ones and says so.
TEST_F(CliRules, NameClashesAreAllListedOrRenamed) {
    const std::string a = Host("quarterly report 1.txt", "a\n"), b = Host("quarterly report 2.txt", "b\n"),
                      c = Host("quarterly report 3.txt", "c\n"), d = Host("profile.exec", "d\n");
    // PROFILE.EXEC.A1 is in the archive before the clashing add.
    ASSERT_EQ(Run({"add", archive, d}).status, 0);
    const std::string before = ReadFile(archive);
    const std::string e = Host("PROFILE.EXEC", "e\n");
    // All three quarterly names cut to QUARTERL.TXT.A1, and PROFILE.EXEC upper-cases to the name
    // already stored: 3 clashes, so nothing is written.
    Result r = Run({"add", archive, a, b, c, e});
    EXPECT_EQ(r.status, 1);
    const std::string p = "plovik-cli: " + archive + ": ";
    EXPECT_EQ(r.err, p + b + ": QUARTERL.TXT.A1 is the name " + a + " gets too\n" + p + c +
                         ": QUARTERL.TXT.A1 is the name " + a + " gets too\n" + p +
                         "PROFILE.EXEC.A1: another subfile has this name already\n" + p +
                         "3 names are taken; nothing was added (--rename gives distinct names)\n");
    EXPECT_EQ(ReadFile(archive), before);

    // The number replaces the last of eight characters (QUARTERL to QUARTER2). PROFILE has seven,
    // so it becomes PROFILE2. The renames are still reported under -q.
    r = Run({"add", archive, a, b, c, e, "--rename", "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, p + b + ": added as QUARTER2.TXT.A1: QUARTERL.TXT.A1 is taken\n" + p + c +
                         ": added as QUARTER3.TXT.A1: QUARTERL.TXT.A1 is taken\n" + p + e +
                         ": added as PROFILE2.EXEC.A1: PROFILE.EXEC.A1 is taken\n");
    // The old subfile stays first, and the new ones follow in argument order.
    EXPECT_EQ(Subfiles(archive),
              (std::vector<std::string>{"PROFILE EXEC A1 V 1 LZW", "QUARTERL TXT A1 V 1 LZW", "QUARTER2 TXT A1 V 1 LZW",
                                        "QUARTER3 TXT A1 V 1 LZW", "PROFILE2 EXEC A1 V 1 LZW"}));
}

TEST_F(CliRules, ExtractMakesTheFolderItIsGiven) {
    ASSERT_EQ(Run({"add", archive, Host("notes.txt", "note\n")}).status, 0);
    // Two levels that do not exist yet: -C has to make both.
    const std::string out = dir.file("out/deeper");
    const Result r = Run({"extract", archive, "-C", out, "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out + "/notes.txt.a1"), NativeLines("note\n"));
}

}  // namespace
