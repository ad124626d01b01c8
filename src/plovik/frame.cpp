// The main window: construction and layout, the event table, the status
// line, the mode buttons, select-all and sorting.
#include "frame.h"

#include "naming.h"
#include "prompts.h"
#include "store.h"
#include "texts.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "document_new.xpm"
#include "document_open.xpm"
#include "document_properties.xpm"
#include "document_save.xpm"
#include "go_last.xpm"
#include "go_next.xpm"
#include "list_add.xpm"
#include "list_remove.xpm"
#include "plovik.xpm"
#include "preferences_system.xpm"
#include "system_search.xpm"

namespace {

wxArrayString AppArgs() {
    wxArrayString args;
    if (wxTheApp)
        for (int i = 1; i < wxTheApp->argc; ++i)
            args.Add(wxTheApp->argv[i]);
    return args;
}

}  // namespace

wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_CLOSE(MyFrame::OnClose)
    EVT_BUTTON(ID_NEW, MyFrame::OnNew)
    EVT_BUTTON(ID_OPEN, MyFrame::OnOpen)
    EVT_BUTTON(ID_SAVE, MyFrame::OnSave)
    EVT_BUTTON(ID_ADD, MyFrame::OnAdd)
    EVT_BUTTON(ID_DELETE, MyFrame::OnDelete)
    EVT_BUTTON(ID_EXTRACT, MyFrame::OnExtract)
    EVT_BUTTON(ID_EXTALL, MyFrame::OnExtAll)
    EVT_BUTTON(ID_VIEW, MyFrame::OnView)
    EVT_BUTTON(ID_PROPERTIES, MyFrame::OnProperties)
    EVT_BUTTON(ID_SETTINGS, MyFrame::OnSettings)
    EVT_RADIOBUTTON(ID_AUTO, MyFrame::OnMode)
    EVT_RADIOBUTTON(ID_TEXT, MyFrame::OnMode)
    EVT_RADIOBUTTON(ID_BINARY, MyFrame::OnMode)
    EVT_LIST_COL_CLICK(ID_LIST, MyFrame::OnColumnClick)
    EVT_LIST_ITEM_ACTIVATED(ID_LIST, MyFrame::OnActivated)
    EVT_MENU(wxID_EXIT, MyFrame::OnQuit)
    EVT_MENU(ID_SELECTALL, MyFrame::OnCtrlA)
wxEND_EVENT_TABLE()

wxString NormalizedPath(const wxString &path) {
    wxFileName name(path);
    // Every step but case folding: variables, "~", "." and "..", absolute.
    name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE |
                   wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT);
    return name.GetFullPath();
}

MyFrame::MyFrame() : MyFrame(AppArgs()) {}

MyFrame::MyFrame(const wxArrayString &args)
    : wxFrame(nullptr, wxID_ANY, plovik::kTitle, wxDefaultPosition, wxSize(-1, 150)) {
    Build(args);
}

MyFrame::~MyFrame() = default;

void MyFrame::Build(const wxArrayString &args) {
    // From here on every setting read is recorded with its default.
    plovik::SettingsStore()->SetRecordDefaults(true);

    SetIcon(wxIcon(plovik_xpm));

    wxStatusBar *status = CreateStatusBar(2, wxSTB_DEFAULT_STYLE, 0);
    const wxString version = wxString("v") + plovik::kVersion;
    const int widths[2] = {-1, GetTextExtent(version).x + 40};
    status->SetStatusWidths(2, widths);
    status->SetStatusText(version, 1);

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);

    auto *main = new wxBoxSizer(wxVERTICAL);
    auto *top = new wxBoxSizer(wxHORIZONTAL);
    main->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    AddButton(buttons, ID_NEW, document_new, L"New");
    AddButton(buttons, ID_OPEN, document_open, L"Open");
    AddButton(buttons, ID_SAVE, document_save, L"Save");
    buttons->AddSpacer(15);
    AddButton(buttons, ID_ADD, list_add, L"Add");
    AddButton(buttons, ID_DELETE, list_remove, L"Delete");
    buttons->AddSpacer(15);
    AddButton(buttons, ID_EXTRACT, go_next, L"Extract");
    AddButton(buttons, ID_EXTALL, go_last, L"Extract All");
    buttons->AddSpacer(15);
    AddButton(buttons, ID_VIEW, system_search, L"View");
    buttons->AddSpacer(15);
    AddButton(buttons, ID_PROPERTIES, document_properties, L"Properties");
    buttons->AddSpacer(15);
    AddButton(buttons, ID_SETTINGS, preferences_system, L"Settings");
    top->Add(buttons, 0, wxALIGN_CENTER_VERTICAL);
    top->AddSpacer(30);
    top->AddStretchSpacer(1);

    auto *patternRow = new wxBoxSizer(wxHORIZONTAL);
    patternRow->Add(new wxStaticText(m_panel, wxID_ANY, "&Pattern:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pattern = new wxTextCtrl(m_panel, ID_PATTERN, "%n.%t.%m");
    patternRow->Add(m_pattern, 0, wxTOP, 1);
    top->Add(patternRow, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_CENTER_HORIZONTAL);
    top->AddSpacer(30);
    top->AddStretchSpacer(1);

    auto *modeRow = new wxBoxSizer(wxHORIZONTAL);
    m_auto = new wxRadioButton(m_panel, ID_AUTO, "A&uto");
    m_text = new wxRadioButton(m_panel, ID_TEXT, "&Text");
    m_binary = new wxRadioButton(m_panel, ID_BINARY, "&Binary");
    modeRow->Add(m_auto);
    modeRow->Add(m_text);
    modeRow->Add(m_binary);
    top->Add(modeRow, 0, wxALIGN_CENTER_VERTICAL);

    m_list = new SubfileList(m_panel, ID_LIST);
    main->Add(m_list, 1, wxEXPAND | wxTOP, 2);

    m_panel->SetSizer(main);
    main->Fit(m_panel);
    main->SetSizeHints(this);

    wxAcceleratorEntry keys[2];
    keys[0].Set(wxACCEL_NORMAL, WXK_ESCAPE, wxID_EXIT);
    keys[1].Set(wxACCEL_CTRL, 'A', ID_SELECTALL);
    SetAcceleratorTable(wxAcceleratorTable(2, keys));

    // The size of the normal (not maximised) window, for the settings.
    auto keepNormalRect = [this](wxEvent &event) {
        if (!IsMaximized() && !IsIconized() && !IsFullScreen())
            m_normalRect = GetRect();
        event.Skip();
    };
    Bind(wxEVT_SIZE, keepNormalRect);
    Bind(wxEVT_MOVE, keepNormalRect);

    LoadSettings();

    if (args.size() == 1) {
        LoadArchive(args[0]);
    } else if (args.size() == 2 && args[0] == "/x") {
        m_batch = true;  // nothing of this run is saved
        if (LoadArchive(args[1])) {
            wxCommandEvent none;
            OnExtAll(none);
        }
        const wxString status = GetStatus();
        if (!status.empty())
            AskMessage(status, plovik::kNoticeCaption, wxOK | wxCENTRE);
        Destroy();
        return;
    }

    Layout();
    Centre(wxBOTH);
}

wxBitmapButton *MyFrame::AddButton(wxBoxSizer *sizer, int id, const char *const *xpm, const wchar_t *label) {
    auto *button = new wxBitmapButton(m_panel, id, wxBitmap(xpm));
    button->SetToolTip(label ? wxString(label) : wxString());
    sizer->Add(button, 0, wxLEFT | wxRIGHT, 1);
    return button;
}

wxRadioButton *MyFrame::GetModeButton(int mode) const {
    switch (mode) {
    case VMA_MODE_TEXT: return m_text;
    case VMA_MODE_BINARY: return m_binary;
    default: return m_auto;
    }
}

wxString MyFrame::GetStatus() const { return GetStatusBar() ? GetStatusBar()->GetStatusText(0) : wxString(); }

void MyFrame::SetStatus(const wxString &text) {
    if (GetStatusBar())
        GetStatusBar()->SetStatusText(text, 0);
}

int MyFrame::ButtonMode() const {
    if (m_text->GetValue())
        return VMA_MODE_TEXT;
    if (m_binary->GetValue())
        return VMA_MODE_BINARY;
    return VMA_MODE_AUTO;
}

bool MyFrame::CanActOn(const char *action, bool needsSelection) {
    if (m_list->GetItemCount() == 0) {
        AskMessage(wxString("Might be a good idea if you opened a VMARC before trying to ") + action,
                   "Here's you sign...", wxOK | wxCENTRE | wxICON_EXCLAMATION);
        return false;
    }
    if (needsSelection && m_list->GetSelectedItemCount() == 0) {
        AskMessage("I'm just thinkin' here, but maybe, just maybe, selecting something might work a little better?",
                   "Here's your sign...", wxOK | wxCENTRE);
        return false;
    }
    return true;
}

void MyFrame::OnColumnClick(wxListEvent &event) { m_list->SortByColumn(event.GetColumn()); }

void MyFrame::OnCtrlA(wxCommandEvent &) {
    wxWindow *focus = wxWindow::FindFocus();
    if (!focus)
        return;
    if (focus == m_pattern) {
        m_pattern->SelectAll();
        return;
    }
    // The list is a composite window: its rows have a child of the list.
    for (wxWindow *w = focus; w && w != this; w = w->GetParent()) {
        if (w == m_list) {
            m_list->SelectAll();
            return;
        }
    }
}

void MyFrame::OnMode(wxCommandEvent &) {
    m_settings.mode = ButtonMode();
    plovik::settings::Format.Set(m_settings.mode);
    if (const plovik::Failure f = m_session.SetMode(static_cast<unsigned>(m_settings.mode)))
        plovik::ShowFailure(plovik::FailureText("Unable to set conversion mode - rc: %d, %s\n", f.code));
}
