/*
 * Parses, formats and looks up the file-type rules that give a new subfile its record format,
 * length, method and content mode, and locates and reads the settings file that keeps the table.
 * ParseFileTypeRules splits the text on ';' and new lines and hands each trimmed piece to
 * ParseRule, which fills one FileTypeRule. FormatFileTypeRule writes a rule back in a fixed order,
 * so parsing its output gives the same rule again. FindFileTypeRule scans the table in order, and
 * the first match wins.
 */
#include "file_types.h"

#include "intl.h"
#include "naming.h"
#include "pattern.h"
#include "platform.h"
#include "vmarc.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plovik {

const char kDefaultFileTypeRules[] =
    "ASSEMBLE F 80; COPY F 80; MACRO F 80; COBOL F 80; FORTRAN F 80; PLI F 80; LISTING F 133; "
    "EXEC V; REXX V; C V; H V; SCRIPT V; HTML V";

namespace {

std::string UpperAscii(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return s;
}

std::string Trim(const std::string &s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// What is wrong with one rule's text, or "".
std::string ParseRule(const std::string &text, FileTypeRule &rule) {
    std::istringstream words(text);
    std::string word;
    // The first word is the pattern; the caller skips blank pieces, so one is always there.
    words >> rule.pattern;
    rule.pattern = UpperAscii(rule.pattern);
    for (char c : rule.pattern) {
        // Only capitals, digits, # $ + - : @ _ and the wildcards pass; lower case was raised just
        // above, so "exec" is taken as EXEC.
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '$' || c == '+' ||
                        c == '-' || c == ':' || c == '@' || c == '_' || c == '*' || c == '?';
        if (!ok)
            return Fill(Tr(N_("'%s' cannot be part of a file type")), {std::string(1, c)});
    }
    if (!(words >> word))
        return Tr(N_("a record format (F or V) must follow the file type"));
    word = UpperAscii(word);
    if (word != "F" && word != "V")
        return Fill(Tr(N_("'%s' is not a record format (F or V)")), {word});
    rule.recfm = word[0];
    bool lrecl = false, method = false, mode = false;
    while (words >> word) {
        word = UpperAscii(word);
        if (word.find_first_not_of("0123456789") == std::string::npos) {
            // More than five digits is refused before strtoul, so a huge number cannot wrap;
            // "00080" still reads as 80, while "0" and "70000" fail the range check.
            const unsigned long n = word.size() > 5 ? 0 : std::strtoul(word.c_str(), nullptr, 10);
            // Each optional part may come once, in any order, as in "DATA* F BINARY 80 ASIS"; a
            // second number is an error, as a second method or mode is.
            if (lrecl || n < 1 || n > 65535)
                return Fill(Tr(N_("'%s' is not a record length (1 to 65535)")), {word});
            rule.lrecl = uint32_t(n);
            lrecl = true;
        } else if (word == "ASIS" || word == "LZW") {
            if (method)
                return Tr(N_("two methods"));
            rule.method = word;
            method = true;
        } else if (word == "AUTO" || word == "TEXT" || word == "BINARY") {
            if (mode)
                return Tr(N_("two content modes"));
            rule.mode = word == "AUTO" ? VMA_MODE_AUTO : word == "TEXT" ? VMA_MODE_TEXT : VMA_MODE_BINARY;
            mode = true;
        } else {
            return Fill(Tr(N_("'%s' is neither a record length, a method (ASIS, LZW) nor a content mode (AUTO, TEXT, "
                              "BINARY)")),
                        {word});
        }
    }
    // V may leave the length at 0 to keep the default; F may not.
    if (rule.recfm == 'F' && !lrecl)
        return Tr(N_("F needs a record length"));
    return std::string();
}

}  // namespace

bool ParseFileTypeRules(const std::string &text, std::vector<FileTypeRule> &out, std::string *error) {
    out.clear();
    size_t start = 0, number = 0;
    // The test is <= so that text after the last separator is still read; moving start past size
    // ends the loop.
    while (start <= text.size()) {
        const size_t stop = text.find_first_of(";\n", start);
        const std::string piece =
            Trim(text.substr(start, stop == std::string::npos ? std::string::npos : stop - start));
        start = stop == std::string::npos ? text.size() + 1 : stop + 1;
        // Blank pieces, as from ";;" or a trailing ';', are skipped and not counted, so in "A V;;
        // B F" the error names B as rule 2.
        if (piece.empty())
            continue;
        ++number;
        FileTypeRule rule;
        const std::string wrong = ParseRule(piece, rule);
        if (!wrong.empty()) {
            if (error)
                *error = Fill(Tr(N_("rule %s, '%s': %s")), {std::to_string(number), piece, wrong});
            // out keeps the rules parsed before the failing one.
            return false;
        }
        out.push_back(rule);
    }
    return true;
}

std::string FormatFileTypeRule(const FileTypeRule &rule) {
    std::string s = rule.pattern + " " + rule.recfm;
    if (rule.lrecl)
        s += " " + std::to_string(rule.lrecl);
    if (!rule.method.empty())
        s += " " + rule.method;
    // A mode of -1 means none was given and writes nothing; any value other than TEXT or BINARY
    // writes AUTO.
    if (rule.mode >= 0)
        s += rule.mode == VMA_MODE_TEXT ? " TEXT" : rule.mode == VMA_MODE_BINARY ? " BINARY" : " AUTO";
    return s;
}

std::string FormatFileTypeRules(const std::vector<FileTypeRule> &rules) {
    std::string s;
    for (const FileTypeRule &r : rules)
        s += (s.empty() ? "" : "; ") + FormatFileTypeRule(r);
    return s;
}

const FileTypeRule *FindFileTypeRule(const std::vector<FileTypeRule> &rules, const std::string &ft) {
    // Both sides are widened as ISO 8859-1 bytes for WildcardMatch; because the first match
    // decides, a narrow pattern such as DATA* must come before a broad one.
    const std::wstring type = Latin1ToWide(ft);
    for (const FileTypeRule &r : rules)
        if (WildcardMatch(Latin1ToWide(r.pattern), type))
            return &r;
    return nullptr;
}

std::string UserSettingsFile() {
#ifdef _WIN32
    // Where the window keeps them: the user's roaming application data.
    const wchar_t *appdata = _wgetenv(L"APPDATA");
    if (appdata && appdata[0])
        return (std::filesystem::path(appdata) / "plovik" / "plovik.conf").u8string();
    return std::string();
#else
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && vmi_root_length(xdg) > 0)  // absolute only, as the window has it (C:\ too on Windows)
        return std::string(xdg) + "/plovik/plovik.conf";
    // When XDG_CONFIG_HOME is unusable the file sits under HOME; an empty HOME counts as unset,
    // and then no file is named.
    const char *home = std::getenv("HOME");
    if (home && home[0])
        return std::string(home) + "/.config/plovik/plovik.conf";
    return std::string();
#endif
}

bool ReadUserSetting(const std::string &file, const std::string &key, std::string &value) {
#ifdef _WIN32
    std::ifstream in(std::filesystem::u8path(file));  // a UTF-8 path, as Plovik's paths are there
#else
    std::ifstream in(file);
#endif
    std::string line;
    bool settings = false;
    while (std::getline(in, line)) {
        line = Trim(line);
        // Each group header switches the state, so a key is taken only from the lines between
        // "[Settings]" and the next header; the header must match exactly.
        if (!line.empty() && line[0] == '[') {
            settings = line == "[Settings]";
            continue;
        }
        const size_t eq = line.find('=');
        // The key is compared with its blanks trimmed and its case kept, so "File Type Rules = X"
        // matches, and the first matching line wins.
        if (!settings || eq == std::string::npos || Trim(line.substr(0, eq)) != key)
            continue;
        value = Trim(line.substr(eq + 1));
        // The store quotes a value that starts or ends with blanks.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return true;
    }
    // Also reached when the file cannot be opened, since getline then fails at once.
    return false;
}

}  // namespace plovik
