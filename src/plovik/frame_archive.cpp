// The main window's archive lifecycle: choosing, opening and listing an
// archive, the commit prompt, closing, and the New, Open, Save and quit
// commands.
#include "frame.h"

#include "naming.h"
#include "prompts.h"
#include "texts.h"

#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

#include <memory>

using plovik::LibcPath;

bool MyFrame::LoadArchive(wxString path) {
    if (!path.empty()) {
        m_archivePath = path;
    } else {
        wxArrayString paths;
        if (!GetPrompts().File(this, "Choose a VMARC Hive", m_settings.openDir, wxString(),
                               m_settings.filter + "All Files|*.*", wxFD_OPEN, paths) ||
            paths.empty())
            return false;
        m_archivePath = paths[0];
    }
    if (OpenArchive() && !ReadArchive())
        CloseArchive();
    return true;
}

bool MyFrame::OpenArchive() {
    // What the status line said belongs to the archive before.
    SetStatus(wxString());
    if (m_session.IsOpen()) {
        m_session.Close();
        SetTitle(plovik::kTitle);
    }
    m_list->Clear();

    const wxFileName name(NormalizedPath(m_archivePath));
    m_archivePath = name.GetFullPath();
    m_settings.openDir = name.GetPath(wxPATH_GET_VOLUME);

    plovik::OpenOptions options;
    if (!m_settings.fromUcm.empty() && !m_settings.toUcm.empty())
        options.tables = plovik::UcmPair{LibcPath(m_settings.fromUcm), LibcPath(m_settings.toUcm)};
    // The archive extracts and adds in the mode the buttons show.
    options.mode = static_cast<unsigned>(ButtonMode());

    auto busy = std::make_unique<wxBusyInfo>("Opening VMARC Hive...");
    const plovik::Failure f = m_session.Open(LibcPath(m_archivePath), options);
    if (f.step == plovik::Step::Open) {
        plovik::ShowFailure(plovik::FailureText("Open failed - rc: %d, %s\n", f.code));
        return false;
    }
    SetTitle("Plovik - " + m_archivePath);
    busy.reset();
    if (f) {
        if (f.step == plovik::Step::Tables)
            plovik::ShowFailure(plovik::FailureText("Conversion table load failed: %d - %s\n", f.code));
        CloseArchive();
        return false;
    }
    return true;
}

bool MyFrame::ReadArchive() {
    wxBusyInfo busy("Reading VMARC hive...");
    std::vector<subfile *> records;
    if (const plovik::Failure f = m_session.Records(records)) {
        m_list->Clear();
        plovik::ShowFailure(plovik::FailureText("Subfile processing failed - rc: %d, %s\n", f.code));
        CloseArchive();
        return false;
    }
    m_list->SetRecords(std::move(records));
    return true;
}

bool MyFrame::SaveArchive(bool *committed) {
    if (committed)
        *committed = false;
    if (!m_session.IsDirty())
        return true;

    const int answer = AskMessage("Do you want to commit the changes?", "Archive changed...", wxYES_NO | wxCANCEL);
    if (answer == wxNO)
        return true;
    if (answer == wxCANCEL)
        return false;

    if (const plovik::Failure f = m_session.Commit()) {
        const wxString failure = plovik::FailureText(" Committing changes failed with %d, %s", f.code);
        plovik::ShowFailure(failure);
        SetStatus(failure);
        return false;
    }
    SetStatus(" Changes cmmitted");
    if (committed)
        *committed = true;
    return true;
}

bool MyFrame::LeaveArchive() {
    bool committed = false;
    if (!SaveArchive(&committed))
        return false;
    CloseArchive();
    // The status line keeps the commit's outcome, and nothing older.
    if (!committed)
        SetStatus(wxString());
    return true;
}

void MyFrame::CloseArchive() {
    // Also after an archive failed to open, whose path is still shown.
    m_session.Close();
    m_archivePath.clear();
    m_list->Clear();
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

void MyFrame::OnNew(wxCommandEvent &) { LeaveArchive(); }

void MyFrame::OnOpen(wxCommandEvent &) {
    if (LeaveArchive())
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
    m_viewer.RemoveAll();
    Destroy();
}
