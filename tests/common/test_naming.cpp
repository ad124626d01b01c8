// The text logic shared by the window and plovik-cli: output names, cell
// texts, the sort order and the archive file filter.
#include "naming.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fnmatch.h>
#endif

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a zeroed record (release and time of day 0) with fixed defaults: version 1, LZW, record
// length 80, 2021-03-04, format V; snprintf cuts names longer than their fields.
subfile Record(const char *fn, const char *ft, const char *fm) {
    subfile r{};
    r.version = 1;
    std::strcpy(r.method, "LZW");
    std::snprintf(r.fn, sizeof r.fn, "%s", fn);
    std::snprintf(r.ft, sizeof r.ft, "%s", ft);
    std::snprintf(r.fm, sizeof r.fm, "%s", fm);
    r.lrecl = 80;
    r.year = 2021;
    r.month = 3;
    r.day = 4;
    r.recfm = 'V';
    return r;
}

// Lower-case placeholders give lower-case text, upper-case ones keep the archive's case; anything
// else, including "%%" and a lone '%', is copied as written.
TEST(OutputName, PlaceholdersAndLiteralPercents) {
    const subfile r = Record("PROFILE", "EXEC", "A1");
    struct Case {
        const wchar_t *pattern, *expected;
    } cases[] = {
        {L"%n.%t.%m", L"profile.exec.a1"},
        {L"%N.%T.%M", L"PROFILE.EXEC.A1"},
        {L"%N.%T", L"PROFILE.EXEC"},
        {L"%x-%n", L"%x-profile"},   // unknown placeholder kept as written
        {L"%%n", L"%%n"},            // %% stays %%, the n is then literal
        {L"%n%", L"profile%"},       // a trailing % is kept once
        {L"%", L"%"},
        {L"", L""},
        {L"out/%n", L"out/profile"}, // separators typed into the pattern stay
    };
    for (const auto &c : cases)
        EXPECT_EQ(plovik::OutputName(c.pattern, &r), c.expected) << c.pattern;
}

// Case conversion also covers Latin-1 bytes above 0x7F: 0xC4 becomes ä with %n and 0xE9 becomes É
// with %T.
TEST(OutputName, Latin1NamesAreCaseConverted) {
    const subfile r = Record("\xC4RGER", "\xE9t\xE9", "A1");  // ÄRGER été
    EXPECT_EQ(plovik::OutputName(L"%n.%T", &r), L"\u00E4rger.\u00C9T\u00C9");
}

// A name from the archive must never lead out of the target directory.
TEST(OutputName, NamesCannotEscapeTheDirectory) {
    // A '/' or '\' in a name becomes '_', and a name part that is exactly "." or ".." becomes
    // underscores, while longer runs of dots stay.
    struct Case {
        const char *fn, *ft;
        const wchar_t *expected;
    } cases[] = {
        {"A/B", "EXEC", L"a_b.exec"},
        {"..", "..", L"__.__"},
        {".", "X", L"_.x"},
        {"..\\..", "Y", L".._...y"},    // one component, not a way up
        {"...", "Z", L"....z"},         // three dots are an ordinary name
    };
    for (const auto &c : cases) {
        const subfile r = Record(c.fn, c.ft, "A1");
        EXPECT_EQ(plovik::OutputName(L"%n.%t", &r), c.expected) << c.fn;
    }
    // With %n alone, ".." would be the whole output name, so it too becomes "__".
    const subfile dots = Record("..", "EXEC", "A1");
    EXPECT_EQ(plovik::OutputName(L"%n", &dots), L"__");
    // CMS allows ':' in names.  On Windows it would name a stream of the
    // file before it, and NUL the device: the name is changed there.
    const subfile colon = Record("A:B", "EXEC", "A1"), device = Record("NUL", "EXEC", "A1");
#ifdef _WIN32
    EXPECT_EQ(plovik::OutputName(L"%n.%t", &colon), L"a_b.exec");
    EXPECT_EQ(plovik::OutputName(L"%N", &device), L"_NUL");
#else
    EXPECT_EQ(plovik::OutputName(L"%n.%t", &colon), L"a:b.exec");
    EXPECT_EQ(plovik::OutputName(L"%N", &device), L"NUL");
#endif
}

// Every column at once: the date is zero-padded, the compressed size goes past 32 bits and is
// printed in full, and V.R joins version 1 and release 2 as "1.2".
TEST(FormatCell, EveryColumn) {
    subfile r = Record("PROFILE", "EXEC", "A1");
    r.year = 1998;
    r.month = 1;
    r.day = 2;
    r.hour = 3;
    r.minute = 4;
    r.second = 5;
    r.lrecl = 65535;
    r.compressed = 5000000000LL;  // beyond 32 bits
    r.uncompressed = 123;
    r.release = 2;
    r.type = VMA_TYPE_BINARY;
    const char *expected[plovik::kColumns] = {"PROFILE", "EXEC", "A1", "1998/01/02 03:04:05", "V", "65535",
                                              "5000000000", "123", "1.2", "LZW", "Binary"};
    for (int c = 0; c < plovik::kColumns; ++c)
        EXPECT_EQ(plovik::FormatCell(&r, c), expected[c]) << "column " << c;
    // Columns outside 0 to kColumns - 1 give empty text rather than failing.
    EXPECT_EQ(plovik::FormatCell(&r, -1), "");
    EXPECT_EQ(plovik::FormatCell(&r, plovik::kColumns), "");

    // Only columns 5 to 7 (Lrecl, Compressed, Uncompressed) are right-aligned.
    const char *titles[] = {"Fn", "Ft", "Fm", "Date", "Recfm", "Lrecl", "Compressed", "Uncompressed", "V.R",
                            "Method", "Type"};
    for (int c = 0; c < plovik::kColumns; ++c) {
        EXPECT_STREQ(plovik::kColumnTitles[c], titles[c]);
        EXPECT_EQ(plovik::kColumnRight[c], c >= 5 && c <= 7) << "column " << c;
    }
}

// Only type codes 0 to 2 have texts; code 7 gives empty text in the Type column as well.
TEST(FormatCell, TypeTexts) {
    EXPECT_STREQ(plovik::TypeText(0), "Unknown");
    EXPECT_STREQ(plovik::TypeText(1), "Text");
    EXPECT_STREQ(plovik::TypeText(2), "Binary");
    EXPECT_STREQ(plovik::TypeText(3), "");
    subfile r = Record("A", "B", "A1");
    r.type = 7;
    EXPECT_EQ(plovik::FormatCell(&r, 10), "");
}

// Each Latin-1 byte is the code point of the same value; back from wide text, a character beyond
// 0xFF such as € becomes '?'.
TEST(Latin1, ToUtf8AndWide) {
    EXPECT_EQ(plovik::Latin1ToUtf8("A\xE9\xFF"), "A\xC3\xA9\xC3\xBF");
    EXPECT_EQ(plovik::Latin1ToWide("\xE9"), L"\u00E9");
    EXPECT_EQ(plovik::WideToLatin1(L"\u00E9\u20AC"), "\xE9?");
}

// Sign of the comparison for ascending key (column + 1).
int Order(const subfile &a, const subfile &b, int column) {
    // Keys are column + 1, negative for descending; the descending result must be the exact
    // negation, and the result is then reduced to -1, 0 or 1.
    int r = plovik::CompareRecords(&a, &b, column + 1);
    EXPECT_EQ(plovik::CompareRecords(&a, &b, -(column + 1)), -r) << "descending must reverse, column " << column;
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

TEST(CompareRecords, AscendingPerColumnAndReversedDescending) {
    subfile a = Record("alpha", "exec", "a1"), b = Record("BETA", "EXEC", "A1");
    EXPECT_EQ(Order(a, b, 0), -1);             // alpha < BETA, regardless of case
    EXPECT_EQ(Order(a, b, 1), 0);              // exec == EXEC
    EXPECT_EQ(Order(a, b, 2), 0);
    b = Record("ALPHA", "DATA", "B1");
    EXPECT_EQ(Order(a, b, 0), 0);
    EXPECT_EQ(Order(a, b, 1), 1);
    EXPECT_EQ(Order(a, b, 2), -1);
    // Letters fold to lower case, so '_' (0x5F) sorts before them.
    EXPECT_EQ(Order(Record("A_B", "X", "A1"), Record("ABC", "X", "A1"), 0), -1);

    // Each step below changes only the field of the column compared, so that field alone decides
    // the result.
    a.recfm = 'F';
    b.recfm = 'V';
    EXPECT_EQ(Order(a, b, 4), -1);
    a.lrecl = 65535;
    b.lrecl = 80;
    // Record lengths compare as numbers: 65535 > 80, although "65535" would sort before "80" as
    // text.
    EXPECT_EQ(Order(a, b, 5), 1);
    a.compressed = 5000000000LL;
    b.compressed = 1;
    EXPECT_EQ(Order(a, b, 6), 1);
    a.uncompressed = 1;
    b.uncompressed = 2;
    EXPECT_EQ(Order(a, b, 7), -1);
    std::strcpy(a.method, "asis");
    std::strcpy(b.method, "LZW");
    // Methods compare without case: 'a' (0x61) is above 'L' (0x4C) as a byte, yet "asis" sorts
    // first.
    EXPECT_EQ(Order(a, b, 9), -1);
    a.type = VMA_TYPE_BINARY;
    b.type = VMA_TYPE_TEXT;
    // The type sorts by its code, not its text: "Binary" would precede "Text" alphabetically, yet
    // the result is 1.
    EXPECT_EQ(Order(a, b, 10), 1);
}

// Column 8 weighs the version first and the release only between equal versions.
TEST(CompareRecords, VersionThenRelease) {
    subfile v10 = Record("A", "B", "A1"), v12 = v10, v20 = v10;
    v12.release = 2;
    v20.version = 2;
    EXPECT_EQ(Order(v10, v12, 8), -1);
    EXPECT_EQ(Order(v12, v20, 8), -1);  // the version outweighs any release
    EXPECT_EQ(Order(v12, v12, 8), 0);
}

TEST(CompareRecords, DatesAreChronological) {
    auto At = [](int y, int mo, int d, int h, int mi, int s) {
        subfile r = Record("A", "B", "A1");
        r.year = y;
        r.month = mo;
        r.day = d;
        r.hour = h;
        r.minute = mi;
        r.second = s;
        return r;
    };
    // Dates compare as points in time: 31 January is before 1 February although 31 > 1.
    EXPECT_EQ(Order(At(2021, 1, 31, 23, 59, 59), At(2021, 2, 1, 0, 0, 0), 3), -1);  // not by day number
    EXPECT_EQ(Order(At(1999, 12, 31, 0, 0, 0), At(2000, 1, 1, 0, 0, 0), 3), -1);
    EXPECT_EQ(Order(At(2021, 3, 4, 5, 6, 8), At(2021, 3, 4, 5, 6, 7), 3), 1);
    EXPECT_EQ(Order(At(2020, 2, 29, 12, 0, 0), At(2020, 2, 29, 12, 0, 0), 3), 0);
    // A day past the month's end rolls over: 31 Feb 2021 is 3 March.
    EXPECT_EQ(Order(At(2021, 2, 31, 0, 0, 0), At(2021, 3, 3, 0, 0, 0), 3), 0);
    EXPECT_EQ(Order(At(1900, 1, 1, 0, 0, 0), At(2099, 12, 31, 0, 0, 0), 3), -1);
}

// Keys 0, ±12 and 100 fall outside ±1 to ±11, so every pair compares equal.
TEST(CompareRecords, KeyOutOfRangeMakesAllEqual) {
    const subfile a = Record("A", "B", "A1"), b = Record("Z", "Z", "Z9");
    for (long key : {0L, 12L, -12L, 100L})
        EXPECT_EQ(plovik::CompareRecords(&a, &b, key), 0) << key;
}

// Each entry is trimmed, loses one leading '*' and one '.', and is written as "*.ext;"; empty
// entries are skipped, and no entries at all give an empty filter.
TEST(ArchiveFilter, BuiltFromExtensions) {
    struct Case {
        const wchar_t *extensions, *expected;
    } cases[] = {
        {L".vma;.vmarc", L"VMARC Hives|*.vma;*.vmarc;|"},
        {L" *.vma ; vmarc;;", L"VMARC Hives|*.vma;*.vmarc;|"},
        {L"vma", L"VMARC Hives|*.vma;|"},
        {L" ; ;\t", L""},
        {L"", L""},
        {L"**.x", L"VMARC Hives|*.*.x;|"},  // only one '*' and one '.' are removed
    };
    for (const auto &c : cases)
        EXPECT_EQ(plovik::ArchiveFilter(c.extensions), c.expected) << c.extensions;
}

TEST(ArchiveFilter, AnyCaseForCaseSensitiveDialogs) {
#ifdef _WIN32
    GTEST_SKIP() << "matches with POSIX fnmatch (the case-sensitive dialogs are GTK's)";
#else
    // With true each letter becomes a bracket of both cases, while digits such as the '2' stay as
    // they are.
    EXPECT_EQ(plovik::ArchiveFilter(L".vma;.vmarc2", true), L"VMARC Hives|*.[vV][mM][aA];*.[vV][mM][aA][rR][cC]2;|");
    // The patterns as a case-sensitive file dialog matches them.
    const std::wstring filter = plovik::ArchiveFilter(L".vma;.vmarc", true);
    // Cutting 12 characters ("VMARC Hives|") off the front and the final '|' leaves the patterns
    // each ending in ';', as the loop below expects.
    const std::string patterns = plovik::WideToLatin1(filter.substr(12, filter.size() - 13));
    for (const char *name : {"VM86F155.VMARC", "pforth.vmarc", "tools.Vma", "x.vmarc"}) {
        bool matched = false;
        for (size_t start = 0, semi; (semi = patterns.find(';', start)) != std::string::npos; start = semi + 1)
            matched = matched || fnmatch(patterns.substr(start, semi - start).c_str(), name, 0) == 0;
        EXPECT_TRUE(matched) << name;
    }
    // The bracketed pattern still rejects a name with another extension.
    EXPECT_NE(fnmatch("*.[vV][mM][aA]", "notes.txt", 0), 0);
#endif
}

}  // namespace
