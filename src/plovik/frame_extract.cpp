// The main window's extraction and viewing: Extract, Extract All, View and
// the list's activation.
#include "frame.h"

#include "naming.h"
#include "prompts.h"
#include "texts.h"

#include <wx/busyinfo.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <memory>

using plovik::FromLatin1;

namespace {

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

wxString MyFrame::OutputName(const subfile *rec) const {
    return wxString(plovik::OutputName(m_pattern->GetValue().ToStdWstring(), rec));
}

bool MyFrame::Extract(subfile *rec, const wxString &path, long row, bool keepSelected) {
    const wxString fn = FromLatin1(rec->fn), ft = FromLatin1(rec->ft), fm = FromLatin1(rec->fm);
    SetStatus(wxString::Format(" Extracting %s.%s.%s", fn, ft, fm));

    if (const plovik::Failure f = m_session.Extract(rec, plovik::LibcPath(path))) {
        const wxString failure = wxString::Format(" Extraction of %s.%s.%s failed with %d, %s", fn, ft, fm, f.code,
                                                  FromLatin1(vma_strerror(f.code)));
        plovik::ShowFailure(failure);
        SetStatus(failure);
        return false;
    }

    // A successful extraction settles the decoded size and the type.
    m_list->RefreshRow(row);
    if (!keepSelected)
        m_list->Select(row, false);
    SetStatus(wxString::Format(" %s.%s.%s extracted", fn, ft, fm));
    return true;
}

bool MyFrame::PatternNamesFiles() {
    if (!m_pattern->GetValue().empty())
        return true;
    AskMessage("The naming pattern is empty, so the extracted files would have no names. Type one into the "
               "Pattern field, for example %n.%t.%m.",
               plovik::kNoticeCaption, wxOK | wxCENTRE);
    return false;
}

void MyFrame::ExtractRows(const std::vector<long> &rows, const wxString &dir) {
    auto busy = std::make_unique<wxBusyInfo>("Extracting files...");
    int count = 0;
    for (long row : rows) {
        subfile *rec = m_list->Record(row);
        if (!Extract(rec, JoinPath(dir, OutputName(rec)), row))
            break;
        ++count;
    }
    busy.reset();
    m_list->KeepSorted();
    SetStatus(wxString::Format(" %d subfiles extracted", count));
}

void MyFrame::OnExtract(wxCommandEvent &) {
    if (!CanActOn("extract anything.", true))
        return;

    const std::vector<long> rows = m_list->SelectedRows();
    if (rows.size() == 1) {
        subfile *rec = m_list->Record(rows[0]);
        wxArrayString paths;
        if (!GetPrompts().File(this, "Specify the output file name", m_settings.saveDir, OutputName(rec),
                               "All Files|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
            paths.empty())
            return;
        m_settings.saveDir = wxFileName(paths[0]).GetPath(wxPATH_GET_VOLUME);
        Extract(rec, paths[0], rows[0]);
        m_list->KeepSorted();
        return;
    }

    if (!PatternNamesFiles())
        return;
    wxString dir;
    if (!GetPrompts().Directory(this, "Extract to...", m_settings.saveDir, dir))
        return;
    m_settings.saveDir = dir;
    ExtractRows(rows, dir);
}

void MyFrame::OnExtAll(wxCommandEvent &) {
    if (!CanActOn("extract anything.", false) || !PatternNamesFiles())
        return;
    // Started for batch extraction, the question names the archive and
    // starts in its folder.
    wxString message = "Extract to...", start = m_settings.saveDir;
    if (m_batch) {
        const wxFileName archive(m_archivePath);
        message = wxString::Format("Extract %s to...", archive.GetFullName());
        start = archive.GetPath(wxPATH_GET_VOLUME);
    }
    wxString dir;
    if (!GetPrompts().Directory(this, message, start, dir))
        return;
    m_settings.saveDir = dir;
    std::vector<long> rows(static_cast<size_t>(m_list->GetItemCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<long>(i);
    ExtractRows(rows, dir);
}

void MyFrame::OnView(wxCommandEvent &) {
    if (!CanActOn("view anything.", true))
        return;
    if (m_list->GetSelectedItemCount() > 1) {
        AskMessage("I could show you more than 1 file, but I don't feel like it.", plovik::kNoticeCaption,
                   wxOK | wxCENTRE);
        return;
    }

    const long row = m_list->GetFirstSelected();
    subfile *rec = m_list->Record(row);
    const wxString temp = m_viewer.NewFile();
    if (temp.empty())
        return;  // the toolkit has said why
    // Viewing leaves the selection as it was, for whatever comes next.
    if (!Extract(rec, temp, row, true)) {
        m_viewer.Discard(temp);
        return;
    }
    m_list->KeepSorted();

    const bool text = m_text->GetValue() || (m_auto->GetValue() && rec->type == VMA_TYPE_TEXT);
    const wxString command = (text ? m_settings.textViewer : m_settings.binaryViewer) + " " + QuoteArgument(temp);
    if (!m_viewer.Start(command, temp))
        wxLogError("Execution of '%s' failed.", command);
}

void MyFrame::OnActivated(wxListEvent &) {
    wxCommandEvent none;
    if (m_settings.listAction == "View")
        OnView(none);
    else
        OnExtract(none);
}
