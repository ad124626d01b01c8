/*
 * Supplies the text logic shared by both front ends: conversions between ISO 8859-1 bytes, wide
 * strings and UTF-8, and case mapping of Latin-1 letters. It also builds host file names from a
 * naming pattern, builds the archive dialog's filter, reads the host encoding from the locale and
 * words the faults of a CMS name. Names from the archive are treated as ISO 8859-1 throughout.
 * OutputName widens each name part, makes it a single path component in SafeComponent, and only
 * then changes its case.
 */
#include "naming.h"

#include "intl.h"
#include "version.h"

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

#include <cctype>
#include <cstdlib>
#include <cwchar>

namespace plovik {

const char kVersion[] = PLOVIK_VERSION;
const char kHomePage[] = PLOVIK_HOMEPAGE;
const char kTitle[] = "Plovik - VMARC Viewer/Extractor/Creator - Version " PLOVIK_VERSION;

std::wstring Latin1ToWide(const std::string &s) {
    std::wstring w;
    w.reserve(s.size());
    for (unsigned char c : s)
        w.push_back(static_cast<wchar_t>(c));
    return w;
}

std::string WideToLatin1(const std::wstring &s) {
    std::string r;
    r.reserve(s.size());
    for (wchar_t c : s)
        r.push_back(static_cast<unsigned long>(c) < 256 ? static_cast<char>(c) : '?');
    return r;
}

std::string Latin1ToUtf8(const std::string &s) {
    std::string r;
    r.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            r.push_back(static_cast<char>(c));
        } else {
            // Two bytes for 0x80 to 0xFF: 0xE9 gives C3 A9.
            r.push_back(static_cast<char>(0xC0 | (c >> 6)));
            r.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return r;
}

static wchar_t LowerChar(wchar_t c) {
    // The ISO 8859-1 capitals from 0xC0 to 0xDE move up by 0x20, except 0xD7, which stays; 0x178
    // folds to 0xFF, so Upper followed by Lower gives 0xFF back.
    if ((c >= L'A' && c <= L'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    if (c == 0x178)
        return 0xFF;
    return c;
}

static wchar_t UpperChar(wchar_t c) {
    if ((c >= L'a' && c <= L'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    // 0xFF has no capital within ISO 8859-1, so it goes to 0x178 and leaves the byte range.
    if (c == 0xFF)
        return 0x178;
    return c;
}

std::wstring Lower(const std::wstring &s) {
    std::wstring r(s);
    for (auto &c : r)
        c = LowerChar(c);
    return r;
}

std::wstring Upper(const std::wstring &s) {
    std::wstring r(s);
    for (auto &c : r)
        c = UpperChar(c);
    return r;
}

void LowerLatin1(std::string &s) {
    for (auto &c : s)
        c = static_cast<char>(LowerChar(static_cast<unsigned char>(c)));
}

// A name from the archive made safe to be one component of a host path.
// On Windows also what its file names cannot hold: ':' would name a stream
// of another file, and a device's name (NUL, COM1) the device.
static std::wstring SafeComponent(const char *name) {
    std::wstring w = Latin1ToWide(name);
#ifdef _WIN32
    const std::wstring forbidden = L"/\\<>:\"|?*";
#else
    const std::wstring forbidden = L"/\\";
#endif
    // For example, fn "A/B" becomes "A_B"; on Windows ':' and the other listed characters are
    // replaced too.
    for (auto &c : w)
        if (forbidden.find(c) != std::wstring::npos)
            c = L'_';
    // Only the whole names "." and ".." change, to "_" and "__"; "..A" stays as it is.
    if (w == L"." || w == L"..")
        w.assign(w.size(), L'_');
#ifdef _WIN32
    for (auto &c : w)
        if (c < 0x20)
            c = L'_';
    static const wchar_t *const devices[] = {L"con", L"prn", L"aux", L"nul", L"com1", L"com2", L"com3",
                                             L"com4", L"com5", L"com6", L"com7", L"com8", L"com9", L"lpt1",
                                             L"lpt2", L"lpt3", L"lpt4", L"lpt5", L"lpt6", L"lpt7", L"lpt8",
                                             L"lpt9"};
    // The device check ignores case, so "Nul" becomes "_Nul".
    for (const wchar_t *d : devices)
        if (Lower(w) == d)
            w.insert(0, 1, L'_');
#endif
    return w;
}

std::wstring OutputName(const std::wstring &pattern, const subfile *rec) {
    std::wstring out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        wchar_t c = pattern[i];
        if (c != L'%') {
            out.push_back(c);
            continue;
        }
        // A lone '%' at the end is kept.
        if (i + 1 == pattern.size()) {
            out.push_back(L'%');
            break;
        }
        wchar_t k = pattern[++i];
        switch (k) {
        // Each part is made safe before its case changes: with fn PROFILE and ft EXEC, "%n.%t"
        // gives "profile.exec".
        case L'n': out += Lower(SafeComponent(rec->fn)); break;
        case L'N': out += Upper(SafeComponent(rec->fn)); break;
        case L't': out += Lower(SafeComponent(rec->ft)); break;
        case L'T': out += Upper(SafeComponent(rec->ft)); break;
        case L'm': out += Lower(SafeComponent(rec->fm)); break;
        case L'M': out += Upper(SafeComponent(rec->fm)); break;
        // Any other letter, and '%' itself, is copied together with its '%', so "%%" stays "%%"
        // and "%x" stays "%x".
        default:
            out.push_back(L'%');
            out.push_back(k);
            break;
        }
    }
    return out;
}

std::wstring ArchiveFilter(const std::wstring &extensions, bool any_case) {
    static const wchar_t *const kBlank = L" \t\r\n\f\v";
    std::wstring patterns;
    size_t start = 0;
    for (;;) {
        size_t semi = extensions.find(L';', start);
        std::wstring part = extensions.substr(start, semi == std::wstring::npos ? std::wstring::npos : semi - start);
        size_t b = part.find_first_not_of(kBlank);
        size_t e = part.find_last_not_of(kBlank);
        // Blanks around each part are dropped, and a part that is only blanks is skipped.
        part = b == std::wstring::npos ? std::wstring() : part.substr(b, e - b + 1);
        if (!part.empty()) {
            // One leading '*' and then one '.' are removed, so "*.vma", ".vma" and "vma" all give
            // "vma".
            if (part[0] == L'*')
                part.erase(0, 1);
            if (!part.empty() && part[0] == L'.')
                part.erase(0, 1);
            if (any_case) {
                std::wstring classes;
                for (wchar_t c : part) {
                    const std::wstring lower = Lower(std::wstring(1, c)), upper = Upper(std::wstring(1, c));
                    // Characters without case, such as digits, stay single, while 'v' becomes
                    // "[vV]".
                    classes += lower == upper ? std::wstring(1, c) : L"[" + lower + upper + L"]";
                }
                part = classes;
            }
            patterns += L"*." + part + L";";
        }
        if (semi == std::wstring::npos)
            break;
        start = semi + 1;
    }
    if (patterns.empty())
        return patterns;
    // ".vma; *.VMARC" gives "VMARC Hives|*.vma;*.VMARC;|".
    return L"VMARC Hives|" + patterns + L"|";
}

unsigned HostEncodingOfCodeset(const std::string &codeset) {
    // Compared without case, '-' and '_': "UTF-8", "utf8", "ISO-8859-1".
    std::string key;
    for (char c : codeset) {
        if (c == '@')
            break;  // a modifier ("de_DE.ISO-8859-15@euro")
        if (c != '-' && c != '_')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // "ISO-8859-15" keys as "ISO885915" and "cp1252" as "CP1252", both one byte; "ANSI_X3.4-1968"
    // keys as "ANSIX3.41968" and falls to UTF-8, as "UTF-8" does.
    const bool one_byte = key.compare(0, 7, "ISO8859") == 0 || key.compare(0, 4, "KOI8") == 0 ||
                          key.compare(0, 2, "CP") == 0 || key.compare(0, 7, "WINDOWS") == 0 ||
                          key == "LATIN1" || key == "TIS620";
    return one_byte ? unsigned(VMA_HOST_LATIN1) : unsigned(VMA_HOST_UTF8);
}

unsigned LocaleHostEncoding() {
#ifdef _WIN32
    // Plovik takes and gives UTF-8 there (its arguments, the console).
    return VMA_HOST_UTF8;
#else
    // The locale the user's environment names, whatever this process set.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    // newlocale fails when the named locale is not installed, and then the variables below are
    // read instead.
    if (loc) {
        // The text is copied into a std::string before freelocale, because the string
        // nl_langinfo_l returns belongs to the locale.
        const std::string codeset = nl_langinfo_l(CODESET, loc);
        freelocale(loc);
        return HostEncodingOfCodeset(codeset);
    }
    // A locale that is not installed: its name still says the code set.
    for (const char *var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *v = std::getenv(var);
        // The first variable that is set and non-empty decides: "de_DE.ISO-8859-1" gives Latin-1,
        // while a name without a '.', such as "C", gives UTF-8.
        if (v && *v) {
            const std::string name = v;
            const size_t dot = name.find('.');
            return dot == std::string::npos ? unsigned(VMA_HOST_UTF8) : HostEncodingOfCodeset(name.substr(dot + 1));
        }
    }
    return VMA_HOST_UTF8;
#endif
}

std::wstring NameFaultText(const NameFault &fault, NamePart part) {
    const std::string what =
        Tr(part == NamePart::Name ? N_("file name") : part == NamePart::Type ? N_("file type") : N_("file mode"));
    switch (fault.kind) {
    case NameFault::None: return std::wstring();
    case NameFault::Empty: return Utf8ToWide(Fill(Tr(N_("a %s cannot be empty")), {what}));
    case NameFault::Long: return Utf8ToWide(Fill(Tr(N_("%s limited to 8 characters")), {what}));
    case NameFault::Char: {
        // A character that does not print is named by its code.
        std::wstring shown;
        // C0 controls, DEL and the range 0x80 to 0x9F are shown by their code, so a tab appears as
        // "U+0009".
        if (fault.ch < 0x20 || fault.ch == 0x7F || (fault.ch >= 0x80 && fault.ch < 0xA0)) {
            wchar_t code[16];
            swprintf(code, 16, L"U+%04X", unsigned(fault.ch));
            shown = code;
        } else {
            shown = std::wstring(L"'") + fault.ch + L"'";
        }
        return Utf8ToWide(Fill(Tr(N_("%s cannot be part of a %s")), {WideToUtf8(shown), what}));
    }
    case NameFault::Mode: return Utf8ToWide(Tr(N_("a file mode is a letter other than X followed by a digit, as A1")));
    }
    return std::wstring();
}

}  // namespace plovik
