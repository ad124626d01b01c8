// The Properties dialog's time text: whatever a locale's "%X" shows must be
// read back as the same time.
#include "timetext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(TimeText, ReadsTheFormsLocalesWrite) {
    TimeForm iso;  // hour, minute, second; no AM/PM words
    TimeForm us;
    us.am = "AM", us.pm = "PM";
    TimeForm zh;
    zh.am = L"\u4e0a\u5348", zh.pm = L"\u4e0b\u5348";
    TimeForm sFirst;  // a form that writes the seconds first
    sFirst.order[0] = 2, sFirst.order[1] = 1, sFirst.order[2] = 0;
    struct Case {
        const wchar_t *text;
        const TimeForm &form;
        unsigned h, m, s;
    } cases[] = {
        {L"14:03:05", iso, 14, 3, 5},
        {L"02:03:05 PM", us, 14, 3, 5},
        {L"12:00:00 AM", us, 0, 0, 0},
        {L"12:30:00 PM", us, 12, 30, 0},
        {L"2:03 pm", us, 14, 3, 0},  // typed: no seconds, small letters
        {L"14\u65f603\u520605\u79d2", zh, 14, 3, 5},                    // zh_CN
        {L"\u4e0b\u534802\u65f603\u520605\u79d2", zh, 14, 3, 5},        // a 12-hour variant
        {L"\u06f1\u06f4:\u06f0\u06f3:\u06f0\u06f5", iso, 14, 3, 5},     // Persian digits
        {L"05.03.14", sFirst, 14, 3, 5},
        {L"noon", iso, 12, 0, 0},  // no numbers: wxDateTime's own reading
        {L"25:61:00", iso, 25, 61, 0},  // out of range: left to the library to refuse
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(wxString(c.text).utf8_str().data());
        unsigned h = 99, m = 99, s = 99;
        ASSERT_TRUE(ParseTimeOfDay(c.text, c.form, h, m, s));
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
    }
    unsigned h, m, s;
    EXPECT_FALSE(ParseTimeOfDay("", iso, h, m, s));
    EXPECT_FALSE(ParseTimeOfDay("soon", iso, h, m, s));
}

// In every locale of this list the machine has, each time survives being
// shown and read back.  C always exists; scripts/deps.sh makes the others.
TEST(TimeText, RoundTripsInEveryInstalledLocale) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char *locales[] = {"C", "de_DE.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8", "ko_KR.UTF-8",
                             "fa_IR.UTF-8", "ar_EG.UTF-8"};
    const unsigned times[][3] = {{0, 0, 0}, {0, 59, 1}, {11, 59, 59}, {12, 0, 0}, {12, 30, 45}, {13, 4, 5}, {23, 59, 59}};
    int tried = 0;
    for (const char *name : locales) {
        if (!std::setlocale(LC_ALL, name))
            continue;
        ++tried;
        const TimeForm form = CurrentTimeForm();
        for (const auto &t : times) {
            const wxString text = FormatTimeOfDay(int(t[0]), int(t[1]), int(t[2]));
            SCOPED_TRACE(std::string(name) + ": " + text.utf8_str().data());
            unsigned h = 99, m = 99, s = 99;
            ASSERT_TRUE(ParseTimeOfDay(text, form, h, m, s));
            EXPECT_EQ(h, t[0]);
            EXPECT_EQ(m, t[1]);
            EXPECT_EQ(s, t[2]);
        }
    }
    std::setlocale(LC_ALL, saved.c_str());
    std::printf("time text checked in %d locale(s)\n", tried);
    EXPECT_GE(tried, 1);
}

}  // namespace
