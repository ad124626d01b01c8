/*
 * Implements the GUI test fixture declared in gui_test.h. ScriptedPrompts records every question
 * in asked, then hands back the next queued answer through Next, which fails the test when no
 * answer is left or the next one is of another kind. GuiTest::SetUp points HOME and the config and
 * runtime variables at a fresh temporary folder, drops any existing config object, and installs
 * the prompts, the modal hook and the log capture. TearDown destroys the frames still alive,
 * writes the config, checks that every scripted answer was used, and undoes the setup. The helpers
 * drive a frame by dispatching events straight to its handlers, and Pump and WaitFor run the event
 * loop in 5 ms steps.
 */
#include "gui_test.h"

#include "archives.h"
#include "subfile_list.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/config.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/progdlg.h>
#include <wx/radiobut.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace guitest {

// --- ScriptedPrompts ---------------------------------------------------------

namespace {

// Whether a window other than the main frames and dialogs is on the screen,
// such as a busy notice or a progress dialog that would cover a question.
bool Covered() {
    // A shown window counts when it is neither a MyFrame nor a dialog. A wxGenericProgressDialog
    // also counts even though it is a dialog, so a shown progress dialog returns true while a
    // plain shown wxDialog does not.
    for (wxWindow *w : wxTopLevelWindows)
        if (w->IsShown() && !dynamic_cast<MyFrame *>(w) &&
            (!dynamic_cast<wxDialog *>(w) || dynamic_cast<wxGenericProgressDialog *>(w)))
            return true;
    return false;
}

}  // namespace

void ScriptedPrompts::AnswerMessage(int answer) {
    Answer a;
    a.kind = Asked::Message;
    a.message = answer;
    m_answers.push_back(a);
}

void ScriptedPrompts::AnswerFile(const std::vector<wxString> &paths) {
    Answer a;
    a.kind = Asked::File;
    a.paths = paths;
    m_answers.push_back(a);
}

void ScriptedPrompts::AnswerDirectory(const wxString &path) {
    Answer a;
    a.kind = Asked::Directory;
    // An empty path queues an answer with no paths, and Directory reports that as Cancel.
    if (!path.empty())
        a.paths.push_back(path);
    m_answers.push_back(a);
}

void ScriptedPrompts::AnswerChoice(int index) {
    Answer a;
    a.kind = Asked::Choice;
    a.message = index;
    m_answers.push_back(a);
}

void ScriptedPrompts::AnswerDrag(bool dropped) {
    Answer a;
    a.kind = Asked::Drag;
    // The drop is kept as 1 or 0 in the int field, and DragFiles turns any nonzero value back into
    // true.
    a.message = dropped ? 1 : 0;
    m_answers.push_back(a);
}

void ScriptedPrompts::AnswerExisting(ExistingAnswer answer) {
    Answer a;
    a.kind = Asked::Existing;
    a.existing = answer;
    m_answers.push_back(a);
}

void ScriptedPrompts::AnswerMenu(int id) {
    Answer a;
    a.kind = Asked::Menu;
    a.message = id;
    m_answers.push_back(a);
}

void ScriptedPrompts::AnswerFailed(FailedAnswer answer) {
    Answer a;
    a.kind = Asked::Failed;
    a.failed = answer;
    m_answers.push_back(a);
}

std::vector<std::pair<wxString, wxString>> ScriptedPrompts::Messages() const {
    std::vector<std::pair<wxString, wxString>> r;
    for (const auto &a : asked)
        if (a.kind == Asked::Message)
            r.emplace_back(a.text, a.caption);
    return r;
}

bool ScriptedPrompts::Next(Asked::Kind kind, Answer &answer, const wxString &what) {
    if (m_answers.empty()) {
        ADD_FAILURE() << "unscripted question: " << what.utf8_str();
        return false;
    }
    // The answer is popped before its kind is checked, so a mismatched answer is used up and every
    // question consumes exactly one scripted answer.
    answer = m_answers.front();
    m_answers.pop_front();
    if (answer.kind != kind) {
        ADD_FAILURE() << "question of another kind than scripted: " << what.utf8_str();
        return false;
    }
    return true;
}

int ScriptedPrompts::Message(const wxString &text, const wxString &caption, long style, wxWindow *) {
    Asked q;
    q.kind = Asked::Message;
    q.text = text;
    q.caption = caption;
    q.style = style;
    // This is recorded before the answer is taken, so a test can assert that the question was not
    // hidden behind a progress dialog or busy notice.
    q.covered = Covered();
    asked.push_back(q);
    Answer a;
    // An unscripted or mismatched question still stays in asked and is answered with wxCANCEL.
    if (!Next(Asked::Message, a, caption + ": " + text))
        return wxCANCEL;
    return a.message;
}

bool ScriptedPrompts::File(wxWindow *, const wxString &message, const wxString &dir, const wxString &file,
                           const wxString &wildcard, long style, wxArrayString &paths) {
    Asked q;
    q.kind = Asked::File;
    q.text = message;
    q.style = style;
    q.dir = dir;
    q.file = file;
    q.wildcard = wildcard;
    asked.push_back(q);
    Answer a;
    // On Cancel the caller's paths are left untouched; otherwise they are replaced by exactly the
    // scripted list.
    if (!Next(Asked::File, a, "file dialog: " + message) || a.paths.empty())
        return false;
    paths.clear();
    for (const auto &p : a.paths)
        paths.Add(p);
    return true;
}

bool ScriptedPrompts::Directory(wxWindow *, const wxString &message, const wxString &dir, wxString &path) {
    Asked q;
    q.kind = Asked::Directory;
    q.text = message;
    q.dir = dir;
    asked.push_back(q);
    Answer a;
    if (!Next(Asked::Directory, a, "directory dialog: " + message) || a.paths.empty())
        return false;
    // Only the first scripted path is used.
    path = a.paths[0];
    return true;
}

int ScriptedPrompts::Choice(wxWindow *, const wxString &message, const wxString &caption,
                            const wxArrayString &choices) {
    Asked q;
    q.kind = Asked::Choice;
    q.text = message;
    q.caption = caption;
    q.items = choices;
    asked.push_back(q);
    Answer a;
    if (!Next(Asked::Choice, a, "choice: " + message))
        return -1;
    return a.message;
}

int ScriptedPrompts::Question(wxWindow *parent, const wxString &text, const wxString &caption, const wxString &yes,
                              const wxString &no) {
    // This goes through Message, so it consumes an AnswerMessage answer. The labels are added
    // afterwards because asked.back() is only the entry Message just pushed once Message has
    // returned.
    const int answer = Message(text, caption, wxYES_NO, parent);
    asked.back().items.Add(yes);
    asked.back().items.Add(no);
    return answer;
}

bool ScriptedPrompts::ShowFolder(const wxString &dir) {
    Asked q;
    q.kind = Asked::Folder;
    q.text = dir;
    asked.push_back(q);
    // Nothing is taken from m_answers here; the answer is always folderShows.
    return folderShows;
}

int ScriptedPrompts::PopupMenu(wxWindow *, wxMenu &menu, const wxPoint &) {
    Asked q;
    q.kind = Asked::Menu;
    // Separators are skipped, so items and enabled line up index by index with the selectable
    // entries only.
    for (const wxMenuItem *item : menu.GetMenuItems()) {
        if (item->IsSeparator())
            continue;
        q.items.Add(item->GetItemLabel());
        q.enabled.push_back(item->IsEnabled());
    }
    asked.push_back(q);
    Answer a;
    if (!Next(Asked::Menu, a, "popup menu"))
        return wxID_NONE;
    return a.message;
}

bool ScriptedPrompts::DragFiles(wxWindow *, const wxArrayString &files) {
    Asked q;
    q.kind = Asked::Drag;
    q.items = files;
    asked.push_back(q);
    Answer a;
    // For three files the failure text reads "drag of 3 files".
    if (!Next(Asked::Drag, a, "drag of " + wxString::Format("%zu files", files.size())))
        return false;
    return a.message != 0;
}

ExistingAnswer ScriptedPrompts::Existing(wxWindow *, const wxString &path) {
    Asked q;
    q.kind = Asked::Existing;
    q.text = path;
    q.covered = Covered();
    asked.push_back(q);
    Answer a;
    if (!Next(Asked::Existing, a, "file exists: " + path))
        return ExistingAnswer::Cancel;
    return a.existing;
}

FailedAnswer ScriptedPrompts::Failed(wxWindow *, const wxString &caption, const wxString &text) {
    Asked q;
    q.kind = Asked::Failed;
    q.text = text;
    q.caption = caption;
    q.covered = Covered();
    asked.push_back(q);
    Answer a;
    if (!Next(Asked::Failed, a, caption + ": " + text))
        return FailedAnswer::Cancel;
    return a.failed;
}

// --- hooks -------------------------------------------------------------------

int UnexpectedDialogHook::Enter(wxDialog *dialog) {
    // Returning wxID_CANCEL ends the dialog without showing it.
    ADD_FAILURE() << "unexpected modal dialog: " << dialog->GetTitle().utf8_str();
    return wxID_CANCEL;
}

// The level is ignored, so every message is kept whatever its severity.
void LogCapture::DoLogTextAtLevel(wxLogLevel, const wxString &msg) { messages.push_back(msg); }

// --- GuiTest -----------------------------------------------------------------

void GuiTest::SetUp() {
    tmp = std::make_unique<testsupport::TempDir>(true);
    home = tmp->file("home");
    // XDG_RUNTIME_DIR is expected to be owned by the user with mode 0700, hence the explicit mode.
    wxFileName::Mkdir(home + "/run", 0700, wxPATH_MKDIR_FULL);
    wxSetEnv("HOME", home);
#ifdef _WIN32
    // Windows keeps the settings in the user's roaming application data.
    wxSetEnv("APPDATA", home + "\\AppData\\Roaming");
    wxSetEnv("USERPROFILE", home);
#else
    wxSetEnv("XDG_CONFIG_HOME", home + "/.config");
    wxSetEnv("XDG_RUNTIME_DIR", home + "/run");
#endif
    // Whatever an earlier test left in the store belongs to another home.
    delete wxConfigBase::Set(nullptr);
    wxConfigBase::DontCreateOnDemand();

    SetPrompts(&prompts);
    m_hook.Register();
    log = new LogCapture;
    // SetActiveTarget returns the previous target, which TearDown puts back.
    m_oldLog = wxLog::SetActiveTarget(log);
}

void GuiTest::TearDown() {
    // Destroy only schedules deletion; DeletePending then runs it. Entries already deleted by the
    // app are null weak references and are skipped.
    for (auto &f : m_frames)
        if (f)
            f->Destroy();
    DeletePending();
    m_frames.clear();
    // Deleting the config writes it out, and this happens while the temporary home still exists.
    delete wxConfigBase::Set(nullptr);

    // This is checked after the frames are gone, so answers consumed while they close count as
    // used.
    EXPECT_EQ(prompts.Pending(), 0u) << "scripted answers left unused";
    m_hook.Unregister();
    SetPrompts(nullptr);
    // Restoring the old target returns this fixture's LogCapture, which is deleted here.
    delete wxLog::SetActiveTarget(m_oldLog);
    log = nullptr;
    // The temporary folder goes last, after nothing is left that writes into it.
    tmp.reset();
}

std::string GuiTest::SettingsPath() const {
#ifdef _WIN32
    return home + "\\AppData\\Roaming\\plovik\\plovik.conf";
#else
    return home + "/.config/plovik/plovik.conf";
#endif
}

void GuiTest::SeedSettings(const std::vector<std::string> &lines) {
    wxFileName::Mkdir(wxFileName(SettingsPath()).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::string text = "[Settings]\n";
    for (const auto &l : lines)
        text += l + "\n";
    testsupport::WriteFile(SettingsPath(), text);
    // This stops MakeFrame from overwriting the seeded file with its default.
    m_seeded = true;
}

std::string GuiTest::FlushSettings() {
    // Dropping the config writes it to disk first. A missing file yields an empty string, and
    // carriage returns are removed so Windows output compares equal.
    delete wxConfigBase::Set(nullptr);
    std::string text = testsupport::Exists(SettingsPath()) ? testsupport::ReadFile(SettingsPath()) : std::string();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

wxString GuiTest::Filter(const wxString &gtk) {
#ifdef __WXGTK__
    return gtk;
#else
    wxString r;
    for (size_t i = 0; i < gtk.size(); ++i) {
        // Only a bracket of exactly two characters is folded, and its first character is kept. For
        // "*.[vV][mM][aA]", each "[vV]" gives 'v' and i skips to the ']' before the loop's ++,
        // giving "*.vma". Any other bracket is copied as is.
        if (gtk[i] == '[' && i + 3 < gtk.size() && gtk[i + 3] == ']') {
            r += gtk[i + 1];
            i += 3;
        } else {
            r += gtk[i];
        }
    }
    return r;
#endif
}

void GuiTest::PressCancel(wxWindow *dialog) {
    wxWindow *cancel = dialog->FindWindow(wxID_CANCEL);
    // The ASSERT returns from this function when the dialog has no Cancel button.
    ASSERT_NE(cancel, nullptr);
    wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
    press.SetEventObject(cancel);
    cancel->GetEventHandler()->ProcessEvent(press);
}

wxString GuiTest::Clipboard() {
    wxString copied;
    // If the clipboard cannot be opened or holds no text, the result is empty.
    if (wxTheClipboard->Open()) {
        wxTextDataObject text;
        if (wxTheClipboard->GetData(text))
            copied = text.GetText();
        wxTheClipboard->Close();
    }
    return copied;
}

std::string GuiTest::Stored(const std::string &value) {
    std::string r;
    for (char c : value) {
        // Each backslash is doubled, so "C:\a" becomes "C:\\a".
        if (c == '\\')
            r += '\\';
        r += c;
    }
    return r;
}

MyFrame *GuiTest::MakeFrame(const std::vector<wxString> &args) {
    if (!m_seeded)
        SeedSettings({"First Time=0"});
    wxArrayString a;
    for (const auto &s : args)
        a.Add(s);
    auto *frame = new MyFrame(a);
    // The weak reference becomes null if the app deletes the frame itself, so TearDown never
    // touches a freed frame.
    m_frames.emplace_back(frame);
    if (!frame->IsBatch()) {
        frame->Show();
        // 50 ms of events lets showing and layout finish before the test looks at the window.
        Pump(50);
    }
    return frame;
}

bool GuiTest::CloseFrame(MyFrame *frame, bool force) {
    // The reference nulls when the frame is deleted, so true means Close, followed by the pending
    // deletions, really removed it.
    wxWeakRef<MyFrame> ref(frame);
    frame->Close(force);
    DeletePending();
    return !ref;
}

void GuiTest::Pump(int ms) {
    // The do-while runs at least one round even when ms is 0 or negative.
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

bool GuiTest::WaitFor(const std::function<bool()> &done, int timeoutMs) {
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    while (!done()) {
        // done is checked first, so a condition that already holds returns true even with a
        // timeout of 0.
        if (wxGetLocalTimeMillis() > end)
            return false;
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxMilliSleep(5);
    }
    return true;
}

void GuiTest::DeletePending() {
    wxTheApp->ProcessPendingEvents();
    // Idle processing is where wx deletes windows whose Destroy was called.
    wxTheApp->ProcessIdle();
}

void GuiTest::Click(MyFrame *frame, int id) {
    wxCommandEvent ev(wxEVT_BUTTON, id);
    // The event object is null when the frame has no window with this id; the command is still
    // dispatched.
    ev.SetEventObject(frame->FindWindow(id));
    frame->GetEventHandler()->ProcessEvent(ev);
}

int GuiTest::HeaderArrow(MyFrame *frame, int column) {
#ifdef __WXMSW__
    wxListCtrl *list = frame->GetList();
    // On Windows the native sort indicator is read and mapped onto the same image constants the
    // other systems show.
    if (list->GetSortIndicator() != column)
        return -1;
    return list->IsAscendingSortIndicator() ? SubfileList::kImageUp : SubfileList::kImageDown;
#else
    wxListItem item;
    item.SetMask(wxLIST_MASK_IMAGE);
    frame->GetList()->GetColumn(column, item);
    return item.GetImage();
#endif
}

// Searching from -1 starts at the first row and looks for an exact match.
long GuiTest::Row(MyFrame *frame, const wxString &fn) { return frame->GetList()->FindItem(-1, fn); }

MyFrame *GuiTest::OpenThree(const std::string &name) {
    archive = WriteArchive(tmp->file(name));
    return MakeFrame({archive});
}

void GuiTest::ClickColumn(MyFrame *frame, int column) {
    wxListEvent ev(wxEVT_LIST_COL_CLICK, ID_LIST);
    ev.m_col = column;
    ev.SetEventObject(frame->GetList());
    frame->GetList()->GetEventHandler()->ProcessEvent(ev);
}

void GuiTest::SelectMode(MyFrame *frame, int mode) {
    wxRadioButton *button = frame->GetModeButton(mode);
    // SetValue sends no event, so the selection event is built here with SetInt(1) as the checked
    // state.
    button->SetValue(true);
    wxCommandEvent ev(wxEVT_RADIOBUTTON, button->GetId());
    ev.SetEventObject(button);
    ev.SetInt(1);
    button->GetEventHandler()->ProcessEvent(ev);
}

void GuiTest::SelectRows(MyFrame *frame, const std::vector<long> &rows) {
    wxListView *list = frame->GetList();
    // Clearing every row first leaves exactly the given rows selected.
    for (long i = 0; i < list->GetItemCount(); ++i)
        list->Select(i, false);
    for (long r : rows)
        list->Select(r, true);
}

std::vector<wxString> GuiTest::ColumnTexts(MyFrame *frame, int column) {
    std::vector<wxString> r;
    wxListView *list = frame->GetList();
    for (long i = 0; i < list->GetItemCount(); ++i)
        r.push_back(list->GetItemText(i, column));
    return r;
}

}  // namespace guitest
