// The main window's extraction and viewing: Extract, Extract All, View, the
// list's activation, and dragging rows out of the window.
#include "frame.h"

#include "naming.h"
#include "progress.h"
#include "prompts.h"
#include "texts.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>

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

// Extensions the desktop knows as text of some kind: a viewed text subfile
// with another ending gets ".txt", so that a text viewer opens it.
bool KnownTextExtension(const wxString &name) {
    static const char *const known[] = {
        "txt", "text", "md", "log", "csv", "tsv", "ini", "cfg", "conf", "xml", "html", "htm", "css",  "js",
        "json", "c", "h", "cc", "cpp", "cxx", "hpp", "java", "py", "pl", "rb", "sh", "sql", "tex", "asm",
        "s", "pas", "f", "for", "cob", "cbl", "rexx", "rex", "bas", "diff", "patch", "yaml", "yml"};
    const wxString ext = wxFileName(name).GetExt().Lower();
    return std::any_of(std::begin(known), std::end(known), [&](const char *k) { return ext == k; });
}

wxString CmsName(const subfile *rec) {
    return wxString::Format("%s.%s.%s", FromLatin1(rec->fn), FromLatin1(rec->ft), FromLatin1(rec->fm));
}

}  // namespace

wxString MyFrame::OutputName(const subfile *rec) const {
    return wxString(plovik::OutputName(m_pattern->GetValue().ToStdWstring(), rec));
}

bool MyFrame::Extract(subfile *rec, const wxString &path, long row, bool keepSelected, bool report) {
    const wxString name = CmsName(rec);
    if (report)
        SetStatus(" Extracting " + name);

    if (const plovik::Failure f = GetSession().Extract(rec, plovik::LibcPath(path))) {
        // A cancel leaves no file behind and needs no message.
        if (f.code == VMA_ECANCEL)
            return false;
        const wxString failure = wxString::Format(" Extraction of %s failed with %d, %s", name, f.code,
                                                  FromLatin1(vma_strerror(f.code)));
        plovik::ShowFailure(failure);
        SetStatus(failure);
        return false;
    }

    // A successful extraction settles the decoded size and the type.
    m_list->RefreshRow(row);
    if (!keepSelected)
        m_list->Select(row, false);
    if (report)
        SetStatus(" " + name + " extracted");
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

int MyFrame::ExtractRows(const std::vector<long> &rows, const wxString &dir, bool keepSelected,
                         wxArrayString *written) {
    uint64_t total = 0;
    for (long row : rows)
        total += static_cast<uint64_t>(std::max<int64_t>(m_list->Record(row)->compressed, 0));
    WorkProgress work(this, "Extracting files...", total);
    m_work = &work;
    int count = 0;
    uint64_t done = 0;
    for (long row : rows) {
        subfile *rec = m_list->Record(row);
        if (!work.Item(wxString::Format("%s  (%d of %zu)", CmsName(rec), count + 1, rows.size()), done))
            break;
        // The progress dialog names each subfile; the status line (whose
        // every change costs a round trip to the display) only the outcome.
        const wxString path = JoinPath(dir, OutputName(rec));
        if (!Extract(rec, path, row, keepSelected, false))
            break;
        if (written)
            written->Add(path);
        ++count;
        done += static_cast<uint64_t>(std::max<int64_t>(rec->compressed, 0));
    }
    m_work = nullptr;
    m_list->KeepSorted();
    SetStatus(wxString::Format(" %d subfiles extracted", count) + (work.Cancelled() ? " (cancelled)" : ""));
    return count;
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
        WorkProgress work(this, "Extracting files...");
        m_work = &work;
        work.Item(CmsName(rec));
        Extract(rec, paths[0], rows[0]);
        m_work = nullptr;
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
    const bool text = m_text->GetValue() || (m_auto->GetValue() && rec->type == VMA_TYPE_TEXT);
    // The file is named as Extract would name it (by the default pattern when
    // the field is empty), so that the desktop picks a fitting viewer.
    wxString name = m_pattern->GetValue().empty() ? wxString(plovik::OutputName(L"%n.%t.%m", rec)) : OutputName(rec);
    if (text && !KnownTextExtension(name))
        name += ".txt";
    const wxString temp = m_viewer.NewFile(name);
    if (temp.empty())
        return;  // the toolkit has said why
    // Viewing leaves the selection as it was, for whatever comes next.
    bool extracted;
    {
        WorkProgress work(this, "Extracting files...");
        m_work = &work;
        work.Item(CmsName(rec));
        extracted = Extract(rec, temp, row, true);
        m_work = nullptr;
    }
    if (!extracted) {
        m_viewer.Discard(temp);
        return;
    }
    m_list->KeepSorted();

    const wxString command = (text ? m_settings.textViewer : m_settings.binaryViewer) + " " + QuoteArgument(temp);
    if (!m_viewer.Start(command, temp))
        wxLogError("Execution of '%s' failed.", command);
}

void MyFrame::OnActivated(wxListEvent &event) {
    // A subfile holding an archive is opened as one.
    if (subfile *rec = m_list->Record(event.GetIndex()); rec && HoldsArchive(rec)) {
        OpenInside(rec);
        return;
    }
    wxCommandEvent none;
    if (m_settings.listAction == "View")
        OnView(none);
    else
        OnExtract(none);
}

void MyFrame::DragOut() {
    const std::vector<long> rows = m_list->SelectedRows();
    if (rows.empty() || !PatternNamesFiles())
        return;
    // The files are written with the pattern and the mode into a private
    // folder, which the drop target copies them from; the folder goes when
    // the window closes.
    const wxString dir = m_viewer.NewFolder();
    if (dir.empty())
        return;
    wxArrayString files;
    if (ExtractRows(rows, dir, true, &files) != static_cast<int>(rows.size()))
        return;
    if (GetPrompts().DragFiles(m_list, files))
        SetStatus(wxString::Format(" %zu subfiles extracted by dragging", files.size()));
}

void MyFrame::OnBeginDrag(wxListEvent &) { DragOut(); }
