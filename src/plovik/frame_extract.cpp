// The main window's extraction and viewing: Extract, Extract All, View, the
// list's activation, and dragging rows out of the window.
#include "frame.h"

#include "naming.h"
#include "progress.h"
#include "prompts.h"
#include "rules.h"
#include "store.h"
#include "texts.h"

#include <wx/cmdline.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/infobar.h>
#include <wx/log.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

using plovik::FromLatin1;

namespace {

#ifdef __WXMSW__
// A path as one argument of a Windows command line: in double quotes (no
// Windows file name holds one).
wxString QuoteArgument(const wxString &path) { return "\"" + path + "\""; }
#else
// A path as one argument of a command line: in single quotes, with any
// single quote inside written as '\''.
wxString QuoteArgument(const wxString &path) {
    wxString quoted = path;
    quoted.Replace("'", "'\\''");
    return "'" + quoted + "'";
}
#endif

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

plovik::Failure MyFrame::Extract(subfile *rec, const wxString &path, long row, plovik::Existing existing,
                                 bool keepSelected, bool *skipped, bool report) {
    const wxString name = report ? CmsName(rec) : wxString();
    if (report)
        SetStatus(_(" Extracting ") + name);
    bool kept = false;
    const plovik::Failure f = GetSession().Extract(rec, plovik::LibcPath(path), existing, &kept);
    if (skipped)
        *skipped = kept;
    // A batch refreshes and deselects its rows at the end, all at once.
    if (f || kept || !report)
        return f;
    // A successful extraction settles the decoded size and the type.
    m_list->RefreshRow(row);
    if (!keepSelected)
        m_list->Select(row, false);
    SetStatus(wxString::Format(_(" %s extracted"), name));
    return f;
}

void MyFrame::ExtractFailed(const subfile *rec, const plovik::Failure &f) {
    // A cancel leaves no file behind and needs no message.
    if (f.code == VMA_ECANCEL)
        return;
    const wxString failure = wxString::Format(_(" Extraction of %s failed with %d, %s"), CmsName(rec), f.code,
                                              plovik::LibraryText(f.code));
    SetStatus(failure);
    plovik::ShowFailure(failure + plovik::PathAndReason(f.path, f.reason));
}

bool MyFrame::ExtractOne(long row, const wxString &path, bool keepSelected) {
    subfile *rec = m_list->Record(row);
    plovik::Failure f;
    {
        WorkProgress work(this, _("Extracting files..."));
        m_work = &work;
        work.Item(CmsName(rec));
        f = Extract(rec, path, row, plovik::Existing::Replace, keepSelected);
        m_work = nullptr;
    }
    // Told once the progress dialog is gone.
    if (f)
        ExtractFailed(rec, f);
    return !f;
}

bool MyFrame::PatternNamesFiles() {
    if (!m_pattern->GetValue().empty())
        return true;
    AskMessage(_("The naming pattern is empty, so the extracted files would have no names. Type one into the "
               "Pattern field, for example %n.%t.%m."),
               wxGetTranslation(plovik::kNoticeCaption), wxOK | wxCENTRE);
    return false;
}

int MyFrame::ExtractRows(const std::vector<long> &rows, const wxString &dir, bool keepSelected,
                         wxArrayString *written) {
    // A name an earlier subfile of this extraction took is numbered.
    std::vector<subfile *> records;
    std::vector<std::wstring> names;
    records.reserve(rows.size());
    names.reserve(rows.size());
    const std::wstring pattern = m_pattern->GetValue().ToStdWstring();
    uint64_t total = 0;
    for (long row : rows) {
        records.push_back(m_list->Record(row));
        names.push_back(plovik::OutputName(pattern, records.back()));
        total += static_cast<uint64_t>(std::max<int64_t>(records.back()->compressed, 0));
    }
    std::vector<bool> numbered;
    names = plovik::NumberRepeatedNames(names, &numbered);

    uint64_t need = 0, room = 0;
    if (const plovik::Failure f = GetSession().CheckSpace(records, plovik::LibcPath(dir), &need, &room)) {
        const wxString failure = wxString::Format(_(" Not enough free space in %s: %s needed, %s available"), dir,
                                                  plovik::SizeText(static_cast<uint64_t>(need)),
                                                  plovik::SizeText(static_cast<uint64_t>(room)));
        SetStatus(failure);
        plovik::ShowFailure(failure);
        return 0;
    }

    // The subfiles are written in archive order, which reads the archive
    // from front to back (the list's order would seek to each one); the
    // names are those of the list's order all the same.
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    {
        std::vector<subfile *> all;
        GetSession().Records(all);
        std::unordered_map<const subfile *, size_t> at;
        at.reserve(all.size());
        for (size_t i = 0; i < all.size(); ++i)
            at.emplace(all[i], i);
        std::vector<size_t> place(records.size());
        for (size_t i = 0; i < records.size(); ++i) {
            const auto it = at.find(records[i]);
            place[i] = it == at.end() ? all.size() : it->second;
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return place[a] < place[b]; });
    }

    int count = 0, kept = 0;
    // Existing files: asked about one by one until the user answers for all.
    plovik::Existing existing = plovik::Existing::Refuse;
    bool failed = false, cancelled = false;  // by the progress dialog's Cancel
    std::vector<long> extracted;
    std::vector<size_t> done_rows;  // the indices in rows of the files written
    {
        WorkProgress work(this, _("Extracting files..."), total);
        m_work = &work;
        uint64_t done = 0;
        const wxString folder = JoinPath(dir, wxString());
        for (size_t n = 0; n < order.size(); ++n) {
            const size_t i = order[n];
            subfile *rec = records[i];
            // The item's text is made only when the dialog is to show it.
            if (!work.Item([rec, n, of = records.size()] {
                    return wxString::Format(_("%s  (%zu of %zu)"), CmsName(rec), n + 1, of);
                }, done))
                break;
            // The progress dialog names each subfile; the status line (whose
            // every change costs a round trip to the display) only the
            // outcome.
            const wxString path = folder + names[i];
            bool skipped = false;
            plovik::Failure f = Extract(rec, path, rows[i], existing, keepSelected, &skipped, false);
            if (f.code == VMA_EEXIST) {
                // No progress dialog may cover the question.
                work.Pause();
                const ExistingAnswer answer = GetPrompts().Existing(this, path);
                if (answer == ExistingAnswer::Cancel)
                    break;
                if (answer == ExistingAnswer::ReplaceAll || answer == ExistingAnswer::SkipAll)
                    existing =
                        answer == ExistingAnswer::ReplaceAll ? plovik::Existing::Replace : plovik::Existing::Skip;
                const bool replace = answer == ExistingAnswer::Replace || answer == ExistingAnswer::ReplaceAll;
                f = Extract(rec, path, rows[i], replace ? plovik::Existing::Replace : plovik::Existing::Skip,
                            keepSelected, &skipped, false);
            }
            if (f) {
                work.Pause();
                ExtractFailed(rec, f);
                failed = f.code != VMA_ECANCEL;
                break;
            }
            done += static_cast<uint64_t>(std::max<int64_t>(rec->compressed, 0));
            if (skipped) {
                ++kept;
                continue;
            }
            ++count;
            extracted.push_back(rows[i]);
            done_rows.push_back(i);
        }
        m_work = nullptr;
        cancelled = work.Cancelled();
    }
    // The files written and the numbered names, in the list's order.
    std::sort(done_rows.begin(), done_rows.end());
    wxString renamed;
    for (size_t i : done_rows) {
        if (written)
            written->Add(JoinPath(dir, names[i]));
        if (numbered[i])
            renamed += wxString::Format(_("\n%s as %s"), CmsName(records[i]), names[i]);
    }
    // The rows extracted show their settled sizes and types, and are no
    // longer selected: one repaint, rather than one per row.
    if (!keepSelected)
        for (long row : extracted)
            if (m_list->IsSelected(row))
                m_list->Select(row, false);
    m_list->RefreshRows(extracted);
    m_list->KeepSorted();
    if (!failed)
        SetStatus((kept ? wxString::Format(wxPLURAL(" %d subfile extracted, %d existing files kept",
                                                    " %d subfiles extracted, %d existing files kept", count),
                                           count, kept)
                        : wxString::Format(wxPLURAL(" %d subfile extracted", " %d subfiles extracted", count), count)) +
                  (cancelled ? _(" (cancelled)") : wxString()));
    if (!renamed.empty())
        AskMessage(_("These subfiles have the name of one extracted before them, and were written under a "
                   "numbered name:") + renamed,
                   wxGetTranslation(plovik::kNoticeCaption), wxOK | wxCENTRE);
    return count;
}

void MyFrame::OnExtract(wxCommandEvent &) {
    if (!CanActOn(wxTRANSLATE("extract anything."), true))
        return;

    const std::vector<long> rows = m_list->SelectedRows();
    if (rows.size() == 1) {
        subfile *rec = m_list->Record(rows[0]);
        wxArrayString paths;
        if (!GetPrompts().File(this, _("Specify the output file name"), m_settings.saveDir, OutputName(rec),
                               _("All Files") + "|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
            paths.empty())
            return;
        m_settings.saveDir = wxFileName(paths[0]).GetPath(wxPATH_GET_VOLUME);
        // The file dialog has asked before a file is replaced.
        if (ExtractOne(rows[0], paths[0], false))
            OfferFiles(wxFileName(paths[0]).GetPath(wxPATH_GET_VOLUME),
                       wxString::Format(_("%s extracted to %s"), wxFileName(paths[0]).GetFullName(),
                                        wxFileName(paths[0]).GetPath(wxPATH_GET_VOLUME)));
        m_list->KeepSorted();
        return;
    }

    if (!PatternNamesFiles())
        return;
    wxString dir;
    if (!GetPrompts().Directory(this, _("Extract to..."), m_settings.saveDir, dir))
        return;
    m_settings.saveDir = dir;
    if (const int count = ExtractRows(rows, dir))
        OfferFiles(dir, wxString::Format(wxPLURAL("%d subfile extracted to %s", "%d subfiles extracted to %s", count), count, dir));
}

void MyFrame::OnExtAll(wxCommandEvent &) {
    if (!CanActOn(wxTRANSLATE("extract anything."), false) || !PatternNamesFiles())
        return;
    // Started for batch extraction, the question names the archive and
    // starts in its folder.
    wxString message = _("Extract to..."), start = m_settings.saveDir;
    if (m_batch) {
        const wxFileName archive(m_archivePath);
        message = wxString::Format(_("Extract %s to..."), archive.GetFullName());
        start = archive.GetPath(wxPATH_GET_VOLUME);
    }
    wxString dir;
    if (!GetPrompts().Directory(this, message, start, dir))
        return;
    m_settings.saveDir = dir;
    std::vector<long> rows(static_cast<size_t>(m_list->GetItemCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<long>(i);
    const int count = ExtractRows(rows, dir);
    if (count && !m_batch)
        OfferFiles(dir, wxString::Format(wxPLURAL("%d subfile extracted to %s", "%d subfiles extracted to %s", count), count, dir));
}

void MyFrame::OfferFiles(const wxString &dir, const wxString &text) {
    m_extractedDir = dir;
    m_extractedText = text;
    m_extracted->ShowMessage(text, wxICON_INFORMATION);
}

wxString MyFrame::GetExtractedOffer() const { return m_extracted->IsShown() ? m_extractedText : wxString(); }

void MyFrame::OnShowFiles(wxCommandEvent &) {
    m_extracted->Dismiss();
    if (!GetPrompts().ShowFolder(m_extractedDir))
        AskMessage(wxString::Format(_("The file manager could not show %s."), m_extractedDir),
                   wxGetTranslation(plovik::kNoticeCaption), wxOK | wxICON_WARNING | wxCENTRE, this);
}

void MyFrame::OnView(wxCommandEvent &) {
    if (!CanActOn(wxTRANSLATE("view anything."), true))
        return;
    if (m_list->GetSelectedItemCount() > 1) {
        AskMessage(_("I could show you more than 1 file, but I don't feel like it."), wxGetTranslation(plovik::kNoticeCaption),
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
    // Viewing leaves the selection as it was, for whatever comes next.  The
    // temporary file was made for it.
    if (!ExtractOne(row, temp, true)) {
        m_viewer.Discard(temp);
        return;
    }
    m_list->KeepSorted();

    wxString viewer = (text ? m_settings.textViewer : m_settings.binaryViewer).Strip(wxString::both);
    if (viewer.empty())
        viewer = plovik::kDefaultViewer;
#ifdef __WXMSW__
    // No viewer chosen: the application Windows has for the file's kind.
    if (viewer.empty()) {
        if (!m_viewer.OpenWithDesktop(temp))
            ViewerFailed(temp, _("Windows has no application to open it with."));
        return;
    }
#endif
    const wxString command = viewer + " " + QuoteArgument(temp);
    if (const wxString problem = plovik::ViewerProblem(viewer); !problem.empty()) {
        m_viewer.Discard(temp);
        ViewerFailed(command, problem);
        return;
    }
    if (!m_viewer.Start(command, temp))
        ViewerFailed(command, _("It could not be started."));
}

wxString MyFrame::ViewerExitText(const wxString &command, int status) {
    const wxArrayString words = wxCmdLineParser::ConvertStringToArgs(command, wxCMD_LINE_SPLIT_UNIX);
    // The desktop's opener says why by its exit status.
    if (!words.empty() && wxFileName(words[0]).GetFullName() == "xdg-open") {
        switch (status) {
        case 2: return _("The file to show was not found.");
        case 3: return _("The desktop has no application for this kind of file.");
        case 4: return _("The application for this kind of file failed.");
        default: break;
        }
    }
    // A program that could not be run at all ends so.
    if (status == 255 || status == 127)
        return wxString::Format(_("It could not be run (exit status %d)."), status);
    return wxString::Format(_("It ended with exit status %d."), status);
}

void MyFrame::ViewerFailed(const wxString &command, const wxString &reason) {
    SetStatus(_(" Viewing failed"));
    plovik::ShowFailure(wxString::Format(_("The viewer could not show the subfile.\nCommand: %s\n%s"), command, reason),
                        this);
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
        SetStatus(wxString::Format(wxPLURAL(" %zu subfile extracted by dragging", " %zu subfiles extracted by dragging", files.size()), files.size()));
}

void MyFrame::OnBeginDrag(wxListEvent &) { DragOut(); }
