/*
 * Finds and opens the settings store. On macOS the toolkit picks the file; elsewhere it lives
 * under the XDG configuration folder. SettingsStore installs one global wxFileConfig on its first
 * call and returns that same object afterwards.
 */
#include "config.h"

#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace plovik {

#ifdef __APPLE__
const char kDefaultViewer[] = "/Applications/TextEdit.app";
#else
const char kDefaultViewer[] = "xdg-open";
#endif

wxString XdgConfigHome() {
    wxString dir;
    // A relative value is ignored, and the home folder's .config is used instead.
    if (wxGetEnv("XDG_CONFIG_HOME", &dir) && wxIsAbsolutePath(dir))
        return dir;
    return wxFileName(wxGetHomeDir(), wxString()).GetPath() + "/.config";
}

wxString SettingsFile() {
#ifdef __APPLE__
    return wxFileConfig::GetLocalFileName("plovik");
#else
    return XdgConfigHome() + "/plovik/plovik.conf";
#endif
}

wxConfigBase *SettingsStore() {
    // Passing false keeps the toolkit from creating a default store here.
    wxConfigBase *config = wxConfigBase::Get(false);
    if (config)
        return config;
#ifdef __APPLE__
    config = wxConfigBase::Get(true);
#else
    wxFileName file(SettingsFile());
    // The store is written when the application ends; its folder must exist
    // by then.
    wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    config = new wxFileConfig(wxString(), wxString(), file.GetFullPath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
    wxConfigBase::Set(config);
#endif
    return config;
}

}  // namespace plovik
