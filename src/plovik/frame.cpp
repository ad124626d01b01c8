// The main window: construction and layout, settings, opening and listing
// archives, sorting, select-all and the conversion mode buttons.
#include "frame.h"

#include "naming.h"
#include "process.h"
#include "prompts.h"
#include "store.h"
#include "texts.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/busyinfo.h>
#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <memory>

#include "binary16.xpm"
#include "document_new.xpm"
#include "document_open.xpm"
#include "document_properties.xpm"
#include "document_save.xpm"
#include "downarrow16.xpm"
#include "go_last.xpm"
#include "go_next.xpm"
#include "list_add.xpm"
#include "list_remove.xpm"
#include "plovik.xpm"
#include "preferences_system.xpm"
#include "system_search.xpm"
#include "text16.xpm"
#include "unknown16.xpm"
#include "uparrow16.xpm"

using plovik::FromLatin1;
using plovik::LibcPath;
namespace settings = plovik::settings;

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
    : wxFrame(nullptr, wxID_ANY, plovik::kTitle, wxDefaultPosition, wxSize(-1, 150)), m_cleanupTimer(this) {
    Build(args);
}

MyFrame::~MyFrame() {
    RemoveViewedFiles();
    if (m_archive) {
        vma_close(m_archive);
        m_archive = nullptr;
    }
    // The list only uses the image list; it is ours to delete.
    if (m_list)
        m_list->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    delete m_images;
}

void MyFrame::Build(const wxArrayString &args) {
    std::fill(std::begin(m_columnDirections), std::end(m_columnDirections), -1);

    // From here on every setting read is recorded with its default.
    plovik::SettingsStore()->SetRecordDefaults(true);

    SetIcon(wxIcon(plovik_xpm));

    m_statusBar = CreateStatusBar(2, wxSTB_DEFAULT_STYLE, 0);
    const wxString version = wxString("v") + plovik::kVersion;
    const int widths[2] = {-1, GetTextExtent(version).x + 40};
    m_statusBar->SetStatusWidths(2, widths);
    m_statusBar->SetStatusText(version, 1);

    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);

    auto *main = new wxBoxSizer(wxVERTICAL);
    auto *top = new wxBoxSizer(wxHORIZONTAL);
    main->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);

    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    m_btnNew = AddButton(buttons, ID_NEW, document_new, L"New");
    m_btnOpen = AddButton(buttons, ID_OPEN, document_open, L"Open");
    m_btnSave = AddButton(buttons, ID_SAVE, document_save, L"Save");
    buttons->AddSpacer(15);
    m_btnAdd = AddButton(buttons, ID_ADD, list_add, L"Add");
    m_btnDelete = AddButton(buttons, ID_DELETE, list_remove, L"Delete");
    buttons->AddSpacer(15);
    m_btnExtract = AddButton(buttons, ID_EXTRACT, go_next, L"Extract");
    m_btnExtAll = AddButton(buttons, ID_EXTALL, go_last, L"Extract All");
    buttons->AddSpacer(15);
    m_btnView = AddButton(buttons, ID_VIEW, system_search, L"View");
    buttons->AddSpacer(15);
    m_btnProperties = AddButton(buttons, ID_PROPERTIES, document_properties, L"Properties");
    buttons->AddSpacer(15);
    m_btnSettings = AddButton(buttons, ID_SETTINGS, preferences_system, L"Settings");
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

    m_list = new wxListView(m_panel, ID_LIST, wxDefaultPosition, wxSize(-1, 150), wxLC_REPORT | wxLC_SORT_DESCENDING);
    main->Add(m_list, 1, wxEXPAND | wxTOP, 2);

    m_panel->SetSizer(main);
    main->Fit(m_panel);
    main->SetSizeHints(this);

    m_images = new wxImageList(15, 16, true, 1);
    m_imgUnknown = m_images->Add(wxBitmap(unknown16_xpm));
    m_imgText = m_images->Add(wxBitmap(text16_xpm));
    m_imgBinary = m_images->Add(wxBitmap(binary16_xpm));
    m_imgUp = m_images->Add(wxBitmap(uparrow16_xpm));
    m_imgDown = m_images->Add(wxBitmap(downarrow16_xpm));
    m_list->SetImageList(m_images, wxIMAGE_LIST_SMALL);

    m_sortColumn = 0;
    m_sortDirection = -1;

    for (int col = 0; col < plovik::kColumns; ++col) {
        m_list->InsertColumn(col, plovik::kColumnTitles[col],
                             plovik::kColumnRight[col] ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE);
        m_list->ClearColumnImage(col);
    }

    wxAcceleratorEntry keys[2];
    keys[0].Set(wxACCEL_NORMAL, WXK_ESCAPE, wxID_EXIT);
    keys[1].Set(wxACCEL_CTRL, 'A', ID_SELECTALL);
    SetAcceleratorTable(wxAcceleratorTable(2, keys));

    Bind(wxEVT_TIMER, &MyFrame::OnCleanupTimer, this, m_cleanupTimer.GetId());
    // The size of the normal (not maximised) window, for the settings.
    Bind(wxEVT_SIZE, [this](wxSizeEvent &event) {
        if (!IsMaximized() && !IsIconized() && !IsFullScreen())
            m_normalRect = GetRect();
        event.Skip();
    });
    Bind(wxEVT_MOVE, [this](wxMoveEvent &event) {
        if (!IsMaximized() && !IsIconized() && !IsFullScreen())
            m_normalRect = GetRect();
        event.Skip();
    });

    LoadSettings();

    if (args.size() == 1) {
        LoadArchive(args[0]);
    } else if (args.size() == 2 && args[0] == "/x") {
        if (LoadArchive(args[1])) {
            wxCommandEvent none;
            OnExtAll(none);
        }
        const wxString status = GetStatus();
        if (!status.empty())
            AskMessage(status, "Helpful Message", wxOK | wxCENTRE);
        m_batch = true;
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
    case 1: return m_text;
    case 2: return m_binary;
    default: return m_auto;
    }
}

int MyFrame::GetImageIndex(int which) const {
    const int index[5] = {m_imgUnknown, m_imgText, m_imgBinary, m_imgUp, m_imgDown};
    return which >= 0 && which < 5 ? index[which] : -1;
}

wxString MyFrame::GetStatus() const { return m_statusBar ? m_statusBar->GetStatusText(0) : wxString(); }

void MyFrame::SetStatus(const wxString &text) {
    if (m_statusBar)
        m_statusBar->SetStatusText(text, 0);
}

int MyFrame::ButtonMode() const {
    if (m_text->GetValue())
        return VMA_MODE_TEXT;
    if (m_binary->GetValue())
        return VMA_MODE_BINARY;
    return VMA_MODE_AUTO;
}

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

void MyFrame::LoadSettings() {
    if (settings::FirstTime.Get() == 1) {
        AskMessage("You may want to setup your environment to automatically\n"
                   "execute Plovik when attempting to launch VMARC hives.",
                   "Welcome to Plovik", wxOK | wxCENTRE);
        settings::FirstTime.Set(0);
    }

    m_mode = static_cast<int>(settings::Format.Get());
    GetModeButton(m_mode == 1 || m_mode == 2 ? m_mode : 0)->SetValue(true);

    m_pattern->ChangeValue(settings::Pattern.Get());

    m_openDir = settings::OpenPath.Get();
    m_saveDir = settings::SavePath.Get();

    m_listAction = settings::DefaultAction.Get();
    m_textViewer = settings::TextViewer.Get();
    m_binaryViewer = settings::BinaryViewer.Get();
    m_fromUcm = settings::FromUcm.Get();
    m_toUcm = settings::ToUcm.Get();

    const int x = static_cast<int>(settings::WindowX.Get());
    const int y = static_cast<int>(settings::WindowY.Get());
    const int w = static_cast<int>(settings::WindowW.Get());
    const int h = static_cast<int>(settings::WindowH.Get());
    SetSize(x, y, w, h);
    m_normalRect = GetRect();

    if (settings::Maximized.Get() != 0)
        Maximize();

    m_filter = plovik::ArchiveFilter(settings::Extensions.Get().ToStdWstring());
}

void MyFrame::SaveSettings() {
    settings::OpenPath.Set(m_openDir);
    settings::SavePath.Set(m_saveDir);
    m_mode = ButtonMode();
    settings::Format.Set(m_mode);
    settings::Pattern.Set(m_pattern->GetValue());
    const bool maximized = IsMaximized();
    settings::Maximized.Set(maximized ? 1 : 0);
    // A maximised window is saved with its normal geometry, so that it comes
    // back to that size when it is un-maximised at the next start.
    const wxRect rect = maximized && !m_normalRect.IsEmpty() ? m_normalRect : GetRect();
    settings::WindowX.Set(rect.x);
    settings::WindowY.Set(rect.y);
    settings::WindowW.Set(rect.width);
    settings::WindowH.Set(rect.height);
}

// ---------------------------------------------------------------------------
// Opening and listing
// ---------------------------------------------------------------------------

bool MyFrame::LoadArchive(wxString path) {
    if (!path.empty()) {
        m_archivePath = path;
    } else {
        wxArrayString paths;
        if (!GetPrompts().File(this, "Choose a VMARC Hive", m_openDir, wxString(), m_filter + "All Files|*.*",
                               wxFD_OPEN, paths) ||
            paths.empty())
            return false;
        m_archivePath = paths[0];
    }
    if (OpenArchive() && !ReadArchive())
        CloseArchive();
    return true;
}

bool MyFrame::OpenArchive() {
    if (m_archive) {
        vma_close(m_archive);
        m_archive = nullptr;
        SetTitle(plovik::kTitle);
    }
    m_list->DeleteAllItems();

    wxFileName name(NormalizedPath(m_archivePath));
    m_archivePath = name.GetFullPath();
    m_openDir = name.GetPath(wxPATH_GET_VOLUME);

    auto busy = std::make_unique<wxBusyInfo>("Opening VMARC Hive...");
    int rc = vma_open(LibcPath(m_archivePath).c_str(), &m_archive);
    if (rc != VMA_OK) {
        m_archive = nullptr;
        plovik::ShowFailure(plovik::FailureText("Open failed - rc: %d, %s\n", rc));
        return false;
    }
    SetTitle("Plovik - " + m_archivePath);
    busy.reset();

    if (!m_fromUcm.empty() && !m_toUcm.empty()) {
        rc = vma_setconv(m_archive, LibcPath(m_fromUcm).c_str(), LibcPath(m_toUcm).c_str());
        if (rc != VMA_OK) {
            plovik::ShowFailure(plovik::FailureText("Conversion table load failed: %d - %s\n", rc));
            CloseArchive();
            return false;
        }
    } else {
        vma_setconv(m_archive, nullptr, nullptr);
    }

    vma_setmode(m_archive, static_cast<unsigned>(ButtonMode()));
    return true;
}

bool MyFrame::ReadArchive() {
    wxBusyInfo busy("Reading VMARC hive...");
    m_list->DeleteAllItems();

    // No redrawing while the rows go in; they are sorted once at the end.
    m_list->Freeze();

    subfile *rec = nullptr;
    int rc = vma_first(m_archive, &rec);
    while (rc == VMA_OK) {
        const long row = m_list->InsertItem(m_list->GetItemCount(), FromLatin1(rec->fn), rec->type);
        if (row >= 0) {
            m_list->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(rec));
            for (int col = 1; col < plovik::kColumns; ++col)
                m_list->SetItem(row, col, Format(rec, col));
        }
        rc = vma_next(m_archive, &rec);
    }

    m_list->Thaw();

    if (rc == VMA_ENOMORE) {
        SortList();
        AutoSizeColumns();
        return true;
    }
    plovik::ShowFailure(plovik::FailureText("Subfile processing failed - rc: %d, %s\n", rc));
    CloseArchive();
    return false;
}

wxString MyFrame::Format(const subfile *rec, int column) const {
    return FromLatin1(plovik::FormatCell(rec, column).c_str());
}

void MyFrame::AutoSizeColumns() {
    int imageWidth = 0, imageHeight = 0;
    if (m_images && m_images->GetImageCount() > 0)
        m_images->GetSize(0, imageWidth, imageHeight);
    m_list->Freeze();
    for (int col = 0; col < m_list->GetColumnCount(); ++col) {
        m_list->SetColumnWidth(col, wxLIST_AUTOSIZE);
        const int cells = m_list->GetColumnWidth(col) + imageWidth;
        const int title = m_list->GetTextExtent(col < plovik::kColumns ? plovik::kColumnTitles[col] : "").x + 24;
        m_list->SetColumnWidth(col, std::max({cells, title, 40}));
    }
    m_list->Thaw();
}

// ---------------------------------------------------------------------------
// Sorting, select-all, conversion mode
// ---------------------------------------------------------------------------

int wxCALLBACK MyFrame::Compare(wxIntPtr a, wxIntPtr b, wxIntPtr key) {
    return plovik::CompareRecords(reinterpret_cast<const subfile *>(a), reinterpret_cast<const subfile *>(b),
                                  static_cast<long>(key));
}

void MyFrame::SortList() {
    m_list->SortItems(Compare, (m_sortColumn + 1) * m_sortDirection);
    ShowSortArrow();
}

// The sorted column's header shows an arrow pointing up for ascending and
// down for descending order.
void MyFrame::ShowSortArrow() {
    m_list->SetColumnImage(m_sortColumn, m_sortDirection > 0 ? m_imgUp : m_imgDown);
}

void MyFrame::OnColumnClick(wxListEvent &event) {
    const int col = event.GetColumn();
    if (col < 0 || col >= plovik::kColumns)
        return;
    m_list->ClearColumnImage(m_sortColumn);
    if (col == m_sortColumn) {
        m_sortDirection = -m_sortDirection;
    } else {
        m_sortDirection = m_columnDirections[col];
        m_sortColumn = col;
    }
    m_list->SortItems(Compare, (col + 1) * m_sortDirection);
    m_columnDirections[m_sortColumn] = static_cast<signed char>(m_sortDirection);
    ShowSortArrow();
}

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
            const long count = m_list->GetItemCount();
            for (long row = 0; row < count; ++row)
                m_list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            return;
        }
    }
}

void MyFrame::OnMode(wxCommandEvent &) {
    m_mode = ButtonMode();
    settings::Format.Set(m_mode);
    const int rc = vma_setmode(m_archive, static_cast<unsigned>(m_mode));
    if (rc != VMA_OK)
        plovik::ShowFailure(plovik::FailureText("Unable to set conversion mode - rc: %d, %s\n", rc));
}
