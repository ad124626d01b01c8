// Searching subfiles' decoded text: lines cut between the pieces decoding
// hands out, every match of a line, characters beyond ASCII, stopping.
#include "archive_builder.h"
#include "search.h"
#include "session.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Compiles the options and fails the calling test with the error text if that yields no pattern;
// the error offset is not used here, and a null pointer comes back on failure.
std::shared_ptr<const plovik::SearchPattern> Compiled(const plovik::SearchOptions &o) {
    std::string error;
    size_t offset = 0;
    auto p = plovik::SearchPattern::Compile(o, error, offset);
    EXPECT_TRUE(p) << error;
    return p;
}

TEST(Search, EveryLineOfALargeSubfileOnce) {
    // Far more than one piece of decoded text: lines are cut between pieces.
    std::vector<std::string> lines;
    std::vector<uint64_t> expected;
    for (int i = 0; i < 20000; ++i) {
        lines.push_back("record " + std::to_string(i) + (i % 7 == 3 ? " CALL DIAG 8" : " nothing here"));
        if (i % 7 == 3)
            expected.push_back(static_cast<uint64_t>(i) + 1);
    }
    TempDir d;
    const std::string path = d.file("big.vmarc");
    // The binary subfile has two leading bytes ahead of the encoded words, so it is taken as
    // binary, yet its text still holds one match (checked at the end).
    WriteFile(path, testsupport::TextSubfile("BIG", "EXEC", lines, 'V', 200) +
                        testsupport::BinarySubfile("BIN", "DATA",
                                                   std::string("\x00\xFF", 2) + testsupport::Ebcdic("DIAG 8")));
    plovik::ArchiveSession session;
    ASSERT_FALSE(session.Open(path));
    std::vector<subfile *> records;
    session.Records(records);
    ASSERT_EQ(records.size(), 2u);

    plovik::SearchOptions o;
    // With ignore_case the pattern matches the upper-case words; the $ anchors it, so only a
    // line's end can match.
    o.pattern = "diag\\s+8$";
    o.ignore_case = true;
    plovik::LineMatcher matcher(Compiled(o));
    std::vector<uint64_t> found;
    plovik::SubfileFound result;
    ASSERT_FALSE(plovik::SearchSubfile(
        session, records[0], matcher, {},
        [&](const plovik::FoundLine &l) {
            found.push_back(l.line);
            EXPECT_EQ(l.text, lines[l.line - 1]);
            // A span is a [begin, end) pair of byte offsets into the line; the matched words take
            // six characters at the line's end, so the only span is (size - 6, size).
            EXPECT_EQ(l.spans, (std::vector<std::pair<size_t, size_t>>{{l.text.size() - 6, l.text.size()}}));
            return true;
        },
        result));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(result.lines, expected.size());
    EXPECT_FALSE(result.binary);
    // Searching must leave the session's mode as it was.
    EXPECT_EQ(session.Mode(), unsigned(VMA_MODE_AUTO));

    // Stopped by the caller, and by the bound.
    found.clear();
    plovik::SubfileSearch bounded;
    // At most five matching lines; the callback below stops sooner, at three.
    bounded.max_lines = 5;
    ASSERT_FALSE(plovik::SearchSubfile(
        session, records[0], matcher, bounded,
        [&](const plovik::FoundLine &l) { return found.push_back(l.line), found.size() < 3; }, result));
    EXPECT_EQ(found, std::vector<uint64_t>(expected.begin(), expected.begin() + 3));
    EXPECT_TRUE(result.stopped);
    ASSERT_FALSE(plovik::SearchSubfile(
        session, records[0], matcher, bounded, [](const plovik::FoundLine &) { return true; }, result));
    // With a callback that never stops, the bound ends the search at five lines and still sets
    // stopped.
    EXPECT_EQ(result.lines, 5u);
    EXPECT_TRUE(result.stopped);

    // Cancelled through the session's progress, though nothing is found.
    bool cancel = false;
    plovik::OpenOptions cancelling;
    // The flag is set only after Open, so opening succeeds and the cancel comes from the progress
    // reports made while decoding for the search.
    cancelling.progress = [&cancel](uint64_t, uint64_t) { return !cancel; };
    plovik::ArchiveSession other;
    ASSERT_FALSE(other.Open(path, cancelling));
    other.Records(records);
    cancel = true;
    plovik::SearchOptions none;
    none.pattern = "no such text";
    plovik::LineMatcher nothing(Compiled(none));
    // Cancelling is reported at the Extract step, even though the pattern matches no line and the
    // callback never runs.
    const plovik::Failure f = plovik::SearchSubfile(
        other, records[0], nothing, {}, [](const plovik::FoundLine &) { return ADD_FAILURE(), true; }, result);
    EXPECT_EQ(f.step, plovik::Step::Extract);
    EXPECT_EQ(f.code, VMA_ECANCEL);
    // The records vector holds the other session's subfiles now; this reloads the first session's.
    session.Records(records);

    // A binary subfile is searched as text and its lines are not handed out.
    ASSERT_FALSE(plovik::SearchSubfile(
        session, records[1], matcher, {}, [](const plovik::FoundLine &) { return ADD_FAILURE(), true; }, result));
    EXPECT_TRUE(result.binary);
    // The one matching line in the binary subfile is counted, though none is handed to the
    // callback.
    EXPECT_EQ(result.lines, 1u);
}

TEST(Search, MatchesOfALine) {
    struct Case {
        plovik::SearchOptions options;
        std::string line;
        std::vector<std::pair<size_t, size_t>> spans;  // empty: no match
    };
    // utf8 defaults to true; only the last case searches bytes.
    auto opts = [](std::string pattern, bool fixed, bool icase, bool word, bool utf8 = true) {
        plovik::SearchOptions o;
        o.pattern = std::move(pattern);
        o.fixed = fixed;
        o.ignore_case = icase;
        o.whole_word = word;
        o.utf8 = utf8;
        return o;
    };
    const Case cases[] = {
        {opts("l+", false, false, false), "hello world", {{2, 4}, {9, 10}}},
        // Empty matches between the others.
        {opts("x*", false, false, false), "axxb", {{0, 0}, {1, 3}, {3, 3}, {4, 4}}},
        {opts("a.c(", true, false, false), "xa.c(y", {{1, 5}}},
        {opts("a.c", true, false, false), "abc", {}},
        {opts("-x", false, false, true), "a -x b -xy", {{2, 4}}},
        {opts("ab", false, false, true), "ab_ ab", {{4, 6}}},
        // Characters beyond ASCII: their case, and words of them.
        {opts("\xC3\x84rger", false, true, false), "viel \xC3\xA4RGER", {{5, 11}}},
        {opts("rger", false, false, true), "\xC3\xA4rger rger", {{7, 11}}},
        // Bytes, one per character.
        {opts("\xC4.", false, false, false, false), "x\xC4y", {{1, 3}}},
    };
    for (const Case &c : cases) {
        plovik::LineMatcher m(Compiled(c.options));
        std::vector<std::pair<size_t, size_t>> spans;
        // Match returns whether the line holds any match and fills spans with every match, empty
        // ones included; in "axxb" there is an empty match at 3, right after the match 1..3, and
        // another at 4, the line's end.
        EXPECT_EQ(m.Match(c.line.data(), c.line.size(), &spans), !c.spans.empty()) << c.options.pattern;
        EXPECT_EQ(spans, c.spans) << c.options.pattern;
    }
    std::string error;
    size_t offset = 0;
    // An unmatched ')' fails the compile, and offset 1 points at it.
    EXPECT_FALSE(plovik::SearchPattern::Compile(opts("a)", false, false, false), error, offset));
    EXPECT_EQ(error, "unmatched closing parenthesis");
    EXPECT_EQ(offset, 1u);
}

}  // namespace
