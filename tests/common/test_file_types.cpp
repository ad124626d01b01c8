// The file-type rules: reading and writing their text, the built-in table,
// finding the rule of a file type, and reading the user's table as
// plovik-cli does.
#include "file_types.h"

#include "archive_builder.h"
#include "vmarc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(FileTypes, TheBuiltInTableGivesCmsFormats) {
    std::vector<plovik::FileTypeRule> rules;
    std::string error;
    ASSERT_TRUE(plovik::ParseFileTypeRules(plovik::kDefaultFileTypeRules, rules, &error)) << error;
    const struct {
        const char *ft;
        char recfm;
        uint32_t lrecl;
    } cases[] = {{"ASSEMBLE", 'F', 80}, {"copy", 'F', 80}, {"MACRO", 'F', 80},    {"COBOL", 'F', 80},
                 {"FORTRAN", 'F', 80},  {"PLI", 'F', 80},  {"LISTING", 'F', 133}, {"EXEC", 'V', 0},
                 {"REXX", 'V', 0},      {"C", 'V', 0},     {"H", 'V', 0},         {"SCRIPT", 'V', 0},
                 {"HTML", 'V', 0}};
    for (const auto &c : cases) {
        const plovik::FileTypeRule *rule = plovik::FindFileTypeRule(rules, c.ft);
        ASSERT_NE(rule, nullptr) << c.ft;
        EXPECT_EQ(rule->recfm, c.recfm) << c.ft;
        EXPECT_EQ(rule->lrecl, c.lrecl) << c.ft;
    }
    EXPECT_EQ(plovik::FindFileTypeRule(rules, "TXT"), nullptr);
    EXPECT_EQ(plovik::FindFileTypeRule(rules, "ASSEMBLX"), nullptr);
}

TEST(FileTypes, RulesReadAndWrittenAndTheFirstMatchDecides) {
    std::vector<plovik::FileTypeRule> rules;
    // The text mixes lower case, leading blanks, newlines, a blank line and a space before ';',
    // and still yields exactly three rules, so newlines and blanks only separate words and ';'
    // ends a rule.
    ASSERT_TRUE(plovik::ParseFileTypeRules("  data* f 80 asis binary ;\nDATA V\n\n;x?? v lzw text 100", rules));
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(plovik::FormatFileTypeRules(rules), "DATA* F 80 ASIS BINARY; DATA V; X?? V 100 LZW TEXT");
    // "DATA" fits both "DATA*" (the '*' matching nothing) and the later "DATA V"; the first rule
    // wins, giving ASIS and binary mode.
    const plovik::FileTypeRule *r = plovik::FindFileTypeRule(rules, "DATA");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->method, "ASIS");
    EXPECT_EQ(r->mode, VMA_MODE_BINARY);
    r = plovik::FindFileTypeRule(rules, "XYZ");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->lrecl, 100u);
    EXPECT_EQ(r->mode, VMA_MODE_TEXT);
    EXPECT_EQ(plovik::FindFileTypeRule(rules, "XY"), nullptr);
    // Empty text is a valid, empty table, and the vector is replaced, not appended to: it held
    // three rules just before.
    EXPECT_TRUE(plovik::ParseFileTypeRules("", rules));
    EXPECT_TRUE(rules.empty());

    // Each message names the failing rule by its 1-based position and its text as written, e.g.
    // the second rule of "EXEC V; A.B V".
    const struct {
        const char *text, *error;
    } bad[] = {
        {"ASSEMBLE F", "rule 1, 'ASSEMBLE F': F needs a record length"},
        {"EXEC V; A.B V", "rule 2, 'A.B V': '.' cannot be part of a file type"},
        {"EXEC", "rule 1, 'EXEC': a record format (F or V) must follow the file type"},
        {"EXEC U", "rule 1, 'EXEC U': 'U' is not a record format (F or V)"},
        {"EXEC F 0", "rule 1, 'EXEC F 0': '0' is not a record length (1 to 65535)"},
        {"EXEC F 65536", "rule 1, 'EXEC F 65536': '65536' is not a record length (1 to 65535)"},
        {"EXEC V S2", "rule 1, 'EXEC V S2': 'S2' is neither a record length, a method (ASIS, LZW) nor a content "
                      "mode (AUTO, TEXT, BINARY)"},
    };
    for (const auto &c : bad) {
        std::string error;
        EXPECT_FALSE(plovik::ParseFileTypeRules(c.text, rules, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// The key is taken only from the [Settings] section: the same key under [Other] holds "NO V" and
// is not what comes back.
TEST(FileTypes, TheUsersTableIsReadFromTheSettingsFile) {
    testsupport::TempDir dir;
    const std::string file = dir.file("plovik.conf");
    testsupport::WriteFile(file, "[Other]\nFile Type Rules=NO V\n[Settings]\nFirst Time=0\n"
                                 "File Type Rules=ASSEMBLE F 80; DATA F 4096\n");
    std::string value;
    ASSERT_TRUE(plovik::ReadUserSetting(file, "File Type Rules", value));
    EXPECT_EQ(value, "ASSEMBLE F 80; DATA F 4096");
    // A missing key and a missing file both give false.
    EXPECT_FALSE(plovik::ReadUserSetting(file, "Absent", value));
    EXPECT_FALSE(plovik::ReadUserSetting(dir.file("none.conf"), "File Type Rules", value));

#ifdef _WIN32
    // The window's place there: %APPDATA%, in UTF-8 whatever the code page.
    const wchar_t *appdata = _wgetenv(L"APPDATA");
    // The environment is saved first and put back after, so later tests see it unchanged.
    const std::wstring saved_appdata = appdata ? appdata : L"";
    _wputenv_s(L"APPDATA", L"C:\\Users\\Zo\u00eb\\AppData\\Roaming");
    // The wide ë in APPDATA comes back as its two UTF-8 bytes in the narrow path.
    EXPECT_EQ(plovik::UserSettingsFile(), "C:\\Users\\Zo\xc3\xab\\AppData\\Roaming\\plovik\\plovik.conf");
    _wputenv_s(L"APPDATA", saved_appdata.c_str());
#else
    // Outside Windows an absolute XDG_CONFIG_HOME gives the folder directly, otherwise HOME plus
    // "/.config" is used.
    const char *xdg = std::getenv("XDG_CONFIG_HOME"), *home = std::getenv("HOME");
    const std::string saved = xdg ? xdg : "", saved_home = home ? home : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(plovik::UserSettingsFile(), "/cfg/plovik/plovik.conf");
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the window does
    setenv("HOME", dir.path().c_str(), 1);
    EXPECT_EQ(plovik::UserSettingsFile(), dir.path() + "/.config/plovik/plovik.conf");
    if (xdg)
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (home)
        setenv("HOME", saved_home.c_str(), 1);
#endif
}

}  // namespace
