// The unified difference of two texts: hunks, their context and their
// line ranges as diff -u writes them.
#include "compare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Compare, UnifiedDiff) {
    std::vector<std::string> ten;
    for (int i = 1; i <= 10; ++i)
        ten.push_back(std::to_string(i));
    std::vector<std::string> edited = ten;
    edited[1] = "two";   // line 2
    edited[9] = "ten";   // line 10: more than twice the context away, another hunk
    std::vector<std::string> near = ten;
    near[1] = "two";
    near[8] = "nine";  // 6 common lines between: one hunk
    struct Case {
        std::vector<std::string> a, b;
        std::string hunks;
    };
    const Case cases[] = {
        {ten, ten, ""},
        {ten, edited,
         "@@ -1,5 +1,5 @@\n 1\n-2\n+two\n 3\n 4\n 5\n"
         "@@ -7,4 +7,4 @@\n 7\n 8\n 9\n-10\n+ten\n"},
        {ten, near, "@@ -1,10 +1,10 @@\n 1\n-2\n+two\n 3\n 4\n 5\n 6\n 7\n 8\n-9\n+nine\n 10\n"},
        // Everything added, everything deleted: the empty side's range.
        {{}, {"a", "b"}, "@@ -0,0 +1,2 @@\n+a\n+b\n"},
        {{"a", "b"}, {}, "@@ -1,2 +0,0 @@\n-a\n-b\n"},
        // One line: its number alone.
        {{"a"}, {"b"}, "@@ -1 +1 @@\n-a\n+b\n"},
        // Added at the end: the context before it.
        {{"1", "2", "3", "4", "5"}, {"1", "2", "3", "4", "5", "6"}, "@@ -3,3 +3,4 @@\n 3\n 4\n 5\n+6\n"},
    };
    for (const Case &c : cases) {
        const std::string got = plovik::UnifiedDiff(c.a, c.b, "A", "B");
        EXPECT_EQ(got, c.hunks.empty() ? "" : "--- A\n+++ B\n" + c.hunks);
    }
}

}  // namespace
