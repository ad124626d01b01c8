// Find in Contents in the main window: opening its window, what a search
// reads, and showing a line found.
#include "frame.h"

#include "preview.h"
#include "texts.h"

#include <wx/intl.h>
#include <wx/splitter.h>
#include <wx/textctrl.h>

using plovik::FromLatin1;

void MyFrame::OnFindContents(wxCommandEvent &) {
    if (!m_findContents)
        m_findContents = new FindContents(this);
    m_findContents->Show();
    m_findContents->Raise();
    m_findContents->GetQuery()->SetFocus();
    m_findContents->GetQuery()->SelectAll();
}

bool MyFrame::SearchTarget(std::string &path, plovik::OpenOptions &options, wxString &why) {
    plovik::ArchiveSession &session = GetSession();
    if (!session.IsOpen()) {
        why = _("Open an archive first.");
        return false;
    }
    // The search reads the archive file in a session of its own: subfiles
    // not yet saved would be missed, and the lines found could not be
    // matched back to the rows, so unsaved changes are saved first.
    if (session.IsDirty()) {
        why = _("The archive has changes that are not saved: save them first, the search reads the archive file.");
        return false;
    }
    path = session.Path();
    options = Options();
    options.progress = nullptr;
    return true;
}

wxString MyFrame::ShowFound(const std::string &path, const FindContents::Found &found) {
    plovik::ArchiveSession &session = GetSession();
    std::vector<subfile *> records;
    if (!session.IsOpen() || session.Path() != path || session.IsDirty() || session.Records(records) ||
        found.index >= records.size())
        return _("The archive shown is not the one searched: search again.");
    subfile *rec = records[found.index];
    if (FromLatin1(rec->fn) + " " + FromLatin1(rec->ft) + " " + FromLatin1(rec->fm) != found.name)
        return _("The archive shown is not the one searched: search again.");
    // A subfile the filter hides is shown again.
    if (m_list->RowOf(rec) < 0)
        ShowFilter(std::wstring());
    m_list->SelectRecords({rec});
    if (!m_split->IsSplit()) {
        wxCommandEvent none;
        OnTogglePreview(none);
    }
    m_selectionChanged = true;
    UpdateState();
    if (found.line > 0)
        m_preview->ShowLine(static_cast<size_t>(found.line - 1), found.spans.empty() ? 0 : found.spans[0].first,
                            found.spans.empty() ? 0 : found.spans[0].second);
    return wxString();
}
