#include "subfile_list.h"

#include "images.h"

#include "naming.h"
#include "texts.h"

#include <wx/imaglist.h>
#include <wx/settings.h>

#include <algorithm>
#include <unordered_set>

#include "binary16.xpm"
#include "downarrow16.xpm"
#include "text16.xpm"
#include "unknown16.xpm"
#include "uparrow16.xpm"

wxBEGIN_EVENT_TABLE(SubfileList, wxListView)
    EVT_KEY_DOWN(SubfileList::OnKeyDown)
wxEND_EVENT_TABLE()

namespace {

// Rows whose cells the column widths are measured on: at most this many,
// spread evenly over the list.
constexpr size_t kSampleRows = 1000;
// Of the sampled cells of a column, the longest few (in characters) are
// measured in pixels.
constexpr size_t kMeasuredCells = 8;
// Room the list leaves around a cell's text, and beside the first column's
// icon.
constexpr int kCellMargin = 12;
constexpr int kIconMargin = 8;

}  // namespace

SubfileList::SubfileList(wxWindow *parent, wxWindowID id)
    : wxListView(parent, id, wxDefaultPosition, wxSize(-1, 150), wxLC_REPORT | wxLC_VIRTUAL) {
    auto *images = new wxImageList(15, 16, true, 1);
    // The row images and the header's sort arrows, legible on the list's
    // background whether the theme is light or dark.
    const wxColour background = wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX);
    for (const char *const *xpm : {unknown16_xpm, text16_xpm, binary16_xpm, uparrow16_xpm, downarrow16_xpm})
        images->Add(LegibleOn(wxBitmap(xpm), background));
    AssignImageList(images, wxIMAGE_LIST_SMALL);

    for (int col = 0; col < plovik::kColumns; ++col) {
        InsertColumn(col, wxGetTranslation(plovik::kColumnTitles[col]), plovik::kColumnRight[col] ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                     wxLIST_AUTOSIZE);
        ClearColumnImage(col);
    }
    // Every title readable before an archive is open.
    AutoSizeColumns();
    // The rows may live in a child window of the list, which gets the
    // clicks itself.
    Bind(wxEVT_RIGHT_DOWN, &SubfileList::OnRightDown, this);
    for (wxWindow *child : GetChildren())
        child->Bind(wxEVT_RIGHT_DOWN, &SubfileList::OnRightDown, this);
}

void SubfileList::OnRightDown(wxMouseEvent &event) {
    int flags = 0;
    const long row = HitTest(event.GetPosition(), flags);
    // The list then selects the row clicked (and makes it current) itself.
    if (row >= 0 && !IsSelected(row))
        for (long other : SelectedRows())
            Select(other, false);
    event.Skip();
}

// Dates, numbers and the type as the user's language writes them (texts.h);
// names as they are.
wxString SubfileList::Format(const subfile *rec, int column) {
    switch (column) {
    case 3: return plovik::DateTimeText(rec);
    case 6: return rec->compressed < 0 ? wxString::Format("%lld", static_cast<long long>(rec->compressed))
                                       : plovik::Number(static_cast<uint64_t>(rec->compressed));
    case 7: return rec->uncompressed < 0 ? wxString::Format("%lld", static_cast<long long>(rec->uncompressed))
                                         : plovik::Number(static_cast<uint64_t>(rec->uncompressed));
    case 10: return *plovik::TypeText(rec->type) ? wxGetTranslation(plovik::TypeText(rec->type)) : wxString();
    default: return plovik::FromLatin1(plovik::FormatCell(rec, column).c_str());
    }
}

wxString SubfileList::OnGetItemText(long item, long column) const {
    const subfile *rec = m_rows.At(static_cast<size_t>(item));
    return rec ? Format(rec, static_cast<int>(column)) : wxString();
}

int SubfileList::OnGetItemImage(long item) const {
    const subfile *rec = m_rows.At(static_cast<size_t>(item));
    return rec ? rec->type : -1;
}

void SubfileList::SetRecords(std::vector<subfile *> records) {
    const std::vector<subfile *> selected = SelectedRecords();
    subfile *focused = Record(GetFocusedItem());
    m_rows.Assign(std::move(records));
    m_orderStale = false;
    // Records gone with the reading are not selected again.
    std::unordered_set<const subfile *> now;
    for (size_t i = 0; i < m_rows.Size(); ++i)
        now.insert(m_rows.At(i));
    std::vector<subfile *> still;
    for (subfile *rec : selected)
        if (now.count(rec))
            still.push_back(rec);
    Reshow(still, now.count(focused) ? focused : nullptr);
    ShowSortArrow();
    AutoSizeColumns();
}

void SubfileList::Clear() {
    m_rows.Clear();
    m_orderStale = false;
    Reshow({}, nullptr);
}

subfile *SubfileList::Record(long row) const { return row >= 0 ? m_rows.At(static_cast<size_t>(row)) : nullptr; }

void SubfileList::Reshow(const std::vector<subfile *> &selected, subfile *focused) {
    Freeze();
    // Selection and focus belong to row numbers: they are cleared and put on
    // the records' new rows.
    SetItemState(-1, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    SetItemCount(static_cast<long>(m_rows.Size()));
    if (selected.size() == Total() && selected.size() == m_rows.Size() && !selected.empty()) {
        SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    } else {
        std::unordered_set<const subfile *> wanted(selected.begin(), selected.end());
        for (size_t row = 0; row < m_rows.Size() && !wanted.empty(); ++row)
            if (wanted.erase(m_rows.At(row)))
                SetItemState(static_cast<long>(row), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    if (const long row = RowOf(focused); row >= 0)
        SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    Refresh();
    Thaw();
}

void SubfileList::RefreshRow(long row) {
    if (!Record(row))
        return;
    RefreshItem(row);
    m_orderStale = m_orderStale || !m_rows.InOrder(static_cast<size_t>(row));
}

void SubfileList::RefreshRows(const std::vector<long> &rows) {
    for (long row : rows)
        if (!m_orderStale && Record(row))
            m_orderStale = !m_rows.InOrder(static_cast<size_t>(row));
    Refresh();
}

void SubfileList::KeepSorted() {
    if (!m_orderStale)
        return;
    const std::vector<subfile *> selected = SelectedRecords();
    subfile *focused = Record(GetFocusedItem());
    m_rows.Sort();
    m_orderStale = false;
    Reshow(selected, focused);
}

void SubfileList::RemoveRecords(const std::vector<subfile *> &records) {
    std::vector<subfile *> selected = SelectedRecords();
    subfile *focused = Record(GetFocusedItem());
    const std::unordered_set<const subfile *> gone(records.begin(), records.end());
    m_rows.Remove(gone);
    selected.erase(std::remove_if(selected.begin(), selected.end(), [&](subfile *r) { return gone.count(r) > 0; }),
                   selected.end());
    Reshow(selected, gone.count(focused) ? nullptr : focused);
}

std::vector<long> SubfileList::SelectedRows() const {
    std::vector<long> rows;
    for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
        rows.push_back(row);
    return rows;
}

std::vector<subfile *> SubfileList::SelectedRecords() const {
    std::vector<subfile *> records;
    for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
        records.push_back(Record(row));
    return records;
}

void SubfileList::SelectAll() {
    if (GetItemCount() > 0)
        SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void SubfileList::SelectRecords(const std::vector<subfile *> &records) {
    Reshow(records, records.empty() ? nullptr : records[0]);
    if (const long row = records.empty() ? -1 : RowOf(records[0]); row >= 0)
        EnsureVisible(row);
}

void SubfileList::SetFilter(const std::wstring &text) {
    if (text == m_rows.Filter())
        return;
    // Records the filter hides lose their selection.
    const std::vector<subfile *> selected = SelectedRecords();
    subfile *focused = Record(GetFocusedItem());
    m_rows.SetFilter(text);
    m_orderStale = false;
    Reshow(selected, focused);
}

void SubfileList::SortByColumn(int column) {
    if (column < 0 || column >= plovik::kColumns)
        return;
    const std::vector<subfile *> selected = SelectedRecords();
    subfile *focused = Record(GetFocusedItem());
    m_rows.ClickColumn(column);
    m_rows.Sort();
    m_orderStale = false;
    Reshow(selected, focused);
    ShowSortArrow();
}

// The sorted column's title shows an arrow pointing up for ascending and
// down for descending order; every other title shows none.
// Windows draws its own arrow in the header, the one its users know.
void SubfileList::ShowSortArrow() {
#ifdef __WXMSW__
    const int sorted = m_rows.SortColumn();
    if (sorted >= 0 && sorted < GetColumnCount())
        ShowSortIndicator(sorted, m_rows.SortDirection() > 0);
    else
        RemoveSortIndicator();
#else
    for (int col = 0; col < GetColumnCount(); ++col) {
        if (col == m_rows.SortColumn())
            SetColumnImage(col, m_rows.SortDirection() > 0 ? kImageUp : kImageDown);
        else
            ClearColumnImage(col);
    }
#endif
}

void SubfileList::AutoSizeColumns() {
    int imageWidth = 0, imageHeight = 0;
    if (wxImageList *images = GetImageList(wxIMAGE_LIST_SMALL); images && images->GetImageCount() > 0)
        images->GetSize(0, imageWidth, imageHeight);

    // The cells measured: those of a sample of the rows, and in the number
    // columns the largest values, whose cells are the widest.
    const size_t rows = m_rows.Size();
    const size_t step = rows > kSampleRows ? rows / kSampleRows : 1;
    std::vector<const subfile *> sample;
    subfile widest{};
    for (size_t row = 0; row < rows; row += step)
        sample.push_back(m_rows.At(row));
    for (size_t row = 0; row < rows; ++row) {
        const subfile *rec = m_rows.At(row);
        widest.lrecl = std::max(widest.lrecl, rec->lrecl);
        widest.compressed = std::max(widest.compressed, rec->compressed);
        widest.uncompressed = std::max(widest.uncompressed, rec->uncompressed);
    }
    if (rows > 0)
        sample.push_back(&widest);

    Freeze();
    for (int col = 0; col < GetColumnCount(); ++col) {
        std::vector<wxString> cells;
        for (const subfile *rec : sample)
            if (rec != &widest || (col >= 5 && col <= 7))
                cells.push_back(Format(rec, col));
        // The longest texts are the widest but for the glyphs' widths.
        const size_t measured = std::min(cells.size(), kMeasuredCells);
        std::partial_sort(cells.begin(), cells.begin() + static_cast<std::ptrdiff_t>(measured), cells.end(),
                          [](const wxString &a, const wxString &b) { return a.length() > b.length(); });
        int text = 0;
        for (size_t i = 0; i < measured; ++i)
            text = std::max(text, GetTextExtent(cells[i]).x);
        const int content = text > 0 ? text + kCellMargin + imageWidth + (col == 0 ? kIconMargin : 0) : 0;
        const int title = GetTextExtent(col < plovik::kColumns ? wxGetTranslation(plovik::kColumnTitles[col]) : wxString()).x + 24;
        SetColumnWidth(col, std::max({content, title, 40}));
    }
    Thaw();
}

void SubfileList::OnKeyDown(wxKeyEvent &event) {
    if (event.GetModifiers() == wxMOD_CONTROL && (event.GetKeyCode() == 'A' || event.GetKeyCode() == 'a')) {
        SelectAll();
        return;
    }
    event.Skip();
}
