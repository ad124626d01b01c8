// Support for tests of Plovik's windows under a real display (Xvfb).
//
// Link plovik_guitest: it brings main(), which starts a wxApp, runs every
// test inside the event loop and turns wx assertions into test failures.
// A test derives its fixture from guitest::GuiTest, which gives each test
//   - a fresh HOME / XDG_CONFIG_HOME / XDG_RUNTIME_DIR under a temporary
//     folder, so the real user's settings are never touched;
//   - scripted answers for every question asked through the prompt seam
//     (message boxes, file and directory dialogs), each one recorded;
//   - a modal hook that fails the test and cancels any dialog that nobody
//     expected (tests' own wxTEST_DIALOG expectations still come first);
//   - a log target that keeps the logged messages instead of showing them.
#ifndef PLOVIK_GUI_TEST_H
#define PLOVIK_GUI_TEST_H

#include "archive_builder.h"
#include "frame.h"
#include "prompts.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/weakref.h>

#include <deque>
#include <ostream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Failed comparisons show a wxString as its text.
inline void PrintTo(const wxString &s, std::ostream *os) { *os << '"' << s.utf8_str().data() << '"'; }

namespace guitest {

// One question asked through the seam.
struct Asked {
    enum Kind { Message, File, Directory, Existing, Choice, Drag, Failed, Menu, Folder } kind = Message;
    wxString text;      // message, or the dialog's message; the existing file's path
    wxString caption;   // message boxes, the failure question
    long style = 0;     // message box or file dialog style
    wxString dir;       // dialogs: starting directory
    wxString file;      // file dialog: proposed name
    wxString wildcard;  // file dialog
    wxArrayString items;  // choice: the choices; drag: the files; menu: the items' labels
    std::vector<bool> enabled;  // menu: whether each item is enabled
    bool covered = false;  // a busy notice or a progress dialog was shown
};

// Answers questions in the order they were scripted.  A question of another
// kind than the next answer, or one with no answer left, fails the test and
// is answered with Cancel.
class ScriptedPrompts : public Prompts {
public:
    void AnswerMessage(int answer = wxOK);
    // Confirm a file dialog with these paths (none: Cancel).
    void AnswerFile(const std::vector<wxString> &paths);
    void CancelFile() { AnswerFile({}); }
    // Confirm a directory dialog with path (empty: Cancel).
    void AnswerDirectory(const wxString &path);
    void CancelDirectory() { AnswerDirectory(wxString()); }
    // Pick the choice at index (-1: Cancel).
    void AnswerChoice(int index);
    // Let a drag out end with a drop, or not.
    void AnswerDrag(bool dropped = true);
    // Answer the question about a file that exists already.
    void AnswerExisting(ExistingAnswer answer);
    // Answer the question after one item of several failed.
    void AnswerFailed(FailedAnswer answer);
    // Choose the item with this id from a popup menu (wxID_NONE: dismiss).
    void AnswerMenu(int id);

    std::vector<Asked> asked;
    // What ShowFolder answers: whether a file manager "started".  The
    // folders asked for are in asked (kind Folder, the folder as text); no
    // answer is scripted for them.
    bool folderShows = true;
    // Answers not used yet.
    size_t Pending() const { return m_answers.size(); }
    // The messages asked so far, for compact assertions.
    std::vector<std::pair<wxString, wxString>> Messages() const;

    int Message(const wxString &text, const wxString &caption, long style, wxWindow *parent) override;
    bool File(wxWindow *parent, const wxString &message, const wxString &dir, const wxString &file,
              const wxString &wildcard, long style, wxArrayString &paths) override;
    bool Directory(wxWindow *parent, const wxString &message, const wxString &dir, wxString &path) override;
    int Choice(wxWindow *parent, const wxString &message, const wxString &caption,
               const wxArrayString &choices) override;
    bool DragFiles(wxWindow *source, const wxArrayString &files) override;
    ExistingAnswer Existing(wxWindow *parent, const wxString &path) override;
    FailedAnswer Failed(wxWindow *parent, const wxString &caption, const wxString &text) override;
    int PopupMenu(wxWindow *window, wxMenu &menu, const wxPoint &pos) override;
    bool ShowFolder(const wxString &dir) override;
    // Asked as a message (answered by AnswerMessage) whose items are the
    // two answers' names.
    int Question(wxWindow *parent, const wxString &text, const wxString &caption, const wxString &yes,
                 const wxString &no) override;

private:
    struct Answer {
        Asked::Kind kind = Asked::Message;
        int message = wxOK;
        std::vector<wxString> paths;
        ExistingAnswer existing = ExistingAnswer::Cancel;
        FailedAnswer failed = FailedAnswer::Cancel;
    };
    bool Next(Asked::Kind kind, Answer &answer, const wxString &what);
    std::deque<Answer> m_answers;
};

// Fails the test on any modal dialog that reaches it, and cancels it.
class UnexpectedDialogHook : public wxModalDialogHook {
protected:
    int Enter(wxDialog *dialog) override;
    void Exit(wxDialog *) override {}
};

// Keeps every logged message.
class LogCapture : public wxLog {
public:
    std::vector<wxString> messages;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString &msg) override;
};

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file before a frame reads it; lines are "Key=Value"
    // of the [Settings] group.  Without it, MakeFrame writes "First Time=0".
    void SeedSettings(const std::vector<std::string> &lines);
    // Path of the settings file of this test's home.
    std::string SettingsPath() const;
    // The settings file as the next start would read it: the store is
    // written out and dropped.  Line ends are '\n' on every system.
    std::string FlushSettings();
    // A file dialog's filter as the window builds it from one written for
    // GTK, whose patterns match case: "*.[vV][mM][aA]" stays there, and is
    // "*.vma" where file names match in any case (Windows).
    static wxString Filter(const wxString &gtk);
    // A value as the settings file holds it (a backslash doubled).
    static std::string Stored(const std::string &value);
    // The text on the clipboard (empty when there is none).
    static wxString Clipboard();
    // Presses Cancel in a progress dialog, as a click would.
    static void PressCancel(wxWindow *dialog);

    // Builds a frame with these arguments and shows it (unless it was a
    // batch run).  The fixture destroys what is left at the end.
    MyFrame *MakeFrame(const std::vector<wxString> &args = {});
    // Asks the frame to close and lets the toolkit delete it.  False when it
    // stayed open.
    bool CloseFrame(MyFrame *frame, bool force = false);

    // Runs the event loop for ms milliseconds, or until done() holds.
    static void Pump(int ms);
    static bool WaitFor(const std::function<bool()> &done, int timeoutMs);
    // Deletes windows whose deferred destruction is due.
    static void DeletePending();

    // Dispatches a command through the frame's event table.
    static void Click(MyFrame *frame, int id);
    static void ClickColumn(MyFrame *frame, int column);
    static void SelectMode(MyFrame *frame, int mode);
    // Selects exactly these rows of the list.
    static void SelectRows(MyFrame *frame, const std::vector<long> &rows);
    // Column texts of every row, in list order.
    static std::vector<wxString> ColumnTexts(MyFrame *frame, int column);
    // The arrow in a column's title: SubfileList::kImageUp or kImageDown, or
    // -1 for none (on Windows, the system's sort indicator read the same way).
    static int HeaderArrow(MyFrame *frame, int column);
    // The row whose first column reads fn, or -1.
    static long Row(MyFrame *frame, const wxString &fn);
    // Writes the three subfiles of archives.h as name in the test folder
    // (archive holds its path) and opens them in a new frame.
    MyFrame *OpenThree(const std::string &name = "three.vmarc");

    std::unique_ptr<testsupport::TempDir> tmp;
    std::string home;
    std::string archive;
    ScriptedPrompts prompts;
    LogCapture *log = nullptr;

private:
    UnexpectedDialogHook m_hook;
    wxLog *m_oldLog = nullptr;
    bool m_seeded = false;
    std::vector<wxWeakRef<MyFrame>> m_frames;
};

}  // namespace guitest

#endif
