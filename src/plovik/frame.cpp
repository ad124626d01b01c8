// The main window: construction and layout, the menus and the event table,
// which commands can act, the status bar and the title, the mode buttons,
// select-all, sorting, the filter, the preview pane and About.
#include "frame.h"

#include "images.h"

#include "naming.h"
#include "preview.h"
#include "progress.h"
#include "prompts.h"
#include "store.h"
#include "texts.h"

#include <wx/aboutdlg.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/hyperlink.h>
#include <wx/infobar.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/wrapsizer.h>

#include <algorithm>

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

using plovik::FromLatin1;

namespace {

// Every argument after the program's own name; with no application object (as when a test builds
// the frame) the list is empty.
wxArrayString AppArgs() {
    wxArrayString args;
    if (wxTheApp)
        for (int i = 1; i < wxTheApp->argc; ++i)
            args.Add(wxTheApp->argv[i]);
    return args;
}

// The status bar's fields: the status line and the version, then the count
// of subfiles and the selection.
enum { kStatusLine, kVersionField, kCountField, kSelectionField, kFields };

// The bytes a preview decodes at most; more is left out with a note.
constexpr size_t kPreviewBytes = 2u << 20;

// Files dropped on the window are added (or an archive opened).
class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(MyFrame *frame) : m_frame(frame) {}
    // DropFiles decides what the drop does, and its result tells the toolkit whether the drop was
    // taken.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString &paths) override { return m_frame->DropFiles(paths); }

private:
    MyFrame *m_frame;
};

wxString Size(uint64_t bytes) { return plovik::SizeText(bytes); }

// plovik::kTitle in the user's language.
wxString TitleText() { return wxString::Format(_("Plovik - VMARC Viewer/Extractor/Creator - Version %s"), plovik::kVersion); }

}  // namespace

// The update-UI range relies on every command id lying between ID_NEW and ID_LAST_COMMAND: each is
// enabled by CanRun whenever the toolkit asks. wxID_FILE1 to wxID_FILE9 are the nine entries of
// the recent-files history.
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
    // The menu items of the buttons' commands, and the menus' own.
    EVT_MENU(ID_NEW, MyFrame::OnNew)
    EVT_MENU(ID_OPEN, MyFrame::OnOpen)
    EVT_MENU(ID_SAVE, MyFrame::OnSave)
    EVT_MENU(ID_ADD, MyFrame::OnAdd)
    EVT_MENU(ID_DELETE, MyFrame::OnDelete)
    EVT_MENU(ID_EXTRACT, MyFrame::OnExtract)
    EVT_MENU(ID_EXTALL, MyFrame::OnExtAll)
    EVT_MENU(ID_VIEW, MyFrame::OnView)
    EVT_MENU(ID_PROPERTIES, MyFrame::OnProperties)
    EVT_MENU(ID_SETTINGS, MyFrame::OnSettings)
    EVT_MENU(ID_SAVEAS, MyFrame::OnSaveAs)
    EVT_MENU(ID_CLOSE, MyFrame::OnCloseArchive)
    EVT_MENU(ID_FIND, MyFrame::OnFind)
    EVT_MENU(ID_PREVIEW, MyFrame::OnTogglePreview)
    EVT_MENU(ID_ESCAPE, MyFrame::OnEscape)
    EVT_MENU(ID_UP, MyFrame::OnUp)
    EVT_BUTTON(ID_UP, MyFrame::OnUp)
    EVT_MENU(ID_OPENINSIDE, MyFrame::OnOpenInside)
    EVT_MENU(wxID_ABOUT, MyFrame::OnAbout)
    EVT_MENU_RANGE(wxID_FILE1, wxID_FILE9, MyFrame::OnRecent)
    EVT_TEXT(ID_FILTER, MyFrame::OnFilterText)
    EVT_UPDATE_UI_RANGE(ID_NEW, ID_LAST_COMMAND, MyFrame::OnUpdateCommand)
    EVT_LIST_ITEM_SELECTED(ID_LIST, MyFrame::OnSelectionChanged)
    EVT_LIST_ITEM_DESELECTED(ID_LIST, MyFrame::OnSelectionChanged)
    EVT_LIST_BEGIN_DRAG(ID_LIST, MyFrame::OnBeginDrag)
    EVT_IDLE(MyFrame::OnIdle)
    EVT_CHAR_HOOK(MyFrame::OnCharHook)
    EVT_MENU(ID_COPYNAME, MyFrame::OnCopyName)
    EVT_MENU(ID_TESTARCHIVE, MyFrame::OnTestArchive)
    EVT_MENU(ID_FINDCONTENTS, MyFrame::OnFindContents)
    EVT_MENU(ID_COMPARE, MyFrame::OnCompare)
wxEND_EVENT_TABLE()

wxString NormalizedPath(const wxString &path) {
    // app.cpp sends the path given to a second launch through this before handing it to the
    // running window, so a relative or "~" path reaches it already absolute.
    wxFileName name(path);
    // Every step but case folding: variables, "~", "." and "..", absolute.
    name.Normalize(wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE |
                   wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT);
    return name.GetFullPath();
}

// The default constructor reads the running program's arguments; the other one takes them as
// given.
MyFrame::MyFrame() : MyFrame(AppArgs()) {}

MyFrame::MyFrame(const wxArrayString &args)
    : wxFrame(nullptr, wxID_ANY, TitleText(), wxDefaultPosition, wxSize(-1, 150)) {
    // A first, empty level is made before anything else, so m_levels.back() always has a level to
    // look at, even with no archive open.
    m_levels.push_back(std::make_unique<ArchiveLevel>());
    Build(args);
}

MyFrame::~MyFrame() {
    // The levels' sessions report progress to this frame: they go first.
    m_levels.clear();
}

void MyFrame::Build(const wxArrayString &args) {
    // From here on every setting read is recorded with its default.
    plovik::SettingsStore()->SetRecordDefaults(true);

#ifdef __WXMSW__
    // Every size of the program's icon, from its resources; a program
    // without them (a test) takes the image.
    wxIconBundle icons;
    {
        // wxLogNull keeps a failed resource lookup, as in a program without the icon resources,
        // from logging an error.
        wxLogNull quiet;
        icons.AddIcon("plovik", 0);
    }
    if (!icons.IsEmpty())
        SetIcons(icons);
    else
        SetIcon(wxIcon(plovik_xpm));
#else
    SetIcon(wxIcon(plovik_xpm));
#endif

    wxStatusBar *status = CreateStatusBar(kFields, wxSTB_DEFAULT_STYLE, 0);
    const wxString version = wxString("v") + plovik::kVersion;
    // The first field stretches; each other field is as wide as its widest expected text plus a
    // margin, e.g. "00,000 selected (000.0 MB)".
    const int widths[kFields] = {-1, GetTextExtent(version).x + 40, GetTextExtent("00,000 of 00,000 subfiles").x + 20,
                                 GetTextExtent("00,000 selected (000.0 MB)").x + 20};
    status->SetStatusWidths(kFields, widths);
    status->SetStatusText(version, kVersionField);
    // The status line tells outcomes only: menu help does not take it over.
    SetStatusBarPane(-1);

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);

    auto *main = new wxBoxSizer(wxVERTICAL);
    // The top row wraps when the window is narrow.
    auto *top = new wxWrapSizer(wxHORIZONTAL);
    main->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    AddButton(buttons, ID_NEW, ButtonImage(wxART_NEW, document_new), _("New"));
    AddButton(buttons, ID_OPEN, ButtonImage(wxART_FILE_OPEN, document_open), _("Open"));
    AddButton(buttons, ID_SAVE, ButtonImage(wxART_FILE_SAVE, document_save), _("Save"));
    buttons->AddSpacer(15);
    AddButton(buttons, ID_ADD, ButtonImage(wxART_PLUS, list_add), _("Add"));
    AddButton(buttons, ID_DELETE, ButtonImage(wxART_DELETE, list_remove), _("Delete"));
    buttons->AddSpacer(15);
    AddButton(buttons, ID_EXTRACT, ButtonImage(wxART_GO_FORWARD, go_next), _("Extract"));
    AddButton(buttons, ID_EXTALL, ButtonImage(wxART_GOTO_LAST, go_last), _("Extract All"));
    buttons->AddSpacer(15);
    AddButton(buttons, ID_VIEW, ButtonImage(wxART_FIND, system_search), _("View"));
    buttons->AddSpacer(15);
    AddButton(buttons, ID_PROPERTIES, ButtonImage("document-properties", document_properties), _("Properties"));
    buttons->AddSpacer(15);
    AddButton(buttons, ID_SETTINGS, ButtonImage("preferences-system", preferences_system), _("Settings"));
    top->Add(buttons, 0, wxALIGN_CENTER_VERTICAL | wxBOTTOM, 2);
    top->AddSpacer(30);

    auto *patternRow = new wxBoxSizer(wxHORIZONTAL);
    patternRow->Add(new wxStaticText(m_panel, wxID_ANY, _("&Pattern:")), 0, wxALIGN_CENTER_VERTICAL);
    m_pattern = new wxTextCtrl(m_panel, ID_PATTERN, "%n.%t.%m");
    patternRow->Add(m_pattern, 0, wxTOP, 1);
    top->Add(patternRow, 0, wxALIGN_CENTER_VERTICAL | wxBOTTOM, 2);
    top->AddSpacer(30);

    auto *modeRow = new wxBoxSizer(wxHORIZONTAL);
    m_auto = new wxRadioButton(m_panel, ID_AUTO, _("A&uto"));
    m_text = new wxRadioButton(m_panel, ID_TEXT, _("&Text"));
    m_binary = new wxRadioButton(m_panel, ID_BINARY, _("&Binary"));
    modeRow->Add(m_auto);
    modeRow->Add(m_text);
    modeRow->Add(m_binary);
    top->Add(modeRow, 0, wxALIGN_CENTER_VERTICAL | wxBOTTOM, 2);

    // Where the shown archive is, the way back, and the filter.
    auto *whereRow = new wxBoxSizer(wxHORIZONTAL);
    m_up = new wxButton(m_panel, ID_UP, _("&Back"));
    m_up->SetBitmap(wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_BUTTON));
    m_up->SetToolTip(_("Back to the archive this one is in (Alt+Up)"));
    whereRow->Add(m_up, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_crumbs = new wxBoxSizer(wxHORIZONTAL);
    whereRow->Add(m_crumbs, 0, wxALIGN_CENTER_VERTICAL);
    m_where = new wxStaticText(m_panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                               wxST_ELLIPSIZE_START);
    whereRow->Add(m_where, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    m_filter = new wxSearchCtrl(m_panel, ID_FILTER, wxString(), wxDefaultPosition, wxSize(220, -1));
    m_filter->SetDescriptiveText(_("Filter (Ctrl+F)"));
    m_filter->ShowCancelButton(true);
    m_filter->SetToolTip(_("Show only the subfiles whose name, type or mode holds this; * and ? are wildcards"));
    whereRow->Add(m_filter, 0, wxALIGN_CENTER_VERTICAL);
    main->Add(whereRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);

    m_extracted = new wxInfoBar(m_panel);
    m_extracted->AddButton(ID_SHOWFILES, _("Show the &Files"));
    m_extracted->Bind(wxEVT_BUTTON, &MyFrame::OnShowFiles, this, ID_SHOWFILES);
    main->Add(m_extracted, 0, wxEXPAND | wxTOP, 2);

    m_split = new wxSplitterWindow(m_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NO_XP_THEME);
    // With gravity 0.6, the list takes three fifths of any change in the splitter's height, and
    // neither pane becomes smaller than 80 pixels.
    m_split->SetMinimumPaneSize(80);
    m_split->SetSashGravity(0.6);
    m_list = new SubfileList(m_split, ID_LIST);
    m_preview = new PreviewPane(m_split);
    m_split->Initialize(m_list);
    // Until the user moves the sash, it stays where it was kept (or at three
    // fifths) as the window takes its size.
    m_split->Bind(wxEVT_SIZE, [this](wxSizeEvent &event) {
        event.Skip();
        // Placing the sash is deferred with CallAfter so it happens after the splitter has taken
        // its new size.
        if (!m_sashMoved && m_split->IsSplit())
            CallAfter([this] { PlaceSash(); });
    });
    // A drag by the user (the splitter's own moves on resizing send no
    // CHANGING).
    m_split->Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [this](wxSplitterEvent &event) {
        event.Skip();
        // Once set, m_sashMoved keeps PlaceSash from moving the sash on later resizes, until the
        // preview is shown again.
        m_sashMoved = true;
    });
    main->Add(m_split, 1, wxEXPAND | wxTOP, 2);
    m_list->Bind(wxEVT_CONTEXT_MENU, &MyFrame::OnListMenu, this);
    // Tab goes from the list to the preview, the filter, the pattern and
    // the mode buttons (the buttons above are reached by their menu items
    // and shortcuts, not by Tab).
    m_filter->MoveAfterInTabOrder(m_split);
    m_pattern->MoveAfterInTabOrder(m_filter);
    m_auto->MoveAfterInTabOrder(m_pattern);
    m_text->MoveAfterInTabOrder(m_auto);
    m_binary->MoveAfterInTabOrder(m_text);

    m_panel->SetSizer(main);
    main->Fit(m_panel);
    // The window can be made narrow: the top row wraps, the list scrolls.
    SetMinClientSize(wxSize(360, 200));

    BuildMenus();

    wxAcceleratorEntry keys[1];
    // As an accelerator, Escape reaches OnEscape as a menu command whichever control has the
    // focus.
    keys[0].Set(wxACCEL_NORMAL, WXK_ESCAPE, ID_ESCAPE);
    SetAcceleratorTable(wxAcceleratorTable(1, keys));

    SetDropTarget(new FileDrop(this));
    // A viewer that fails says so in the window, once its process is done.
    m_viewer.OnFailure([this](const wxString &command, int status) {
        // The report is deferred to the event loop before the window is touched.
        CallAfter([this, command, status] { ViewerFailed(command, ViewerExitText(command, status)); });
    });

    // The size of the normal (not maximised) window, for the settings.
    auto keepNormalRect = [this](wxEvent &event) {
        // Only the normal state's rectangle is kept, so the settings get the normal size even
        // while the window is maximised, minimised or full screen.
        if (!IsMaximized() && !IsIconized() && !IsFullScreen())
            m_normalRect = GetRect();
        event.Skip();
    };
    Bind(wxEVT_SIZE, keepNormalRect);
    Bind(wxEVT_MOVE, keepNormalRect);

    // Settings are loaded before the first UpdateState and before any archive named on the command
    // line is opened.
    LoadSettings();
    UpdateState();

    // One argument opens that archive. "/x" and a path extract everything from it and end: the
    // status is shown in a message, and the window is destroyed before Layout and Centre are
    // reached.
    if (args.size() == 1) {
        LoadArchive(args[0]);
    } else if (args.size() == 2 && args[0] == "/x") {
        m_batch = true;  // nothing of this run is saved
        if (LoadArchive(args[1])) {
            wxCommandEvent none;
            // OnExtAll is called directly; its event argument carries nothing.
            OnExtAll(none);
        }
        const wxString status = GetStatus();
        if (!status.empty())
            AskMessage(status, wxGetTranslation(plovik::kNoticeCaption), wxOK | wxCENTRE);
        Destroy();
        return;
    }

    Layout();
    Centre(wxBOTH);
    m_list->SetFocus();
}

void MyFrame::BuildMenus() {
    auto *file = new wxMenu;
    file->Append(ID_NEW, _("&New...\tCtrl+N"), _("Start a new archive"));
    file->Append(ID_OPEN, _("&Open...\tCtrl+O"), _("Open an archive, or a zip, tar or gz file holding archives"));
    auto *recent = new wxMenu;
    file->AppendSubMenu(recent, _("Open &Recent"));
    file->AppendSeparator();
    file->Append(ID_SAVE, _("&Save\tCtrl+S"), _("Write the changes to the archive file"));
    file->Append(ID_SAVEAS, _("Save &As...\tShift+Ctrl+S"), _("Write the archive to another file and go on there"));
    file->AppendSeparator();
    file->Append(ID_EXTRACT, _("&Extract...\tCtrl+E"), _("Write the selected subfiles to files"));
    file->Append(ID_EXTALL, _("Extract A&ll...\tShift+Ctrl+E"), _("Write every subfile in the list to files"));
    file->AppendSeparator();
    file->Append(ID_CLOSE, _("&Close\tCtrl+W"), _("Close the archive"));
    file->Append(wxID_EXIT, _("&Quit\tCtrl+Q"));

    auto *edit = new wxMenu;
    edit->Append(ID_ADD, _("&Add Files..."), _("Add files as new subfiles"));
    edit->Append(ID_DELETE, _("&Delete\tDel"), _("Delete the selected subfiles"));
    edit->Append(ID_PROPERTIES, _("&Properties...\tAlt+Enter"), _("Name, date and attributes of the selected subfiles"));
    edit->AppendSeparator();
    edit->Append(ID_SELECTALL, _("Select &All\tCtrl+A"));
    edit->Append(ID_FIND, _("&Find...\tCtrl+F"), _("Show only the subfiles whose name holds a text"));
    edit->Append(ID_FINDCONTENTS, _("Find in &Contents...\tShift+Ctrl+F"),
                 _("Find the lines that hold a text in every subfile of the archive"));

    auto *view = new wxMenu;
    view->AppendCheckItem(ID_PREVIEW, _("&Preview Pane\tF9"), _("Show the selected subfile beside the list"));
    view->AppendSeparator();
    view->Append(ID_VIEW, _("&View Subfile\tF3"), _("Open the selected subfile in the viewer program"));
    view->Append(ID_OPENINSIDE, _("Open &Inside\tAlt+Down"), _("List the archive the selected subfile holds"));
    view->Append(ID_UP, _("&Back\tAlt+Up"), _("Back to the archive the shown one is in"));

    auto *tools = new wxMenu;
    tools->Append(ID_TESTARCHIVE, _("&Test Archive"), _("Decode every subfile and say whether the archive is sound"));
    tools->Append(ID_COMPARE, _("&Compare With..."), _("Show how this archive and another one differ"));
    tools->AppendSeparator();
    tools->Append(ID_SETTINGS, _("&Settings...\tCtrl+,"), _("Viewers, conversion tables, defaults of new subfiles"));

    auto *help = new wxMenu;
    help->Append(wxID_ABOUT, _("&About Plovik"));

    auto *bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(edit, _("&Edit"));
    bar->Append(view, _("&View"));
    bar->Append(tools, _("&Tools"));
    bar->Append(help, _("&Help"));
    SetMenuBar(bar);

    // Nine entries, matching the wxID_FILE1 to wxID_FILE9 range the event table routes to
    // OnRecent.
    m_recent = std::make_unique<wxFileHistory>(9);
    m_recent->UseMenu(recent);
}

wxBitmap MyFrame::ButtonImage(const wxArtID &art, const char *const *xpm) {
    // The desktop's icon theme where it has the image (drawn for its light
    // or dark look), else the image of our own.
    const wxBitmap themed = wxArtProvider::GetBitmap(art, wxART_TOOLBAR);
    // The built-in image is passed through LegibleOn with the button face colour before it is
    // used.
    return themed.IsOk() ? themed : LegibleOn(wxBitmap(xpm), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
}

wxBitmapButton *MyFrame::AddButton(wxBoxSizer *sizer, int id, const wxBitmap &image, const wchar_t *label) {
    auto *button = new wxBitmapButton(m_panel, id, image);
    // A null label gives an empty tooltip.
    button->SetToolTip(label ? wxString(label) : wxString());
    // Not a stop of Tab, and a click leaves the focus where it was.
    button->DisableFocusFromKeyboard();
    button->SetCanFocus(false);
    sizer->Add(button, 0, wxLEFT | wxRIGHT, 1);
    return button;
}

wxRadioButton *MyFrame::GetModeButton(int mode) const {
    switch (mode) {
    case VMA_MODE_TEXT: return m_text;
    case VMA_MODE_BINARY: return m_binary;
    // Any mode other than text or binary selects Auto.
    default: return m_auto;
    }
}

wxString MyFrame::GetStatus() const {
    return GetStatusBar() ? GetStatusBar()->GetStatusText(kStatusLine) : wxString();
}

void MyFrame::SetStatus(const wxString &text) {
    if (GetStatusBar())
        GetStatusBar()->SetStatusText(text, kStatusLine);
}

int MyFrame::ButtonMode() const {
    // With neither Text nor Binary checked, the mode is Auto.
    if (m_text->GetValue())
        return VMA_MODE_TEXT;
    if (m_binary->GetValue())
        return VMA_MODE_BINARY;
    return VMA_MODE_AUTO;
}

bool MyFrame::IsReadOnly() const {
    const ArchiveLevel &level = *m_levels.back();
    // With no archive open nothing is read-only, so Add stays available. An archive whose source
    // is read-only, or a damaged one, cannot be changed.
    return level.session.IsOpen() && ((level.source && level.source->read_only()) || IsDamaged());
}

bool MyFrame::IsDamaged() const {
    const plovik::ArchiveSession &session = m_levels.back()->session;
    // The archive counts as damaged when Damaged reports any code other than VMA_OK.
    return session.IsOpen() && session.Damaged().code != VMA_OK;
}

bool MyFrame::CanRun(int id) const {
    const bool open = m_levels.back()->session.IsOpen();
    const bool writable = !IsReadOnly();
    const long rows = m_list->GetItemCount();
    const int selected = m_list->GetSelectedItemCount();
    switch (id) {
    // Unsaved changes are looked for in the first level's session, whichever level is shown.
    case ID_SAVE: return open && writable && m_levels.front()->session.IsDirty();
    case ID_SAVEAS: return open && !IsDamaged();  // a damaged archive cannot be written
    case ID_CLOSE:
    case ID_TESTARCHIVE:
    case ID_FINDCONTENTS:
    case ID_COMPARE:
    case ID_FIND: return open;
    case ID_ADD: return writable;
    case ID_DELETE:
    case ID_PROPERTIES: return open && writable && selected > 0;
    case ID_EXTRACT:
    case ID_COPYNAME: return selected > 0;
    case ID_EXTALL:
    case ID_SELECTALL: return rows > 0;
    case ID_VIEW: return selected == 1;
    case ID_OPENINSIDE: {
        // Open Inside needs exactly one selected subfile that HoldsArchive has already found to
        // hold an archive; a subfile not yet looked at leaves the command disabled.
        const subfile *rec = selected == 1 ? m_list->Record(m_list->GetFirstSelected()) : nullptr;
        const auto it = rec ? m_holdsArchive.find(rec) : m_holdsArchive.end();
        return it != m_holdsArchive.end() && it->second;
    }
    // Back is possible from an inner level, or at the top when its container holds more than one
    // archive to choose among.
    case ID_UP: return m_levels.size() > 1 || m_levels.back()->siblings > 1;
    // Every other id, Preview Pane among them, is always enabled.
    default: return true;
    }
}

void MyFrame::OnUpdateCommand(wxUpdateUIEvent &event) {
    // Preview Pane's check mark follows whether the splitter is showing the preview.
    event.Enable(CanRun(event.GetId()));
    if (event.GetId() == ID_PREVIEW)
        event.Check(m_split->IsSplit());
}

bool MyFrame::CanActOn(const char *action, bool needsSelection) {
    // An empty list (nothing open, or every row filtered out) stops the command with a message;
    // the action's name is translated before it is put in.
    if (m_list->GetItemCount() == 0) {
        AskMessage(wxString::Format(_("Might be a good idea if you opened a VMARC before trying to %s"),
                                    wxGetTranslation(action)),
                   _("Here's you sign..."), wxOK | wxCENTRE | wxICON_EXCLAMATION);
        return false;
    }
    if (needsSelection && m_list->GetSelectedItemCount() == 0) {
        AskMessage(_("I'm just thinkin' here, but maybe, just maybe, selecting something might work a little better?"),
                   _("Here's your sign..."), wxOK | wxCENTRE);
        return false;
    }
    return true;
}

bool MyFrame::CanChange() {
    if (!IsReadOnly())
        return true;
    // Damage is named first; otherwise the archive is read-only because of its source, and Save As
    // is offered.
    AskMessage(IsDamaged() ? _("This archive is damaged and cannot be changed.")
                           : _("This archive is read-only: it lives inside another file. Save it with Save As to "
                               "change it."),
               wxGetTranslation(plovik::kNoticeCaption), wxOK | wxCENTRE);
    return false;
}

void MyFrame::UpdateState() {
    const ArchiveLevel &level = *m_levels.back();
    // The title: the archive, a '*' before it while changes wait to be
    // saved, and whether it can be changed at all.
    wxString title = TitleText();
    if (level.session.IsOpen()) {
        // For example, a changed archive that cannot be written reads "*Plovik - PATH
        // (read-only)".
        title = "Plovik - " + m_archivePath;
        if (m_levels.front()->session.IsDirty())
            title = "*" + title;
        if (IsDamaged())
            title += _(" (damaged, read-only)");
        else if (IsReadOnly())
            title += _(" (read-only)");
    }
    // The title and the status fields are set only when their text changed, since this runs at
    // every idle time.
    if (GetTitle() != title)
        SetTitle(title);

    ShowCrumbs();
    const bool upShown = CanRun(ID_UP);
    // The Back button follows CanRun(ID_UP), and the panel is laid out again only when its
    // visibility changes.
    if (m_up->IsShown() != upShown) {
        m_up->Show(upShown);
        m_panel->Layout();
    }

    wxStatusBar *bar = GetStatusBar();
    if (!bar)
        return;
    wxString count;
    if (level.session.IsOpen()) {
        const size_t shown = static_cast<size_t>(m_list->GetItemCount()), total = m_list->Total();
        // Example: 12 of 40 subfiles passing the filter gives "12 of 40 subfiles"; with none
        // filtered out it reads "40 subfiles".
        count = shown == total
                    ? wxString::Format(wxPLURAL("%s subfile", "%s subfiles", total), plovik::Number(total))
                    : wxString::Format(wxPLURAL("%s of %s subfile", "%s of %s subfiles", total), plovik::Number(shown),
                                       plovik::Number(total));
    }
    if (bar->GetStatusText(kCountField) != count)
        bar->SetStatusText(count, kCountField);

    // The selection is read again only when something about it changed.
    const long signature[3] = {m_list->GetSelectedItemCount(), m_list->GetFirstSelected(), m_list->GetFocusedItem()};
    // The signature is the selected count, the first selected row and the focused row;
    // m_selectionChanged forces a fresh read even when these look unchanged.
    if (!m_selectionChanged && std::equal(signature, signature + 3, m_selectionSignature))
        return;
    m_selectionChanged = false;
    std::copy(signature, signature + 3, m_selectionSignature);
    const std::vector<subfile *> selected = m_list->SelectedRecords();
    wxString selection;
    if (!selected.empty()) {
        uint64_t bytes = 0;
        // Negative uncompressed sizes count as 0 in the total.
        for (const subfile *rec : selected)
            bytes += static_cast<uint64_t>(std::max<int64_t>(rec->uncompressed, 0));
        selection = wxString::Format(_("%s selected (%s)"), plovik::Number(selected.size()), Size(bytes));
    }
    if (bar->GetStatusText(kSelectionField) != selection)
        bar->SetStatusText(selection, kSelectionField);
    // Open Inside acts on a subfile known to hold an archive, also while the
    // preview pane (which would find out) is hidden.
    if (selected.size() == 1)
        HoldsArchive(selected[0]);

    // The preview is rebuilt only when the selected records changed or it was marked stale.
    if (selected != m_shownSelection || m_previewStale) {
        m_shownSelection = selected;
        m_previewStale = false;
        PreviewSelection();
    }
}

namespace {

// One level in the breadcrumb: its name, where it is, and what a click on
// it does.
struct Crumb {
    // kOthers turns the crumb into a link that offers the container's archives again; kNone makes
    // it a plain label.
    enum { kOthers = -1, kNone = -2 };  // offer the container's archives again; nothing
    wxString label, tip;
    int depth;  // the level a click goes back to, or one of the above
};

}  // namespace

void MyFrame::ShowCrumbs() {
    // Where the shown archive is, when it is inside something: the names of
    // the levels from the file opened down, each above the shown one a link
    // back to it.
    std::vector<Crumb> crumbs;
    // Crumbs appear only when an archive is open and it is either an inner level or came out of a
    // container file.
    if (m_levels.back()->session.IsOpen() && (m_levels.size() > 1 || !m_levels.front()->container.empty())) {
        for (size_t i = 0; i < m_levels.size(); ++i) {
            const ArchiveLevel &l = *m_levels[i];
            const int depth = static_cast<int>(i);
            // Example: "x.zip" holding "a.vma" among three archives, opened one level down into
            // "B", gives x.zip (kOthers), a.vma (depth 0) and B (depth 1); the last one goes to
            // m_where.
            if (i > 0) {
                crumbs.push_back({l.name, l.address, depth});
            } else if (l.container.empty()) {
                crumbs.push_back({wxFileName(l.address).GetFullName(), l.address, depth});
            } else if (l.member.empty()) {
                crumbs.push_back({wxFileName(l.container).GetFullName(), l.container, depth});
            } else {
                crumbs.push_back({wxFileName(l.container).GetFullName(), l.container,
                                  l.siblings > 1 ? int(Crumb::kOthers) : int(Crumb::kNone)});
                crumbs.push_back({l.member, l.address, depth});
            }
        }
    }
    wxString links;
    // Each crumb but the last adds its label and depth to links; together with m_where's text,
    // this tells whether the row must be rebuilt at all.
    for (size_t i = 0; i + 1 < crumbs.size(); ++i)
        links << crumbs[i].label << '\n' << crumbs[i].depth << '\n';
    const wxString where = crumbs.empty() ? wxString() : crumbs.back().label + _("  (read-only)");
    if (links == m_crumbsShown && m_where->GetLabelText() == where)
        return;
    m_crumbsShown = links;
    // Clear(true) destroys the old controls along with their sizer items.
    m_crumbs->Clear(true);
    for (size_t i = 0; i + 1 < crumbs.size(); ++i) {
        const Crumb &c = crumbs[i];
        wxWindow *name;
        if (c.depth == Crumb::kNone) {
            // SetLabelText shows an '&' in a name as itself rather than as a mnemonic.
            name = new wxStaticText(m_panel, wxID_ANY, wxString());
            static_cast<wxStaticText *>(name)->SetLabelText(c.label);
        } else {
            auto *link = new wxGenericHyperlinkCtrl(m_panel, wxID_ANY, c.label, c.tip);
            // Later: the click's own control goes when the breadcrumb
            // changes.
            const int depth = c.depth;
            link->Bind(wxEVT_HYPERLINK, [this, depth](wxHyperlinkEvent &) {
                CallAfter([this, depth] {
                    if (depth == Crumb::kOthers)
                        SwitchArchive(m_levels.front()->container, false);
                    else
                        GoTo(static_cast<size_t>(depth));
                });
            });
            name = link;
        }
        name->SetToolTip(c.tip);
        m_crumbs->Add(name, 0, wxALIGN_CENTER_VERTICAL);
        // Each crumb but the last is followed by the level separator.
        m_crumbs->Add(new wxStaticText(m_panel, wxID_ANY, plovik::kLevelSeparator), 0, wxALIGN_CENTER_VERTICAL);
    }
    m_where->SetLabelText(where);
    m_where->SetToolTip(crumbs.empty() ? wxString() : crumbs.back().tip);
    m_panel->Layout();
}

wxString MyFrame::GetBreadcrumb() const {
    wxString text;
    // Static labels are read with GetLabelText and links with GetLabel, then m_where's text is
    // added at the end.
    for (const wxSizerItem *item : m_crumbs->GetChildren())
        if (const wxWindow *w = item->GetWindow()) {
            const auto *label = dynamic_cast<const wxStaticText *>(w);
            text += label ? label->GetLabelText() : w->GetLabel();
        }
    return text + m_where->GetLabelText();
}

// While m_work is set (OnTestArchive sets it during the test), UpdateState is not run at idle
// time.
void MyFrame::OnIdle(wxIdleEvent &event) {
    // Selections made with the keyboard or mouse in a virtual list do not
    // all come with events: the state is compared at idle time.
    if (!m_work)
        UpdateState();
    event.Skip();
}

void MyFrame::OnSelectionChanged(wxListEvent &event) {
    m_selectionChanged = true;
    event.Skip();
}

void MyFrame::PreviewSelection() {
    // With the preview hidden, nothing is decoded.
    if (!m_split->IsSplit())
        return;
    plovik::ArchiveSession &session = GetSession();
    if (m_shownSelection.size() != 1 || !session.IsOpen()) {
        // With no single subfile selected, a message is shown instead; it is empty when no archive
        // is open.
        m_preview->ShowMessage(m_shownSelection.empty()
                                   ? wxString(session.IsOpen() ? _("Select a subfile to see what it holds.") : "")
                                   : wxString::Format(wxPLURAL("%s subfile selected.", "%s subfiles selected.", m_shownSelection.size()),
                                                      plovik::Number(m_shownSelection.size())));
        return;
    }
    subfile *rec = m_shownSelection[0];
    const wxString heading = FromLatin1(rec->fn) + " " + FromLatin1(rec->ft) + " " + FromLatin1(rec->fm);
    // The first part of the data, as extraction in the mode of the buttons
    // would write it.
    std::string bytes;
    const plovik::Failure f = session.ExtractTo(rec, [&](const void *data, size_t len) {
        // Only what fits under kPreviewBytes (2,097,152 bytes) is appended, and returning false
        // once the buffer is full asks ExtractTo to stop.
        bytes.append(static_cast<const char *>(data), std::min(len, kPreviewBytes - bytes.size()));
        return bytes.size() < kPreviewBytes;
    });
    // A stop caused by the full buffer comes back as VMA_ECANCEL and is not treated as an error:
    // the first part is shown with a note. Any other failure shows a message.
    const bool cut = f && f.code == VMA_ECANCEL && bytes.size() >= kPreviewBytes;
    if (f && !cut) {
        m_preview->ShowMessage(plovik::FailureText(_("This subfile cannot be decoded - rc: %d, %s"), f.code));
        return;
    }
    const int mode = ButtonMode();
    // Text when the Text button is on, or when Auto is on and the record's type is text; otherwise
    // a hex dump.
    const bool text = mode == VMA_MODE_TEXT || (mode == VMA_MODE_AUTO && rec->type == VMA_TYPE_TEXT);
    PreviewDocument doc;
    wxString note;
    if (text) {
        // m_settings.encoding decides whether the bytes are read as UTF-8.
        doc.SetText(std::move(bytes), m_settings.encoding == VMA_HOST_UTF8);
        note = wxString::Format(wxPLURAL("Text, %s line", "Text, %s lines", doc.Lines()), plovik::Number(doc.Lines()));
    } else {
        unsigned char e2a[256];
        // When ConversionTable's result tests true, e2a is filled with the identity, each byte
        // standing for itself.
        if (session.ConversionTable(e2a))
            for (int i = 0; i < 256; ++i)
                e2a[i] = static_cast<unsigned char>(i);
        doc.SetHex(std::move(bytes), e2a);
        note = _("Binary: offset, bytes in hex, as EBCDIC, as ASCII");
    }
    if (cut)
        note += wxString::Format(_(" (the first %s of %s)"), Size(kPreviewBytes),
                                 Size(static_cast<uint64_t>(std::max<int64_t>(rec->uncompressed, 0))));
    if (HoldsArchive(rec))
        note += _(". It holds an archive: double-click it, or Open Inside (Alt+Down), to list it.");
    m_preview->ShowDocument(heading, note, std::move(doc), FromLatin1(rec->ft));
}

void MyFrame::OnTogglePreview(wxCommandEvent &) {
    if (m_split->IsSplit()) {
        // The sash position is kept so the preview comes back where it was.
        m_previewSash = m_split->GetSashPosition();
        m_split->Unsplit(m_preview);
        return;
    }
    m_preview->Show();
    const int height = m_split->GetClientSize().y;
    // The preview is shown at the kept position, or at three fifths of the height the first time;
    // resetting m_sashMoved hands the sash back to PlaceSash.
    m_split->SplitHorizontally(m_list, m_preview, m_previewSash > 0 ? m_previewSash : height * 3 / 5);
    m_sashMoved = false;
    PlaceSash();
    PreviewSelection();
}

void MyFrame::PlaceSash() {
    if (!m_split->IsSplit())
        return;
    // Room for the list's title and a few rows, and for the preview's
    // heading and a dozen lines.
    const int height = m_split->GetClientSize().y, list = 100, preview = 240;
    // When the splitter is too short to give both panes their room, the sash stays where the
    // splitter put it.
    if (height < list + preview)
        return;
    const int want = m_previewSash > 0 ? m_previewSash : height * 3 / 5;
    // Example: 500 pixels high with no kept position: want is 300, capped at 500 - 240 = 260 and
    // floored at 100, so 260.
    const int at = std::max(list, std::min(want, height - preview));
    if (m_split->GetSashPosition() != at)
        m_split->SetSashPosition(at);
}

bool MyFrame::HoldsFocus(const wxWindow *window) {
    // Walks up from the focused window through its parents, so a child of window counts as window
    // too.
    for (const wxWindow *w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == window)
            return true;
    return false;
}

void MyFrame::OnCharHook(wxKeyEvent &event) {
    // Keys of the window's commands that the list would take for moving
    // its selection or leave unanswered, when it has the focus.
    if (HoldsFocus(m_list)) {
        const int key = event.GetKeyCode(), modifiers = event.GetModifiers();
        int id = 0;
        if (modifiers == wxMOD_ALT && (key == WXK_DOWN || key == WXK_NUMPAD_DOWN))
            id = ID_OPENINSIDE;
        else if (modifiers == wxMOD_ALT && (key == WXK_UP || key == WXK_NUMPAD_UP))
            id = ID_UP;
        if (id) {
            // A key for a command that cannot run is swallowed and not passed to the list.
            if (CanRun(id)) {
                wxCommandEvent command(wxEVT_MENU, id);
                GetEventHandler()->ProcessEvent(command);
            }
            return;
        }
        // The Menu key and Shift+F10 open the list's context menu at the keyboard position.
        if ((key == WXK_MENU && modifiers == wxMOD_NONE) || (key == WXK_F10 && modifiers == wxMOD_SHIFT)) {
            wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, m_list->GetId(), wxDefaultPosition);
            menu.SetEventObject(m_list);
            OnListMenu(menu);
            return;
        }
    }
    event.Skip();
}

void MyFrame::OnListMenu(wxContextMenuEvent &event) {
    wxPoint pos = event.GetPosition();
    if (pos == wxDefaultPosition) {
        // From the keyboard: below the current row's first cell.
        wxRect rect;
        const long row = m_list->GetFocusedItem();
        // With no focused row, or no rectangle for it, the menu appears near the list's top left
        // corner.
        pos = row >= 0 && m_list->GetItemRect(row, rect) ? rect.GetBottomLeft() + wxPoint(16, 0) : wxPoint(16, 16);
    } else {
        pos = m_list->ScreenToClient(pos);
    }
    // Makes the next UpdateState read the selection again, even if its signature looks unchanged.
    m_selectionChanged = true;
    ShowListMenu(pos);
}

void MyFrame::ShowListMenu(const wxPoint &pos) {
    wxMenu menu;
    menu.Append(ID_VIEW, _("&View\tF3"));
    menu.Append(ID_EXTRACT, _("&Extract...\tCtrl+E"));
    menu.Append(ID_OPENINSIDE, _("Open &Inside\tAlt+Down"));
    menu.AppendSeparator();
    menu.Append(ID_PROPERTIES, _("&Properties...\tAlt+Enter"));
    menu.Append(ID_DELETE, _("&Delete\tDel"));
    menu.AppendSeparator();
    menu.Append(ID_COPYNAME, _("&Copy Name"));
    // UpdateState runs first so the selection and the HoldsArchive result that Open Inside needs
    // are current before the items are enabled.
    UpdateState();
    for (wxMenuItem *item : menu.GetMenuItems())
        if (!item->IsSeparator())
            item->Enable(CanRun(item->GetId()));
    const int id = GetPrompts().PopupMenu(m_list, menu, pos);
    // The command is checked again after the menu closes, then sent as a menu event through the
    // frame's handler, as a menu bar pick would be.
    if (id == wxID_NONE || !CanRun(id))
        return;
    wxCommandEvent command(wxEVT_MENU, id);
    GetEventHandler()->ProcessEvent(command);
}

void MyFrame::OnCopyName(wxCommandEvent &) {
    const std::vector<subfile *> selected = m_list->SelectedRecords();
    if (selected.empty())
        return;
    // "FN FT FM", one subfile a line, as CMS names them.
    wxString names;
    for (const subfile *rec : selected)
        names += (names.empty() ? "" : "\n") + FromLatin1(rec->fn) + " " + FromLatin1(rec->ft) + " " +
                 FromLatin1(rec->fm);
    // The clipboard stays open for the locker's lifetime; a failed open or SetData gives a status
    // message instead.
    wxClipboardLocker clipboard;
    if (!clipboard || !wxTheClipboard->SetData(new wxTextDataObject(names))) {
        SetStatus(_(" The clipboard cannot be reached"));
        return;
    }
    SetStatus(selected.size() == 1 ? wxString(_(" Name copied")) : wxString::Format(wxPLURAL(" %s name copied", " %s names copied", selected.size()),
                                                             plovik::Number(selected.size())));
}

void MyFrame::OnTestArchive(wxCommandEvent &) {
    plovik::ArchiveSession &session = GetSession();
    if (!session.IsOpen())
        return;
    auto name = [](const subfile *rec) {
        return FromLatin1(rec->fn) + " " + FromLatin1(rec->ft) + " " + FromLatin1(rec->fm);
    };
    plovik::TestOutcome t;
    {
        WorkProgress work(this, _("Testing VMARC Hive..."));
        // The work window is destroyed at the end of this block, so the outcome message appears
        // after it is gone.
        m_work = &work;
        t = session.Test([&](subfile *rec) { work.Item(name(rec)); });
        m_work = nullptr;
    }
    // A cancelled test comes back as a first failure with VMA_ECANCEL and is reported only on the
    // status line.
    if (t.first_failure.code == VMA_ECANCEL) {
        SetStatus(_(" Test cancelled"));
        return;
    }
    // Said as plovik-cli test says it.
    wxString text;
    if (t.Sound()) {
        text = wxString::Format(wxPLURAL("%s: OK (%s subfile)", "%s: OK (%s subfiles)", t.subfiles), m_archivePath,
                                plovik::Number(t.subfiles));
    } else {
        wxString why;
        // The failing subfile is named when known; damage and bytes belonging to no subfile are
        // added after it, joined by "; ".
        if (t.first_bad)
            why = wxString::Format(_("%s: rc %d, %s"), name(t.first_bad), t.first_failure.code,
                                   plovik::LibraryText(t.first_failure.code));
        else if (t.first_failure)
            why = plovik::FailureText(_("rc %d, %s"), t.first_failure.code);
        if (t.damage.code != VMA_OK)
            why += wxString(why.empty() ? "" : "; ") +
                   wxString::Format(wxPLURAL("damaged from byte %s: rc %d, %s; %s subfile before it can be read",
                                             "damaged from byte %s: rc %d, %s; %s subfiles before it can be read",
                                             t.readable),
                                    plovik::Number(static_cast<uint64_t>(t.damage.offset)), t.damage.code,
                                    plovik::LibraryText(t.damage.code), plovik::Number(t.readable));
        if (t.unrecognised.bytes)
            why += wxString(why.empty() ? "" : "; ") +
                   wxString::Format(wxPLURAL("%s byte from byte %s not part of any subfile",
                                             "%s bytes from byte %s not part of any subfile", t.unrecognised.bytes),
                                    plovik::Number(t.unrecognised.bytes),
                                    plovik::Number(static_cast<uint64_t>(t.unrecognised.first)));
        text = wxString::Format(_("%s: FAILED: %s"), m_archivePath, why);
    }
    SetStatus(t.Sound() ? _(" Test passed") : _(" Test failed"));
    AskMessage(text, t.Sound() ? wxGetTranslation(plovik::kNoticeCaption) : wxGetTranslation(plovik::kFailureCaption),
               wxOK | wxCENTRE | (t.Sound() ? 0 : wxICON_WARNING));
}

void MyFrame::OnColumnClick(wxListEvent &event) { m_list->SortByColumn(event.GetColumn()); }

void MyFrame::OnCtrlA(wxCommandEvent &) {
    wxWindow *focus = wxWindow::FindFocus();
    if (!focus)
        return;
    // Ctrl+A selects all in whichever text field has the focus, and otherwise in the list.
    if (focus == m_pattern) {
        m_pattern->SelectAll();
        return;
    }
    // The search control can give the focus to an inner child, so the child's parent is checked
    // too.
    if (focus == m_filter || focus->GetParent() == m_filter) {
        m_filter->SelectAll();
        return;
    }
    if (focus == m_preview->GetText()) {
        m_preview->GetText()->SelectAll();
        return;
    }
    if (focus == m_preview->GetFindField()) {
        m_preview->GetFindField()->SelectAll();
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

// In the preview, with its text shown, Find opens the find bar; elsewhere it moves to the filter
// with the filter's text selected, ready to be replaced.
void MyFrame::OnFind(wxCommandEvent &) {
    // In the preview: its find bar.
    if (HoldsFocus(m_preview) && m_preview->GetText()->IsShown()) {
        m_preview->ShowFindBar();
        return;
    }
    m_filter->SetFocus();
    m_filter->SelectAll();
}

void MyFrame::OnFilterText(wxCommandEvent &) {
    // After the list is filtered, UpdateState brings the subfile count up to date.
    m_list->SetFilter(m_filter->GetValue().ToStdWstring());
    UpdateState();
}

void MyFrame::ShowFilter(const std::wstring &text) {
    // ChangeValue sends no text event, so OnFilterText does not run; the list is filtered here
    // directly.
    m_filter->ChangeValue(text);
    m_list->SetFilter(text);
}

void MyFrame::OnEscape(wxCommandEvent &) {
    // In the preview's find bar: it closes.
    if (HoldsFocus(m_preview->GetFindField())) {
        m_preview->HideFindBar();
        return;
    }
    // Outside the find bar, Escape clears a non-empty filter and gives the list the focus; an
    // empty filter is left alone.
    if (m_filter->GetValue().empty())
        return;
    m_filter->Clear();
    m_list->SetFilter(std::wstring());
    m_list->SetFocus();
    UpdateState();
}

void MyFrame::OnMode(wxCommandEvent &) {
    // The new mode goes to the settings and to the session; a failure is reported, but the preview
    // still follows the new choice.
    m_settings.mode = ButtonMode();
    plovik::settings::Format.Set(m_settings.mode);
    if (const plovik::Failure f = GetSession().SetMode(static_cast<unsigned>(m_settings.mode)))
        plovik::ShowFailure(plovik::FailureText(_("Unable to set conversion mode - rc: %d, %s\n"), f.code));
    // The preview shows the data in the new mode.
    PreviewSelection();
}

void MyFrame::OnAbout(wxCommandEvent &) { wxAboutBox(AboutInfo(), this); }

wxAboutDialogInfo MyFrame::AboutInfo() {
    wxAboutDialogInfo info;
    info.SetName("Plovik");
    info.SetVersion(plovik::kVersion);
    info.SetDescription(_("Views, extracts and creates VMARC archives, the archive files of IBM VM/CMS."));
    info.SetCopyright(_("(C) 2026 the Plovik developers"));
    info.SetLicence(_("All rights reserved. This program grants no licence to copy, change or pass on\n"
                      "the programs and files it consists of."));
    info.SetWebSite(plovik::kHomePage);
    // The About box shows the same built-in image the window uses as its icon.
    info.SetIcon(wxIcon(plovik_xpm));
    return info;
}
