// Translation of the texts users see.
//
// The window translates through the toolkit's catalogs, plovik-cli through
// gettext; both read the "plovik" catalogs (po/*.po).  Text logic shared by
// both (this folder) marks its texts with N_() for extraction and asks
// Tr()/TrN(), which the front end points at its own translation at start;
// until then they give the English text, which is the catalogs' msgid.
//
// Where there is no libintl (the Windows build of plovik-cli), gettext()
// and ngettext() are pass-through, so the command line speaks English
// there; the window reads the catalogs itself on every system.
#ifndef PLOVIK_INTL_H
#define PLOVIK_INTL_H

#include <initializer_list>
#include <string>

#if defined(PLOVIK_NLS)
#include <libintl.h>
#else
inline const char *gettext(const char *msgid) { return msgid; }
inline const char *ngettext(const char *one, const char *many, unsigned long n) { return n == 1 ? one : many; }
inline const char *bindtextdomain(const char *, const char *dir) { return dir; }
inline const char *bind_textdomain_codeset(const char *, const char *codeset) { return codeset; }
inline const char *textdomain(const char *domain) { return domain; }
#endif

// A text marked for the catalog, translated where it is shown.
#ifndef N_
#define N_(s) s
#endif

// plovik-cli's own files translate with _(); the window's come from the
// toolkit (wxGetTranslation).
#if defined(PLOVIK_CLI_TEXTS) && !defined(_)
#define _(s) gettext(s)
#endif

namespace plovik {

// The catalogs' text domain.
extern const char kTextDomain[];  // "plovik"

// A front end's translation of a UTF-8 msgid, and of a plural pair for n.
struct Translator {
    std::string (*one)(const char *msgid) = nullptr;
    std::string (*plural)(const char *one, const char *many, unsigned long n) = nullptr;
};
// Set once at start, before any text is asked for.
void SetTranslator(const Translator &translator);

// The translation of msgid (UTF-8), or msgid itself without a translator.
std::string Tr(const char *msgid);
// The translation for the count n of the plural pair one/many.
std::string TrN(const char *one, const char *many, unsigned long n);

// A translated format with each "%s" in turn replaced by the next value,
// and "%N$s" by the Nth (the shared code's and plovik-cli's texts: no
// printf, whose %s would take any byte).
std::string Fill(const std::string &format, std::initializer_list<std::string> values);
// UTF-8 to a wide string and back.
std::wstring Utf8ToWide(const std::string &s);
std::string WideToUtf8(const std::wstring &s);

// The archive library's text of a return code, translated: the library
// keeps English, its texts are msgids of the catalog.
std::string LibraryMessage(int rc);

}  // namespace plovik

#endif
