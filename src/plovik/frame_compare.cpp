// Compare With in the main window: choosing the second archive, comparing
// it with the shown one, and showing a pair's subfile and difference.
#include "frame.h"

#include "compare_view.h"
#include "naming.h"
#include "preview.h"
#include "progress.h"
#include "prompts.h"
#include "texts.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/splitter.h>

#include <algorithm>

using plovik::FromLatin1;
using plovik::LibcPath;

// Does nothing without an open archive. The second archive is opened in its own session, so the
// shown one stays as it is.
void MyFrame::OnCompare(wxCommandEvent &) {
    plovik::ArchiveSession &shown = GetSession();
    if (!shown.IsOpen())
        return;
    wxArrayString paths;
    if (!GetPrompts().File(this, _("Choose the archive to compare with"), m_settings.openDir, wxString(),
                           m_settings.filter + _("All Files") + "|*.*", wxFD_OPEN | wxFD_FILE_MUST_EXIST, paths) ||
        paths.empty())
        return;
    const wxString path = NormalizedPath(paths[0]);
    // Inside a nested archive its level name is used, otherwise the archive file's name.
    const wxString nameA = m_levels.size() > 1 ? m_levels.back()->name : wxFileName(m_archivePath).GetFullName();
    const wxString nameB = wxFileName(path).GetFullName();
    auto other = std::make_unique<plovik::ArchiveSession>();
    std::vector<plovik::SubfilePair> pairs;
    plovik::Failure f;
    {
        WorkProgress work(this, _("Comparing VMARC Hives..."));
        // m_work points at the progress window only while this block runs, and is cleared before
        // the window is destroyed.
        m_work = &work;
        work.Item(nameB);
        f = other->Open(LibcPath(path), Options());
        // A truthy Failure means an error, so the comparison runs only if the second archive
        // opened.
        if (!f) {
            work.Item(nameA + " - " + nameB);
            f = plovik::CompareArchives(shown, *other, pairs);
        }
        m_work = nullptr;
    }
    if (f) {
        // Cancellation only sets the status; no error is shown.
        if (f.code == VMA_ECANCEL) {
            SetStatus(_(" Comparison cancelled"));
            return;
        }
        plovik::ShowFailure(plovik::FailureText(_("Compare failed - rc: %d, %s\n"), f.code) +
                            plovik::PathAndReason(f.path.empty() ? LibcPath(path) : f.path, f.reason).Mid(1));
        return;
    }
    // Only one comparison window is kept, and it takes ownership of the second session and of the
    // pairs.
    if (m_compare)
        m_compare->Destroy();
    m_compare = new CompareView(this, shown.Path(), nameA, nameB, std::move(other), std::move(pairs));
    m_compare->Show();
}

void MyFrame::ShowDifference(CompareView &view, const plovik::SubfilePair &pair) {
    plovik::ArchiveSession &session = GetSession();
    std::vector<subfile *> records;
    // Before using pair.a, the shown archive must still be the compared one: open, at the same
    // path, with readable records, and still holding that record. If not, the user is asked to
    // compare again.
    if (pair.a && (!session.IsOpen() || session.Path() != view.PathA() || session.Records(records) ||
                   std::find(records.begin(), records.end(), pair.a) == records.end())) {
        SetStatus(_(" The archive shown is not the one compared: compare again"));
        return;
    }
    // If the current filter hides the record, the filter is cleared so the row can be selected.
    if (pair.a && m_list->RowOf(pair.a) < 0)
        ShowFilter(std::wstring());  // the filter hid it
    // A pair found only in the second archive clears the selection.
    m_list->SelectRecords(pair.a ? std::vector<subfile *>{pair.a} : std::vector<subfile *>{});
    if (!m_split->IsSplit()) {
        wxCommandEvent none;
        OnTogglePreview(none);
    }
    // Flagging the change before UpdateState lets the preview follow the new selection.
    m_selectionChanged = true;
    UpdateState();
    const wxString name = CompareView::PairName(pair);
    if (!pair.a) {
        m_preview->ShowMessage(wxString::Format(_("%s is only in %s."), name, view.NameB()));
        return;
    }
    // A difference is shown only when both sides exist, their content differs and both are text.
    if (!pair.b || !(pair.differences & plovik::kDiffContent) || pair.a->type != VMA_TYPE_TEXT ||
        pair.b->type != VMA_TYPE_TEXT)
        return;  // the preview shows the subfile
    std::vector<std::string> a, b;
    // Each side's lines are read from its own session, and reading stops at the first failure.
    plovik::Failure f = plovik::TextLines(session, pair.a, a);
    if (!f)
        f = plovik::TextLines(view.Other(), pair.b, b);
    if (f) {
        m_preview->ShowMessage(plovik::FailureText(_("This subfile cannot be decoded - rc: %d, %s"), f.code));
        return;
    }
    // The labels in the text's own encoding.
    const bool utf8 = m_settings.encoding == VMA_HOST_UTF8;
    // UTF-8 when the host encoding is UTF-8, otherwise Latin-1.
    auto host = [utf8](const wxString &text) {
        return utf8 ? std::string(text.utf8_str()) : std::string(text.mb_str(wxConvISO8859_1));
    };
    PreviewDocument doc;
    // Each side is labelled as its archive name, a colon and the pair's name.
    doc.SetText(plovik::UnifiedDiff(a, b, host(view.NameA() + ":" + name), host(view.NameB() + ":" + name)), utf8);
    m_preview->ShowDocument(
        FromLatin1(pair.a->fn) + " " + FromLatin1(pair.a->ft) + " " + FromLatin1(pair.a->fm),
        wxString::Format(_("What changed from %s to %s, as a unified difference"), view.NameA(), view.NameB()),
        std::move(doc), "DIFF");
}
