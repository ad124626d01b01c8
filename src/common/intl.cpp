/*
 * Holds the front end's translation hooks and the text helpers built on them. SetTranslator stores
 * two function pointers in a file-local Translator. Tr and TrN call through those pointers and
 * give the English msgid while a pointer is null. Fill puts values into a translated format
 * without printf. The UTF-8 and wide-string conversions are written by hand and pair surrogates
 * where wchar_t has two bytes.
 */
#include "intl.h"

#include "vmarc.h"

namespace plovik {

const char kTextDomain[] = "plovik";

namespace {
// Both pointers start null, so any text asked for before SetTranslator comes out in English.
Translator g_translator;
}

void SetTranslator(const Translator &translator) { g_translator = translator; }

// An empty msgid would give the catalog's header.
std::string Tr(const char *msgid) {
    return g_translator.one && *msgid ? g_translator.one(msgid) : std::string(msgid);
}

std::string TrN(const char *one, const char *many, unsigned long n) {
    if (g_translator.plural)
        return g_translator.plural(one, many, n);
    // The English plural rule: only n == 1 takes the singular.
    return n == 1 ? one : many;
}

std::string Fill(const std::string &format, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        // "%2$s": a translation that orders the values otherwise.
        if (format[i] == '%' && i + 3 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9' &&
            format[i + 2] == '$' && format[i + 3] == 's' &&
            static_cast<size_t>(format[i + 1] - '1') < values.size()) {
            // Positional values do not move next, so "%2$s of %1$s" with {"a","b"} gives "b of a";
            // an index past the last value leaves "%N$s" in the text as it is.
            out += *(values.begin() + (format[i + 1] - '1'));
            i += 3;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next != values.end()) {
            // A plain %s with no value left stays as a literal "%s".
            out += *next++;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::wstring Utf8ToWide(const std::string &s) {
    std::wstring out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A lead byte from 0xC0 to 0xDF announces one following byte, 0xE0 to 0xEF two, and 0xF0
        // to 0xF7 three; a stray continuation byte, or 0xF8 and above, gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A bad lead byte, or a sequence cut off by the end of the string, becomes U+FFFD; only
        // its first byte is consumed, so the bytes after it are read anew.
        if (extra < 0 || i + static_cast<size_t>(extra) >= s.size() + (extra ? 0 : 1)) {
            out += static_cast<wchar_t>(0xFFFD);
            ++i;
            continue;
        }
        // For C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
        unsigned long code = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k)
            code = (code << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
        i += static_cast<size_t>(extra) + 1;
        if (sizeof(wchar_t) == 2 && code > 0xFFFF) {
            // U+1F600 becomes 0xF600 after the subtraction, which gives the pair 0xD83D, 0xDE00.
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<wchar_t>(code);
        }
    }
    return out;
}

std::string WideToUtf8(const std::wstring &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned long code = static_cast<unsigned long>(s[i]);
        // A high surrogate and the low one after it make one character; a
        // lone surrogate is written as it is.
        if (sizeof(wchar_t) == 2 && code >= 0xD800 && code < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            // The reverse of Utf8ToWide's split: 0xD83D with 0xDE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<unsigned long>(s[i + 1]) - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The library's texts are ASCII, so they are UTF-8 msgids as they stand.
std::string LibraryMessage(int rc) { return Tr(vma_strerror(rc)); }

}  // namespace plovik
