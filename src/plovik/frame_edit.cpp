// The main window's editing commands: adding and deleting subfiles, and the
// Properties dialog.
#include "frame.h"

#include "file_types.h"
#include "host_file.h"
#include "progress.h"
#include "prompts.h"
#include "properties.h"
#include "store.h"
#include "texts.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

using plovik::FromLatin1;

namespace {

// What of the file just added as rec does not come back as it went in:
// characters stored as SUB, and data that Auto mode reads as the other type
// than it was stored as, with the mode that gives the file back.  One line
// each; empty when the file comes back whole.
wxString AddedNotes(const plovik::ArchiveSession &session, const subfile *rec) {
    const wxString name = FromLatin1(rec->fn) + " " + FromLatin1(rec->ft);
    wxString notes;
    if (const uint64_t n = session.LastAdd().substituted)
        notes += wxString::Format(wxPLURAL("%s character in %s has no EBCDIC form and was stored as SUB\n",
                                           "%s characters in %s have no EBCDIC form and were stored as SUB\n", n),
                                  plovik::Number(n), name);
    const vma_addreport report = session.LastAdd();
    if (report.stored == VMA_TYPE_TEXT && (report.crs || report.blanks || report.unended || report.padded)) {
        wxArrayString changes;
        if (report.crs)
            changes.Add(wxString::Format(wxPLURAL("%s carriage return dropped", "%s carriage returns dropped", report.crs),
                                         plovik::Number(report.crs)));
        if (report.blanks)
            changes.Add(wxString::Format(wxPLURAL("%s empty line stored as one blank",
                                                  "%s empty lines stored as one blank each", report.blanks),
                                         plovik::Number(report.blanks)));
        if (report.unended)
            changes.Add(_("a line end added after the last line"));
        if (report.padded)
            changes.Add(wxString::Format(wxPLURAL("%s line filled with blanks to the record length",
                                                  "%s lines filled with blanks to the record length", report.padded),
                                         plovik::Number(report.padded)));
        wxString joined;
        for (const wxString &c : changes)
            joined += (joined.empty() ? "" : ", ") + c;
        notes += wxString::Format(_("%s comes back as lines ending in a line feed: %s\n"), name, joined);
    }
    if (!session.ReadsBackInAuto()) {
        const bool text = session.ModeBack() == VMA_MODE_TEXT;
        notes += wxString::Format(text ? _("%s was stored as text but reads as binary in Auto mode: extract it in "
                                           "Text mode to get the file back\n")
                                       : _("%s was stored as binary but reads as text in Auto mode: extract it in "
                                           "Binary mode to get the file back\n"),
                                  name);
    }
    return notes;
}

}  // namespace

void MyFrame::OnAdd(wxCommandEvent &) {
    if (!CanChange())
        return;
    wxArrayString paths;
    bool opened = false;
    if (!GetSession().IsOpen()) {
        if (!GetPrompts().File(this, _("Specify the output archive name"), m_settings.openDir, wxString(),
                               _("All Files") + "|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, paths) ||
            paths.empty())
            return;
        m_archivePath = paths[0];
        if (!OpenArchive())
            return;
        opened = true;
    }

    paths.clear();
    if (!GetPrompts().File(this, "Select the files to add", m_settings.openDir, wxString(), _("All Files") + "|*.*",
                           wxFD_OPEN | wxFD_MULTIPLE, paths)) {
        // An existing archive opened just now is still listed, so that the
        // window shows what it holds.
        if (opened)
            ReadArchive();
        return;
    }
    AddFiles(paths);
}

bool MyFrame::DropFiles(const wxArrayString &paths) {
    if (paths.empty())
        return false;
    if (!GetSession().IsOpen()) {
        // An archive dropped on the empty window is opened.
        if (paths.size() == 1 && plovik::ClassifyFile(plovik::LibcPath(paths[0])) != plovik::FileKind::kOther) {
            LoadArchive(paths[0]);
            return true;
        }
        wxArrayString archive;
        if (!GetPrompts().File(this, _("Specify the output archive name"), m_settings.openDir, wxString(),
                               _("All Files") + "|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT, archive) ||
            archive.empty())
            return false;
        m_archivePath = archive[0];
        if (!OpenArchive())
            return false;
    } else if (!CanChange()) {
        return false;
    }
    AddFiles(paths);
    return true;
}

void MyFrame::AddFiles(const wxArrayString &paths) {
    plovik::ArchiveSession &session = GetSession();
    // Files are added in the mode the buttons show.
    if (const plovik::Failure f = session.SetMode(static_cast<unsigned>(ButtonMode()))) {
        plovik::ShowFailure(plovik::FailureText(_("Unable to set conversion mode - rc: %d, %s\n"), f.code));
        return;
    }
    // A cancelled Add leaves the archive as it was, unchanged if it was.
    const bool dirtyBefore = session.IsDirty();

    // Each file's name and attributes first, through the Properties
    // dialog's new-subfile mode, which asks about a name another subfile has
    // and shows itself where a value is refused; a cancel there leaves that
    // file and the rest out.  Each file holds a reserved subfile meanwhile,
    // so that the names of the files before it count as taken; they go again
    // before the data is added.
    std::vector<plovik::FileTypeRule> rules;
    plovik::ParseFileTypeRules(plovik::settings::FileTypeRules.Get().ToStdString(wxConvUTF8), rules);
    std::vector<plovik::ArchiveSession::NewSubfile> files;
    std::vector<size_t> from;         // the index in paths of each of files
    std::vector<uint64_t> sizes;      // their sizes, for the progress
    std::vector<subfile *> reserved;
    int added = 0;
    wxArrayString notAdded;  // names of the files not added, in order
    bool cancelled = false, skipAll = false;
    wxString failure;  // the last failure, told at the end when nobody was asked
    wxString notes;    // what of the files added does not come back as it went in
    uint64_t total = 0;
    {
        Properties dlg(this, session);
        const wxString defaultMethod = plovik::settings::DefaultMethod.Get();
        for (size_t i = 0; i < paths.size(); ++i) {
            const wxString &path = paths[i];
            const wxString name = wxFileName(path).GetFullName();
            // A file-type rule's content mode stands in for Auto; a mode the
            // buttons chose wins.
            unsigned mode = static_cast<unsigned>(ButtonMode());
            if (mode == VMA_MODE_AUTO) {
                const plovik::CmsName cms = plovik::CmsNameFor(name.ToStdWstring(), "A1");
                if (const plovik::FileTypeRule *rule = plovik::FindFileTypeRule(rules, cms.ft); rule && rule->mode >= 0)
                    mode = unsigned(rule->mode);
            }
            subfile *rec = nullptr;
            if (const plovik::Failure f = session.Reserve(&rec)) {
                failure = plovik::FailureText(_("Creating new subfile failed - rc: %d, %s\n"), f.code);
                notAdded.Add(name);
                break;
            }
            if (!dlg.SetProperties(rec, path)) {
                session.Withdraw({rec}, true);
                notAdded.Add(name);
                cancelled = true;
                break;
            }
            reserved.push_back(rec);
            // The default method, left as it was, gives way to ASIS where
            // LZW would grow the data.
            files.push_back({plovik::LibcPath(path), plovik::AttributesOf(*rec), mode,
                             FromLatin1(rec->method) == defaultMethod});
            from.push_back(i);
            const wxULongLong size = wxFileName::GetSize(path);
            sizes.push_back(size == wxInvalidSize ? 0 : size.GetValue());
            total += sizes.back();
        }
    }
    session.Withdraw(reserved, dirtyBefore);

    // The files are encoded on threads of their own and join the archive in
    // order (the archive is the same as when they are added one by one);
    // this thread alone shows the progress.  A file that cannot be added is
    // named with the reason, and the user chooses whether to go on with the
    // rest; a cancel in the progress dialog takes back what this Add added.
    {
        WorkProgress work(this, _("Adding files..."), total);
        m_work = &work;
        std::vector<subfile *> made;
        uint64_t done = 0;
        const auto item = [&](size_t k) {
            return wxString::Format(_("%s  (%zu of %zu)"), wxFileName(paths[from[k]]).GetFullName(), from[k] + 1,
                                    paths.size());
        };
        for (size_t first = 0; first < files.size();) {
            if (!work.Item(item(first), done)) {
                cancelled = true;
                break;
            }
            const std::vector<plovik::ArchiveSession::NewSubfile> rest(files.begin() + first, files.end());
            size_t next = first;  // the file waited for
            const uint64_t base = done;
            const plovik::Failure f = session.AddAll(
                rest, 0,
                [&](size_t k, subfile *rec) {
                    notes += AddedNotes(session, rec);
                    made.push_back(rec);
                    ++added;
                    done += sizes[first + k];
                    next = first + k + 1;
                    return next >= files.size() || work.Item(item(next), done);
                },
                [&](uint64_t read, uint64_t) { return work.Item(item(next), base + read); });
            if (!f)
                break;
            if (f.code == VMA_ECANCEL) {
                cancelled = true;
                break;
            }
            const wxString name = wxFileName(paths[from[next]]).GetFullName();
            notAdded.Add(name);
            first = next + 1;
            wxString text = f.step == plovik::Step::Create
                                ? plovik::FailureText(_("Creating new subfile failed - rc: %d, %s\n"), f.code)
                                : wxString::Format(_("Unable to add %s - rc: %d, %s\n"), name, f.code,
                                                   plovik::LibraryText(f.code));
            text += plovik::PathAndReason(f.path, f.reason).Mid(1);
            if (first == files.size() || skipAll) {
                if (!skipAll)
                    failure = text;
                continue;
            }
            // No progress dialog may cover the question.
            work.Pause();
            const size_t left = files.size() - first;
            const FailedAnswer answer = GetPrompts().Failed(
                this, wxGetTranslation(plovik::kFailureCaption),
                text + wxString::Format(wxPLURAL("\n\n%s file is still to be added. Skip this one and go on?",
                                                 "\n\n%s files are still to be added. Skip this one and go on?", left),
                                        plovik::Number(left)));
            if (answer == FailedAnswer::Cancel) {
                cancelled = true;
                break;
            }
            skipAll = answer == FailedAnswer::SkipAll;
        }
        // The progress dialog's Cancel: nothing of this Add stays.
        if (work.Cancelled()) {
            session.Withdraw(made, dirtyBefore);
            added = 0;
            notes.clear();
            notAdded.clear();
            failure.clear();
        }
        m_work = nullptr;
        session.SetMode(static_cast<unsigned>(ButtonMode()));
    }
    // Told once the progress dialog is gone, which would cover it.
    if (!failure.empty())
        plovik::ShowFailure(failure);
    if (!notes.empty())
        AskMessage(notes.BeforeLast('\n'), wxGetTranslation(plovik::kNoticeCaption), wxOK | wxICON_INFORMATION | wxCENTRE);
    // What was added and what was not: the names of the files left out,
    // and how many were never tried after a cancel.
    wxString status = wxString::Format(wxPLURAL(" %d subfile added", " %d subfiles added", added), added);
    const size_t untried = paths.size() - added - notAdded.size();
    if (!notAdded.empty() || untried > 0) {
        status += wxString::Format(_(", %zu not added"), notAdded.size() + untried);
        if (!notAdded.empty()) {
            wxString names;
            for (size_t i = 0; i < notAdded.size() && i < 5; ++i)
                names += (i ? ", " : "") + notAdded[i];
            if (notAdded.size() > 5)
                names += ", ...";
            status += ": " + names;
        }
    }
    if (cancelled)
        status += _(" (cancelled)");
    SetStatus(status);
    ReadArchive();
}

void MyFrame::OnDelete(wxCommandEvent &) {
    if (!CanActOn(wxTRANSLATE("delete anything."), true) || !CanChange())
        return;
    // The question names the one subfile, or counts several.
    const int selected = m_list->GetSelectedItemCount();
    wxString question = wxString::Format(wxPLURAL("Delete %d subfile?", "Delete %d subfiles?", selected), selected);
    if (selected == 1) {
        const subfile *rec = m_list->Record(m_list->GetFirstSelected());
        question = wxString::Format(_("Delete %s %s %s?"), FromLatin1(rec->fn), FromLatin1(rec->ft), FromLatin1(rec->fm));
    }
    if (AskMessage(question, _("Delete subfiles..."), wxYES_NO | wxCENTRE) != wxYES)
        return;

    // The subfiles go one by one; then their rows go, and the list is not
    // read again.
    std::vector<subfile *> deleted;
    wxString failure;
    for (subfile *rec : m_list->SelectedRecords()) {
        if (const plovik::Failure f = GetSession().Delete(rec)) {
            failure = wxString::Format(_(" Deletion of %s.%s.%s failed with %d, %s"), FromLatin1(rec->fn),
                                       FromLatin1(rec->ft), FromLatin1(rec->fm), f.code,
                                       plovik::LibraryText(f.code));
            break;
        }
        deleted.push_back(rec);
    }
    m_list->RemoveRecords(deleted);
    if (!failure.empty()) {
        plovik::ShowFailure(failure);
        SetStatus(failure);
        return;
    }
    SetStatus(wxString::Format(wxPLURAL(" %d subfile deleted", " %d subfiles deleted", selected), selected));
}

void MyFrame::OnProperties(wxCommandEvent &) {
    if (!CanActOn(wxTRANSLATE("set properties."), true) || !CanChange())
        return;
    // One dialog per selected subfile, from the top; Cancel skips the rest.
    // A subfile whose data was made again (another record format or
    // length) leaves the list at once: its record is gone.
    int changed = 0;
    for (subfile *rec : m_list->SelectedRecords()) {
        Properties dlg(this, GetSession());
        if (!dlg.SetProperties(rec, wxString()))
            break;
        if (dlg.Replacement())
            m_list->RemoveRecords({rec});
        ++changed;
    }
    SetStatus(wxString::Format(wxPLURAL(" %d subfile changed", " %d subfiles changed", changed), changed));
    ReadArchive();
}
