// plovik-cli in German, French and the pseudo-locale en@pseudo, with the
// build's catalogs (PLOVIK_LOCALEDIR): its help, its messages, plural
// forms, and the JSON output that stays the same in every language.  A
// language whose locale is not installed skips.
#include "archive_builder.h"
#include "run_cli.h"

#include <gtest/gtest.h>

#include <clocale>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifndef _WIN32
bool Installed(const char *locale) {
    locale_t l = newlocale(LC_ALL_MASK, locale, locale_t(0));
    if (!l)
        return false;
    freelocale(l);
    return true;
}
#endif

// The environment of a run in a language: LC_ALL names the locale,
// LANGUAGE the catalog (en@pseudo has no locale of its own).
std::vector<std::pair<std::string, std::string>> In(const std::string &locale, const std::string &language) {
    return {{"LC_ALL", locale}, {"LANGUAGE", language}, {"PLOVIK_LOCALEDIR", PLOVIK_LOCALE_BUILD_DIR}};
}

class CliLanguages : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "plovik-cli speaks English on Windows (no libintl)";
#else
        for (const char *l : {"de_DE.UTF-8", "fr_FR.UTF-8"})
            if (!Installed(l))
                GTEST_SKIP() << l << " is not installed (scripts/deps.sh generates it)";
#endif
    }
    testsupport::TempDir tmp;
};

TEST_F(CliLanguages, HelpAndMessagesInGermanAndFrench) {
    const std::string one = tmp.file("one.vmarc"), two = tmp.file("two.vmarc");
    testsupport::WriteFile(one, testsupport::TextSubfile("HELLO", "EXEC", {"SAY 'HI'"}));
    testsupport::WriteFile(two, testsupport::TextSubfile("HELLO", "EXEC", {"SAY 'HI'"}) +
                                    testsupport::TextSubfile("BYE", "EXEC", {"SAY 'BYE'"}));
    const std::string missing = tmp.file("missing.vmarc");
    struct Case {
        const char *locale, *language;
        std::string help_first, help_options, extract_option, not_found, ok_one, ok_two;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "de", "VMARC-Archive (IBM VM/CMS) auflisten, prüfen, extrahieren und erstellen.", "Optionen:",
         "Existierende Dateien ersetzen", ": kann nicht geöffnet werden: ", ": OK (1 Subfile)", ": OK (2 Subfiles)"},
        {"fr_FR.UTF-8", "fr", "Lister, tester, extraire et créer des archives VMARC (IBM VM/CMS).", "Options:",
         "Remplacer les fichiers qui existent déjà", ": ouverture impossible : ", " : OK (1 sous-fichier)",
         " : OK (2 sous-fichiers)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        const auto env = In(c.locale, c.language);
        Result r = RunCli({"--help"}, "", env);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.help_first);
        EXPECT_NE(r.out.find(c.help_options), std::string::npos) << r.out;
        r = RunCli({"extract", "--help"}, "", env);
        EXPECT_NE(r.out.find(c.extract_option), std::string::npos) << r.out;
        // An error message: the file is named, the reason is the system's.
        r = RunCli({"list", missing}, "", env);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("plovik-cli: " + missing + c.not_found, 0), 0u) << r.err;
        // A count in the plural form of the language.
        EXPECT_EQ(RunCli({"test", one}, "", env).out, one + c.ok_one + "\n");
        EXPECT_EQ(RunCli({"test", two}, "", env).out, two + c.ok_two + "\n");
        // What scripts read stays as it is: JSON, errors in it among them,
        // and the list's table.
        EXPECT_EQ(RunCli({"test", "--json", missing}, "", env).out, RunCli({"test", "--json", missing}).out);
        EXPECT_EQ(RunCli({"list", two}, "", env).out, RunCli({"list", two}).out);
    }
}

// In the pseudo-locale every text of the help is "⟦text⟧": what is left
// once the marked texts are taken out are option names, metavariables and
// subcommand names, never words of a sentence.
TEST_F(CliLanguages, PseudoLocaleLeavesNoTextUntranslated) {
    const auto env = In("de_DE.UTF-8", "en@pseudo");
    std::vector<std::string> commands = {""};
    {
        const Result top = RunCli({"--help"}, "", env);
        std::istringstream lines(top.out);
        bool in_subcommands = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] != ' ') {
                in_subcommands = line.find("\u27E6Subcommands\u27E7") == 0;
                continue;
            }
            if (in_subcommands)
                commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    ASSERT_GT(commands.size(), 5u) << "no subcommands found in the help";
    const std::regex marked("\u27E6[^\u27E7]*\u27E7"), sentence("[a-z]{2,} [a-z]{2,}|\\b[A-Z][a-z]+\\b");
    for (const std::string &command : commands) {
        std::vector<std::string> args;
        if (!command.empty())
            args.push_back(command);
        args.push_back("--help");
        const Result r = RunCli(args, "", env);
        EXPECT_EQ(r.status, 0) << command;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            // The parser's own words for a choice ("UINT:value in {auto->0,text->1} OR {0,1}") are
            // part of its metavariable.
            std::string rest = line, before;
            do {  // innermost first: a translated text can hold another one
                before = rest;
                rest = std::regex_replace(rest, marked, "");
            } while (rest != before);
            rest = std::regex_replace(rest, std::regex(":value in \\{[^}]*\\}( OR \\{[^}]*\\})?"), "");
            rest = std::regex_replace(rest, std::regex("plovik-cli( " + command + ")?"), "");
            EXPECT_FALSE(std::regex_search(rest, sentence)) << command << " --help: " << line;
        }
    }
    // A message, and a line of output with a count.
    const std::string one = tmp.file("one.vmarc");
    testsupport::WriteFile(one, testsupport::TextSubfile("HELLO", "EXEC", {"SAY 'HI'"}));
    const Result error = RunCli({"list", tmp.file("missing.vmarc")}, "", env);
    EXPECT_NE(error.err.find(": \u27E6"), std::string::npos) << error.err;
    EXPECT_EQ(RunCli({"test", one}, "", env).out, "\u27E6" + one + ": OK (1 subfile)\u27E7\n");
}

}  // namespace
