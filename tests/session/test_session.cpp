// The archive session without a display: opening, finding subfiles by name,
// extracting, adding with clean-up, changing, retaining, committing; and the
// rules both front ends follow for new subfiles.
#include "archive_builder.h"
#include "host_file.h"
#include "in_child.h"
#include "platform.h"
#include "rules.h"
#include "session.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

using plovik::ArchiveSession;
using plovik::Attributes;
using plovik::Failure;
using plovik::Step;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Names of the records, in archive order.
std::vector<std::string> Names(ArchiveSession &s) {
    // Records reports success as a false Failure; each name is fn.ft.fm joined by dots.
    std::vector<subfile *> records;
    EXPECT_FALSE(s.Records(records));
    std::vector<std::string> names;
    for (const subfile *r : records)
        names.push_back(std::string(r->fn) + "." + r->ft + "." + r->fm);
    return names;
}

// The same naming for a given list, as Select fills it.
std::vector<std::string> Names(const std::vector<subfile *> &records) {
    std::vector<std::string> names;
    for (const subfile *r : records)
        names.push_back(std::string(r->fn) + "." + r->ft + "." + r->fm);
    return names;
}

// Four subfiles: a text PROFILE EXEC, a binary LOGO BIN, a subfile that differs from the first
// only in file mode B2 (PROFILE and EXEC come from Header's defaults), and one whose fn holds a
// byte beyond ASCII.
class Session : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::Header b2;
        b2.fm = "B2";
        testsupport::Header cafe;
        cafe.fn = "CAF\xC9";
        cafe.ft = "DATA";
        WriteFile(archive, testsupport::TextSubfile("PROFILE", "EXEC", {"/* REXX */", "SAY 'HI'"}) +
                               testsupport::BinarySubfile("LOGO", "BIN", "\x01\x02\x03") +
                               testsupport::Subfile(b2, testsupport::AsisData({testsupport::Ebcdic("B2")})) +
                               testsupport::Subfile(cafe, testsupport::AsisData({testsupport::Ebcdic("x")})));
        ASSERT_FALSE(session.Open(archive));
    }

    // Reads the list afresh on each call, so an index follows the current archive order after
    // deletes; past the end it gives nullptr.
    subfile *Record(size_t i) {
        std::vector<subfile *> records;
        session.Records(records);
        return i < records.size() ? records[i] : nullptr;
    }

    // Members are built in declaration order: dir must exist before archive calls dir.file.
    TempDir dir;
    std::string archive = dir.file("a.vmarc");
    ArchiveSession session;
};

TEST(SessionOpen, NewArchivesFailuresAndClosedSessions) {
    TempDir d;
    ArchiveSession s;
    // No file: a new, empty archive that exists once committed.
    ASSERT_FALSE(s.Open(d.file("new.vmarc")));
    EXPECT_TRUE(s.IsOpen());
    EXPECT_EQ(s.Path(), d.file("new.vmarc"));
    EXPECT_TRUE(Names(s).empty());
    EXPECT_FALSE(s.IsDirty());

    // A file that is plain ASCII text is refused at Open with VMA_EASCII.
    WriteFile(d.file("ascii.vmarc"), std::string(":CFF    ") + std::string(200, 'x'));
    WriteFile(d.file("good.vmarc"), testsupport::TextSubfile("A", "B", {"x"}));
    plovik::OpenOptions missingUcm;
    // Neither table file exists; the failure names the first one, at the Tables step.
    missingUcm.tables = plovik::UcmPair{d.file("from.ucm"), d.file("to.ucm")};
    const struct {
        std::string path;
        plovik::OpenOptions options;
        Step step;
        int code;
        std::string failedPath;
    } cases[] = {
        {d.file("ascii.vmarc"), {}, Step::Open, VMA_EASCII, d.file("ascii.vmarc")},
        {d.file("good.vmarc"), missingUcm, Step::Tables, VMA_EUCMOPEN, d.file("from.ucm")},
    };
    // The same session, open on new.vmarc, is reused for each case, so a failed Open also closes
    // the archive before it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const Failure f = s.Open(c.path, c.options);
        EXPECT_EQ(f.step, c.step);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.path, c.failedPath);
        // The archive opens whole or not at all, and the one before is gone.
        EXPECT_FALSE(s.IsOpen());
        EXPECT_EQ(s.Path(), "");
    }

    // Without an archive the library's answer for a missing handle comes back.
    const Failure mode = s.SetMode(VMA_MODE_TEXT);
    EXPECT_EQ(mode.step, Step::Mode);
    EXPECT_EQ(mode.code, VMA_EBADARG);
    EXPECT_EQ(s.Commit().code, VMA_EBADARG);
    EXPECT_FALSE(s.IsDirty());
}

TEST(SessionOpen, UcmPairFromTestData) {
    const std::string ucm = testsupport::TestDataDir() + "/ucm";
    if (testsupport::TestDataDir().empty() || !testsupport::Exists(ucm + "/ibm-37_P100-1995.ucm"))
        GTEST_SKIP() << "no UCM files";
    TempDir d;
    // 0xAD is '[' in IBM-1047 but 'Y' with an acute accent in IBM-37.
    WriteFile(d.file("a.vmarc"), testsupport::Subfile(testsupport::Header(), testsupport::AsisData({"\xAD"})));
    plovik::OpenOptions options;
    options.tables = plovik::UcmPair{ucm + "/ibm-37_P100-1995.ucm", ucm + "/iso-8859_1-1998.ucm"};
    options.mode = VMA_MODE_TEXT;
    ArchiveSession s;
    ASSERT_FALSE(s.Open(d.file("a.vmarc"), options));
    std::vector<subfile *> records;
    ASSERT_FALSE(s.Records(records));
    ASSERT_FALSE(s.Extract(records[0], d.file("out")));
    // With the UCM pair the byte converts to a different byte than with the built-in tables, which
    // are checked just below.
    EXPECT_EQ(ReadFile(d.file("out")), "\xDD\n");
    // The built-in tables again.
    ASSERT_FALSE(s.SetTables(std::nullopt));
    // Replace, because the previous Extract has already written out.
    ASSERT_FALSE(s.Extract(records[0], d.file("out"), plovik::Existing::Replace));
    EXPECT_EQ(ReadFile(d.file("out")), "[\n");
}

TEST_F(Session, SelectFindsByNameInAnyCaseInArchiveOrder) {
    EXPECT_EQ(Names(session), (std::vector<std::string>{"PROFILE.EXEC.A1", "LOGO.BIN.A1", "PROFILE.EXEC.B2",
                                                        "CAF\xC9.DATA.A1"}));
    const struct {
        std::vector<std::wstring> names;
        std::vector<std::string> found;
    } cases[] = {
        {{}, {"PROFILE.EXEC.A1", "LOGO.BIN.A1", "PROFILE.EXEC.B2", "CAF\xC9.DATA.A1"}},
        {{L"profile.exec"}, {"PROFILE.EXEC.A1", "PROFILE.EXEC.B2"}},  // every file mode
        {{L"Profile.Exec.b2"}, {"PROFILE.EXEC.B2"}},
        {{L"caf\u00E9.data"}, {"CAF\xC9.DATA.A1"}},  // ISO 8859-1 letters fold too
        // Archive order, each subfile once, whatever the order of the names.
        {{L"logo.bin", L"profile.exec.a1", L"PROFILE.EXEC"}, {"PROFILE.EXEC.A1", "LOGO.BIN.A1", "PROFILE.EXEC.B2"}},
        // Wildcards, mixed with plain names.
        {{L"*.b?", L"logo.bin"}, {"LOGO.BIN.A1", "PROFILE.EXEC.B2"}},
        {{L"caf?.*"}, {"CAF\xC9.DATA.A1"}},
    };
    for (const auto &c : cases) {
        std::vector<subfile *> out;
        // Select gives npos when every name matched at least one subfile.
        EXPECT_EQ(session.Select(c.names, out), ArchiveSession::npos);
        EXPECT_EQ(Names(out), c.found);
    }
    std::vector<subfile *> out;
    // Otherwise it gives the index of the first name that matched nothing: "profile" at index 1,
    // though "nope.x" after it matches nothing either.
    EXPECT_EQ(session.Select({L"logo.bin", L"profile", L"nope.x"}, out), 1u);  // FN alone names nothing
    EXPECT_EQ(session.Select({L"*.exec", L"*.none"}, out), 1u);
}

TEST_F(Session, ExtractToGivesWhatExtractWritesAndCanStop) {
    subfile *profile = Record(0);
    std::string bytes;
    // ExtractTo hands the converted bytes to the callback in pieces; returning true asks for more.
    ASSERT_FALSE(session.ExtractTo(profile, [&](const void *data, size_t len) {
        bytes.append(static_cast<const char *>(data), len);
        return true;
    }));
    EXPECT_EQ(bytes, "/* REXX */\nSAY 'HI'\n");
    // A callback that returns false ends the extraction with VMA_ECANCEL at the Extract step.
    const Failure f = session.ExtractTo(profile, [](const void *, size_t) { return false; });
    EXPECT_EQ(f.step, Step::Extract);
    EXPECT_EQ(f.code, VMA_ECANCEL);
}

TEST(SessionProgress, ReportsOpeningAndCancels) {
    TempDir dir;
    const std::string archive = dir.file("big.vmarc");
    // Enough stored data for the library to report on (it reports about
    // once per 64 KiB).
    WriteFile(archive, testsupport::BinarySubfile("BIG", "BIN", std::string(300000, 'x')));
    uint64_t last = 0, total = 0;
    int calls = 0;
    plovik::OpenOptions options;
    options.progress = [&](uint64_t done, uint64_t all) {
        ++calls;
        last = done;
        total = all;
        return true;
    };
    ArchiveSession session;
    ASSERT_FALSE(session.Open(archive, options));
    EXPECT_GT(calls, 0);
    EXPECT_LE(last, total);
    session.Close();

    // A progress callback that refuses at once makes Open fail with VMA_ECANCEL and leaves the
    // session closed.
    options.progress = [](uint64_t, uint64_t) { return false; };
    const Failure f = session.Open(archive, options);
    EXPECT_EQ(f.step, Step::Open);
    EXPECT_EQ(f.code, VMA_ECANCEL);
    EXPECT_FALSE(session.IsOpen());
}

TEST_F(Session, ExtractsInTheSessionModeAndNamesTheFailedPath) {
    subfile *profile = Record(0);
    const std::string out = dir.file("profile.out");
    ASSERT_FALSE(session.Extract(profile, out));
    EXPECT_EQ(ReadFile(out), "/* REXX */\nSAY 'HI'\n");

    // Binary mode writes the stored records as they are, run together with no line ends.
    ASSERT_FALSE(session.SetMode(VMA_MODE_BINARY));
    ASSERT_FALSE(session.Extract(profile, out, plovik::Existing::Replace));
    EXPECT_EQ(ReadFile(out), testsupport::Ebcdic("/* REXX */") + testsupport::Ebcdic("SAY 'HI'"));

    // Opening a folder for writing fails with VMA_EOPENOUT; reason carries the system's errno.
    const Failure f = session.Extract(profile, dir.path());  // a folder is no output file
    EXPECT_EQ(f.step, Step::Extract);
    EXPECT_EQ(f.code, VMA_EOPENOUT);
    EXPECT_EQ(f.path, dir.path());
    EXPECT_EQ(f.reason, EISDIR);

    // The system's reason comes with the path.
    const Failure missing = session.Extract(profile, dir.file("missing/profile.out"));
    EXPECT_EQ(missing.code, VMA_EOPENOUT);
    EXPECT_EQ(missing.path, dir.file("missing/profile.out"));
    EXPECT_EQ(missing.reason, ENOENT);
}

TEST_F(Session, AnExistingFileIsReplacedOnlyWhenSaid) {
    subfile *profile = Record(0);
    const std::string out = dir.file("out");
    const struct {
        plovik::Existing existing;
        int code;
        bool skipped;
        std::string after;
    } cases[] = {
        {plovik::Existing::Refuse, VMA_EEXIST, false, "mine"},
        {plovik::Existing::Skip, VMA_OK, true, "mine"},
        {plovik::Existing::Replace, VMA_OK, false, "/* REXX */\nSAY 'HI'\n"},
    };
    for (const auto &c : cases) {
        WriteFile(out, "mine");
        // Starts at the opposite of the expected value, so the check proves Extract set it.
        bool skipped = !c.skipped;
        const Failure f = session.Extract(profile, out, c.existing, &skipped);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(ReadFile(out), c.after);
    }
    // Never onto the archive itself, whatever the caller says.
    EXPECT_EQ(session.Extract(profile, archive, plovik::Existing::Replace).code, VMA_ESELF);
}

TEST_F(Session, SpaceIsCheckedForAllSubfilesTogether) {
    std::vector<subfile *> records;
    ASSERT_FALSE(session.Records(records));
    uint64_t need = 0, room = 0;
    EXPECT_FALSE(session.CheckSpace(records, dir.path(), &need, &room));
    EXPECT_EQ(need, 20u + 3u + 3u + 2u);  // text with line feeds, binary as stored
    EXPECT_GT(room, need);

    // A subfile of 1 MiB against a file system of 256 KiB.
    WriteFile(dir.file("big"), std::string(1 << 20, 'x'));
    plovik::Attributes a;
    a.fn = "BIG";
    // Binary mode applies to the Add below and to the CheckSpace in the child, which is why
    // PROFILE counts 18 there.
    ASSERT_FALSE(session.SetMode(VMA_MODE_BINARY));
    subfile *big = nullptr;
    ASSERT_FALSE(session.Add(dir.file("big"), a, &big));
#ifndef _WIN32  // a small file system: a mount in a child process of its own
    TempDir small;
    // The mount is made in a child process; a child that cannot make it returns without checking
    // anything.
    testsupport::InChild([&] {
        if (!testsupport::SmallFileSystem(small.path(), "size=256k"))
            return;  // nothing to check where no such file system can be made
        // Only PROFILE and BIG are checked together: 18 bytes of records without line ends plus 1
        // MiB, more than the 256 KiB file system holds.
        const Failure f = session.CheckSpace({records[0], big}, small.path(), &need, &room);
        EXPECT_EQ(f.step, Step::Space);
        EXPECT_EQ(f.code, VMA_ENOSPACE);
        EXPECT_EQ(f.path, small.path());
        EXPECT_EQ(need, 18u + (1u << 20));  // both binary now
        EXPECT_LE(room, 256u << 10);
    });
#endif
}

TEST(SessionOpen, DamagedArchiveReadOnlyWhenAsked) {
    TempDir d;
    testsupport::Header lzw;
    lzw.flags = 0;
    const std::string good = testsupport::TextSubfile("ONE", "EXEC", {"one"});
    // The second subfile's data cannot be decoded, so a whole open of the archive fails with
    // VMA_EBADDATA.
    WriteFile(d.file("cut.vmarc"), good + testsupport::Subfile(lzw, testsupport::PackCodes({300, 0, 0})));
    WriteFile(d.file("host"), "x\n");
    ArchiveSession s;
    const Failure whole = s.Open(d.file("cut.vmarc"));
    EXPECT_EQ(whole.step, Step::Open);
    EXPECT_EQ(whole.code, VMA_EBADDATA);

    plovik::OpenOptions options;
    // With damaged set, the readable part opens; Damaged() tells the code and the offset where
    // reading stopped, here the size of the good subfile.
    options.damaged = true;
    ASSERT_FALSE(s.Open(d.file("cut.vmarc"), options));
    EXPECT_EQ(s.Damaged().code, VMA_EBADDATA);
    EXPECT_EQ(s.Damaged().offset, int64_t(good.size()));
    EXPECT_EQ(Names(s), std::vector<std::string>{"ONE.EXEC.A1"});
    // A damaged session refuses both Add and Commit with VMA_EDAMAGED.
    EXPECT_EQ(s.Add(d.file("host"), plovik::Attributes()).code, VMA_EDAMAGED);
    EXPECT_EQ(s.Commit().code, VMA_EDAMAGED);

    WriteFile(d.file("whole.vmarc"), good);
    // The same session opened on a whole archive reports VMA_OK, so the damaged state does not
    // carry over from one Open to the next.
    ASSERT_FALSE(s.Open(d.file("whole.vmarc"), options));
    EXPECT_EQ(s.Damaged().code, VMA_OK);
}

TEST(SessionCommit, UnrecognisedBytesOnlyGoWhenSaid) {
    TempDir d;
    testsupport::Header bad;
    // The scan does not take this subfile for one, so its bytes are counted as unrecognised; the
    // records are ONE and TWO.
    bad.fn = "BAD\x01";
    const std::string bytes = testsupport::TextSubfile("ONE", "EXEC", {"one"}) +
                              testsupport::Subfile(bad, testsupport::AsisData({testsupport::Ebcdic("lost")})) +
                              testsupport::TextSubfile("TWO", "EXEC", {"two"});
    const std::string path = d.file("a.vmarc");
    WriteFile(path, bytes);
    ArchiveSession s;
    ASSERT_FALSE(s.Open(path));
    EXPECT_GT(s.UnrecognisedBytes().bytes, 0u);
    // The test expects the first unrecognised byte at offset 80.
    EXPECT_EQ(s.UnrecognisedBytes().first, 80);
    std::vector<subfile *> records;
    ASSERT_FALSE(s.Records(records));
    // Nothing changed: nothing to refuse.
    EXPECT_FALSE(s.Commit());
    // records[1] is TWO, since the unrecognised subfile is not among the records.
    ASSERT_FALSE(s.Delete(records[1]));
    // A commit that would drop the unrecognised bytes is refused at the Unrecognised step: the
    // file keeps its bytes and the session stays dirty.
    const Failure f = s.Commit();
    EXPECT_EQ(f.step, Step::Unrecognised);
    EXPECT_EQ(f.path, path);
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_TRUE(s.IsDirty());
    // Commit(true) drops them: only ONE remains, and no unrecognised bytes are left.
    ASSERT_FALSE(s.Commit(true));
    EXPECT_EQ(ReadFile(path), testsupport::TextSubfile("ONE", "EXEC", {"one"}));
    EXPECT_EQ(s.UnrecognisedBytes().bytes, 0u);
}

TEST_F(Session, NameTakenInAnyCaseButNotByItself) {
    subfile *profile = Record(0);
    // NameTaken compares in any case; a subfile given as the fourth argument is not counted as
    // taking its own name.
    EXPECT_EQ(session.NameTaken("profile", "exec", "a1"), profile);
    EXPECT_EQ(session.NameTaken("PROFILE", "EXEC", "A1", profile), nullptr);
    EXPECT_EQ(session.NameTaken("PROFILE", "EXEC", "B2"), Record(2));
    EXPECT_EQ(session.NameTaken("PROFILE", "EXEC", "C3"), nullptr);
}

TEST_F(Session, Utf8HostText) {
    // CAF\xC9 DATA holds "x"; a new text subfile with a Latin-1 letter
    // goes in and out as UTF-8.
    ASSERT_FALSE(session.SetEncoding(VMA_HOST_UTF8));
    WriteFile(dir.file("host"), "caf\xc3\xa9 \xe2\x82\xac\n");
    plovik::Attributes a;
    a.fn = "U";
    subfile *rec = nullptr;
    ASSERT_FALSE(session.Add(dir.file("host"), a, &rec));
    EXPECT_EQ(session.Substitutions(), 1u);  // the euro sign
    ASSERT_FALSE(session.Extract(rec, dir.file("out")));
    EXPECT_EQ(ReadFile(dir.file("out")), "caf\xc3\xa9 \x1a\n");
    // 7 is not an accepted host encoding.
    EXPECT_EQ(session.SetEncoding(7).code, VMA_EBADARG);
}

TEST(Rules, Dates) {
    const struct {
        plovik::Date date;
        int code;
    } cases[] = {
        {{2024, 2, 29}, VMA_OK},      {{2023, 2, 29}, VMA_EDAY},  {{2025, 2, 30}, VMA_EDAY},
        {{2000, 2, 29}, VMA_OK},      {{2100, 1, 1}, VMA_EYEAR},  {{1959, 12, 31}, VMA_EYEAR},
        {{1960, 1, 1}, VMA_OK},       {{2099, 12, 31}, VMA_OK},   {{2024, 4, 31}, VMA_EDAY},
        {{2024, 13, 1}, VMA_EMONTH},  {{2024, 0, 1}, VMA_EMONTH}, {{2024, 1, 0}, VMA_EDAY},
    };
    // Years run from 1960 through 2099; 2000 is a leap year, 2023 is not; day 0, February 30 and
    // April 31 give VMA_EDAY, month 0 or 13 gives VMA_EMONTH.
    for (const auto &c : cases)
        EXPECT_EQ(plovik::CheckDate(c.date), c.code) << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

// One name rule for both front ends: capitals, the characters CMS names
// hold, 1 to 8 of them; the fault says what is wrong in words.
TEST(Rules, CmsNamesAndWhatIsWrongWithThem) {
    using plovik::NamePart;
    const struct {
        const wchar_t *text;
        NamePart part;
        const char *out;       // the name as kept, when accepted
        const wchar_t *fault;  // else what is said
    } cases[] = {
        {L"report", NamePart::Name, "REPORT", nullptr},
        {L"a#$+-:@_", NamePart::Type, "A#$+-:@_", nullptr},
        {L"notes", NamePart::Type, "NOTES", nullptr},
        {L"b2", NamePart::Mode, "B2", nullptr},
        {L"a.b", NamePart::Type, nullptr, L"'.' cannot be part of a file type"},
        {L"a b", NamePart::Name, nullptr, L"' ' cannot be part of a file name"},
        {L"A/B", NamePart::Name, nullptr, L"'/' cannot be part of a file name"},
        {L"\u00e9", NamePart::Name, nullptr, L"'\u00e9' cannot be part of a file name"},
        {L"a\tb", NamePart::Name, nullptr, L"U+0009 cannot be part of a file name"},
        {L"toolongname", NamePart::Name, nullptr, L"file name limited to 8 characters"},
        {L"", NamePart::Type, nullptr, L"a file type cannot be empty"},
        {L"x1", NamePart::Mode, nullptr, L"a file mode is a letter other than X followed by a digit, as A1"},
        {L"a12", NamePart::Mode, nullptr, L"a file mode is a letter other than X followed by a digit, as A1"},
    };
    for (const auto &c : cases) {
        // Preset so the test shows that CheckCmsName writes out: the name in capitals when
        // accepted, empty on a fault.
        std::string out = "unchanged";
        const plovik::NameFault fault = plovik::CheckCmsName(c.text, c.part, out);
        if (c.out) {
            EXPECT_FALSE(fault) << c.out;
            EXPECT_EQ(out, c.out);
        } else {
            // The fault becomes words for the given part; a character that cannot be printed is
            // named by its code point, as U+0009.
            EXPECT_EQ(plovik::NameFaultText(fault, c.part), c.fault);
            EXPECT_EQ(out, "");
        }
    }
    // The number takes the place of the name's last characters to stay within 8: one digit leaves
    // 7 letters, two digits leave 6, and a short name just gets the digit appended.
    EXPECT_EQ(plovik::NumberedName("QUARTERL", 2), "QUARTER2");
    EXPECT_EQ(plovik::NumberedName("QUARTERL", 10), "QUARTE10");
    EXPECT_EQ(plovik::NumberedName("AB", 3), "AB3");
}

TEST(Rules, RepeatedOutputNamesAreNumbered) {
    std::vector<bool> numbered;
    const std::vector<std::wstring> names = {L"abc.exec.a1", L"ABC.EXEC.A1", L"abc.exec.a1", L"abc_2.exec.a1",
                                             L"readme", L"readme", L"other.x"};
    // Repeats match in any case; every name in the list counts as taken, later ones too, so the
    // second name skips _2 (taken by "abc_2") and becomes ABC_3, the third abc_4; the number
    // follows the fn, and a name with no dot gets it at the end.
    EXPECT_EQ(plovik::NumberRepeatedNames(names, &numbered),
              (std::vector<std::wstring>{L"abc.exec.a1", L"ABC_3.EXEC.A1", L"abc_4.exec.a1", L"abc_2.exec.a1",
                                         L"readme", L"readme_2", L"other.x"}));
    // Flags which names were changed; first occurrences and names already in numbered form stay as
    // they are.
    EXPECT_EQ(numbered, (std::vector<bool>{false, true, true, false, false, true, false}));
}

TEST(Rules, ManyRepeatsAreNumberedInTurn) {
    // 20,000 subfiles of one name (and a name of the numbered form among
    // them, which the numbers step over): each repeat goes on from the last
    // number rather than counting from _2 again (which took minutes).
    std::vector<std::wstring> names(20000, L"same.exec.a1");
    // SAME_3 is taken, so the second repeat gets 4, and after it the repeats go on 5, 6, then 7 at
    // index 6; 19998 repeats numbered 2 and 4 through 20000 end at 20000.
    names[5] = L"SAME_3.exec.a1";
    const std::vector<std::wstring> out = plovik::NumberRepeatedNames(names);
    ASSERT_EQ(out.size(), names.size());
    EXPECT_EQ(out[1], L"same_2.exec.a1");
    EXPECT_EQ(out[2], L"same_4.exec.a1");
    EXPECT_EQ(out[5], L"SAME_3.exec.a1");
    EXPECT_EQ(out[6], L"same_7.exec.a1");
    EXPECT_EQ(out.back(), L"same_20000.exec.a1");
}

TEST(HostFile, ValidCmsNamesFromAnyHostName) {
    const struct {
        const wchar_t *name;
        plovik::CmsName expected;
    } cases[] = {
        {L"report.final.a1", {"REPORT", "FINAL", "A1"}},
        {L"notes.txt", {"NOTES", "TXT", "B2"}},
        {L"Quarterly Report 2024.txt", {"QUARTERL", "TXT", "B2"}},
        {L"archive.tar.gz", {"ARCHIVE", "TAR", "B2"}},  // GZ is no file mode
        {L".bashrc", {"BASHRC", "DATA", "B2"}},
        {L"README", {"README", "DATA", "B2"}},
        {L"caf\u00E9 cr\u00E8me.list", {"CAFCRME", "LIST", "B2"}},
        {L"\u00E9\u00E9\u00E9", {"FILE", "DATA", "B2"}},
        {L"x.y.x1", {"X", "Y", "B2"}},  // X is no file mode letter
    };
    for (const auto &c : cases) {
        // "B2" is the mode used whenever the host name does not end in a valid mode; characters a
        // CMS name cannot hold are dropped, the fn is cut to 8, a missing type becomes DATA, and a
        // name left empty becomes FILE.
        const plovik::CmsName n = plovik::CmsNameFor(c.name, "B2");
        EXPECT_EQ(n.fn + " " + n.ft + " " + n.fm, c.expected.fn + " " + c.expected.ft + " " + c.expected.fm);
    }
}

TEST_F(Session, AddGivesAttributesOrRemovesTheHalfMadeSubfile) {
    const std::string host = dir.file("notes.txt");
    WriteFile(host, "one\ntwo\n");
    Attributes a;
    a.fn = "NOTES";
    a.ft = "TXT";
    a.fm = "B2";
    a.date = plovik::Date{1999, 12, 31};
    a.time = plovik::TimeOfDay{23, 59, 58};
    a.recfm = 'F';
    a.lrecl = 80;
    a.method = "ASIS";
    subfile *rec = nullptr;
    ASSERT_FALSE(session.Add(host, a, &rec));
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(std::string(rec->fn) + rec->ft + rec->fm, "NOTESTXTB2");
    // The date and time are packed as decimal numbers for one comparison: 1999-12-31 gives
    // 19991231.
    EXPECT_EQ(rec->year * 10000 + rec->month * 100 + rec->day, 19991231);
    EXPECT_EQ(rec->hour * 10000 + rec->minute * 100 + rec->second, 235958);
    EXPECT_EQ(rec->recfm, 'F');
    EXPECT_EQ(rec->lrecl, 80u);
    EXPECT_STREQ(rec->method, "ASIS");
    // F text is one record per line filled with blanks: reading in Auto
    // mode takes it for text, and the add tells of the filled lines.
    EXPECT_EQ(rec->type, VMA_TYPE_TEXT);
    EXPECT_EQ(session.LastAdd().stored, VMA_TYPE_TEXT);
    EXPECT_GT(session.LastAdd().padded, 0u);
    EXPECT_TRUE(session.ReadsBackInAuto());
    // Four subfiles from SetUp plus NOTES.
    EXPECT_EQ(Names(session).size(), 5u);
    EXPECT_TRUE(session.IsDirty());

    // Each refused attribute, a host file that cannot be read, and a caller
    // that gives up: the step is named and no subfile is left behind.
    auto with = [](void (*set)(Attributes &)) {
        Attributes x;
        set(x);
        return x;
    };
    const struct {
        Attributes attributes;
        std::string path;
        Step step;
        int code;
    } cases[] = {
        {with([](Attributes &x) { x.fn = "TOOLONGNAME"; }), host, Step::Name, VMA_EFNLEN},
        {with([](Attributes &x) { x.ft = "TOOLONGTYPE"; }), host, Step::Type, VMA_EFTLEN},
        {with([](Attributes &x) { x.fm = "X1"; }), host, Step::FileMode, VMA_EFMODE},
        {with([](Attributes &x) { x.date = plovik::Date{2021, 13, 1}; }), host, Step::Date, VMA_EMONTH},
        {with([](Attributes &x) { x.time = plovik::TimeOfDay{24, 0, 0}; }), host, Step::Time, VMA_EHOUR},
        {with([](Attributes &x) { x.recfm = 'U'; }), host, Step::Recfm, VMA_ERECFM},
        {with([](Attributes &x) { x.lrecl = 0; }), host, Step::Lrecl, VMA_ELRECL},
        {with([](Attributes &x) { x.method = "S3"; }), host, Step::Method, VMA_EBADARG},
        {Attributes(), dir.file("missing.txt"), Step::Add, VMA_EOPENIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // Any non-null value, so the check below shows that a failed Add sets rec to null.
        rec = reinterpret_cast<subfile *>(1);
        const Failure f = session.Add(c.path, c.attributes, &rec);
        EXPECT_EQ(f.step, c.step);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(rec, nullptr);
        EXPECT_EQ(Names(session).size(), 5u);
    }
    // This callback gets the made subfile and returns false for it (true only for null), so the
    // Add is declined at the Prepare step, naming the host file, and the subfile is removed.
    const Failure declined = session.Add(host, [](subfile *r) { return r == nullptr; });
    EXPECT_EQ(declined.step, Step::Prepare);
    EXPECT_EQ(declined.path, host);
    EXPECT_EQ(Names(session).size(), 5u);

    // What was added survives the commit.
    ASSERT_FALSE(session.Commit());
    ArchiveSession again;
    // A fresh session reads the committed file, so the attributes checked below come from disk.
    ASSERT_FALSE(again.Open(archive));
    std::vector<subfile *> found;
    ASSERT_EQ(again.Select({L"notes.txt.b2"}, found), ArchiveSession::npos);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->year * 10000 + found[0]->month * 100 + found[0]->day, 19991231);
    EXPECT_EQ(found[0]->recfm, 'F');
}

TEST_F(Session, ChangeKeepsARetentionDeleteAndCommit) {
    subfile *profile = Record(0);
    Attributes rename;
    rename.fn = "RENAMED";

    // Cancel: the retention puts back the name and the dirty flag.
    ASSERT_FALSE(session.Retain(profile));
    ASSERT_FALSE(session.Change(profile, rename));
    // Release(true) puts back what was retained: the old name and the clean state.
    session.Release(true);
    EXPECT_STREQ(profile->fn, "PROFILE");
    EXPECT_FALSE(session.IsDirty());

    ASSERT_FALSE(session.Retain(profile));
    ASSERT_FALSE(session.Change(profile, rename));
    // Release(false) keeps the change, and the session stays dirty.
    session.Release(false);
    EXPECT_STREQ(profile->fn, "RENAMED");
    EXPECT_TRUE(session.IsDirty());

    // A subfile read from the archive keeps its record format; the change
    // stops there, and what came before it stays.
    Attributes both;
    both.fn = "FIRST";
    both.recfm = 'F';
    // Attributes are applied in turn: the rename to FIRST is made, then the record format is
    // refused with VMA_EWRITTEN, and the rename stays.
    const Failure f = session.Change(Record(1), both);
    EXPECT_EQ(f.step, Step::Recfm);
    EXPECT_EQ(f.code, VMA_EWRITTEN);
    EXPECT_STREQ(Record(1)->fn, "FIRST");

    // Record(2) is PROFILE.EXEC.B2, so the archive keeps three subfiles.
    ASSERT_FALSE(session.Delete(Record(2)));
    ASSERT_FALSE(session.Commit());
    EXPECT_FALSE(session.IsDirty());
    ArchiveSession again;
    ASSERT_FALSE(again.Open(archive));
    EXPECT_EQ(Names(again), (std::vector<std::string>{"RENAMED.EXEC.A1", "FIRST.BIN.A1", "CAF\xC9.DATA.A1"}));
}

TEST(SessionCommit, FailureNamesTheArchive) {
    TempDir d;
    const std::string folder = d.file("sub"), path = folder + "/a.vmarc";
    vmi_mkdir(folder.c_str());
    WriteFile(path, testsupport::TextSubfile("A", "B", {"x"}));
    ArchiveSession s;
    ASSERT_FALSE(s.Open(path));
    std::vector<subfile *> records;
    ASSERT_FALSE(s.Records(records));
    ASSERT_FALSE(s.Delete(records[0]));
    // The folder goes: the new archive cannot be written beside the old
    // (and the path names no archive any more).
    ASSERT_EQ(rename(folder.c_str(), d.file("gone").c_str()), 0);
    // With its folder gone the archive path no longer names the file that was opened, and Commit
    // reports VMA_ECHANGED.
    Failure f = s.Commit();
    EXPECT_EQ(f.step, Step::Commit);
    EXPECT_EQ(f.code, VMA_ECHANGED);
    EXPECT_EQ(f.path, path);
    // With the second argument set, Commit fails instead at opening its temporary file beside the
    // archive, still naming the archive, and the session stays dirty.
    f = s.Commit(false, true);
    EXPECT_EQ(f.step, Step::Commit);
    EXPECT_EQ(f.code, VMA_EOPENTMP);
    EXPECT_EQ(f.path, path);
    EXPECT_TRUE(s.IsDirty());
}

TEST(HostFile, NamePiecesInCapitalsEmptyKept) {
    using V = std::vector<std::wstring>;
    struct Case {
        const wchar_t *name;
        V expected;
    } cases[] = {
        {L"report.final.a1", {L"REPORT", L"FINAL", L"A1"}},
        {L"notes.txt", {L"NOTES", L"TXT"}},
        {L"README", {L"README"}},
        {L".bashrc", {L"", L"BASHRC"}},
        {L"a..b", {L"A", L"", L"B"}},
        {L"archive.tar.gz.part", {L"ARCHIVE", L"TAR", L"GZ"}},
        {L"notes.", {L"NOTES", L""}},
        {L"", {L""}},
        {L"caf\u00E9.txt", {L"CAF\u00C9", L"TXT"}},
    };
    // Splits on dots into capitals, keeping empty pieces and at most three: "a..b" gives A, empty,
    // B, and a fourth piece is dropped.
    for (const auto &c : cases)
        EXPECT_EQ(plovik::SplitHostName(c.name), c.expected);
}

TEST(HostFile, DateIsTheLastModification) {
    TempDir d;
    const std::string file = d.file("f.txt");
    WriteFile(file, "x\n");
    testsupport::SetMtime(file, testsupport::LocalTime(2022, 6, 7, 8, 9, 10));
    // The modification time is split into a local date and time; a missing file gives no value.
    const auto stamp = plovik::HostFileTime(file);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->date.year * 10000 + stamp->date.month * 100 + stamp->date.day, 20220607);
    EXPECT_EQ(stamp->time.hour * 10000 + stamp->time.minute * 100 + stamp->time.second, 80910);
    EXPECT_FALSE(plovik::HostFileTime(d.file("missing")));
}

}  // namespace

// Adding many files on several threads gives the archive that adding them
// one after another gives, byte for byte: each kind of data and record
// format, LZW giving way to ASIS, and over an archive that has subfiles.
// A file that cannot be read stops it, named, and nothing is written.
TEST(SessionAddAll, ThreadsMakeTheSameArchiveAndAFailureNamesItsFile) {
    TempDir d;
    std::vector<ArchiveSession::NewSubfile> files;
    // Writes the host file and queues it with fixed attributes and its own mode for AddAll.
    auto host = [&](const std::string &name, const std::string &bytes, const char *recfm, uint32_t lrecl,
                    const char *method, unsigned mode) {
        WriteFile(d.file(name), bytes);
        Attributes a;
        a.fn = name;
        a.ft = "X";
        a.fm = "A1";
        a.date = plovik::Date{2001, 2, 3};
        a.time = plovik::TimeOfDay{4, 5, 6};
        a.recfm = recfm[0];
        a.lrecl = lrecl;
        a.method = method;
        files.push_back({d.file(name), a, mode});
    };
    // TEXTi lands at index 2i and REPi at 2i + 1, so RANDOM is index 12 and REP3 is index 7, the
    // file made missing below.
    for (int i = 0; i < 6; ++i) {
        host("TEXT" + std::to_string(i), testsupport::TextLines(20000 + 7000 * i, i), "V", 65535, "LZW",
             VMA_MODE_AUTO);
        host("REP" + std::to_string(i), testsupport::RepetitiveBytes(30000, i), "F", 1024, "LZW", VMA_MODE_BINARY);
    }
    host("RANDOM", testsupport::RandomBytes(50000, 9), "V", 65535, "LZW", VMA_MODE_AUTO);  // LZW grows: ASIS
    host("EMPTY", "", "V", 80, "LZW", VMA_MODE_TEXT);
    host("FIXED", testsupport::TextLines(5000, 3), "F", 100, "ASIS", VMA_MODE_BINARY);
    host("LAST", testsupport::TextLines(3000, 4), "V", 65535, "LZW", VMA_MODE_AUTO);

    const std::string start = testsupport::TextSubfile("PROFILE", "EXEC", {"/* REXX */"});
    auto make = [&](const std::string &archive, bool existing, unsigned jobs) {
        if (existing)
            WriteFile(archive, start);
        ArchiveSession s;
        EXPECT_FALSE(s.Open(archive));
        // Lets LZW give way to ASIS where LZW would grow the data, as it does for the random
        // bytes.
        s.SetSmallerMethod(true);
        std::vector<size_t> told;
        std::vector<std::string> stored;
        // Whatever the number of threads, the callback is told of each file in input order, with
        // its index.
        const Failure f = s.AddAll(files, jobs, [&](size_t i, subfile *rec) {
            told.push_back(i);
            stored.push_back(rec->method);
            EXPECT_EQ(std::string(rec->fn), *files[i].attributes.fn);
            return true;
        });
        EXPECT_FALSE(f) << f.path;
        EXPECT_EQ(told.size(), files.size());
        for (size_t i = 0; i < told.size(); ++i)
            EXPECT_EQ(told[i], i);
        EXPECT_EQ(stored[12], "ASIS");  // RANDOM
        EXPECT_FALSE(s.Commit());
        return ReadFile(archive);
    };
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing);
        // One thread, then two and five: all three archives must be byte for byte the same.
        const std::string one = make(d.file("one.vmarc"), existing, 1);
        EXPECT_EQ(make(d.file("two.vmarc"), existing, 2), one);
        EXPECT_EQ(make(d.file("five.vmarc"), existing, 5), one);
        // And as Add makes it, file by file.
        if (existing)
            WriteFile(d.file("add.vmarc"), start);
        ArchiveSession s;
        ASSERT_FALSE(s.Open(d.file("add.vmarc")));
        s.SetSmallerMethod(true);
        for (const auto &f : files) {
            // Each Add takes the session's mode, so it is set per file as AddAll takes it from
            // each NewSubfile.
            ASSERT_FALSE(s.SetMode(f.mode));
            ASSERT_FALSE(s.Add(f.path, f.attributes));
        }
        ASSERT_FALSE(s.Commit());
        EXPECT_EQ(ReadFile(d.file("add.vmarc")), one);
        // Removed so the next round starts again; make without existing opens a missing path and
        // so starts a new archive.
        for (const char *name : {"one.vmarc", "two.vmarc", "five.vmarc", "add.vmarc"})
            vmi_unlink(d.file(name).c_str());
    }

    // A file missing among them: named, the archive untouched.
    files[7].path = d.file("missing");
    WriteFile(d.file("t.vmarc"), start);
    for (unsigned jobs : {1u, 3u}) {
        ArchiveSession s;
        ASSERT_FALSE(s.Open(d.file("t.vmarc")));
        size_t told = 0;
        const Failure f = s.AddAll(files, jobs, [&](size_t, subfile *) { return ++told, true; });
        EXPECT_EQ(f.step, Step::Add);
        EXPECT_EQ(f.code, VMA_EOPENIN);
        EXPECT_EQ(f.path, d.file("missing"));
        // Files 0 to 6 were told of before the missing file at index 7 stopped the add.
        EXPECT_EQ(told, 7u);
        s.Close();
        // Closing without a commit leaves the archive's bytes as they were.
        EXPECT_EQ(ReadFile(d.file("t.vmarc")), start);
    }
}

// While the calling thread waits for the threads it hears how far the
// reading has come, and its cancel stops them within a moment; Withdraw
// takes back what was added (and reserved), leaving an archive without
// changes unchanged.  A file's own choice of giving way to ASIS wins over
// the session's.
TEST(SessionAddAll, WaitingCancelsSoonAndWithdrawTakesTheAddBack) {
    TempDir d;
    const std::string start = testsupport::TextSubfile("PROFILE", "EXEC", {"/* REXX */"});
    WriteFile(d.file("a.vmarc"), start);
    std::vector<ArchiveSession::NewSubfile> files;
    uint64_t total = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "BIG" + std::to_string(i);
        const std::string bytes = testsupport::TextLines(24 << 20, unsigned(i));
        WriteFile(d.file(name), bytes);
        // total adds up the host files' sizes, which is what the progress callback must be told as
        // all.
        total += bytes.size();
        Attributes a;
        a.fn = name;
        a.ft = "TEXT";
        files.push_back({d.file(name), a, VMA_MODE_TEXT});
    }

    ArchiveSession s;
    ASSERT_FALSE(s.Open(d.file("a.vmarc")));
    // The whole of it, for the time it takes.
    const auto clock = [] { return std::chrono::steady_clock::now(); };
    const auto began = clock();
    std::vector<subfile *> made;
    uint64_t last = 0, heard = 0;
    // The progress callback runs on the calling thread while it waits; done must never go back.
    Failure f = s.AddAll(files, 2, [&](size_t, subfile *rec) { return made.push_back(rec), true; },
                         [&](uint64_t done, uint64_t all) {
                             EXPECT_EQ(all, total);
                             EXPECT_GE(done, last);
                             last = done;
                             ++heard;
                             return true;
                         });
    const auto whole = clock() - began;
    ASSERT_FALSE(f) << f.path;
    EXPECT_GT(heard, 0u);
    ASSERT_EQ(made.size(), 4u);
    EXPECT_TRUE(s.IsDirty());
    // Withdraw takes back all four added subfiles and, as nothing else changed, leaves the session
    // clean.
    EXPECT_FALSE(s.Withdraw(made, false));
    EXPECT_EQ(Names(s), (std::vector<std::string>{"PROFILE.EXEC.A1"}));
    EXPECT_FALSE(s.IsDirty());

    // Cancelled at the first word: the file waited for is named, none
    // after the ones added before joins the archive, and the threads stop
    // long before they would have finished.
    made.clear();
    size_t before = 0;
    auto stopped = clock();
    // The first progress report cancels; before records how many subfiles had been made by then,
    // and the failure names the file after them.
    f = s.AddAll(files, 2, [&](size_t, subfile *rec) { return made.push_back(rec), true; },
                 [&](uint64_t, uint64_t) {
                     before = made.size();
                     stopped = clock();
                     return false;
                 });
    const auto after = clock() - stopped;
    EXPECT_EQ(f.step, Step::Add);
    EXPECT_EQ(f.code, VMA_ECANCEL);
    ASSERT_LT(before, files.size());
    EXPECT_EQ(f.path, files[before].path);
    EXPECT_EQ(made.size(), before);
    // Cancelling must end the add in less than a quarter of the time the whole add took.
    EXPECT_LT(after, whole / 4);
    EXPECT_FALSE(s.Withdraw(made, false));
    EXPECT_EQ(Names(s), (std::vector<std::string>{"PROFILE.EXEC.A1"}));
    EXPECT_FALSE(s.IsDirty());

    // Reserved subfiles count as names taken until withdrawn; an Add that
    // fails leaves no change either.
    subfile *reserved = nullptr;
    // Reserve makes a subfile that Change can name; its name counts as taken until Withdraw
    // removes it.
    ASSERT_FALSE(s.Reserve(&reserved));
    ASSERT_FALSE(s.Change(reserved, [] {
        Attributes a;
        a.fn = "NEW";
        a.ft = "ONE";
        return a;
    }()));
    EXPECT_EQ(s.NameTaken("new", "one", "a1"), reserved);
    EXPECT_FALSE(s.Withdraw({reserved}, false));
    EXPECT_EQ(s.NameTaken("new", "one", "a1"), nullptr);
    EXPECT_FALSE(s.IsDirty());
    // A failed Add leaves no subfile and no dirty state.
    EXPECT_EQ(s.Add(d.file("missing"), Attributes()).code, VMA_EOPENIN);
    EXPECT_FALSE(s.IsDirty());
    // A retention put back keeps it so; a change made stays one.
    subfile *profile = s.NameTaken("PROFILE", "EXEC", "A1");
    ASSERT_FALSE(s.Retain(profile));
    Attributes renamed;
    renamed.fn = "OTHER";
    ASSERT_FALSE(s.Change(profile, renamed));
    EXPECT_TRUE(s.IsDirty());
    // Putting back the retention undoes the rename and the dirty state; the same change made
    // without a retention stays.
    s.Release(true);
    EXPECT_FALSE(s.IsDirty());
    ASSERT_FALSE(s.Change(profile, renamed));
    EXPECT_TRUE(s.IsDirty());

    // A file that gives way to ASIS where the session would not.
    WriteFile(d.file("random"), testsupport::RandomBytes(50000, 9));
    for (unsigned jobs : {1u, 2u}) {
        std::vector<ArchiveSession::NewSubfile> two(2);
        for (size_t i = 0; i < 2; ++i) {
            two[i].path = d.file("random");
            two[i].attributes.fn = "R" + std::to_string(i);
            two[i].attributes.method = std::string("LZW");
            two[i].mode = VMA_MODE_BINARY;
        }
        // Only R1 has smaller set, and this session never called SetSmallerMethod, so R0 keeps LZW
        // while R1 gives way to ASIS.
        two[1].smaller = true;
        std::vector<std::string> methods;
        ASSERT_FALSE(s.AddAll(two, jobs, [&](size_t, subfile *rec) { return methods.push_back(rec->method), true; }));
        EXPECT_EQ(methods, (std::vector<std::string>{"LZW", "ASIS"}));
    }
    s.Close();
    // Nothing in this test was committed, so the archive keeps its first bytes.
    EXPECT_EQ(ReadFile(d.file("a.vmarc")), start);
}

// Every subfile as the scan finds it, the files made on a thread of their
// own (OpenExtractEach): the same files, bytes and dates as Extract writes
// one at a time after Open, in every host encoding and line end, told in
// archive order with their sizes.
TEST(SessionExtractEach, WritesWhatExtractWrites) {
    TempDir d;
    const std::string archive = d.file("a.vmarc");
    {
        ArchiveSession s;
        ASSERT_FALSE(s.Open(archive));
        auto add = [&](const std::string &name, const std::string &bytes, char recfm, uint32_t lrecl,
                       const char *method, unsigned mode, unsigned day) {
            WriteFile(d.file(name), bytes);
            Attributes a;
            a.fn = name;
            a.ft = "X";
            a.date = plovik::Date{2003, 4, day};
            a.time = plovik::TimeOfDay{5, 6, 7};
            a.recfm = recfm;
            a.lrecl = lrecl;
            a.method = method;
            ASSERT_FALSE(s.SetMode(mode));
            const Failure f = s.Add(d.file(name), a);
            ASSERT_FALSE(f) << name << " " << f.code;
            // The host file goes once added, so the names are free to be written again on
            // extraction.
            vmi_unlink(d.file(name).c_str());
        };
        // Pieces of the big ones are handed between the threads in turn.
        add("BIG", testsupport::TextLines(900000, 1), 'V', 65535, "LZW", VMA_MODE_AUTO, 1);
        add("BIN", testsupport::RepetitiveBytes(300000, 2), 'V', 65535, "LZW", VMA_MODE_BINARY, 2);
        add("FIX", testsupport::TextLines(5000, 3), 'F', 160, "ASIS", VMA_MODE_TEXT, 3);
        add("EMPTY", "", 'V', 80, "LZW", VMA_MODE_TEXT, 4);
        add("ACCENT", "caf\xE9 cr\xE8me\n\xA4\n", 'V', 80, "LZW", VMA_MODE_TEXT, 5);
        for (int i = 0; i < 30; ++i)
            add("S" + std::to_string(i), testsupport::TextLines(100 + 500 * i, i), 'V', 65535, "LZW",
                VMA_MODE_AUTO, 6u + i % 20);
        ASSERT_FALSE(s.Commit());
    }
    for (unsigned encoding : {VMA_HOST_LATIN1, VMA_HOST_UTF8}) {
        for (unsigned ends : {VMA_LINES_LF, VMA_LINES_CRLF}) {
            SCOPED_TRACE(std::to_string(encoding) + " " + std::to_string(ends));
            plovik::OpenOptions options;
            options.encoding = encoding;
            options.line_ends = ends;
            TempDir one, each;
            ArchiveSession s;
            ASSERT_FALSE(s.Open(archive, options));
            std::vector<subfile *> records;
            ASSERT_FALSE(s.Records(records));
            std::vector<uint64_t> substituted;
            for (subfile *r : records) {
                ASSERT_FALSE(s.Extract(r, one.file(r->fn)));
                // Substitutions is read after each Extract, so it holds that subfile's own count,
                // compared with what OpenExtractEach tells below.
                substituted.push_back(s.Substitutions());
            }

            ArchiveSession t;
            std::vector<std::string> placed;
            std::vector<ArchiveSession::Extracted> told;
            // Scans and extracts in one pass: the first callback chooses each subfile's output
            // path (true to write it), the second is told how each one went.
            const Failure f = t.OpenExtractEach(
                archive, options, plovik::Existing::Refuse,
                [&](subfile *r, std::string &path) {
                    placed.push_back(r->fn);
                    path = each.file(r->fn);
                    return true;
                },
                [&](const ArchiveSession::Extracted &x) {
                    told.push_back(x);
                    return true;
                });
            ASSERT_FALSE(f) << f.path;
            ASSERT_EQ(told.size(), records.size());
            EXPECT_EQ(placed.size(), records.size());
            EXPECT_EQ(each.list(), one.list());
            for (size_t i = 0; i < records.size(); ++i) {
                const std::string name = records[i]->fn;
                SCOPED_TRACE(name);
                EXPECT_EQ(told[i].rec.fn, name);
                EXPECT_FALSE(told[i].failure);
                EXPECT_FALSE(told[i].skipped);
                EXPECT_EQ(told[i].path, each.file(name));
                EXPECT_EQ(told[i].rec.uncompressed, records[i]->uncompressed);
                EXPECT_EQ(told[i].rec.compressed, records[i]->compressed);
                EXPECT_EQ(told[i].substituted, substituted[i]);
                // EXPECT_TRUE on == keeps the large contents out of the failure message.
                EXPECT_TRUE(ReadFile(each.file(name)) == ReadFile(one.file(name)));
                EXPECT_EQ(testsupport::Mtime(each.file(name)), testsupport::Mtime(one.file(name)));
            }
            // The file's modification time is the subfile's date and time taken as local time.
            EXPECT_EQ(testsupport::Mtime(each.file("BIG")), testsupport::LocalTime(2003, 4, 1, 5, 6, 7));
        }
    }
}

// A file that cannot be made in the middle: its failure names it, it leaves
// no file, and when the caller stops nothing after it is written, though
// the decoding ran ahead; a file kept (Skip) or replaced goes on.
TEST(SessionExtractEach, AFailureNamesItsFileAndNothingAfterItIsWritten) {
    TempDir d;
    const std::string archive = d.file("a.vmarc");
    std::string bytes;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("F" + std::to_string(i));
        bytes += testsupport::TextSubfile(names.back(), "X", {"line of " + names.back(), std::string(2000, 'x')}, 'V',
                                           65535);
    }
    WriteFile(archive, bytes);
    const struct {
        const char *what;
        bool folder;  // a folder at the third file's path, else a file
        plovik::Existing existing;
        int code;
        bool skipped;
    } cases[] = {
        {"folder", true, plovik::Existing::Replace, VMA_EOPENOUT, false},
        {"file kept", false, plovik::Existing::Refuse, VMA_EEXIST, false},
        {"file skipped", false, plovik::Existing::Skip, VMA_OK, true},
        {"file replaced", false, plovik::Existing::Replace, VMA_OK, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        // F2 is the third subfile, blocked by a folder or an existing file.
        const std::string blocked = out.file("F2");
        if (c.folder)
            ASSERT_EQ(vmi_mkdir(blocked.c_str()), 0);
        else
            WriteFile(blocked, "mine");
        ArchiveSession s;
        std::vector<ArchiveSession::Extracted> told;
        const Failure f = s.OpenExtractEach(
            archive, {}, c.existing,
            [&](subfile *r, std::string &path) {
                path = out.file(r->fn);
                return true;
            },
            [&](const ArchiveSession::Extracted &x) {
                told.push_back(x);
                // The report callback returns false on a failure, which stops the run after the
                // blocked file.
                return !x.failure;
            });
        EXPECT_EQ(testsupport::UnnamedFileIn(out.path()), "");
        // A folder, or a file with Refuse, fails the third extraction; the caller's stop then ends
        // the run with VMA_ECANCEL.
        if (c.code != VMA_OK) {
            EXPECT_EQ(f.code, VMA_ECANCEL);
            ASSERT_EQ(told.size(), 3u);
            EXPECT_EQ(told[2].failure.step, Step::Extract);
            EXPECT_EQ(told[2].failure.code, c.code);
            EXPECT_EQ(told[2].failure.path, blocked);
            EXPECT_EQ(std::string(told[2].rec.fn), "F2");
            // Only F0 and F1 are written, and F2 is the file or folder that was there before.
            EXPECT_EQ(out.list(), (std::vector<std::string>{"F0", "F1", "F2"}));
            if (!c.folder) {
                EXPECT_EQ(ReadFile(blocked), "mine");
            }
            continue;
        }
        EXPECT_FALSE(f) << f.path;
        ASSERT_EQ(told.size(), names.size());
        EXPECT_EQ(told[2].skipped, c.skipped);
        EXPECT_EQ(out.list().size(), names.size());
        // Skip keeps "mine"; Replace writes F2's two lines with line feeds.
        EXPECT_EQ(ReadFile(blocked), c.skipped ? "mine" : "line of F2\n" + std::string(2000, 'x') + "\n");
    }
}
