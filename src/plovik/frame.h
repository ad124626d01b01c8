// The main window: menu bar, button bar, naming pattern, conversion mode
// buttons, the filter field, the list of subfiles of the open archive with a
// preview pane beside it, and the status bar.  Every command of the
// application arrives through this frame's event table; menu items, buttons
// and keys share one handler per command, and each command is enabled only
// when it can act.  The frame turns commands into calls on the archive
// session and the subfile list, and says the outcome in its own texts.
//
// The window shows one archive at a time, and can step into an archive held
// by one of its subfiles, or pick one out of a zip, tar or gz file: those
// are read-only, and Back returns to where they came from.
//
// The frame's code is split by concern: frame.cpp (construction, layout,
// menus, enabling, status, title, mode buttons, select-all, sorting, filter,
// preview, About), frame_archive.cpp (opening, listing, levels, containers,
// New, Save As, committing, closing), frame_extract.cpp (extraction, viewing
// and dragging out), frame_edit.cpp (adding, dropping in, deleting,
// properties), frame_settings.cpp (loading, saving and applying settings).
#ifndef PLOVIK_FRAME_H
#define PLOVIK_FRAME_H

#include "archive_source.h"
#include "compare.h"
#include "find_contents.h"
#include "session.h"
#include "subfile_list.h"
#include "viewer.h"

#include <wx/aboutdlg.h>
#include <wx/artprov.h>
#include <wx/arrstr.h>
#include <wx/frame.h>
// wxInfoBar is a macro on some systems: no forward declaration.
#include <wx/infobar.h>
#include <wx/weakref.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CompareView;
class PreviewPane;
class WorkProgress;
class wxBitmapButton;
class wxBoxSizer;
class wxButton;
class wxFileHistory;
class wxPanel;
class wxRadioButton;
class wxSearchCtrl;
class wxSplitterWindow;
class wxStaticText;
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
    ID_SELECTALL = 6016,
    // Commands of the menus and keys, and the controls around the list.
    ID_SAVEAS = 6017,
    ID_CLOSE = 6018,       // closes the archive, asking first
    ID_FIND = 6019,        // to the filter field
    ID_PREVIEW = 6020,     // shows or hides the preview pane
    ID_ESCAPE = 6021,      // clears the filter
    ID_UP = 6022,          // back to the archive the shown one came from
    ID_OPENINSIDE = 6023,  // lists the archive the selected subfile holds
    ID_FILTER = 6024,      // the filter field
    ID_COPYNAME = 6025,    // the selected subfiles' names to the clipboard
    ID_TESTARCHIVE = 6026, // decodes every subfile and says whether the archive is sound
    ID_FINDCONTENTS = 6027,  // Find in Contents: searches the text of every subfile
    ID_COMPARE = 6028,       // Compare With: how the shown archive and another differ
    ID_LAST_COMMAND = 6028,
    ID_SHOWFILES = 6040,   // the info bar's button after an extraction: the folder in the file manager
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
    wxString openFilter;  // of the Open dialog: archives and containers first
    int mode = 0;         // conversion mode as stored: 0 auto, 1 text, 2 binary
    unsigned encoding = VMA_HOST_LATIN1;  // host text, from "Host Encoding"
};

// One archive the window shows: the one opened, or one inside another (a
// member of a zip, tar or gz file, an archive held by a subfile), which is
// read from a temporary copy and read-only.
struct ArchiveLevel {
    std::unique_ptr<plovik::ArchiveSource> source;  // the copy; null for an archive file opened itself
    plovik::ArchiveSession session;                 // closed before the copy goes
    wxString address;                               // as the title shows it
    wxString name;                                  // the short name on the way there
    wxString fileName;                              // the file name Save As proposes
    wxString container;                             // the container it was picked from, if any
    wxString member;                                // its name in that container
    wxString replaces;  // a new archive over an existing file: the file Save writes (the session's has none)
    int siblings = 0;                               // archives in that container
    std::vector<subfile *> selected;                // the selection when a level below was entered
    std::wstring filter;                            // the filter then: each level has its own
};

class MyFrame : public wxFrame {
public:
    // Takes the command line from the application object.
    MyFrame();
    // The same with the arguments after the program name given explicitly.
    explicit MyFrame(const wxArrayString &args);
    ~MyFrame() override;

    // Loads the archive at path in place of the shown one, or asks for one
    // when path is empty.  A zip, tar or gz file offers the archives inside
    // it.  False only when the file dialog was cancelled.
    bool LoadArchive(wxString path);
    // Opens the archive at the archive path (normalised first).
    bool OpenArchive();
    // Fills the list from the open archive, sorted, with sized columns.
    bool ReadArchive();
    // Closes the open archive (if any) without asking.
    void CloseArchive();
    // A request from the desktop to open a document: the commit prompt,
    // then the archive is loaded.  False when the current one stays (the
    // user cancelled, or the document did not open).
    bool OpenRequest(const wxString &path);
    const wxString &GetArchivePath() const { return m_archivePath; }
    void SetArchivePath(const wxString &path) { m_archivePath = path; }

    // Lists the archive the subfile holds, as a level below the shown one.
    bool OpenInside(subfile *rec);
    // Back to the archive the shown one came from.
    bool GoUp();
    // Back to the archive at this depth (0: the one opened), with the
    // filter and selection it had.
    bool GoTo(size_t depth);
    // The breadcrumb above the list as it reads: the levels' names and the
    // separators between them.
    wxString GetBreadcrumb() const;
    // How many archives deep the window is (0: the archive opened).
    size_t Depth() const { return m_levels.size() - 1; }
    // Whether the shown archive cannot be changed (it lives inside another
    // file, or is damaged).
    bool IsReadOnly() const;
    // Whether the shown archive is damaged (and so read-only).
    bool IsDamaged() const;
    // Whether the command (an id above) can act now; the menus and buttons
    // are enabled by it.
    bool CanRun(int id) const;
    // Adds host files as Add does (dropped on the window): opens a dropped
    // archive when none is open, else asks where a new archive goes.
    bool DropFiles(const wxArrayString &paths);
    // Extracts the selected rows into a private folder and drags them out.
    void DragOut();

    // The window's parts, for the dialogs, tests and benchmarks.
    plovik::ArchiveSession &GetSession() { return m_levels.back()->session; }
    SubfileList *GetList() const { return m_list; }
    wxInfoBar *GetExtractedBar() const { return m_extracted; }
    // The extracted-files bar's text while it is shown, else empty.
    wxString GetExtractedOffer() const;
    wxTextCtrl *GetPattern() const { return m_pattern; }
    wxSearchCtrl *GetFilter() const { return m_filter; }
    PreviewPane *GetPreview() const { return m_preview; }
    wxRadioButton *GetModeButton(int mode) const;
    const WindowSettings &GetSettings() const { return m_settings; }
    ViewedFiles &GetViewer() { return m_viewer; }
    wxFileHistory *GetRecent() const { return m_recent.get(); }
    // The status line (field 0).
    wxString GetStatus() const;
    // Find in Contents (frame_find.cpp).  The window, once opened.
    FindContents *GetFindContents() const { return m_findContents; }
    // What a search of the shown archive opens in a session of its own: the
    // file and the options of the shown one.  False with why when it
    // cannot (nothing open, changes not saved).
    bool SearchTarget(std::string &path, plovik::OpenOptions &options, wxString &why);
    // Selects the subfile of a line found in the archive file at path and
    // shows the line in the preview.  Empty, or why it cannot.
    wxString ShowFound(const std::string &path, const FindContents::Found &found);
    // Compare With (frame_compare.cpp).  The window, while it is open.
    CompareView *GetCompare() const { return m_compare.get(); }
    // Selects the subfile of a pair of the comparison in the list (when it
    // is in the shown archive) and, for a text subfile whose content
    // changed, shows the unified difference in the preview.
    void ShowDifference(CompareView &view, const plovik::SubfilePair &pair);
    // True when the frame was started for batch extraction (and is gone).
    bool IsBatch() const { return m_batch; }
    // The status bar's fields and the title as the state says now (they are
    // kept so at idle time).
    void UpdateState();
    // What Help > About shows: version, licence, home page.
    static wxAboutDialogInfo AboutInfo();

private:
    void Build(const wxArrayString &args);
    void BuildMenus();
    wxBitmapButton *AddButton(wxBoxSizer *sizer, int id, const wxBitmap &image, const wchar_t *label);
    // A button's image: the toolkit's art of that name, else the xpm.
    static wxBitmap ButtonImage(const wxArtID &art, const char *const *xpm);
    void SetStatus(const wxString &text);
    // The mode selected by the buttons: 1 text, 2 binary, else 0.
    int ButtonMode() const;
    // Whether a command can act on the list: a message box says so when the
    // list is empty ("...before trying to <action>") or, when the command
    // needs one, nothing is selected.
    bool CanActOn(const char *action, bool needsSelection);
    // False, after saying why, when the shown archive is read-only.
    bool CanChange();

    // Archive lifecycle (frame_archive.cpp).  SaveArchive asks whether to
    // commit uncommitted changes and commits them: true when the caller may
    // go on, false when the user cancelled or the commit failed; committed
    // (if given) tells whether it committed.
    bool SaveArchive(bool *committed = nullptr);
    // The archive file changed on disk since it was opened: asks whether to
    // reload it, save the changes under another name or overwrite it, and
    // does it.  As SaveArchive returns.
    bool SaveChangedArchive(bool *committed);
    // Tells a commit's outcome (a failure in a message box and the status
    // line, success on the status line); *committed (if given) is set on
    // success.  As SaveArchive returns.
    bool CommitOutcome(const plovik::Failure &f, bool *committed);
    // Writes the session's archive to the file to with a progress dialog
    // (Save As); a failure is told and put on the status line: false.
    bool CommitAsWithProgress(plovik::ArchiveSession &session, const wxString &to);
    // Commits the root archive with a progress dialog (overwrite: also over
    // a file that changed on disk).
    plovik::Failure CommitRoot(bool overwrite);
    // The commit prompt, then the archive closed: true when it was left.
    bool LeaveArchive();
    plovik::ArchiveSession &RootSession() { return m_levels.front()->session; }
    plovik::OpenOptions Options();
    // The Open dialog: false when cancelled.
    bool ChooseArchive(wxString &path);
    // Shows the archive at path (a zip, tar or gz file: the one of its
    // archives the user picks) in place of the shown one; with leave, after
    // the commit prompt.  The shown archive is closed only once the new one
    // is open: after a cancel or a failure (said) it stays as it was, and
    // the result is false.
    bool SwitchArchive(const wxString &path, bool leave);
    // A level for the archive at path, not opened yet: a container's
    // archives are offered and the one picked is copied out.  Null when
    // cancelled or after saying why.
    std::unique_ptr<ArchiveLevel> ChooseLevel(const wxString &path);
    // Opens the level's session (on at when given, else its copy or its
    // address) and checks that its records can be read; false after saying
    // why.  The levels shown are not touched.
    bool OpenSession(ArchiveLevel &level, const std::string &at = std::string());
    // Closes the shown archive and shows the level as the one opened.
    void ShowLevel(std::unique_ptr<ArchiveLevel> level);
    // The notice of a damaged archive, when the shown one is.
    void TellDamage();
    // The links of the breadcrumb above the shown level, as UpdateState
    // keeps them.
    void ShowCrumbs();
    // The list gets the focus, the first row current when none was.
    void FocusList();
    // The filter field and the list's filter set to text.
    void ShowFilter(const std::wstring &text);
    // The shown level's archive as an archive file of its own, the one level
    // left.
    void MakeRoot();
    void AddRecent(const wxString &path);

    // Extraction (frame_extract.cpp).  OutputName: the host file name for a
    // subfile from the naming pattern.  Extract: one subfile to path, a file
    // there treated as existing says (*skipped tells it was kept); when
    // report its row is refreshed and, unless keepSelected, deselected, and
    // the status line tells of it (a batch does both at its end).  ExtractFailed: the failure in the status line and
    // a message box naming the file; nothing for a cancel.  ExtractOne: the
    // subfile of row to path (replacing a file there) with a progress
    // dialog; false after saying why it failed.
    wxString OutputName(const subfile *rec) const;
    plovik::Failure Extract(subfile *rec, const wxString &path, long row, plovik::Existing existing,
                            bool keepSelected = false, bool *skipped = nullptr, bool report = true);
    void ExtractFailed(const subfile *rec, const plovik::Failure &f);
    bool ExtractOne(long row, const wxString &path, bool keepSelected);
    // Extracts the rows into dir with a progress dialog after checking the
    // free space: names repeated among them are numbered (and told), an
    // existing file is asked about (Replace, Skip, Replace All, Skip All,
    // Cancel); stops at the first failure or a cancel, and says how many in
    // the status line.  The count extracted; written (if given) receives
    // their paths.
    int ExtractRows(const std::vector<long> &rows, const wxString &dir, bool keepSelected = false,
                    wxArrayString *written = nullptr);
    // False, after saying why, when the naming pattern cannot name the files
    // of an extraction into a folder.
    bool PatternNamesFiles();
    // The viewer command could not show the subfile: the reason and the
    // command in a message box, and the status line.
    void ViewerFailed(const wxString &command, const wxString &reason);
    // Why a viewer that ended with this exit status failed.
    static wxString ViewerExitText(const wxString &command, int status);
    // Whether the subfile's data is an archive (asked once per subfile).
    bool HoldsArchive(subfile *rec);

    // Adding (frame_edit.cpp): the files at paths into the open archive.
    void AddFiles(const wxArrayString &paths);
    // The commit prompt, then a file dialog for the new archive; true when
    // the window shows an empty new archive, which is written at Save.
    bool NewArchive();

    // Settings (frame_settings.cpp).
    void LoadSettings();
    void SaveSettings();

    // The preview of the selection, when it changed.
    void PreviewSelection();
    // Puts the sash where m_previewSash says (or at three fifths), leaving
    // both panes a useful height.
    void PlaceSash();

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
    void OnSaveAs(wxCommandEvent &event);
    void OnCloseArchive(wxCommandEvent &event);
    void OnFind(wxCommandEvent &event);
    void OnTogglePreview(wxCommandEvent &event);
    void OnEscape(wxCommandEvent &event);
    void OnUp(wxCommandEvent &event);
    void OnOpenInside(wxCommandEvent &event);
    void OnAbout(wxCommandEvent &event);
    void OnRecent(wxCommandEvent &event);
    void OnFilterText(wxCommandEvent &event);
    void OnUpdateCommand(wxUpdateUIEvent &event);
    void OnSelectionChanged(wxListEvent &event);
    void OnBeginDrag(wxListEvent &event);
    void OnIdle(wxIdleEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void OnListMenu(wxContextMenuEvent &event);
    void OnCopyName(wxCommandEvent &event);
    void OnTestArchive(wxCommandEvent &event);
    void OnShowFiles(wxCommandEvent &event);
    // After an extraction into dir: a bar above the list says where the
    // files went and offers to show them in the file manager.
    void OfferFiles(const wxString &dir, const wxString &text);
    void OnFindContents(wxCommandEvent &event);
    void OnCompare(wxCommandEvent &event);
    // The list's context menu at pos (in the list's client coordinates);
    // the command chosen runs.
    void ShowListMenu(const wxPoint &pos);
    // Whether the window has the focus or holds it (the list is a composite
    // window).
    static bool HoldsFocus(const wxWindow *window);

    wxPanel *m_panel = nullptr;
    wxTextCtrl *m_pattern = nullptr;
    wxRadioButton *m_auto = nullptr;
    wxRadioButton *m_text = nullptr;
    wxRadioButton *m_binary = nullptr;
    wxSearchCtrl *m_filter = nullptr;
    wxButton *m_up = nullptr;
    wxStaticText *m_where = nullptr;  // the shown level in the breadcrumb
    wxBoxSizer *m_crumbs = nullptr;   // the breadcrumb's levels above it, each a link back to it
    wxString m_crumbsShown;           // what the links of m_crumbs say now
    wxSplitterWindow *m_split = nullptr;
    wxInfoBar *m_extracted = nullptr;  // offers the folder of the last extraction
    wxString m_extractedDir, m_extractedText;
    SubfileList *m_list = nullptr;
    PreviewPane *m_preview = nullptr;
    std::unique_ptr<wxFileHistory> m_recent;
    // The archives shown, the opened one first; never empty.
    std::vector<std::unique_ptr<ArchiveLevel>> m_levels;
    // The archive path: of the open archive, or of the one that failed to open.
    wxString m_archivePath;
    WindowSettings m_settings;
    ViewedFiles m_viewer;
    // Long work under way, whose progress the session reports to.
    WorkProgress *m_work = nullptr;
    // Subfiles found to hold archives, or not.
    std::unordered_map<const subfile *, bool> m_holdsArchive;
    // The selection the status bar and the preview last showed.
    std::vector<subfile *> m_shownSelection;
    // Count, first and focused row of the selection last read; a change of
    // the rows shown sets m_selectionChanged.
    long m_selectionSignature[3] = {-1, -1, -1};
    bool m_selectionChanged = true;
    // The preview shows another archive's subfile, or nothing yet.
    bool m_previewStale = true;
    int m_previewSash = 0;  // the list's height above the preview: stored, or when it was hidden; 0: 3/5
    bool m_sashMoved = false;  // the user has moved the sash in this run
    // Geometry of the window when last neither maximised nor minimised.
    wxRect m_normalRect;
    bool m_batch = false;
    FindContents *m_findContents = nullptr;
    wxWeakRef<CompareView> m_compare;

    wxDECLARE_EVENT_TABLE();
};

#endif
