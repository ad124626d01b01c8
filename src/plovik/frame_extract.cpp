// The main window's extraction and viewing: Extract, Extract All, View and
// the list's activation.
#include "frame.h"

#include "naming.h"
#include "prompts.h"
#include "rules.h"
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

plovik::Failure MyFrame::Extract(subfile *rec, const wxString &path, long row, plovik::Existing existing,
                                 bool keepSelected, bool *skipped) {
    const wxString fn = FromLatin1(rec->fn), ft = FromLatin1(rec->ft), fm = FromLatin1(rec->fm);
    SetStatus(wxString::Format(" Extracting %s.%s.%s", fn, ft, fm));
    bool kept = false;
    const plovik::Failure f = m_session.Extract(rec, plovik::LibcPath(path), existing, &kept);
    if (skipped)
        *skipped = kept;
    if (f || kept)
        return f;
    // A successful extraction settles the decoded size and the type.
    m_list->RefreshRow(row);
    if (!keepSelected)
        m_list->Select(row, false);
    SetStatus(wxString::Format(" %s.%s.%s extracted", fn, ft, fm));
    return f;
}

void MyFrame::ExtractFailed(const subfile *rec, const plovik::Failure &f) {
    const wxString failure = wxString::Format(" Extraction of %s.%s.%s failed with %d, %s", FromLatin1(rec->fn),
                                              FromLatin1(rec->ft), FromLatin1(rec->fm), f.code,
                                              FromLatin1(vma_strerror(f.code)));
    SetStatus(failure);
    plovik::ShowFailure(failure + plovik::PathAndReason(f.path, f.reason));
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
    // A name an earlier subfile of this extraction took is numbered.
    std::vector<subfile *> records;
    std::vector<std::wstring> names;
    for (long row : rows) {
        records.push_back(m_list->Record(row));
        names.push_back(OutputName(records.back()).ToStdWstring());
    }
    std::vector<bool> numbered;
    names = plovik::NumberRepeatedNames(names, &numbered);

    uint64_t need = 0, room = 0;
    if (const plovik::Failure f = m_session.CheckSpace(records, plovik::LibcPath(dir), &need, &room)) {
        const wxString failure = wxString::Format(" Not enough free space in %s: %s needed, %s available", dir,
                                                  wxFileName::GetHumanReadableSize(wxULongLong(need)),
                                                  wxFileName::GetHumanReadableSize(wxULongLong(room)));
        SetStatus(failure);
        plovik::ShowFailure(failure);
        return;
    }

    auto busy = std::make_unique<wxBusyInfo>("Extracting files...");
    int count = 0, kept = 0;
    // Existing files: asked about one by one until the user answers for all.
    plovik::Existing existing = plovik::Existing::Refuse;
    wxString renamed;
    bool failed = false;
    for (size_t i = 0; i < records.size(); ++i) {
        subfile *rec = records[i];
        const wxString path = JoinPath(dir, names[i]);
        bool skipped = false;
        plovik::Failure f = Extract(rec, path, rows[i], existing, false, &skipped);
        if (f.code == VMA_EEXIST) {
            // No notice may cover the question.
            busy.reset();
            const ExistingAnswer answer = GetPrompts().Existing(this, path);
            if (answer == ExistingAnswer::Cancel)
                break;
            if (answer == ExistingAnswer::ReplaceAll || answer == ExistingAnswer::SkipAll)
                existing = answer == ExistingAnswer::ReplaceAll ? plovik::Existing::Replace : plovik::Existing::Skip;
            const bool replace = answer == ExistingAnswer::Replace || answer == ExistingAnswer::ReplaceAll;
            f = Extract(rec, path, rows[i], replace ? plovik::Existing::Replace : plovik::Existing::Skip, false,
                        &skipped);
            busy = std::make_unique<wxBusyInfo>("Extracting files...");
        }
        if (f) {
            busy.reset();
            ExtractFailed(rec, f);
            failed = true;
            break;
        }
        if (skipped) {
            ++kept;
            continue;
        }
        ++count;
        if (numbered[i])
            renamed += wxString::Format("\n%s.%s.%s as %s", FromLatin1(rec->fn), FromLatin1(rec->ft),
                                        FromLatin1(rec->fm), names[i]);
    }
    busy.reset();
    m_list->KeepSorted();
    if (!failed)
        SetStatus(kept ? wxString::Format(" %d subfiles extracted, %d existing files kept", count, kept)
                       : wxString::Format(" %d subfiles extracted", count));
    if (!renamed.empty())
        AskMessage("These subfiles have the name of one extracted before them, and were written under a "
                   "numbered name:" + renamed,
                   plovik::kNoticeCaption, wxOK | wxCENTRE);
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
        // The file dialog has asked before a file is replaced.
        if (const plovik::Failure f = Extract(rec, paths[0], rows[0], plovik::Existing::Replace))
            ExtractFailed(rec, f);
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
    // Viewing leaves the selection as it was, for whatever comes next.  The
    // temporary file was made for it.
    if (const plovik::Failure f = Extract(rec, temp, row, plovik::Existing::Replace, true)) {
        ExtractFailed(rec, f);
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
