// The main window: button bar, naming pattern, conversion mode buttons and
// the list of subfiles of the one open archive.  Every command of the
// application runs through this frame's event table.
#ifndef PLOVIK_FRAME_H
#define PLOVIK_FRAME_H

#include "vmarc.h"

#include <wx/arrstr.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <set>
#include <string>
#include <vector>

class wxBitmapButton;
class wxBoxSizer;
class wxImageList;
class wxRadioButton;
class wxStatusBar;
class wxPanel;
class wxTextCtrl;
class MyProcess;

// Control and command ids of the main window.
enum {
    ID_NEW = 6000,
    ID_OPEN = 6001,
    ID_SAVE = 6002,
    ID_ADD = 6003,
    ID_DELETE = 6004,
    ID_EXTRACT = 6005,
    ID_EXTALL = 6006,
    ID_VIEW = 6007,
    ID_PROPERTIES = 6008,
    ID_SETTINGS = 6009,
    ID_PATTERN = 6010,
    ID_AUTO = 6011,
    ID_TEXT = 6012,
    ID_BINARY = 6013,
    ID_LIST = 6014,
    ID_SELECTALL = 6016
};

// An archive path as the window shows and opens it: environment variables
// and "~" expanded, "." and ".." removed, absolute against the current folder.
wxString NormalizedPath(const wxString &path);

class MyFrame : public wxFrame {
public:
    // Takes the command line from the application object.
    MyFrame();
    // The same with the arguments after the program name given explicitly.
    explicit MyFrame(const wxArrayString &args);
    ~MyFrame() override;

    // --- Opening and listing ------------------------------------------------
    // Loads the archive at path, or asks for one when path is empty.  False
    // only when the file dialog was cancelled.
    bool LoadArchive(wxString path);
    // Opens the archive at the archive path (normalised first).
    bool OpenArchive();
    // Fills the list from the open archive, sorts it and sizes the columns.
    bool ReadArchive();
    // The cell text of a record for a column (empty outside 0..10).
    wxString Format(const subfile *rec, int column) const;
    void AutoSizeColumns();

    // --- Saving and closing -------------------------------------------------
    // Asks whether to commit uncommitted changes and commits them.  True when
    // the caller may go on; false when the user cancelled or the commit failed.
    bool SaveArchive();
    // Closes the open archive (if any) without asking.
    void CloseArchive();
    // A request from the desktop to open a document: commit prompt first,
    // then the archive is loaded.  False when the user kept the current one.
    bool OpenRequest(const wxString &path);

    // --- Extraction ---------------------------------------------------------
    // The host file name for a subfile from the naming pattern.
    wxString OutputName(const subfile *rec) const;
    // Extracts one subfile to path and refreshes its row.  True on success.
    bool Extract(subfile *rec, const wxString &path, long row);

    // --- Settings -----------------------------------------------------------
    void LoadSettings();
    void SaveSettings();

    // The list's sort callback: item data are subfile record pointers, key is
    // (column + 1) * direction.
    static int wxCALLBACK Compare(wxIntPtr a, wxIntPtr b, wxIntPtr key);

    // --- Access for the dialogs' handlers and for tests ---------------------
    vma_archive *GetArchive() const { return m_archive; }
    wxListView *GetList() const { return m_list; }
    wxTextCtrl *GetPattern() const { return m_pattern; }
    wxRadioButton *GetModeButton(int mode) const;
    const wxString &GetArchivePath() const { return m_archivePath; }
    void SetArchivePath(const wxString &path) { m_archivePath = path; }
    const wxString &GetOpenDir() const { return m_openDir; }
    const wxString &GetSaveDir() const { return m_saveDir; }
    const wxString &GetFilter() const { return m_filter; }
    const wxString &GetListAction() const { return m_listAction; }
    const wxString &GetTextViewer() const { return m_textViewer; }
    const wxString &GetBinaryViewer() const { return m_binaryViewer; }
    const wxString &GetFromUcm() const { return m_fromUcm; }
    const wxString &GetToUcm() const { return m_toUcm; }
    int GetMode() const { return m_mode; }
    int GetSortColumn() const { return m_sortColumn; }
    int GetSortDirection() const { return m_sortDirection; }
    int GetImageIndex(int which) const;  // 0..4: unknown, text, binary, up, down
    wxImageList *GetImages() const { return m_images; }
    // The status line (field 0).
    wxString GetStatus() const;
    void SetStatus(const wxString &text);
    // The mode selected by the buttons: 1 text, 2 binary, else 0.
    int ButtonMode() const;
    // True when the frame was started for batch extraction (and is gone).
    bool IsBatch() const { return m_batch; }

    // Viewed temporary files: how long a file stays after its viewer ended
    // (openers often return before the program they start has read the
    // file), and the files still waiting for removal.
    void SetViewerGrace(int milliseconds) { m_viewerGraceMs = milliseconds; }
    const std::set<wxString> &GetViewedFiles() const { return m_viewed; }
    // Called by MyProcess when a viewer has ended.
    void ViewerEnded(MyProcess *process, const wxString &path);

    // --- Event handlers (the static event table) ----------------------------
    void OnClose(wxCloseEvent &event);
    void OnNew(wxCommandEvent &event);
    void OnOpen(wxCommandEvent &event);
    void OnSave(wxCommandEvent &event);
    void OnAdd(wxCommandEvent &event);
    void OnDelete(wxCommandEvent &event);
    void OnExtract(wxCommandEvent &event);
    void OnExtAll(wxCommandEvent &event);
    void OnView(wxCommandEvent &event);
    void OnProperties(wxCommandEvent &event);
    void OnSettings(wxCommandEvent &event);
    void OnMode(wxCommandEvent &event);
    void OnColumnClick(wxListEvent &event);
    void OnActivated(wxListEvent &event);
    void OnQuit(wxCommandEvent &event);
    void OnCtrlA(wxCommandEvent &event);

private:
    void Build(const wxArrayString &args);
    wxBitmapButton *AddButton(wxBoxSizer *sizer, int id, const char *const *xpm, const wchar_t *label);
    // Sorts the list with the current sort state and marks the sorted column.
    void SortList();
    void ShowSortArrow();
    // Extracts the given rows to dir, stopping at the first failure.
    void ExtractRows(const std::vector<long> &rows, const wxString &dir);
    // Whether a command can act on the list: a message box says so when the
    // list is empty ("...before trying to <action>") or, when the command
    // needs one, nothing is selected.
    bool CanActOn(const char *action, bool needsSelection);
    void OnCleanupTimer(wxTimerEvent &event);
    void RemoveViewedFiles();

    wxStatusBar *m_statusBar = nullptr;
    wxPanel *m_panel = nullptr;
    wxBitmapButton *m_btnNew = nullptr;
    wxBitmapButton *m_btnOpen = nullptr;
    wxBitmapButton *m_btnSave = nullptr;
    wxBitmapButton *m_btnAdd = nullptr;
    wxBitmapButton *m_btnDelete = nullptr;
    wxBitmapButton *m_btnExtract = nullptr;
    wxBitmapButton *m_btnExtAll = nullptr;
    wxBitmapButton *m_btnView = nullptr;
    wxBitmapButton *m_btnProperties = nullptr;
    wxBitmapButton *m_btnSettings = nullptr;
    wxTextCtrl *m_pattern = nullptr;
    wxRadioButton *m_auto = nullptr;
    wxRadioButton *m_text = nullptr;
    wxRadioButton *m_binary = nullptr;
    wxListView *m_list = nullptr;
    vma_archive *m_archive = nullptr;
    wxString m_archivePath;
    wxString m_openDir;
    wxString m_saveDir;
    wxString m_fromUcm;
    wxString m_toUcm;
    wxString m_textViewer;
    wxString m_binaryViewer;
    wxString m_filter;
    wxString m_listAction;
    int m_mode = 0;
    int m_imgUnknown = 0;
    int m_imgText = 1;
    int m_imgBinary = 2;
    int m_imgUp = 3;
    int m_imgDown = 4;
    int m_sortColumn = 0;
    int m_sortDirection = -1;
    signed char m_columnDirections[11];
    wxImageList *m_images = nullptr;

    // Viewers: the running ones, the temporary files not yet removed, and
    // the files whose viewer ended, each with the time it may go.
    std::set<MyProcess *> m_processes;
    std::set<wxString> m_viewed;
    struct PendingRemoval {
        wxString path;
        wxLongLong due;
    };
    std::vector<PendingRemoval> m_pending;
    wxTimer m_cleanupTimer;
    int m_viewerGraceMs = 30000;
    // Geometry of the window when last neither maximised nor minimised.
    wxRect m_normalRect;
    bool m_batch = false;

    wxDECLARE_EVENT_TABLE();
};

#endif
