// The main window's editing commands: adding and deleting subfiles, and the
// Properties dialog.
#include "frame.h"

#include "prompts.h"
#include "properties.h"
#include "texts.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

using plovik::FromLatin1;

void MyFrame::OnAdd(wxCommandEvent &) {
    wxArrayString paths;
    bool opened = false;
    if (!m_session.IsOpen()) {
        if (!GetPrompts().File(this, "Specify the output archive name", m_settings.openDir, wxString(),
                               "All Files|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
            paths.empty())
            return;
        m_archivePath = paths[0];
        if (!OpenArchive())
            return;
        opened = true;
    }

    paths.clear();
    if (!GetPrompts().File(this, "Select the files to add", m_settings.openDir, wxString(), "All Files|*.*",
                           wxFD_OPEN | wxFD_MULTIPLE, paths)) {
        // An existing archive opened just now is still listed, so that the
        // window shows what it holds.
        if (opened)
            ReadArchive();
        return;
    }

    // Files are added in the mode the buttons show.
    if (const plovik::Failure f = m_session.SetMode(static_cast<unsigned>(ButtonMode()))) {
        plovik::ShowFailure(plovik::FailureText("Unable to set conversion mode - rc: %d, %s\n", f.code));
        return;
    }

    // Each file through the Properties dialog's new-subfile mode; stop at the
    // first that cannot be added (the session removes its half-made
    // subfile, so the list never holds one without data).
    int added = 0;
    wxString outcome;
    for (const wxString &path : paths) {
        const plovik::Failure f = m_session.Add(plovik::LibcPath(path), [&](subfile *rec) {
            Properties dlg(this, m_session);
            return dlg.SetProperties(rec, path);
        });
        if (!f) {
            ++added;
            continue;
        }
        if (f.step == plovik::Step::Create)
            outcome = plovik::FailureText("Creating new subfile failed - rc: %d, %s\n", f.code);
        else if (f.step != plovik::Step::Prepare)  // the user cancelled the dialog: nothing to say
            outcome = wxString::Format("Unable to add %s - rc: %d, %s\n", wxFileName(path).GetFullName(), f.code,
                                       FromLatin1(vma_strerror(f.code)));
        if (!outcome.empty())
            plovik::ShowFailure(outcome + plovik::PathAndReason(f.path, f.reason).Mid(1));
        break;
    }
    SetStatus(outcome.empty() ? wxString::Format(" %d subfiles added", added) : outcome);
    ReadArchive();
}

void MyFrame::OnDelete(wxCommandEvent &) {
    if (!CanActOn("delete anything.", true))
        return;
    // The question names the one subfile, or counts several.
    const int selected = m_list->GetSelectedItemCount();
    wxString question = wxString::Format("Delete %d subfiles?", selected);
    if (selected == 1) {
        const subfile *rec = m_list->Record(m_list->GetFirstSelected());
        question = wxString::Format("Delete %s %s %s?", FromLatin1(rec->fn), FromLatin1(rec->ft), FromLatin1(rec->fm));
    }
    if (AskMessage(question, "Delete subfiles...", wxYES_NO | wxCENTRE) != wxYES)
        return;

    // The rows go one by one; the list is not read again.
    for (long row; (row = m_list->GetFirstSelected()) >= 0;) {
        subfile *rec = m_list->Record(row);
        const wxString fn = FromLatin1(rec->fn), ft = FromLatin1(rec->ft), fm = FromLatin1(rec->fm);
        if (const plovik::Failure f = m_session.Delete(rec)) {
            const wxString failure = wxString::Format(" Deletion of %s.%s.%s failed with %d, %s", fn, ft, fm,
                                                      f.code, FromLatin1(vma_strerror(f.code)));
            plovik::ShowFailure(failure);
            SetStatus(failure);
            return;
        }
        m_list->RemoveRow(row);
    }
    SetStatus(wxString::Format(" %d subfiles deleted", selected));
}

void MyFrame::OnProperties(wxCommandEvent &) {
    if (!CanActOn("set properties.", true))
        return;
    // One dialog per selected subfile, from the top; Cancel skips the rest.
    int changed = 0;
    for (long row : m_list->SelectedRows()) {
        Properties dlg(this, m_session);
        if (!dlg.SetProperties(m_list->Record(row), wxString()))
            break;
        ++changed;
    }
    SetStatus(wxString::Format(" %d subfiles changed", changed));
    ReadArchive();
}
