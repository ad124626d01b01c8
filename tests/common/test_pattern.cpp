/*
 * Checks the plovik wildcard matchers on wide strings, whole texts first and then a subfile's fn,
 * ft and fm fields; matching ignores letter case, accented letters included.
 */
#include "pattern.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Pattern, Wildcards) {
    // A star may match nothing, while a question mark needs exactly one character; the last row
    // pairs a long run of stars with a text that lacks the final x.
    const struct {
        const wchar_t *pattern, *text;
        bool match;
    } cases[] = {
        {L"profile.exec", L"PROFILE.EXEC", true},
        {L"*.exec", L"PROFILE.EXEC", true},
        {L"*.exec", L"PROFILE.EXEC.A1", false},
        {L"*", L"", true},
        {L"?", L"", false},
        {L"prof?le.*", L"PROFILE.EXEC", true},
        {L"prof?le.*", L"PROFLE.EXEC", false},
        {L"*a*b*c", L"xaxbxcxc", true},
        {L"*a*b*c", L"xaxbxcxd", false},
        {L"a**", L"a", true},
        {L"caf\u00e9.*", L"CAF\u00c9.DATA", true},
        {L"$*", L"$SORRY.$FILE", true},
        {L"*.*.*", L"A.B", false},
        {L"**************************x", L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaay", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(plovik::WildcardMatch(c.pattern, c.text), c.match) << c.pattern << L" " << c.text;
}

TEST(Pattern, NamesMatchWithOrWithoutTheMode) {
    subfile r{};
    std::strcpy(r.fn, "PROFILE");
    std::strcpy(r.ft, "EXEC");
    std::strcpy(r.fm, "A1");
    // The mode may be left off but the type may not, so profile alone fails, and one question mark
    // cannot cover the seven letters of PROFILE.
    for (const wchar_t *p : {L"profile.exec", L"Profile.Exec.a1", L"*.exec", L"*.*.a?", L"*", L"*.a1"})
        EXPECT_TRUE(plovik::NameMatches(&r, p)) << p;
    for (const wchar_t *p : {L"profile", L"*.exec.b1", L"profile.exe", L"?.exec"})
        EXPECT_FALSE(plovik::NameMatches(&r, p)) << p;
}

}  // namespace

namespace {

TEST(Pattern, FilterFindsPiecesOfTheName) {
    subfile r{};
    std::strcpy(r.fn, "PROFILE");
    std::strcpy(r.ft, "EXEC");
    std::strcpy(r.fm, "A1");
    for (const wchar_t *t : {L"", L"prof", L"EXEC", L"a1", L"file.ex", L"p*c", L"pr?f", L"*", L"profile.exec.a1"})
        EXPECT_TRUE(plovik::FilterMatches(&r, t)) << t;
    for (const wchar_t *t : {L"profiles", L"b1", L"z*", L"exec.b", L"pr??f"})
        EXPECT_FALSE(plovik::FilterMatches(&r, t)) << t;
}

}  // namespace
