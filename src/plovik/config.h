// Where Plovik keeps its settings: a text file of groups and keys in the
// user's configuration folder ($XDG_CONFIG_HOME/plovik/plovik.conf, by
// default ~/.config/plovik/plovik.conf; on macOS the toolkit's own place).
#ifndef PLOVIK_CONFIG_H
#define PLOVIK_CONFIG_H

#include <wx/string.h>

class wxConfigBase;

namespace plovik {

// The viewer a fresh installation uses for both kinds of subfile: one that
// exists on the desktop at hand ("xdg-open" on Linux and other free
// desktops, TextEdit on macOS).
extern const char kDefaultViewer[];

// The file that backs the settings store.
wxString SettingsFile();

// The toolkit's global configuration object, created on the settings file
// when there is none yet.  Not owned by the caller.
wxConfigBase *SettingsStore();

// The user's XDG configuration folder: $XDG_CONFIG_HOME, or ~/.config.
wxString XdgConfigHome();

}  // namespace plovik

#endif
