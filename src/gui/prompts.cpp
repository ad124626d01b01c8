#include "prompts.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

namespace {

class RealPrompts : public Prompts {
public:
    int Message(const wxString &text, const wxString &caption, long style, wxWindow *parent) override {
        return wxMessageBox(text, caption, style, parent);
    }

    bool File(wxWindow *parent, const wxString &message, const wxString &dir, const wxString &file,
              const wxString &wildcard, long style, wxArrayString &paths) override {
        wxFileDialog dlg(parent, message, dir, file, wildcard, style);
        if (dlg.ShowModal() != wxID_OK)
            return false;
        // Build the paths from the directory and the names: on GTK GetPath()
        // can stay empty while these two are set.
        wxArrayString names;
        if (style & wxFD_MULTIPLE)
            dlg.GetFilenames(names);
        else
            names.Add(dlg.GetFilename());
        paths.clear();
        for (const auto &n : names)
            paths.Add(wxFileName(dlg.GetDirectory(), n).GetFullPath());
        return !paths.empty();
    }

    bool Directory(wxWindow *parent, const wxString &message, const wxString &dir, wxString &path) override {
        wxDirDialog dlg(parent, message, dir);
        if (dlg.ShowModal() != wxID_OK)
            return false;
        path = dlg.GetPath();
        return true;
    }
};

RealPrompts g_real;
Prompts *g_current = &g_real;

}  // namespace

Prompts &GetPrompts() { return *g_current; }

void SetPrompts(Prompts *p) { g_current = p ? p : &g_real; }
