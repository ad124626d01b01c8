// The shared code's translation helpers: filling a translated format, the
// UTF-8 of catalogs as wide text, and the English fallback without a
// translator.
#include "intl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Intl, FillReplacesEachPlaceholderInTurn) {
    EXPECT_EQ(plovik::Fill("rule %s, '%s': %s", {"2", "EXEC V", "two methods"}), "rule 2, 'EXEC V': two methods");
    // Values may hold "%s" themselves; a placeholder without a value stays.
    EXPECT_EQ(plovik::Fill("%s and %s", {"100%s"}), "100%s and %s");
    EXPECT_EQ(plovik::Fill("50% of %s%", {"x"}), "50% of x%");
    // A translation may number them to change their order.
    EXPECT_EQ(plovik::Fill("%2$s: %1$s", {"a", "b"}), "b: a");
}

TEST(Intl, Utf8AndWideTextRoundTrip) {
    const std::string text = "gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E";  // "grüße € 𝄞"
    const std::wstring wide = plovik::Utf8ToWide(text);
    EXPECT_EQ(wide.substr(0, 7), L"gr\u00FC\u00DFe \u20AC");
    EXPECT_EQ(plovik::WideToUtf8(wide), text);
    // Each byte of a sequence cut short becomes a replacement character.
    EXPECT_EQ(plovik::Utf8ToWide("ab\xE2\x82"), std::wstring(L"ab\uFFFD\uFFFD"));
}

TEST(Intl, WithoutATranslatorTextsStayEnglish) {
    EXPECT_EQ(plovik::Tr("file mode"), "file mode");
    EXPECT_EQ(plovik::Tr(""), "");
    EXPECT_EQ(plovik::TrN("%s subfile", "%s subfiles", 1), "%s subfile");
    EXPECT_EQ(plovik::TrN("%s subfile", "%s subfiles", 0), "%s subfiles");
}

}  // namespace
