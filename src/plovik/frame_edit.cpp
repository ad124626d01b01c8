// The main window's editing commands: adding and deleting subfiles, the
// Properties dialog and the Settings dialog.
#include "frame.h"

#include "config.h"
#include "naming.h"
#include "prompts.h"
#include "properties.h"
#include "settings.h"

#include <wx/config.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/radiobut.h>

#include <string>

namespace {

const char kNotSoHelpful[] = "Not So Helpful Message";
const char kNothingSelected[] =
    "I'm just thinkin' here, but maybe, just maybe, selecting something might work a little better?";

wxString FromLatin1(const char *s) { return wxString(s, wxConvISO8859_1); }

// A path for the library in the system's encoding; "" when it cannot be
// converted (which names no file).
std::string ToLibc(const wxString &path) {
    const wxCharBuffer b = path.mb_str(wxConvLibc);
    return b.data() ? std::string(b.data(), b.length()) : std::string();
}

}  // namespace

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
        m_msg.Printf("Unable to set conversion mode - rc: %d, %s\n", rc, FromLatin1(vma_strerror(rc)));
        AskMessage(m_msg, kNotSoHelpful, wxOK | wxCENTRE);
        return;
    }

    // Stop at the first file that cannot be added; a subfile whose creation
    // failed is deleted again, so the list never holds one without data.
    for (const wxString &path : paths) {
        subfile *rec = nullptr;
        rc = vma_new(m_archive, &rec);
        if (rc != VMA_OK) {
            m_msg.Printf("Creating new subfile failed - rc: %d, %s\n", rc, FromLatin1(vma_strerror(rc)));
            AskMessage(m_msg, kNotSoHelpful, wxOK | wxCENTRE);
            SetStatus(m_msg);
            break;
        }
        Properties dlg(this, m_archive);
        if (!dlg.SetProperties(rec, path)) {
            vma_delete(m_archive);
            break;
        }
        rc = vma_add(m_archive, ToLibc(path).c_str());
        if (rc != VMA_OK) {
            m_msg.Printf("Unable to add %s - rc: %d, %s\n", wxFileName(path).GetFullName(), rc,
                         FromLatin1(vma_strerror(rc)));
            AskMessage(m_msg, kNotSoHelpful, wxOK | wxCENTRE);
            SetStatus(m_msg);
            vma_delete(m_archive);
            break;
        }
    }
    ReadArchive();
}

void MyFrame::OnDelete(wxCommandEvent &) {
    if (m_list->GetItemCount() == 0) {
        AskMessage("Might be a good idea if you opened a VMARC before trying to delete anything.",
                   "Here's you sign...", wxOK | wxCENTRE | wxICON_EXCLAMATION);
        return;
    }
    const int selected = m_list->GetSelectedItemCount();
    if (selected == 0) {
        AskMessage(kNothingSelected, "Here's your sign...", wxOK | wxCENTRE);
        return;
    }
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
            m_msg.Printf(" Deletion of %s.%s.%s failed with %d, %s", FromLatin1(rec->fn), FromLatin1(rec->ft),
                         FromLatin1(rec->fm), rc, FromLatin1(vma_strerror(rc)));
            AskMessage(m_msg, kNotSoHelpful, wxOK | wxCENTRE);
            SetStatus(m_msg);
            return;
        }
        m_list->DeleteItem(row);
    }
    m_msg.Printf(" %d subfiles deleted", selected);
    SetStatus(m_msg);
}

void MyFrame::OnProperties(wxCommandEvent &) {
    if (m_list->GetItemCount() == 0) {
        AskMessage("Might be a good idea if you opened a VMARC before trying to set properties.",
                   "Here's you sign...", wxOK | wxCENTRE | wxICON_EXCLAMATION);
        return;
    }
    if (m_list->GetSelectedItemCount() == 0) {
        AskMessage(kNothingSelected, "Here's your sign...", wxOK | wxCENTRE);
        return;
    }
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

    m_config->SetPath("/Settings");
    m_listAction = m_config->Read("Default Action", "View");
    m_textViewer = m_config->Read("Text Viewer", plovik::kDefaultViewer);
    m_binaryViewer = m_config->Read("Binary Viewer", plovik::kDefaultViewer);
    m_fromUcm = m_config->Read("From UCM", wxString());
    m_toUcm = m_config->Read("To UCM", wxString());
    const wxString extensions = m_config->Read("Extensions", ".vma;.vmarc");
    m_filter = plovik::ArchiveFilter(extensions.ToStdWstring());

    if (m_archive) {
        if (!m_fromUcm.empty() && !m_toUcm.empty()) {
            const int rc = vma_setconv(m_archive, ToLibc(m_fromUcm).c_str(), ToLibc(m_toUcm).c_str());
            if (rc != VMA_OK) {
                m_msg.Printf("Conversion table load failed: %d, %s\n", rc, FromLatin1(vma_strerror(rc)));
                AskMessage(m_msg, kNotSoHelpful, wxOK | wxCENTRE);
            }
        } else {
            vma_setconv(m_archive, nullptr, nullptr);
        }
    }

    // The dialog edits the same conversion mode as the mode buttons: select
    // the stored one (without running OnMode, which would store it again)
    // and give it to the open archive, as opening an archive does.
    m_mode = static_cast<int>(m_config->ReadLong("Format", 0));
    GetModeButton(m_mode == 1 || m_mode == 2 ? m_mode : 0)->SetValue(true);
    if (m_archive)
        vma_setmode(m_archive, static_cast<unsigned>(ButtonMode()));
}
