/*
 * Gives each setting key its default and reads or writes it as "/Settings/<key>" in one global
 * configuration object, which SettingsStore creates on first use and every later call shares.
 * ViewerProblem splits a viewer command the way the platform's shell would, then checks that its
 * first word leads to an executable file, searching PATH when that word holds no folder separator.
 * HostTextIsUtf8 uses the stored encoding when it names one of the two known encodings, and the
 * locale otherwise.
 */
#include "store.h"

#include "file_types.h"
#include "naming.h"

#include <wx/cmdline.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

namespace plovik {

#ifdef __APPLE__
const char kDefaultViewer[] = "/Applications/TextEdit.app";
#elif defined(__WXMSW__)
const char kDefaultViewer[] = "";
#else
const char kDefaultViewer[] = "xdg-open";
#endif

namespace {

// The words of a command as a shell would split them.
// A command's words as the system's shell splits them: a backslash is a
// folder separator on Windows, not an escape.
wxArrayString Words(const wxString &command) {
#ifdef __WINDOWS__
    return wxCmdLineParser::ConvertStringToArgs(command, wxCMD_LINE_SPLIT_DOS);
#else
    return wxCmdLineParser::ConvertStringToArgs(command, wxCMD_LINE_SPLIT_UNIX);
#endif
}

// Whether the file is a program: on Windows by its extension, as the
// system starts files.
bool IsProgram(const wxString &path) {
#ifdef __WINDOWS__
    const wxString ext = wxFileName(path).GetExt().Lower();
    // Only these four extensions count, so a script of any other kind, such as ".ps1", is reported
    // as not executable.
    return ext == "exe" || ext == "com" || ext == "bat" || ext == "cmd";
#else
    return wxFileName::IsFileExecutable(path);
#endif
}

}  // namespace

wxString ViewerProblem(const wxString &command) {
    const wxArrayString words = Words(command);
    if (words.empty())
        return wxString();
    const wxString program = words[0];
    wxString path = program;
    // Only the native separator is tested: "xdg-open %f" gives "xdg-open", which is searched along
    // PATH, while "./view" on Unix is checked as given, relative to the current folder.
    if (!program.Contains(wxFileName::GetPathSeparator())) {
        wxPathList along;
        along.AddEnvList("PATH");
        // Gives an empty string when no PATH entry holds the program, which leads to the "There is
        // no program" message.
        path = along.FindAbsoluteValidPath(program);
#ifdef __WINDOWS__
        // Lets a bare "notepad" match notepad.exe, since PATH lookup does not add extensions.
        if (path.empty())
            path = along.FindAbsoluteValidPath(program + ".exe");
#endif
        if (path.empty())
            return wxString::Format(_("There is no program %s."), program);
    }
#ifdef __APPLE__
    // An application bundle is a folder that opens files.
    if (wxDirExists(path) && path.EndsWith(".app"))
        return wxString();
#endif
    // Comes after the bundle test on macOS, so an ".app" folder is accepted before any folder is
    // rejected.
    if (wxDirExists(path))
        return wxString::Format(_("%s is a folder, not a program."), path);
    if (!wxFileExists(path))
        return wxString::Format(_("There is no program %s."), path);
    if (!IsProgram(path))
        return wxString::Format(_("%s is not an executable program."), path);
    return wxString();
}

namespace settings {

const NumberSetting FirstTime{"First Time", 1};
const NumberSetting Format{"Format", 0};
const TextSetting Pattern{"Pattern", "%n.%t.%m"};
const TextSetting OpenPath{"Open Path", "."};
const TextSetting SavePath{"Save Path", "."};
const TextSetting DefaultAction{"Default Action", "View"};
const TextSetting TextViewer{"Text Viewer", kDefaultViewer};
const TextSetting BinaryViewer{"Binary Viewer", kDefaultViewer};
const TextSetting FromUcm{"From UCM", ""};
const TextSetting ToUcm{"To UCM", ""};
const TextSetting HostEncoding{"Host Encoding", ""};
const NumberSetting WindowX{"Window X", -1};
const NumberSetting WindowY{"Window Y", -1};
const NumberSetting WindowW{"Window W", -1};
const NumberSetting WindowH{"Window H", -1};
const NumberSetting Maximized{"Maximized", 0};
const TextSetting Extensions{"Extensions", ".vma;.vmarc"};
const NumberSetting Preview{"Preview", 1};
const NumberSetting PreviewSash{"Preview Sash", 0};
const TextSetting RecentFiles{"Recent Files", ""};
const TextSetting DefaultFileMode{"Default File Mode", "A1"};
const TextSetting DefaultRecfm{"Default RECFM", "Variable"};
const TextSetting DefaultLrecl{"Default LRECL", "65535"};
const TextSetting DefaultMethod{"Default Method", "LZW"};
const TextSetting FileTypeRules{"File Type Rules", kDefaultFileTypeRules};

}  // namespace settings

namespace {

// An absolute path, so reads and writes find the key whatever path the store is currently set to,
// e.g. "Format" gives "/Settings/Format".
wxString Path(const char *key) { return wxString("/Settings/") + key; }

}  // namespace

// Returns the default when the key is absent.
wxString TextSetting::Get() const { return SettingsStore()->Read(Path(m_key), wxString(m_default)); }

void TextSetting::Set(const wxString &value) const { SettingsStore()->Write(Path(m_key), value); }

long NumberSetting::Get() const { return SettingsStore()->ReadLong(Path(m_key), m_default); }

void NumberSetting::Set(long value) const { SettingsStore()->Write(Path(m_key), value); }

bool HostTextIsUtf8() {
    const wxString chosen = settings::HostEncoding.Get();
    // Only these exact spellings count; "utf-8", "Latin-1" or an empty value all fall through to
    // the locale.
    if (chosen == "UTF-8" || chosen == "ISO 8859-1")
        return chosen == "UTF-8";
    return LocaleHostEncoding() == VMA_HOST_UTF8;
}

wxString XdgConfigHome() {
    wxString dir;
    // A relative or unset XDG_CONFIG_HOME is ignored, e.g. "conf" gives ~/.config.
    if (wxGetEnv("XDG_CONFIG_HOME", &dir) && wxIsAbsolutePath(dir))
        return dir;
    // A file name that is empty leaves GetPath with the home folder and no trailing separator, so
    // exactly one "/" is added.
    return wxFileName(wxGetHomeDir(), wxString()).GetPath() + "/.config";
}

wxString SettingsFile() {
#ifdef __APPLE__
    return wxFileConfig::GetLocalFileName("plovik");
#elif defined(__WXMSW__)
    // The user's roaming application data (%APPDATA%), not the registry; the
    // file plovik-cli reads too.
    const std::string file = UserSettingsFile();
    // An empty name from UserSettingsFile falls back to the user configuration folder.
    if (!file.empty())
        return wxString::FromUTF8(file);
    return wxStandardPaths::Get().GetUserConfigDir() + "\\plovik\\plovik.conf";
#else
    return XdgConfigHome() + "/plovik/plovik.conf";
#endif
}

wxConfigBase *SettingsStore() {
    // Passing false only returns an existing object and never creates one, so a store installed
    // earlier is reused.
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
    // Makes this object the global one, so later calls return it at the first check.
    wxConfigBase::Set(config);
#endif
    return config;
}

}  // namespace plovik
