// The main window's commands on subfiles and on the archive as a whole:
// extraction, viewing, and saving, closing, opening and quitting.
#include "frame.h"

#include "naming.h"
#include "process.h"
#include "prompts.h"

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

namespace {

const char kNotSoHelpful[] = "Not So Helpful Message";
const char kNothingSelected[] =
    "I'm just thinkin' here, but maybe, just maybe, selecting something might work a little better?";

wxString Latin1(const char *s) { return wxString(s, wxConvISO8859_1); }

// A path as one argument of a command line: in single quotes, with any
// single quote inside written as '\''.
wxString QuoteArgument(const wxString &path) {
    wxString quoted = path;
    quoted.Replace("'", "'\\''");
    return "'" + quoted + "'";
}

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
    return wxString(plovik::OutputName(m_pattern->GetValue().ToStdWstring(), rec));
}

bool MyFrame::Extract(subfile *rec, const wxString &path, long row) {
    const wxString fn = Latin1(rec->fn), ft = Latin1(rec->ft), fm = Latin1(rec->fm);
    m_msg.Printf(" Extracting %s.%s.%s", fn, ft, fm);
    SetStatus(m_msg);

    vma_setactive(m_archive, rec);
    const int rc = vma_extract(m_archive, LibcPath(path).c_str());
    if (rc != VMA_OK) {
        m_msg.Printf(" Extraction of %s.%s.%s failed with %d, %s", fn, ft, fm, rc, Latin1(vma_strerror(rc)));
        AskMessage(m_msg, kNotSoHelpful, wxOK | wxCENTRE);
        SetStatus(m_msg);
        return false;
    }

    m_list->SetItem(row, 6, Format(rec, 6));
    m_list->SetItem(row, 7, Format(rec, 7));
    m_list->SetItem(row, 10, Format(rec, 10));
    m_list->SetItemImage(row, rec->type);
    m_list->Select(row, false);
    m_msg.Printf(" %s.%s.%s extracted", fn, ft, fm);
    SetStatus(m_msg);
    return true;
}

void MyFrame::ExtractRows(const std::vector<long> &rows, const wxString &dir) {
    auto busy = std::make_unique<wxBusyInfo>("Extracting files...");
    int count = 0;
    for (long row : rows) {
        auto *rec = reinterpret_cast<subfile *>(m_list->GetItemData(row));
        if (!Extract(rec, JoinPath(dir, OutputName(rec)), row))
            break;
        ++count;
    }
    busy.reset();
    m_msg.Printf(" %d subfiles extracted", count);
    SetStatus(m_msg);
}

void MyFrame::OnExtract(wxCommandEvent &) {
    if (m_list->GetItemCount() == 0) {
        AskMessage("Might be a good idea if you opened a VMARC before trying to extract anything.",
                   "Here's you sign...", wxOK | wxICON_EXCLAMATION);
        return;
    }
    const int selected = m_list->GetSelectedItemCount();
    if (selected == 0) {
        AskMessage(kNothingSelected, "Here's your sign...", wxOK | wxCENTRE);
        return;
    }

    if (selected == 1) {
        const long row = m_list->GetFirstSelected();
        auto *rec = reinterpret_cast<subfile *>(m_list->GetItemData(row));
        wxArrayString paths;
        if (!GetPrompts().File(this, "Specify the output file name", m_saveDir, OutputName(rec), "All Files|*.*",
                               wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
            paths.empty())
            return;
        m_saveDir = wxFileName(paths[0]).GetPath(wxPATH_GET_VOLUME);
        Extract(rec, paths[0], row);
        return;
    }

    wxString dir;
    if (!GetPrompts().Directory(this, "Extract to...", m_saveDir, dir))
        return;
    m_saveDir = dir;
    std::vector<long> rows;
    for (long row = m_list->GetFirstSelected(); row != -1; row = m_list->GetNextSelected(row))
        rows.push_back(row);
    ExtractRows(rows, dir);
}

void MyFrame::OnExtAll(wxCommandEvent &) {
    if (m_list->GetItemCount() == 0) {
        AskMessage("Might be a good idea if you opened a VMARC before trying to extract anything.",
                   "Here's you sign...", wxOK | wxICON_EXCLAMATION);
        return;
    }
    wxString dir;
    if (!GetPrompts().Directory(this, "Extract to...", m_saveDir, dir))
        return;
    m_saveDir = dir;
    std::vector<long> rows(static_cast<size_t>(m_list->GetItemCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<long>(i);
    ExtractRows(rows, dir);
}

// ---------------------------------------------------------------------------
// Viewing
// ---------------------------------------------------------------------------

void MyFrame::OnView(wxCommandEvent &) {
    if (m_list->GetItemCount() == 0) {
        AskMessage("Might be a good idea if you opened a VMARC before trying to view anything.", "Here's you sign...",
                   wxOK | wxICON_EXCLAMATION);
        return;
    }
    const int selected = m_list->GetSelectedItemCount();
    if (selected == 0) {
        AskMessage(kNothingSelected, "Here's your sign...", wxOK | wxCENTRE);
        return;
    }
    if (selected > 1) {
        AskMessage("I could show you more than 1 file, but I don't feel like it.", "Helpful Message",
                   wxOK | wxCENTRE);
        return;
    }

    const long row = m_list->GetFirstSelected();
    auto *rec = reinterpret_cast<subfile *>(m_list->GetItemData(row));
    const wxString temp = wxFileName::CreateTempFileName("VMA");
    if (temp.empty())
        return;  // the toolkit has reported why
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

    const bool text = m_text->GetValue() || (m_auto->GetValue() && rec->type == VMA_TYPE_TEXT);
    const wxString command = (text ? m_textViewer : m_binaryViewer) + " " + QuoteArgument(temp);

    auto *process = new MyProcess(temp, this);
    if (wxExecute(command, wxEXEC_ASYNC, process) == 0) {
        wxLogError("Execution of '%s' failed.", command);
        delete process;
        discard();
        return;
    }
    m_processes.insert(process);
}

void MyFrame::OnActivated(wxListEvent &) {
    wxCommandEvent none;
    if (m_listAction == "View")
        OnView(none);
    else
        OnExtract(none);
}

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
    if (!m_archive)
        return true;
    int dirty = 0;
    vma_isdirty(m_archive, &dirty);
    if (!dirty)
        return true;

    const int answer = AskMessage("Do you want to commit the changes?", "Archive changed...", wxYES_NO | wxCANCEL);
    if (answer == wxNO)
        return true;
    if (answer == wxCANCEL)
        return false;

    const int rc = vma_commit(m_archive);
    if (rc != VMA_OK) {
        m_msg.Printf(" Committing changes failed with %d, %s", rc, Latin1(vma_strerror(rc)));
        AskMessage(m_msg, kNotSoHelpful, wxOK | wxCENTRE);
        SetStatus(m_msg);
        return false;
    }
    SetStatus(" Changes cmmitted");
    return true;
}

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

void MyFrame::OnQuit(wxCommandEvent &) { Close(false); }

void MyFrame::OnClose(wxCloseEvent &event) {
    if (event.CanVeto() && !SaveArchive()) {
        event.Veto();
        return;
    }
    CloseArchive();
    SaveSettings();
    RemoveViewedFiles();
    Destroy();
}
