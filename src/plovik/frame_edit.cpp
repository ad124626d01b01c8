// The main window's editing commands: adding and deleting subfiles, the
// Properties dialog and the Settings dialog.
#include "frame.h"

#include "naming.h"
#include "prompts.h"
#include "properties.h"
#include "settings.h"
#include "store.h"
#include "texts.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/radiobut.h>

#include <string>

using plovik::FromLatin1;
using plovik::LibcPath;
namespace settings = plovik::settings;

void MyFrame::OnAdd(wxCommandEvent &) {
    wxArrayString paths;
    bool opened = false;
    if (!m_archive) {
        if (!GetPrompts().File(this, "Specify the output archive name", m_openDir, wxString(), "All Files|*.*",
                               wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
            paths.empty())
            return;
        m_archivePath = paths[0];
        if (!OpenArchive())
            return;
        opened = true;
    }

    paths.clear();
    if (!GetPrompts().File(this, "Select the files to add", m_openDir, wxString(), "All Files|*.*",
                           wxFD_OPEN | wxFD_MULTIPLE, paths)) {
        // An existing archive opened just now is still listed, so that the
        // window shows what it holds.
        if (opened)
            ReadArchive();
        return;
    }

    // Files are added in the mode the buttons show.
    int rc = vma_setmode(m_archive, static_cast<unsigned>(ButtonMode()));
    if (rc != VMA_OK) {
        plovik::ShowFailure(plovik::FailureText("Unable to set conversion mode - rc: %d, %s\n", rc));
        return;
    }

    // Stop at the first file that cannot be added; a subfile whose creation
    // failed is deleted again, so the list never holds one without data.
    for (const wxString &path : paths) {
        subfile *rec = nullptr;
        rc = vma_new(m_archive, &rec);
        if (rc != VMA_OK) {
            const wxString failure = plovik::FailureText("Creating new subfile failed - rc: %d, %s\n", rc);
            plovik::ShowFailure(failure);
            SetStatus(failure);
            break;
        }
        Properties dlg(this, m_archive);
        if (!dlg.SetProperties(rec, path)) {
            vma_delete(m_archive);
            break;
        }
        rc = vma_add(m_archive, LibcPath(path).c_str());
        if (rc != VMA_OK) {
            const wxString failure = wxString::Format("Unable to add %s - rc: %d, %s\n",
                                                      wxFileName(path).GetFullName(), rc, FromLatin1(vma_strerror(rc)));
            plovik::ShowFailure(failure);
            SetStatus(failure);
            vma_delete(m_archive);
            break;
        }
    }
    ReadArchive();
}

void MyFrame::OnDelete(wxCommandEvent &) {
    if (!CanActOn("delete anything.", true))
        return;
    const int selected = m_list->GetSelectedItemCount();
    if (AskMessage("Are you sure you want to delete the selected subfiles?", "Delete subfiles...",
                   wxYES_NO | wxCENTRE) != wxYES)
        return;

    // The rows go one by one; the list is not read again.
    for (long row; (row = m_list->GetFirstSelected()) >= 0;) {
        auto *rec = reinterpret_cast<subfile *>(m_list->GetItemData(row));
        int rc = vma_setactive(m_archive, rec);
        if (rc == VMA_OK)
            rc = vma_delete(m_archive);
        if (rc != VMA_OK) {
            const wxString failure =
                wxString::Format(" Deletion of %s.%s.%s failed with %d, %s", FromLatin1(rec->fn), FromLatin1(rec->ft),
                                 FromLatin1(rec->fm), rc, FromLatin1(vma_strerror(rc)));
            plovik::ShowFailure(failure);
            SetStatus(failure);
            return;
        }
        m_list->DeleteItem(row);
    }
    SetStatus(wxString::Format(" %d subfiles deleted", selected));
}

void MyFrame::OnProperties(wxCommandEvent &) {
    if (!CanActOn("set properties.", true))
        return;
    // One dialog per selected subfile, from the top; Cancel skips the rest.
    for (long row = m_list->GetFirstSelected(); row >= 0; row = m_list->GetNextSelected(row)) {
        auto *rec = reinterpret_cast<subfile *>(m_list->GetItemData(row));
        if (vma_setactive(m_archive, rec) != VMA_OK)
            break;
        Properties dlg(this, m_archive);
        if (!dlg.SetProperties(rec, wxString()))
            break;
    }
    ReadArchive();
}

void MyFrame::OnSettings(wxCommandEvent &) {
    // Whether the dialog ended with OK or Cancel, the working copies are
    // brought in line with the store.
    Settings dlg(this, wxID_ANY, "Settings");
    dlg.ShowModal();

    m_listAction = settings::DefaultAction.Get();
    m_textViewer = settings::TextViewer.Get();
    m_binaryViewer = settings::BinaryViewer.Get();
    m_fromUcm = settings::FromUcm.Get();
    m_toUcm = settings::ToUcm.Get();
    m_filter = plovik::ArchiveFilter(settings::Extensions.Get().ToStdWstring());

    if (m_archive) {
        if (!m_fromUcm.empty() && !m_toUcm.empty()) {
            const int rc = vma_setconv(m_archive, LibcPath(m_fromUcm).c_str(), LibcPath(m_toUcm).c_str());
            if (rc != VMA_OK)
                plovik::ShowFailure(plovik::FailureText("Conversion table load failed: %d, %s\n", rc));
        } else {
            vma_setconv(m_archive, nullptr, nullptr);
        }
    }

    // The dialog edits the same conversion mode as the mode buttons: select
    // the stored one (without running OnMode, which would store it again)
    // and give it to the open archive, as opening an archive does.
    m_mode = static_cast<int>(settings::Format.Get());
    GetModeButton(m_mode == 1 || m_mode == 2 ? m_mode : 0)->SetValue(true);
    if (m_archive)
        vma_setmode(m_archive, static_cast<unsigned>(ButtonMode()));
}
