// The window's catalogs: Plovik's own ("plovik") and the toolkit's
// ("wxstd", for its standard dialogs and buttons), in the language the
// desktop asks for (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
#ifndef PLOVIK_TRANSLATIONS_H
#define PLOVIK_TRANSLATIONS_H

#include <wx/string.h>

namespace plovik {

// Uses the user's locale and loads the catalogs, looked for first in
// catalog_dir (LANG/LC_MESSAGES/plovik.mo; the tests give the build's),
// then where the program is installed; points the shared code's
// translation (intl.h) at them.  Called once, at start.
void LoadTranslations(const wxString &catalog_dir = wxString());

}  // namespace plovik

#endif
