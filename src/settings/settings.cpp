// The Settings dialog: its notebook pages, moving values between them and
// the settings store, browsing for files, registering the extensions.
#include "settings.h"

#include "file_types.h"
#include "find16.xpm"
#include "prompts.h"
#include "registration.h"
#include "store.h"
#include "texts.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

// Routes the six button IDs to their handlers. The Update and Remove buttons are created only
// outside Windows, so on Windows those two entries never fire.
wxBEGIN_EVENT_TABLE(Settings, wxDialog)
    EVT_BUTTON(ID_UPDATE, Settings::OnUpdate)
    EVT_BUTTON(ID_REMOVE, Settings::OnRemove)
    EVT_BUTTON(ID_TEXT_BROWSE, Settings::OnTextBrowse)
    EVT_BUTTON(ID_BINARY_BROWSE, Settings::OnBinaryBrowse)
    EVT_BUTTON(ID_FROM_BROWSE, Settings::OnFromBrowse)
    EVT_BUTTON(ID_TO_BROWSE, Settings::OnToBrowse)
wxEND_EVENT_TABLE()

namespace settings = plovik::settings;

namespace {

// wxTRANSLATE only marks the text for translation. It is translated with wxGetTranslation where it
// is shown, and passed untranslated as the button's window name.
const char kBrowse[] = wxTRANSLATE("Browse for file...");

// Choices stored in the settings by their English words, shown translated.
const char *const kRecfms[] = {wxTRANSLATE("Fixed"), wxTRANSLATE("Variable")};
// Positions match the combo box entries, so a selection index picks the English word to store.
const char *const kActions[] = {wxTRANSLATE("View"), wxTRANSLATE("Extract")};

// Matching ignores case, so "extract" gives 1. A word not in the list gives wxNOT_FOUND.
int IndexOf(const char *const *words, int count, const wxString &word) {
    for (int i = 0; i < count; ++i)
        if (word.IsSameAs(words[i], false))
            return i;
    return wxNOT_FOUND;
}

// A labelled group box on a notebook page.
wxStaticBoxSizer *Group(wxWindow *page, wxSizer *pageSizer, const wxString &label) {
    // The box does not stretch vertically but widens with the page. Its controls are parented to
    // its GetStaticBox(), as the constructor does.
    auto *box = new wxStaticBoxSizer(wxVERTICAL, page, label);
    pageSizer->Add(box, 0, wxEXPAND | wxALL, 5);
    return box;
}

void Label(wxSizer *grid, wxWindow *parent, const wxString &text) {
    grid->Add(new wxStaticText(parent, wxID_ANY, text), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
}

void Field(wxSizer *grid, wxWindow *control) { grid->Add(control, 0, wxEXPAND | wxALL, 3); }

// The untranslated kBrowse is the window name, and the tooltip shows the translation.
void BrowseButton(wxSizer *grid, wxWindow *parent, int id) {
    auto *b = new wxBitmapButton(parent, id, wxBitmap(find16_xpm), wxDefaultPosition, wxDefaultSize,
                                 wxBU_AUTODRAW, wxDefaultValidator, kBrowse);
    b->SetToolTip(wxGetTranslation(kBrowse));
    grid->Add(b, 0, wxALIGN_CENTER_VERTICAL);
}

}  // namespace

// Builds three notebook pages. Every control is stored in a member that the Transfer methods read
// and write, and the browse and registration buttons reach their handlers only by ID through the
// event table.
Settings::Settings(wxWindow *parent, wxWindowID id, const wxString &title)
    : wxDialog(parent, id, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE) {
    auto *notebook = new wxNotebook(this, wxID_ANY);

    // General: extensions and the UCM pair.
    auto *general = new wxPanel(notebook);
    auto *generalSizer = new wxBoxSizer(wxVERTICAL);
    {
        auto *box = Group(general, generalSizer, _("&Extensions"));
        wxWindow *sb = box->GetStaticBox();
        auto *first = new wxBoxSizer(wxHORIZONTAL);
        m_extensions = new wxTextCtrl(sb, wxID_ANY);
        first->Add(m_extensions, 1, wxEXPAND);
        box->Add(first, 0, wxEXPAND | wxALL, 3);
        auto *second = new wxBoxSizer(wxHORIZONTAL);
#ifndef __WXMSW__
        // The registration buttons are built only outside Windows, matching the freedesktop tools
        // the registration code runs.
        second->Add(new wxButton(sb, ID_UPDATE, _("&Update")));
#endif
        second->Add(new wxStaticText(sb, wxID_ANY, _("Separate with ';'"), wxDefaultPosition, wxDefaultSize,
                                     wxALIGN_CENTRE_HORIZONTAL),
                    1, wxALL | wxALIGN_CENTER_VERTICAL, 3);
#ifndef __WXMSW__
        second->Add(new wxButton(sb, ID_REMOVE, _("&Remove")));
#endif
        box->Add(second, 0, wxEXPAND | wxLEFT | wxRIGHT, 3);
#ifndef __WXMSW__
        // What the two buttons do is not obvious from their names.
        const wxString update = _("Update registers these extensions with the desktop, so that archives with them "
                                "open in Plovik from the file manager; Remove undoes it.");
        auto *explain = new wxStaticText(sb, wxID_ANY, update);
        explain->Wrap(FromDIP(380));
        box->Add(explain, 0, wxALL, 3);
        // FindWindow finds the buttons by ID among the box's children. This works only because the
        // same #ifndef created them.
        sb->FindWindow(ID_UPDATE)->SetToolTip(update);
        sb->FindWindow(ID_REMOVE)->SetToolTip(_("Undo the registration with the desktop"));
#endif
    }
    {
        auto *box = Group(general, generalSizer, _("Conversion UCMs"));
        wxWindow *sb = box->GetStaticBox();
        // Three columns (label, field, browse button), with the middle one growable so the fields
        // take the extra width.
        auto *grid = new wxFlexGridSizer(3);
        grid->AddGrowableCol(1);
        Label(grid, sb, _("&From"));
        Field(grid, m_fromUcm = new wxTextCtrl(sb, wxID_ANY));
        BrowseButton(grid, sb, ID_FROM_BROWSE);
        Label(grid, sb, _("&To"));
        Field(grid, m_toUcm = new wxTextCtrl(sb, wxID_ANY));
        BrowseButton(grid, sb, ID_TO_BROWSE);
        box->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 3);
    }
    {
        auto *row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(general, wxID_ANY, _("&Host text encoding")), 1,
                 wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
        // The order matters: TransferDataToWindow selects index 1 for UTF-8 and 0 otherwise.
        const wxString encodings[] = {"ISO 8859-1", "UTF-8"};
        m_encoding = new wxChoice(general, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, encodings);
        row->Add(m_encoding, 0, wxLEFT | wxRIGHT, 5);
        generalSizer->Add(row, 0, wxEXPAND | wxALL, 3);
    }
    general->SetSizer(generalSizer);

    // Addition: defaults of newly added subfiles, and the conversion mode.
    auto *addition = new wxPanel(notebook);
    auto *additionSizer = new wxBoxSizer(wxVERTICAL);
    {
        auto *box = Group(addition, additionSizer, _("Defaults"));
        wxWindow *sb = box->GetStaticBox();
        auto *grid = new wxFlexGridSizer(2);
        grid->AddGrowableCol(1);
        Label(grid, sb, _("File Mode:"));
        Field(grid, m_fileMode = new wxTextCtrl(sb, wxID_ANY));
        Label(grid, sb, _("Record Format:"));
        const wxString recfms[] = {wxGetTranslation(kRecfms[0]), wxGetTranslation(kRecfms[1])};
        Field(grid, m_recfm = new wxChoice(sb, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, recfms));
        Label(grid, sb, _("Record Length:"));
        Field(grid, m_lrecl = new wxTextCtrl(sb, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                             wxDefaultValidator, "Record Length"));
        Label(grid, sb, _("Compression Method:"));
        // The method names are not translated, because TransferDataToWindow finds the stored value
        // by its exact text.
        const wxString methods[] = {"ASIS", "LZW", "S2"};
        Field(grid, m_method = new wxChoice(sb, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, methods));
        Label(grid, sb, _("Conversion Mode:"));
        // The order is the main window's mode numbering: 0 auto, 1 text, 2 binary.
        const wxString modes[] = {_("Auto"), _("Text"), _("Binary")};
        Field(grid, m_mode = new wxChoice(sb, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, modes));
        box->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 3);
    }
    {
        // One rule a line: what a file type gets in place of the defaults.
        auto *box = Group(addition, additionSizer, _("File &Type Rules"));
        wxWindow *sb = box->GetStaticBox();
        box->Add(new wxStaticText(sb, wxID_ANY, _("One a line: type (* and ? allowed), F or V, length, [ASIS|LZW], "
                                                "[AUTO|TEXT|BINARY]")),
                 0, wxALL, 3);
        // Stretch factor 1 lets the rule box take the page's spare height, starting at 160 pixels.
        m_rules = new wxTextCtrl(sb, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 160),
                                 wxTE_MULTILINE | wxHSCROLL, wxDefaultValidator, "File Type Rules");
        box->Add(m_rules, 1, wxEXPAND | wxALL, 3);
    }
    addition->SetSizer(additionSizer);

    // Extraction: the viewers and the list's double-click action.
    auto *extraction = new wxPanel(notebook);
    auto *extractionSizer = new wxBoxSizer(wxVERTICAL);
    {
        auto *box = Group(extraction, extractionSizer, _("Viewers"));
        wxWindow *sb = box->GetStaticBox();
        auto *grid = new wxFlexGridSizer(3);
        grid->AddGrowableCol(1);
        Label(grid, sb, _("Te&xt"));
        Field(grid, m_textViewer = new wxTextCtrl(sb, wxID_ANY));
        BrowseButton(grid, sb, ID_TEXT_BROWSE);
        Label(grid, sb, _("Bi&nary"));
        Field(grid, m_binaryViewer = new wxTextCtrl(sb, wxID_ANY));
        BrowseButton(grid, sb, ID_BINARY_BROWSE);
        box->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 3);
    }
    {
        auto *row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(extraction, wxID_ANY, _("&List double click/enter action")), 1,
                 wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
        const wxString actions[] = {wxGetTranslation(kActions[0]), wxGetTranslation(kActions[1])};
        // Read-only, but TransferDataToWindow may still put in an unknown stored word as text,
        // which then has no selection.
        m_action = new wxComboBox(extraction, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 2,
                                  actions, wxCB_READONLY);
        row->Add(m_action, 0, wxLEFT | wxRIGHT, 5);
        extractionSizer->Add(row, 0, wxEXPAND | wxALL, 3);
    }
    extraction->SetSizer(extractionSizer);

    notebook->AddPage(general, _("General"));
    notebook->AddPage(addition, _("Addition"));
    notebook->AddPage(extraction, _("Extraction"));

    auto *top = new wxBoxSizer(wxVERTICAL);
    top->Add(notebook, 1, wxEXPAND | wxALL, 5);
    // OK runs TransferDataFromWindow, and a false return keeps the dialog open.
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALIGN_RIGHT | wxBOTTOM, 5);
    SetSizerAndFit(top);
    // The fitted size becomes the minimum, so the pages cannot be shrunk until controls are cut
    // off.
    SetMinSize(GetSize());
    CentreOnParent(wxBOTH);
}

bool Settings::TransferDataToWindow() {
    m_textViewer->SetValue(settings::TextViewer.Get());
    m_binaryViewer->SetValue(settings::BinaryViewer.Get());
    m_fromUcm->SetValue(settings::FromUcm.Get());
    m_toUcm->SetValue(settings::ToUcm.Get());
    // The encoding in force, chosen or the locale's, as the window reads it.
    m_encoding->SetSelection(plovik::HostTextIsUtf8() ? 1 : 0);
    m_extensions->SetValue(settings::Extensions.Get());
    // A known word is shown translated. An unknown stored action is shown exactly as stored.
    const int action = IndexOf(kActions, 2, settings::DefaultAction.Get());
    m_action->SetValue(action == wxNOT_FOUND ? settings::DefaultAction.Get() : wxGetTranslation(kActions[action]));
    m_fileMode->SetValue(settings::DefaultFileMode.Get());
    // An unknown record format gives wxNOT_FOUND, which leaves the choice empty.
    m_recfm->SetSelection(IndexOf(kRecfms, 2, settings::DefaultRecfm.Get()));
    m_lrecl->SetValue(settings::DefaultLrecl.Get());
    // A case-sensitive lookup. A stored method not among ASIS, LZW and S2 leaves nothing selected.
    m_method->SetSelection(m_method->FindString(settings::DefaultMethod.Get(), true));
    // The rules one a line; a stored table that is not understood is shown
    // as it is, to be mended.
    const std::string rules = settings::FileTypeRules.Get().ToStdString(wxConvUTF8);
    std::vector<plovik::FileTypeRule> parsed;
    wxString shown;
    if (plovik::ParseFileTypeRules(rules, parsed)) {
        for (const plovik::FileTypeRule &r : parsed)
            shown += plovik::FormatFileTypeRule(r) + "\n";
    } else {
        shown = wxString::FromUTF8(rules);
        // A stored table puts ';' between rules, so replacing it lays the unparsed text out one
        // rule a line.
        shown.Replace(";", "\n");
    }
    m_rules->SetValue(shown);
    // The conversion mode is the main window's: 0 auto, 1 text, 2 binary;
    // any other stored value shows as "Auto", as the mode buttons do.
    const long format = settings::Format.Get();
    // For example, a stored 7 shows as Auto, index 0.
    m_mode->SetSelection(format == 1 || format == 2 ? int(format) : 0);
    return true;
}

// Both checks run before any setting is written, so a rejected dialog changes nothing.
bool Settings::TransferDataFromWindow() {
    // A table that is not understood keeps the dialog open, saying where.
    std::vector<plovik::FileTypeRule> rules;
    std::string error;
    if (!plovik::ParseFileTypeRules(m_rules->GetValue().ToStdString(wxConvUTF8), rules, &error)) {
        AskMessage(wxString::Format(_("File type rules: %s"), wxString::FromUTF8(error)), wxGetTranslation(plovik::kFailureCaption), wxOK | wxCENTRE, this);
        return false;
    }
    // A viewer must be a program that can run, or empty for the desktop's
    // default one.
    for (const auto &viewer : {std::make_pair(_("Text viewer: "), m_textViewer),
                               std::make_pair(_("Binary viewer: "), m_binaryViewer)}) {
        // The trimmed text is checked. An empty ViewerProblem result means the value is accepted.
        const wxString problem = plovik::ViewerProblem(viewer.second->GetValue().Strip(wxString::both));
        if (!problem.empty()) {
            AskMessage(viewer.first + problem + _("\nLeave the field empty for the desktop's default viewer."),
                       wxGetTranslation(plovik::kFailureCaption), wxOK | wxCENTRE, this);
            // Focus goes to the field that failed, so the user can correct it at once.
            viewer.second->SetFocus();
            return false;
        }
    }
    // The rules are saved as reformatted from the parse, not as the raw text typed.
    settings::FileTypeRules.Set(wxString::FromUTF8(plovik::FormatFileTypeRules(rules)));
    settings::TextViewer.Set(m_textViewer->GetValue());
    settings::BinaryViewer.Set(m_binaryViewer->GetValue());
    settings::FromUcm.Set(m_fromUcm->GetValue());
    settings::ToUcm.Set(m_toUcm->GetValue());
    // Left to the locale until the user picks the other encoding.
    if (!settings::HostEncoding.Get().empty() || (m_encoding->GetSelection() == 1) != plovik::HostTextIsUtf8())
        settings::HostEncoding.Set(m_encoding->GetStringSelection());
    // The English word for the selection is stored. Without a selection, the combo's text is
    // stored.
    settings::DefaultAction.Set(m_action->GetSelection() == wxNOT_FOUND ? m_action->GetValue()
                                                                        : wxString(kActions[m_action->GetSelection()]));
    settings::DefaultFileMode.Set(m_fileMode->GetValue());
    // Without a selection, the stored record format is left as it was.
    if (m_recfm->GetSelection() != wxNOT_FOUND)
        settings::DefaultRecfm.Set(kRecfms[m_recfm->GetSelection()]);
    settings::DefaultLrecl.Set(m_lrecl->GetValue());
    settings::DefaultMethod.Set(m_method->GetStringSelection());
    settings::Extensions.Set(m_extensions->GetValue());
    if (m_mode->GetSelection() != wxNOT_FOUND)
        settings::Format.Set(m_mode->GetSelection());
    return true;
}

// The outcome of registering with the desktop, success or failure.
static void ShowOutcome(const plovik::DesktopResult &r, wxWindow *parent) {
    // The caption tells a notice from a failure.
    AskMessage(r.message, r.ok ? wxGetTranslation(plovik::kNoticeCaption) : wxGetTranslation(plovik::kFailureCaption), wxOK | wxCENTRE, parent);
}

void Settings::OnUpdate(wxCommandEvent &) {
    // The list is saved at once, so the stored extensions match the registration even if the
    // dialog is then cancelled.
    settings::Extensions.Set(m_extensions->GetValue());
    ShowOutcome(plovik::RegisterExtensions(m_extensions->GetValue()), this);
}

// The stored extension list is left as it is, so Update can register it again.
void Settings::OnRemove(wxCommandEvent &) { ShowOutcome(plovik::UnregisterExtensions(), this); }

void Settings::Browse(wxTextCtrl *field, const wxString &message) {
    wxArrayString paths;
    // The dialog starts from the field's current text. Only the first chosen path is used, and a
    // cancelled dialog leaves the field unchanged.
    if (GetPrompts().File(this, message, field->GetValue(), wxString(), _("All Files") + "|*.*", wxFD_OPEN, paths) &&
        !paths.empty())
        field->SetValue(paths[0]);
}

void Settings::OnTextBrowse(wxCommandEvent &) { Browse(m_textViewer, _("Choose your favorite text viewing program")); }

void Settings::OnBinaryBrowse(wxCommandEvent &) {
    Browse(m_binaryViewer, _("Choose your favorite binary viewing program"));
}

void Settings::OnFromBrowse(wxCommandEvent &) { Browse(m_fromUcm, _("Select the source UCM")); }

void Settings::OnToBrowse(wxCommandEvent &) { Browse(m_toUcm, _("Select the target UCM")); }
