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
    options.encoding = m_settings.encoding;
    // A damaged archive shows what is before the damage, read-only.
    options.damaged = true;

    // The busy notice goes before any message box, which it would cover.
    auto busy = std::make_unique<wxBusyInfo>("Opening VMARC Hive...");
    const plovik::Failure f = m_session.Open(LibcPath(m_archivePath), options);
    busy.reset();
    if (f.step == plovik::Step::Open) {
        plovik::ShowFailure(plovik::FailureText("Open failed - rc: %d, %s\n", f.code) +
                            plovik::PathAndReason(f.path, f.reason).Mid(1));
        return false;
    }
    SetTitle("Plovik - " + m_archivePath);
    if (f) {
        if (f.step == plovik::Step::Tables)
            plovik::ShowFailure(plovik::FailureText("Conversion table load failed: %d - %s\n", f.code) +
                                plovik::PathAndReason(f.path, f.reason).Mid(1));
        CloseArchive();
        return false;
    }
    if (const plovik::Damage d = m_session.Damaged(); d.code != VMA_OK) {
        SetTitle("Plovik - " + m_archivePath + " (damaged, read-only)");
        AskMessage(wxString::Format("%s is damaged from byte %lld on (%d, %s).\nThe subfiles before the damage "
                                    "are listed and can be extracted; the archive cannot be changed.",
                                    m_archivePath, static_cast<long long>(d.offset), d.code,
                                    plovik::FromLatin1(vma_strerror(d.code))),
                   plovik::kNoticeCaption, wxOK | wxCENTRE | wxICON_WARNING);
    }
    return true;
}

bool MyFrame::ReadArchive() {
    auto busy = std::make_unique<wxBusyInfo>("Reading VMARC hive...");
    std::vector<subfile *> records;
    if (const plovik::Failure f = m_session.Records(records)) {
        busy.reset();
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

    // Bytes the scan did not recognise (a subfile whose header it could not
    // read, say) would not be in the new archive: only with the user's word.
    const plovik::Unrecognised u = m_session.UnrecognisedBytes();
    if (u.bytes &&
        AskMessage(wxString::Format("%s holds %llu bytes from byte %lld on that are not part of any subfile. "
                                    "The committed archive will not have them.\nCommit anyway?",
                                    m_archivePath, static_cast<unsigned long long>(u.bytes),
                                    static_cast<long long>(u.first)),
                   "Archive changed...", wxYES_NO | wxCENTRE | wxICON_WARNING) != wxYES)
        return false;

    if (const plovik::Failure f = m_session.Commit(true)) {
        const wxString failure = plovik::FailureText(" Committing changes failed with %d, %s", f.code);
        plovik::ShowFailure(failure + plovik::PathAndReason(f.path, f.reason));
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
