// The main window's commands on subfiles and on the archive as a whole:
// extraction, viewing, and saving, closing, opening and quitting.
#include "frame.h"

#include "naming.h"
#include "process.h"
#include "prompts.h"
#include "texts.h"

#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <memory>

using plovik::FromLatin1;
using plovik::LibcPath;

namespace {

// A path as one argument of a command line: in single quotes, with any
// single quote inside written as '\''.
wxString QuoteArgument(const wxString &path) {
    wxString quoted = path;
    // Each single quote closes the quoted run, adds an escaped quote and reopens it, so a path
    // such as a'b becomes 'a'\''b' and the shell reads it as one argument.
    quoted.Replace("'", "'\\''");
    return "'" + quoted + "'";
}

// A separator is added only when dir is not empty and does not already end in one. "/tmp" and
// "/tmp/" with "x" both give "/tmp/x", and an empty dir gives the name alone.
wxString JoinPath(const wxString &dir, const wxString &name) {
    wxString path = dir;
    if (!path.empty() && !wxFileName::IsPathSeparator(path.Last()))
        path += wxFILE_SEP_PATH;
    return path + name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Extraction
// ---------------------------------------------------------------------------

wxString MyFrame::OutputName(const subfile *rec) const {
    // The name comes from the pattern typed in the window, applied to the record's fields.
    return wxString(plovik::OutputName(m_pattern->GetValue().ToStdWstring(), rec));
}

// Returns false after reporting the library's code and text both in a message and in the status
// bar. On success it refreshes the row from the record and deselects it.
bool MyFrame::Extract(subfile *rec, const wxString &path, long row) {
    const wxString fn = FromLatin1(rec->fn), ft = FromLatin1(rec->ft), fm = FromLatin1(rec->fm);
    SetStatus(wxString::Format(" Extracting %s.%s.%s", fn, ft, fm));

    // vma_extract works on the archive's active subfile, so the record must be made active first.
    vma_setactive(m_archive, rec);
    const int rc = vma_extract(m_archive, LibcPath(path).c_str());
    if (rc != VMA_OK) {
        const wxString failure = wxString::Format(" Extraction of %s.%s.%s failed with %d, %s", fn, ft, fm, rc,
                                                  FromLatin1(vma_strerror(rc)));
        plovik::ShowFailure(failure);
        SetStatus(failure);
        return false;
    }

    // Columns 6, 7 and 10 and the icon are redrawn from the record after extraction, as shown by
    // Format.
    m_list->SetItem(row, 6, Format(rec, 6));
    m_list->SetItem(row, 7, Format(rec, 7));
    m_list->SetItem(row, 10, Format(rec, 10));
    m_list->SetItemImage(row, rec->type);
    m_list->Select(row, false);
    SetStatus(wxString::Format(" %s.%s.%s extracted", fn, ft, fm));
    return true;
}

// Stops at the first failure, so count is only the subfiles done before it. For five rows where
// the third fails, two are extracted and the last two are never tried. The closing count then
// replaces the failure text in the status bar.
void MyFrame::ExtractRows(const std::vector<long> &rows, const wxString &dir) {
    auto busy = std::make_unique<wxBusyInfo>("Extracting files...");
    int count = 0;
    for (long row : rows) {
        // Each list item's data holds the pointer to its subfile record.
        auto *rec = reinterpret_cast<subfile *>(m_list->GetItemData(row));
        if (!Extract(rec, JoinPath(dir, OutputName(rec)), row))
            break;
        ++count;
    }
    // The busy notice is removed before the final status is set.
    busy.reset();
    SetStatus(wxString::Format(" %d subfiles extracted", count));
}

// The action text ends the sentence of the first message. Returns false after a message when the
// list is empty, or when a selection is needed and there is none.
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

void MyFrame::OnExtract(wxCommandEvent &) {
    if (!CanActOn("extract anything.", true))
        return;

    // For a single subfile the user names the output file, with the pattern's name offered as the
    // default. Cancelling or choosing nothing leaves the remembered directory unchanged.
    if (m_list->GetSelectedItemCount() == 1) {
        const long row = m_list->GetFirstSelected();
        auto *rec = reinterpret_cast<subfile *>(m_list->GetItemData(row));
        wxArrayString paths;
        if (!GetPrompts().File(this, "Specify the output file name", m_saveDir, OutputName(rec), "All Files|*.*",
                               wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
            paths.empty())
            return;
        // The chosen file's directory becomes the starting point of the next dialog.
        m_saveDir = wxFileName(paths[0]).GetPath(wxPATH_GET_VOLUME);
        Extract(rec, paths[0], row);
        return;
    }

    wxString dir;
    if (!GetPrompts().Directory(this, "Extract to...", m_saveDir, dir))
        return;
    m_saveDir = dir;
    std::vector<long> rows;
    // The rows are gathered before any extraction, because Extract deselects each row it finishes.
    for (long row = m_list->GetFirstSelected(); row != -1; row = m_list->GetNextSelected(row))
        rows.push_back(row);
    ExtractRows(rows, dir);
}

void MyFrame::OnExtAll(wxCommandEvent &) {
    if (!CanActOn("extract anything.", false))
        return;
    wxString dir;
    if (!GetPrompts().Directory(this, "Extract to...", m_saveDir, dir))
        return;
    m_saveDir = dir;
    // Every row is listed in order; three items give rows 0, 1 and 2.
    std::vector<long> rows(static_cast<size_t>(m_list->GetItemCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<long>(i);
    ExtractRows(rows, dir);
}

// ---------------------------------------------------------------------------
// Viewing
// ---------------------------------------------------------------------------

void MyFrame::OnView(wxCommandEvent &) {
    if (!CanActOn("view anything.", true))
        return;
    // Only one subfile can be viewed at a time.
    if (m_list->GetSelectedItemCount() > 1) {
        AskMessage("I could show you more than 1 file, but I don't feel like it.", plovik::kNoticeCaption,
                   wxOK | wxCENTRE);
        return;
    }

    const long row = m_list->GetFirstSelected();
    auto *rec = reinterpret_cast<subfile *>(m_list->GetItemData(row));
    // An empty name means no temporary file could be made.
    const wxString temp = wxFileName::CreateTempFileName("VMA");
    if (temp.empty())
        return;  // the toolkit has reported why
    // Registered at once, so RemoveViewedFiles deletes the file even if a viewer still has it
    // open.
    m_viewed.insert(temp);

    // A temporary file that no viewer will read goes at once.
    auto discard = [this, &temp] {
        if (wxFileExists(temp))
            wxRemoveFile(temp);
        m_viewed.erase(temp);
    };

    if (!Extract(rec, temp, row)) {
        discard();
        return;
    }

    // The text viewer is used when text is forced, or when automatic choice is on and the record
    // is a text subfile. Otherwise the binary viewer is used.
    const bool text = m_text->GetValue() || (m_auto->GetValue() && rec->type == VMA_TYPE_TEXT);
    const wxString command = (text ? m_textViewer : m_binaryViewer) + " " + QuoteArgument(temp);

    auto *process = new MyProcess(temp, this);
    // A zero return means no process was started, so no end notice will come. The process object
    // and the temporary file are dropped here.
    if (wxExecute(command, wxEXEC_ASYNC, process) == 0) {
        wxLogError("Execution of '%s' failed.", command);
        delete process;
        discard();
        return;
    }
    // Tracked so that RemoveViewedFiles can call Forget on each viewer still running.
    m_processes.insert(process);
}

// The configured list action decides: "View" views, and any other value extracts.
void MyFrame::OnActivated(wxListEvent &) {
    wxCommandEvent none;
    if (m_listAction == "View")
        OnView(none);
    else
        OnExtract(none);
}

// With no grace period the file goes at once. Otherwise it is queued with a due time, and the
// timer is started only if it is idle. A running timer picks the new entry up on a later pass.
void MyFrame::ViewerEnded(MyProcess *process, const wxString &path) {
    m_processes.erase(process);
    if (m_viewerGraceMs <= 0) {
        if (wxFileExists(path))
            wxRemoveFile(path);
        m_viewed.erase(path);
        return;
    }
    m_pending.push_back({path, wxGetLocalTimeMillis() + m_viewerGraceMs});
    if (!m_cleanupTimer.IsRunning())
        m_cleanupTimer.StartOnce(m_viewerGraceMs);
}

// Deletes every queued file whose time has come, keeps the others, and restarts the timer for the
// nearest remaining one. At now 1000 with dues 900, 1300 and 1500, the first is removed and the
// timer is set for 300 ms.
void MyFrame::OnCleanupTimer(wxTimerEvent &) {
    const wxLongLong now = wxGetLocalTimeMillis();
    wxLongLong next = -1;
    std::vector<PendingRemoval> waiting;
    for (const auto &p : m_pending) {
        if (p.due <= now) {
            if (wxFileExists(p.path))
                wxRemoveFile(p.path);
            m_viewed.erase(p.path);
        } else {
            waiting.push_back(p);
            if (next < 0 || p.due - now < next)
                next = p.due - now;
        }
    }
    m_pending.swap(waiting);
    if (next >= 0)
        m_cleanupTimer.StartOnce(static_cast<int>(std::max<wxLongLong>(next, 1).GetValue()));
}

// Used on exit: the timer is stopped and every temporary file ever viewed is deleted, whether its
// viewer has ended or not.
void MyFrame::RemoveViewedFiles() {
    m_cleanupTimer.Stop();
    for (MyProcess *p : m_processes)
        p->Forget();
    m_processes.clear();
    for (const auto &path : m_viewed)
        if (wxFileExists(path))
            wxRemoveFile(path);
    m_viewed.clear();
    m_pending.clear();
}

// ---------------------------------------------------------------------------
// Saving, closing, opening, quitting
// ---------------------------------------------------------------------------

bool MyFrame::SaveArchive() {
    // True means the caller may go on, because nothing needed saving, the user said No, or the
    // commit worked. False means the user cancelled or the commit failed.
    if (!m_archive)
        return true;
    int dirty = 0;
    vma_isdirty(m_archive, &dirty);
    if (!dirty)
        return true;

    const int answer = AskMessage("Do you want to commit the changes?", "Archive changed...", wxYES_NO | wxCANCEL);
    // No goes on without committing.
    if (answer == wxNO)
        return true;
    if (answer == wxCANCEL)
        return false;

    const int rc = vma_commit(m_archive);
    if (rc != VMA_OK) {
        const wxString failure = plovik::FailureText(" Committing changes failed with %d, %s", rc);
        plovik::ShowFailure(failure);
        SetStatus(failure);
        return false;
    }
    SetStatus(" Changes cmmitted");
    return true;
}

// Does nothing when no archive is open. Otherwise it leaves the list empty and the title at its
// default.
void MyFrame::CloseArchive() {
    if (!m_archive)
        return;
    vma_close(m_archive);
    m_archive = nullptr;
    m_archivePath.clear();
    m_list->DeleteAllItems();
    SetTitle(plovik::kTitle);
}

bool MyFrame::OpenRequest(const wxString &path) {
    // Unlike a plain load, a document handed over by the desktop must not
    // cost the user uncommitted changes.
    if (path.empty() || !SaveArchive())
        return false;
    // Called only after SaveArchive returned true.
    LoadArchive(path);
    Raise();
    return true;
}

void MyFrame::OnNew(wxCommandEvent &) {
    if (SaveArchive())
        CloseArchive();
}

void MyFrame::OnOpen(wxCommandEvent &) {
    if (!SaveArchive())
        return;
    CloseArchive();
    LoadArchive(wxString());
}

void MyFrame::OnSave(wxCommandEvent &) { SaveArchive(); }

// A close that may be vetoed, handled by OnClose.
void MyFrame::OnQuit(wxCommandEvent &) { Close(false); }

void MyFrame::OnClose(wxCloseEvent &event) {
    // When the close cannot be vetoed, no commit is offered and the changes are not committed.
    if (event.CanVeto() && !SaveArchive()) {
        event.Veto();
        return;
    }
    // The archive is closed and the settings saved before the temporary files are removed and the
    // window destroyed.
    CloseArchive();
    SaveSettings();
    RemoveViewedFiles();
    Destroy();
}
