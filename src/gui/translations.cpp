#include "translations.h"

#include "intl.h"

#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/stdpaths.h>
#include <wx/translation.h>
#include <wx/uilocale.h>

namespace plovik {

namespace {

std::string TranslateOne(const char *msgid) { return wxGetTranslation(wxString::FromUTF8(msgid)).utf8_string(); }

std::string TranslatePlural(const char *one, const char *many, unsigned long n) {
    return wxGetTranslation(wxString::FromUTF8(one), wxString::FromUTF8(many), static_cast<unsigned>(n)).utf8_string();
}

}  // namespace

void LoadTranslations(const wxString &catalog_dir) {
    // Numbers and dates as the locale writes them (GTK has set the C
    // library's locale already; this tells the toolkit).
    wxUILocale::UseDefault();
    if (!catalog_dir.empty())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(catalog_dir);
#ifdef __WXMSW__
    // Installed beside the program: locale\LANG\LC_MESSAGES\plovik.mo.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "\\locale");
#else
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(PLOVIK_LOCALEDIR));
    // Run from the build tree (scripts/run.sh): build/locale.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(
        wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath() + "/../locale");
    // The toolkit's own catalogs where the system keeps them.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix("/usr/share/locale");
#endif
    auto *translations = new wxTranslations;
    wxTranslations::Set(translations);
    // LANGUAGE names the catalogs' language before the locale's, as it does
    // for gettext (the first one listed; not in the C locale).
    wxString languages;
    const wxString locale = wxUILocale::GetCurrent().GetName();
    if (wxGetEnv("LANGUAGE", &languages) && !languages.BeforeFirst(':').empty() && locale != "C" &&
        locale != "POSIX" && !locale.empty())
        translations->SetLanguage(languages.BeforeFirst(':'));
    translations->AddStdCatalog();
    translations->AddCatalog(kTextDomain);
    SetTranslator({TranslateOne, TranslatePlural});
}

}  // namespace plovik
