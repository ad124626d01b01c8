// The settings store and every key in it, each with its default.
//
// The store is a text file of groups and keys in the user's configuration
// folder ($XDG_CONFIG_HOME/plovik/plovik.conf, by default
// ~/.config/plovik/plovik.conf; on macOS the toolkit's own place; on Windows
// %APPDATA%\plovik\plovik.conf); every key
// lives in the group [Settings].  Reading an absent key gives its default
// and, once the main window has switched on the recording of defaults,
// writes the default into the store.  A "$VAR" or "${VAR}" in a value is
// replaced by the environment variable when it is read; values are written
// as given.
#ifndef PLOVIK_STORE_H
#define PLOVIK_STORE_H

#include <wx/string.h>

class wxConfigBase;

namespace plovik {

// The viewer a fresh installation uses for both kinds of subfile: one that
// exists on the desktop at hand ("xdg-open" on Linux and other free
// desktops, TextEdit on macOS; none on Windows, where an empty viewer means
// the application Windows opens the file with).
extern const char kDefaultViewer[];

// Why the viewer command cannot be started ("" when it can): its program
// (the first word, quotes removed; found along PATH when it names no
// folder) must be an executable file.  An empty command stands for the
// desktop's default viewer and is fine.
wxString ViewerProblem(const wxString &command);

// The file that backs the settings store.
wxString SettingsFile();

// The toolkit's global configuration object, created on the settings file
// when there is none yet.  Not owned by the caller.
wxConfigBase *SettingsStore();

// The user's XDG configuration folder: $XDG_CONFIG_HOME, or ~/.config.
wxString XdgConfigHome();

// One key of [Settings] holding text, with its default.
class TextSetting {
public:
    constexpr TextSetting(const char *key, const char *fallback) : m_key(key), m_default(fallback) {}
    wxString Get() const;
    void Set(const wxString &value) const;
    const char *Key() const { return m_key; }
    const char *Default() const { return m_default; }

private:
    const char *m_key;
    const char *m_default;
};

// One key of [Settings] holding a number (a flag is 1 or 0), with its default.
class NumberSetting {
public:
    constexpr NumberSetting(const char *key, long fallback) : m_key(key), m_default(fallback) {}
    long Get() const;
    void Set(long value) const;
    const char *Key() const { return m_key; }
    long Default() const { return m_default; }

private:
    const char *m_key;
    long m_default;
};

namespace settings {

// 1 until the welcome message has been shown.
extern const NumberSetting FirstTime;
// The conversion mode: 0 auto, 1 text, 2 binary (the mode buttons).
extern const NumberSetting Format;
// The naming pattern of extracted files.
extern const TextSetting Pattern;
// Where the archive file dialog starts, and where extraction dialogs start.
extern const TextSetting OpenPath;
extern const TextSetting SavePath;
// What a double click or Enter on a row does: "View" views, anything else
// extracts.
extern const TextSetting DefaultAction;
// Command lines that view a subfile; the temporary file's path is added.
extern const TextSetting TextViewer;
extern const TextSetting BinaryViewer;
// A pair of UCM files for text translation; both empty: IBM-1047.
extern const TextSetting FromUcm;
extern const TextSetting ToUcm;
// How host text is written and read: "ISO 8859-1" (one byte per character
// of the host code page) or "UTF-8"; empty (the default): as the locale
// says (HostTextIsUtf8).
extern const TextSetting HostEncoding;
// The main window's normal size and position, and whether it was maximised.
extern const NumberSetting WindowX;
extern const NumberSetting WindowY;
extern const NumberSetting WindowW;
extern const NumberSetting WindowH;
extern const NumberSetting Maximized;
// Archive file extensions offered by Open, separated by ';'.
extern const TextSetting Extensions;
// Whether the main window shows the preview pane (1) or not (0).
extern const NumberSetting Preview;
// The height of the list above the preview pane in pixels (the sash's
// place); 0: three fifths of the room.
extern const NumberSetting PreviewSash;
// The archives opened last, most recent first, one per line.
extern const TextSetting RecentFiles;
// Attributes of added subfiles.
extern const TextSetting DefaultFileMode;
extern const TextSetting DefaultRecfm;
extern const TextSetting DefaultLrecl;
extern const TextSetting DefaultMethod;
// The file-type rules of added subfiles (file_types.h): rules separated by
// "; ", the common CMS types by default.  plovik-cli reads it too.
extern const TextSetting FileTypeRules;

}  // namespace settings

// Whether host text is UTF-8: as HostEncoding says, and when it names
// neither encoding (nothing chosen yet), as the user's locale says: UTF-8
// unless the locale names a one-byte code set, the default of plovik-cli
// too.
bool HostTextIsUtf8();

}  // namespace plovik

#endif
