#include "prompts.h"

#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

// The question about a file that exists already: its five answers are
// buttons whose ids end the dialog.
class ExistingDialog : public wxDialog {
public:
    ExistingDialog(wxWindow *parent, const wxString &path)
        : wxDialog(parent, wxID_ANY, "File exists", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
        auto *top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, ExistingText(path)), 0, wxALL, 10);
        auto *buttons = new wxBoxSizer(wxHORIZONTAL);
        const struct {
            ExistingAnswer answer;
            const char *label;
        } choices[] = {{ExistingAnswer::Replace, "&Replace"},
                       {ExistingAnswer::Skip, "&Skip"},
                       {ExistingAnswer::ReplaceAll, "Replace &All"},
                       {ExistingAnswer::SkipAll, "S&kip All"},
                       {ExistingAnswer::Cancel, "&Cancel"}};
        for (const auto &c : choices) {
            const int id = c.answer == ExistingAnswer::Cancel ? wxID_CANCEL : wxID_HIGHEST + 1 + int(c.answer);
            auto *button = new wxButton(this, id, c.label);
            buttons->Add(button, 0, wxALL, 3);
            if (c.answer == ExistingAnswer::Replace)
                button->SetDefault();
            const ExistingAnswer answer = c.answer;
            button->Bind(wxEVT_BUTTON, [this, answer](wxCommandEvent &) {
                m_answer = answer;
                EndModal(wxID_OK);
            });
        }
        top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
        SetSizerAndFit(top);
        CentreOnParent();
    }
    ExistingAnswer Answer() const { return m_answer; }

private:
    ExistingAnswer m_answer = ExistingAnswer::Cancel;
};

// The question after one file of several failed: Skip goes on, Skip All
// goes on without asking again, Cancel stops.  Cancel is the default, so
// that Enter never carries on unread.
class FailedDialog : public wxDialog {
public:
    FailedDialog(wxWindow *parent, const wxString &caption, const wxString &text)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
        auto *top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 10);
        auto *buttons = new wxBoxSizer(wxHORIZONTAL);
        const struct {
            FailedAnswer answer;
            const char *label;
        } choices[] = {{FailedAnswer::Skip, "&Skip"}, {FailedAnswer::SkipAll, "S&kip All"}, {FailedAnswer::Cancel, "&Cancel"}};
        for (const auto &c : choices) {
            const int id = c.answer == FailedAnswer::Cancel ? wxID_CANCEL : wxID_HIGHEST + 1 + int(c.answer);
            auto *button = new wxButton(this, id, c.label);
            buttons->Add(button, 0, wxALL, 3);
            if (c.answer == FailedAnswer::Cancel)
                button->SetDefault();
            const FailedAnswer answer = c.answer;
            button->Bind(wxEVT_BUTTON, [this, answer](wxCommandEvent &) {
                m_answer = answer;
                EndModal(wxID_OK);
            });
        }
        top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
        SetSizerAndFit(top);
        CentreOnParent();
    }
    FailedAnswer Answer() const { return m_answer; }

private:
    FailedAnswer m_answer = FailedAnswer::Cancel;
};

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
        wxArrayString full, names;
        if (style & wxFD_MULTIPLE) {
            dlg.GetPaths(full);
            dlg.GetFilenames(names);
        } else {
            if (!dlg.GetPath().empty())
                full.Add(dlg.GetPath());
            names.Add(dlg.GetFilename());
        }
        paths = ChosenPaths(full, dlg.GetDirectory(), names);
        return !paths.empty();
    }

    bool Directory(wxWindow *parent, const wxString &message, const wxString &dir, wxString &path) override {
        wxDirDialog dlg(parent, message, dir);
        if (dlg.ShowModal() != wxID_OK)
            return false;
        path = dlg.GetPath();
        return true;
    }

    int Choice(wxWindow *parent, const wxString &message, const wxString &caption,
               const wxArrayString &choices) override {
        wxSingleChoiceDialog dlg(parent, message, caption, choices);
        return dlg.ShowModal() == wxID_OK ? dlg.GetSelection() : -1;
    }

    bool DragFiles(wxWindow *source, const wxArrayString &files) override {
        wxFileDataObject data;
        for (const auto &f : files)
            data.AddFile(f);
        wxDropSource drag(data, source);
        const wxDragResult result = drag.DoDragDrop(wxDrag_CopyOnly);
        return result == wxDragCopy || result == wxDragMove;
    }

    ExistingAnswer Existing(wxWindow *parent, const wxString &path) override {
        ExistingDialog dlg(parent, path);
        return dlg.ShowModal() == wxID_OK ? dlg.Answer() : ExistingAnswer::Cancel;
    }

    FailedAnswer Failed(wxWindow *parent, const wxString &caption, const wxString &text) override {
        FailedDialog dlg(parent, caption, text);
        return dlg.ShowModal() == wxID_OK ? dlg.Answer() : FailedAnswer::Cancel;
    }
};

RealPrompts g_real;
Prompts *g_current = &g_real;

}  // namespace

wxArrayString ChosenPaths(const wxArrayString &full, const wxString &dir, const wxArrayString &names) {
    if (!full.empty())
        return full;
    wxArrayString paths;
    for (const auto &n : names)
        if (!n.empty())
            paths.Add(wxFileName(n).IsAbsolute() ? n : wxFileName(dir, n).GetFullPath());
    return paths;
}

wxString ExistingText(const wxString &path) {
    return wxString::Format("The file %s exists already.\nReplace it?", path);
}

Prompts &GetPrompts() { return *g_current; }

void SetPrompts(Prompts *p) { g_current = p ? p : &g_real; }
