// The main window: button bar, naming pattern, conversion mode buttons and
// the list of subfiles of the one open archive.  Every command of the
// application arrives through this frame's event table; the frame turns it
// into calls on the archive session and the subfile list, and says the
// outcome in its own texts.
//
// The frame's code is split by concern: frame.cpp (construction, layout,
// mode buttons, select-all, sorting), frame_archive.cpp (opening, listing,
// committing, closing), frame_extract.cpp (extraction and viewing),
// frame_edit.cpp (adding, deleting, properties), frame_settings.cpp
// (loading, saving and applying settings).
#ifndef PLOVIK_FRAME_H
#define PLOVIK_FRAME_H

#include "session.h"
#include "subfile_list.h"
#include "viewer.h"

#include <wx/arrstr.h>
#include <wx/frame.h>

class wxBitmapButton;
class wxBoxSizer;
class wxPanel;
class wxRadioButton;
class wxTextCtrl;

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

// The settings the window works with between loading them at the start and
// saving them at the end (the Settings dialog refreshes the ones it edits).
struct WindowSettings {
    wxString openDir;  // where the archive file dialog starts
    wxString saveDir;  // where the extraction dialogs start
    wxString fromUcm, toUcm;
    wxString textViewer, binaryViewer;
    wxString listAction;  // "View" views on a double click or Enter; anything else extracts
    wxString filter;      // of the archive file dialog, from the extensions
    int mode = 0;         // conversion mode as stored: 0 auto, 1 text, 2 binary
    unsigned encoding = VMA_HOST_LATIN1;  // host text, from "Host Encoding"
};

class MyFrame : public wxFrame {
public:
    // Takes the command line from the application object.
    MyFrame();
    // The same with the arguments after the program name given explicitly.
    explicit MyFrame(const wxArrayString &args);
    ~MyFrame() override;

    // Loads the archive at path, or asks for one when path is empty.  False
    // only when the file dialog was cancelled.
    bool LoadArchive(wxString path);
    // Opens the archive at the archive path (normalised first).
    bool OpenArchive();
    // Fills the list from the open archive, sorted, with sized columns.
    bool ReadArchive();
    // Closes the open archive (if any) without asking.
    void CloseArchive();
    // A request from the desktop to open a document: commit prompt first,
    // then the archive is loaded.  False when the user kept the current one.
    bool OpenRequest(const wxString &path);
    const wxString &GetArchivePath() const { return m_archivePath; }
    void SetArchivePath(const wxString &path) { m_archivePath = path; }

    // The window's parts, for the dialogs, tests and benchmarks.
    plovik::ArchiveSession &GetSession() { return m_session; }
    SubfileList *GetList() const { return m_list; }
    wxTextCtrl *GetPattern() const { return m_pattern; }
    wxRadioButton *GetModeButton(int mode) const;
    const WindowSettings &GetSettings() const { return m_settings; }
    ViewedFiles &GetViewer() { return m_viewer; }
    // The status line (field 0).
    wxString GetStatus() const;
    // True when the frame was started for batch extraction (and is gone).
    bool IsBatch() const { return m_batch; }

private:
    void Build(const wxArrayString &args);
    wxBitmapButton *AddButton(wxBoxSizer *sizer, int id, const char *const *xpm, const wchar_t *label);
    void SetStatus(const wxString &text);
    // The mode selected by the buttons: 1 text, 2 binary, else 0.
    int ButtonMode() const;
    // Whether a command can act on the list: a message box says so when the
    // list is empty ("...before trying to <action>") or, when the command
    // needs one, nothing is selected.
    bool CanActOn(const char *action, bool needsSelection);

    // Archive lifecycle (frame_archive.cpp).  SaveArchive asks whether to
    // commit uncommitted changes and commits them: true when the caller may
    // go on, false when the user cancelled or the commit failed; committed
    // (if given) tells whether it committed.
    bool SaveArchive(bool *committed = nullptr);
    // The commit prompt, then the archive closed: true when it was left.
    bool LeaveArchive();

    // Extraction (frame_extract.cpp).  OutputName: the host file name for a
    // subfile from the naming pattern.  Extract: one subfile to path, a file
    // there treated as existing says (*skipped tells it was kept), its row
    // refreshed and, unless keepSelected, deselected.  ExtractFailed: the
    // failure in the status line and a message box naming the file.
    wxString OutputName(const subfile *rec) const;
    plovik::Failure Extract(subfile *rec, const wxString &path, long row, plovik::Existing existing,
                            bool keepSelected = false, bool *skipped = nullptr);
    void ExtractFailed(const subfile *rec, const plovik::Failure &f);
    // Extracts the rows into dir after checking the free space: names
    // repeated among them are numbered (and told), an existing file is
    // asked about (Replace, Skip, Replace All, Skip All, Cancel); stops at
    // the first failure.
    void ExtractRows(const std::vector<long> &rows, const wxString &dir);
    // False, after saying why, when the naming pattern cannot name the files
    // of an extraction into a folder.
    bool PatternNamesFiles();

    // Settings (frame_settings.cpp).
    void LoadSettings();
    void SaveSettings();

    // The static event table's handlers.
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

    wxPanel *m_panel = nullptr;
    wxTextCtrl *m_pattern = nullptr;
    wxRadioButton *m_auto = nullptr;
    wxRadioButton *m_text = nullptr;
    wxRadioButton *m_binary = nullptr;
    SubfileList *m_list = nullptr;
    plovik::ArchiveSession m_session;
    // The archive path: of the open archive, or of the one that failed to open.
    wxString m_archivePath;
    WindowSettings m_settings;
    ViewedFiles m_viewer;
    // Geometry of the window when last neither maximised nor minimised.
    wxRect m_normalRect;
    bool m_batch = false;

    wxDECLARE_EVENT_TABLE();
};

#endif
