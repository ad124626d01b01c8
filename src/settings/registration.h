// Registering the archive file extensions with the desktop, for the current
// user only, through the freedesktop tools:
//
//   - a shared-mime-info package $XDG_DATA_HOME/mime/packages/
//     plovik-extensions.xml that gives application/x-vmarc one glob per
//     extension, made known with "update-mime-database $XDG_DATA_HOME/mime";
//   - "xdg-mime default plovik.desktop application/x-vmarc", which makes
//     Plovik the type's default application in $XDG_CONFIG_HOME/mimeapps.list.
//
// Removing deletes the package, updates the database again and takes the
// default out of mimeapps.list.  Tools are started directly with an argument
// list (no shell); a missing tool is reported, not guessed around.
#ifndef PLOVIK_REGISTRATION_H
#define PLOVIK_REGISTRATION_H

#include <wx/string.h>

#include <vector>

namespace plovik {

// The MIME type and desktop entry the registration names.
extern const char kMimeType[];
extern const char kDesktopFile[];

// The globs for a ';'-separated extensions list, read as the archive file
// filter reads it: ".vma;.vmarc" gives *.vma and *.vmarc.
std::vector<wxString> ExtensionGlobs(const wxString &extensions);

// The shared-mime-info package text for the globs.
wxString MimePackageXml(const std::vector<wxString> &globs);

// $XDG_DATA_HOME (absolute), or ~/.local/share.
wxString XdgDataHome();
// Where the package is written.
wxString MimePackagePath();

struct DesktopResult {
    bool ok;
    wxString message;  // what to tell the user, success or failure
};

// Registers the extensions (replacing an earlier registration).  With no
// extensions left after reading the list, removes the registration instead.
DesktopResult RegisterExtensions(const wxString &extensions);
// Undoes RegisterExtensions.
DesktopResult UnregisterExtensions();

}  // namespace plovik

#endif
