// plovik-cli diff: subfiles only in one archive, in both but different in
// each way, repeated names, the unified difference, and the exit status.
#include "archive_builder.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testsupport::Header;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// A text subfile stored ASIS with the header h (its name and attributes).
std::string Text(Header h, const std::vector<std::string> &lines) {
    std::vector<std::string> records;
    for (const std::string &l : lines)
        records.push_back(testsupport::Ebcdic(l));
    return testsupport::Subfile(h, testsupport::AsisData(records));
}

Header Named(const std::string &fn, const std::string &ft = "EXEC") {
    Header h;
    h.fn = fn;
    h.ft = ft;
    return h;
}

TEST(CliDiff, TellsEachDifference) {
    TempDir d;
    const std::vector<std::string> text = {"/* REXX */", "SAY 'ONE'", "SAY 'TWO'", "EXIT"};
    Header later = Named("DATED"), fixed = Named("FIXED"), longer = Named("LONGER");
    later.day = 5;
    fixed.recfm = 'F';

    longer.lrecl = 132;
    const std::string a = d.file("a.vmarc"), b = d.file("b.vmarc");
    WriteFile(a, Text(Named("SAME"), text) + Text(Named("GONE"), text) + Text(Named("DATED"), text) +
                     Text(Named("FIXED"), {"ABC"}) + Text(Named("LONGER"), text) + Text(Named("EDITED"), text) +
                     testsupport::BinarySubfile("LOGO", "BIN", std::string("\x00\xFF", 2)));
    WriteFile(b, Text(Named("EDITED"), {"/* REXX */", "SAY 'ONE'", "SAY 'ZWEI'", "EXIT"}) + Text(later, text) +
                     Text(fixed, {"ABC"}) + Text(longer, text) + Text(Named("NEW"), text) + Text(Named("SAME"), text) +
                     testsupport::BinarySubfile("LOGO", "BIN", std::string("\x00\xFE", 2)));

    Result r = RunCli({"diff", a, b});
    EXPECT_EQ(r.status, 1) << r.err;
    // Sorted by name, whatever the archives' order.  The same stored bytes
    // read as fixed records are other content too.
    const std::string list = "M DATED.EXEC.A1: date\n"
                             "M EDITED.EXEC.A1: content\n"
                             "M FIXED.EXEC.A1: content, record format\n"
                             "- GONE.EXEC.A1\n"
                             "M LOGO.BIN.A1: content\n"
                             "M LONGER.EXEC.A1: record length\n"
                             "+ NEW.EXEC.A1\n";
    EXPECT_EQ(r.out, list);
    EXPECT_EQ(r.err, "");

    // -u: the unified difference of the changed text subfile (not the
    // binary one) after its line.
    r = RunCli({"diff", "-u", a, b});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "M DATED.EXEC.A1: date\n"
                     "M EDITED.EXEC.A1: content\n"
                     "--- " +
                         a +
                         ":EDITED.EXEC.A1\n"
                         "+++ " +
                         b +
                         ":EDITED.EXEC.A1\n"
                         "@@ -1,4 +1,4 @@\n"
                         " /* REXX */\n"
                         " SAY 'ONE'\n"
                         "-SAY 'TWO'\n"
                         "+SAY 'ZWEI'\n"
                         " EXIT\n"
                         "M FIXED.EXEC.A1: content, record format\n"
                         "- GONE.EXEC.A1\n"
                         "M LOGO.BIN.A1: content\n"
                         "M LONGER.EXEC.A1: record length\n"
                         "+ NEW.EXEC.A1\n");

    // The same: 0 and nothing printed.
    r = RunCli({"diff", "-u", a, a});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");

    // The method alone: the same file stored two ways.
    const std::string host = d.file("notes.txt"), asis = d.file("asis.vmarc"), lzw = d.file("lzw.vmarc");
    WriteFile(host, "one\ntwo\n");
    ASSERT_EQ(RunCli({"create", "-q", "--method", "ASIS", asis, host}).status, 0);
    ASSERT_EQ(RunCli({"create", "-q", "--method", "LZW", lzw, host}).status, 0);
    r = RunCli({"diff", asis, lzw});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "M NOTES.TXT.A1: method\n");

    // Errors: 2.
    r = RunCli({"diff", a, d.file("missing.vmarc")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("plovik-cli: " + d.file("missing.vmarc") + ": "), std::string::npos) << r.err;
    EXPECT_EQ(RunCli({"diff", a}).status, 2);
}

TEST(CliDiff, RepeatedNamesAreMatchedInOrder) {
    TempDir d;
    const std::string a = d.file("a.vmarc"), b = d.file("b.vmarc");
    // Three of one name in A, two in B whose second differs.
    WriteFile(a, Text(Named("KIT"), {"1"}) + Text(Named("ONCE"), {"x"}) + Text(Named("KIT"), {"2"}) +
                     Text(Named("KIT"), {"3"}));
    WriteFile(b, Text(Named("KIT"), {"1"}) + Text(Named("KIT"), {"two"}) + Text(Named("ONCE"), {"x"}));
    Result r = RunCli({"diff", "-u", a, b});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "M KIT.EXEC.A1#2: content\n"
                     "--- " +
                         a +
                         ":KIT.EXEC.A1#2\n"
                         "+++ " +
                         b +
                         ":KIT.EXEC.A1#2\n"
                         "@@ -1 +1 @@\n"
                         "-2\n"
                         "+two\n"
                         "- KIT.EXEC.A1#3\n");
}

}  // namespace
