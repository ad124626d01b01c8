/*
 * Registers archive file names with the desktop for the current user. ExtensionGlobs turns the
 * ';'-separated list into globs, and MimePackageXml wraps them in a shared-mime-info package.
 * RegisterExtensions writes that package under XdgDataHome, then runs update-mime-database and
 * xdg-mime through Run. UnregisterExtensions deletes the package, rebuilds the database, and uses
 * DropDefault to strip kDesktopFile from the kMimeType entry in mimeapps.list. Failures come back
 * as a DesktopResult whose message Failure builds, so callers only have to show the text.
 */
#include "registration.h"

#include "store.h"
#include "naming.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/textfile.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace plovik {

const char kMimeType[] = "application/x-vmarc";
const char kDesktopFile[] = "plovik.desktop";

namespace {

// Each character is looked at once, so the "&amp;" written for '&' is never escaped again. A glob
// such as *.a&b goes into the pattern attribute as *.a&amp;b.
wxString XmlEscape(const wxString &s) {
    wxString out;
    for (wxUniChar c : s) {
        switch (c.GetValue()) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The result is not ok, and the message names the action that failed ("register the extensions")
// and the cause.
DesktopResult Failure(const wxString &what, const wxString &why) {
    return {false, wxString::Format(_("Unable to %s with the desktop: %s"), what, why)};
}

// Copies a brace list into the wxArrayString form that Run takes.
wxArrayString ArgList(std::initializer_list<wxString> args) {
    wxArrayString out;
    for (const wxString &a : args)
        out.Add(a);
    return out;
}

// Runs a tool found on PATH with the given arguments and waits for it.
// Returns an empty text on success, else why it failed.
wxString Run(const wxString &tool, const wxArrayString &args) {
    // The tool is looked up on PATH first, so a missing program gets the install hint instead of
    // an exit code from wxExecute.
    wxPathList path;
    path.AddEnvList("PATH");
    const wxString exe = path.FindAbsoluteValidPath(tool);
    if (exe.empty())
        return wxString::Format(_("the program %s was not found.\nInstall shared-mime-info and xdg-utils."), tool);
    // The pointers borrow from exe and args, which outlive the synchronous call. wxExecute needs
    // the list to end with nullptr.
    std::vector<const wchar_t *> argv;
    argv.push_back(exe.wc_str());
    for (const wxString &a : args)
        argv.push_back(a.wc_str());
    argv.push_back(nullptr);
    // wxEXEC_SYNC waits for the tool and returns its exit code. Any nonzero code, including a
    // failure to start, is turned into a message.
    const long rc = wxExecute(argv.data(), wxEXEC_SYNC | wxEXEC_NOEVENTS);
    if (rc != 0)
        return wxString::Format(_("%s ended with code %ld."), tool, rc);
    return wxString();
}

// This directory is both the argument to update-mime-database and the parent of packages/.
wxString MimeDir() { return XdgDataHome() + "/mime"; }

// Takes Plovik out of the type's default applications in mimeapps.list.
bool DropDefault(wxString &why) {
    // A missing mimeapps.list holds no default to drop, so that case counts as success.
    const wxString file = XdgConfigHome() + "/mimeapps.list";
    wxTextFile text(file);
    if (!wxFileExists(file))
        return true;
    if (!text.Open(wxConvUTF8)) {
        why = wxString::Format(_("%s cannot be read."), file);
        return false;
    }
    bool inDefaults = false, changed = false;
    // i moves on only when the current line stays. After RemoveLine, the same index already holds
    // the next line.
    for (size_t i = 0; i < text.GetLineCount();) {
        const wxString line = text[i].Strip(wxString::both);
        // Every section header resets the flag, so only keys under [Default Applications] are
        // edited. A later "[Added Associations]" turns editing off again.
        if (line.StartsWith("[")) {
            inDefaults = line == "[Default Applications]";
        } else if (inDefaults && line.BeforeFirst('=').Strip(wxString::both) == kMimeType) {
            // For example, "kMimeType=kDesktopFile;other.desktop;" keeps "other.desktop;" and the
            // line is rewritten. If kDesktopFile was the only entry, nothing is kept and the line
            // is removed.
            wxString kept;
            for (const wxString &app : wxStringTokenize(line.AfterFirst('='), ";"))
                if (app.Strip(wxString::both) != kDesktopFile && !app.Strip(wxString::both).empty())
                    kept += app.Strip(wxString::both) + ";";
            // Any matching key marks the file changed, even when kDesktopFile was not listed, so
            // the line is rewritten with its entries trimmed.
            changed = true;
            if (kept.empty()) {
                text.RemoveLine(i);
                continue;
            }
            text[i] = wxString(kMimeType) + "=" + kept;
        }
        ++i;
    }
    // wxTextFileType_None writes each line with the ending it was read with. The file is left
    // untouched when nothing matched.
    if (changed && !text.Write(wxTextFileType_None, wxConvUTF8)) {
        why = wxString::Format(_("%s cannot be written."), file);
        return false;
    }
    return true;
}

}  // namespace

std::vector<wxString> ExtensionGlobs(const wxString &extensions) {
    // The filter is "VMARC Hives|*.a;*.b;|", or empty when nothing is left.
    const wxString filter(ArchiveFilter(extensions.ToStdWstring()));
    std::vector<wxString> globs;
    // The text between the first and last '|' is split on ';' and empty pieces are skipped.
    // "X|*.a;*.b;|" gives {*.a, *.b}, and an empty filter gives no globs.
    for (const wxString &g : wxStringTokenize(filter.AfterFirst('|').BeforeLast('|'), ";"))
        if (!g.empty())
            globs.push_back(g);
    return globs;
}

// Produces one mime-type for kMimeType with one escaped glob element per entry, in the order
// given.
wxString MimePackageXml(const std::vector<wxString> &globs) {
    wxString xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!-- Written by Plovik's Settings dialog; its Remove button deletes it. -->\n"
                   "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    xml += wxString::Format("  <mime-type type=\"%s\">\n", kMimeType);
    xml += "    <comment>VMARC archive</comment>\n";
    for (const wxString &g : globs)
        xml += "    <glob pattern=\"" + XmlEscape(g) + "\"/>\n";
    xml += "  </mime-type>\n</mime-info>\n";
    return xml;
}

// An unset or relative XDG_DATA_HOME falls back to the home directory plus /.local/share.
wxString XdgDataHome() {
    wxString dir;
    if (wxGetEnv("XDG_DATA_HOME", &dir) && wxIsAbsolutePath(dir))
        return dir;
    return wxFileName(wxGetHomeDir(), wxString()).GetPath() + "/.local/share";
}

wxString MimePackagePath() { return MimeDir() + "/packages/plovik-extensions.xml"; }

DesktopResult RegisterExtensions(const wxString &extensions) {
    const std::vector<wxString> globs = ExtensionGlobs(extensions);
    // With no globs, registering means removing. A successful removal gets a message saying that
    // nothing is registered.
    if (globs.empty()) {
        DesktopResult r = UnregisterExtensions();
        if (r.ok)
            r.message = _("No extensions are listed, so none are registered with the desktop.");
        return r;
    }
    const wxString what = _("register the extensions");

    const wxFileName package(MimePackagePath());
    // wxPATH_MKDIR_FULL creates any missing parent folders of packages/.
    if (!wxFileName::Mkdir(package.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL))
        return Failure(what, wxString::Format(_("the folder %s cannot be created."), package.GetPath()));
    wxFile out;
    // The text goes to a ".new" file that is renamed over the package, so an earlier package is
    // replaced in one step. On any failure the temporary file is deleted and the old package is
    // left as it was.
    const wxString temp = package.GetFullPath() + ".new";
    const wxString text = MimePackageXml(globs);
    const wxScopedCharBuffer xml = text.utf8_str();
    // The checks short-circuit, so Close and the rename run only after a complete write.
    if (!out.Create(temp, true) || !out.Write(xml.data(), xml.length()) || !out.Close() ||
        !wxRenameFile(temp, package.GetFullPath(), true)) {
        wxRemoveFile(temp);
        return Failure(what, wxString::Format(_("%s cannot be written."), package.GetFullPath()));
    }

    // xdg-mime runs only if the database rebuild succeeded, and the first failure's text is
    // reported.
    wxString why = Run("update-mime-database", ArgList({MimeDir()}));
    if (why.empty()) {
        why = Run("xdg-mime", ArgList({"default", kDesktopFile, kMimeType}));
    }
    if (!why.empty())
        return Failure(what, why);

    wxString list;
    // Joins the globs as "*.a, *.b" for the success message.
    for (const wxString &g : globs)
        list += (list.empty() ? "" : ", ") + g;
    return {true, wxString::Format(_("Files named %s now open with Plovik."), list)};
}

DesktopResult UnregisterExtensions() {
    const wxString what = _("remove the extensions");
    const wxString package = MimePackagePath();
    // Without a package the database is not rebuilt, but mimeapps.list is still cleaned, so a
    // default left behind is still removed.
    if (wxFileExists(package)) {
        if (!wxRemoveFile(package))
            return Failure(what, wxString::Format(_("%s cannot be removed."), package));
        const wxString why = Run("update-mime-database", ArgList({MimeDir()}));
        if (!why.empty())
            return Failure(what, why);
    }
    wxString why;
    if (!DropDefault(why))
        return Failure(what, why);
    return {true, _("The extensions are no longer registered with the desktop.")};
}

}  // namespace plovik
