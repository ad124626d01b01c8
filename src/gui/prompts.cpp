/*
 * Puts the Prompts interface in front of wxWidgets dialogs. GetPrompts returns RealPrompts unless
 * SetPrompts has installed another implementation. ButtonsDialog builds the Existing and Failed
 * questions from a list of answers. FitChoices sizes list dialogs. ChosenPaths turns what a file
 * dialog reports into full paths.
 */
#include "prompts.h"

#include "long_message.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choicdlg.h>
#include <wx/dataobj.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/utils.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// A question answered by a row of buttons whose ids end the dialog: the
// answer of the one pressed, or cancel (Escape, closing the window).
// Enter presses the default answer's button.
template <class Answer>
class ButtonsDialog : public wxDialog {
public:
    // One button: the answer it gives and its label, which is passed through _() for translation.
    struct Choice {
        Answer answer;
        const char *label;
    };

    ButtonsDialog(wxWindow *parent, const wxString &caption, const wxString &text,
                  std::initializer_list<Choice> choices, Answer cancel, Answer preset)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
          m_answer(cancel), m_cancel(cancel) {
        auto *top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALL, 10);
        auto *buttons = new wxBoxSizer(wxHORIZONTAL);
        for (const Choice &c : choices) {
            // The cancel answer gets wxID_CANCEL, so Escape presses that button. Every other
            // answer gets an id above wxID_HIGHEST, for example ExistingAnswer::Skip (1) gets
            // wxID_HIGHEST + 2.
            const int id = c.answer == cancel ? wxID_CANCEL : wxID_HIGHEST + 1 + int(c.answer);
            auto *button = new wxButton(this, id, c.label);
            buttons->Add(button, 0, wxALL, 3);
            if (c.answer == preset)
                button->SetDefault();
            const Answer answer = c.answer;
            // Each button records its answer and ends the dialog with wxID_OK. Ask thus tells a
            // pressed button from any other way of closing.
            button->Bind(wxEVT_BUTTON, [this, answer](wxCommandEvent &) {
                m_answer = answer;
                EndModal(wxID_OK);
            });
        }
        top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
        SetSizerAndFit(top);
        CentreOnParent();
    }
    // Any result other than wxID_OK, such as Escape or the close box, gives the cancel answer.
    Answer Ask() { return ShowModal() == wxID_OK ? m_answer : m_cancel; }

private:
    // m_answer starts as the cancel answer and changes only when a button is pressed.
    Answer m_answer, m_cancel;
};

class RealPrompts : public Prompts {
public:
    int Message(const wxString &text, const wxString &caption, long style, wxWindow *parent) override {
        // A tall one would push its buttons off the screen.
        if (LongMessage::TooTall(text, parent ? parent : wxTheApp->GetTopWindow()))
            return LongMessage(parent, text, caption, style).Ask();
        return wxMessageBox(text, caption, style, parent);
    }

    bool File(wxWindow *parent, const wxString &message, const wxString &dir, const wxString &file,
              const wxString &wildcard, long style, wxArrayString &paths) override {
        wxFileDialog dlg(parent, message, dir, file, wildcard, style);
        if (dlg.ShowModal() != wxID_OK)
            return false;
        wxArrayString full, names;
        // The toolkit reports several selections with GetPaths and GetFilenames, and a single one
        // with GetPath and GetFilename.
        if (style & wxFD_MULTIPLE) {
            dlg.GetPaths(full);
            dlg.GetFilenames(names);
        } else {
            if (!dlg.GetPath().empty())
                full.Add(dlg.GetPath());
            names.Add(dlg.GetFilename());
        }
        paths = ChosenPaths(full, dlg.GetDirectory(), names);
        // Even after OK, the result is false when no path came back.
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
        // Resizes the list so that long choices are not cut off.
        FitChoices(dlg);
        return dlg.ShowModal() == wxID_OK ? dlg.GetSelection() : -1;
    }

    bool DragFiles(wxWindow *source, const wxArrayString &files) override {
        wxFileDataObject data;
        for (const auto &f : files)
            data.AddFile(f);
        wxDropSource drag(data, source);
        const wxDragResult result = drag.DoDragDrop(wxDrag_CopyOnly);
        // Only copying is offered, but a drop reported as a move also counts as done.
        return result == wxDragCopy || result == wxDragMove;
    }

    ExistingAnswer Existing(wxWindow *parent, const wxString &path) override {
        // The question about a file that exists already: its five answers.
        ButtonsDialog<ExistingAnswer> dlg(parent, _("File exists"), ExistingText(path),
                                          {{ExistingAnswer::Replace, _("&Replace")},
                                           {ExistingAnswer::Skip, _("&Skip")},
                                           {ExistingAnswer::ReplaceAll, _("Replace &All")},
                                           {ExistingAnswer::SkipAll, _("S&kip All")},
                                           {ExistingAnswer::Cancel, _("&Cancel")}},
                                          ExistingAnswer::Cancel, ExistingAnswer::Replace);
        return dlg.Ask();
    }

    FailedAnswer Failed(wxWindow *parent, const wxString &caption, const wxString &text) override {
        // After one file of several failed: Skip goes on, Skip All goes on
        // without asking again, Cancel stops.  Cancel is the default, so that
        // Enter never carries on unread.
        ButtonsDialog<FailedAnswer> dlg(
            parent, caption, text,
            {{FailedAnswer::Skip, _("&Skip")}, {FailedAnswer::SkipAll, _("S&kip All")}, {FailedAnswer::Cancel, _("&Cancel")}},
            FailedAnswer::Cancel, FailedAnswer::Cancel);
        return dlg.Ask();
    }
};

// The real prompts live for the whole program; g_current points here by default.
RealPrompts g_real;

}  // namespace

void FitChoices(wxDialog &dlg) {
    wxListBox *list = nullptr;
    // The first list box among the dialog's children is the list of choices.
    for (wxWindow *child : dlg.GetChildren())
        if ((list = dynamic_cast<wxListBox *>(child)) != nullptr)
            break;
    if (!list)
        return;
    // Every choice shown whole, up to what the screen holds; the list
    // scrolls beyond that.
    const int n = wxDisplay::GetFromWindow(dlg.GetParent() ? dlg.GetParent() : &dlg);
    const wxRect screen = wxDisplay(n == wxNOT_FOUND ? 0u : static_cast<unsigned>(n)).GetClientArea();
    int width = 0;
    for (unsigned i = 0; i < list->GetCount(); ++i)
        width = std::max(width, list->GetTextExtent(list->GetString(i)).x);
    // A row of the list is taller than the text: GTK pads it.
    const int row = list->GetCharHeight() + list->FromDIP(10);
    const int count = static_cast<int>(list->GetCount());
    const wxSize want(std::min(width + list->FromDIP(40), screen.width * 3 / 4),
                      std::min(count * row + list->FromDIP(8), screen.height * 2 / 3));
    // Keeps the list's current minimum width when it is already wider than wanted.
    list->SetMinSize(wxSize(std::max(want.x, list->GetMinSize().x), want.y));
    // Recomputes the dialog's own minimum size from the new minimum size of the list.
    dlg.GetSizer()->SetSizeHints(&dlg);
    dlg.SetMaxSize(screen.GetSize());
    dlg.Fit();
    dlg.CentreOnParent();
}

namespace {
// Defined after g_real in this same file, so g_real already exists when this pointer is set to it.
Prompts *g_current = &g_real;

}  // namespace

wxArrayString ChosenPaths(const wxArrayString &full, const wxString &dir, const wxArrayString &names) {
    // Paths that the toolkit reported take precedence over names.
    if (!full.empty())
        return full;
    wxArrayString paths;
    for (const auto &n : names)
        if (!n.empty())
            paths.Add(wxFileName(n).IsAbsolute() ? n : wxFileName(dir, n).GetFullPath());
    return paths;
}

wxString ExistingText(const wxString &path) {
    return wxString::Format(_("The file %s exists already.\nReplace it?"), path);
}

int Prompts::Question(wxWindow *parent, const wxString &text, const wxString &caption, const wxString &yes,
                      const wxString &no) {
    wxMessageDialog dlg(parent, text, caption, wxYES_NO | wxYES_DEFAULT | wxCENTRE | wxICON_QUESTION);
    dlg.SetYesNoLabels(yes, no);
    // Any result but Yes, closing included, counts as wxNO.
    return dlg.ShowModal() == wxID_YES ? wxYES : wxNO;
}

int Prompts::PopupMenu(wxWindow *window, wxMenu &menu, const wxPoint &pos) {
    return window->GetPopupMenuSelectionFromUser(menu, pos);
}

bool Prompts::ShowFolder(const wxString &dir) { return wxLaunchDefaultApplication(dir); }

Prompts &GetPrompts() { return *g_current; }

// nullptr restores the real dialogs.
void SetPrompts(Prompts *p) { g_current = p ? p : &g_real; }
