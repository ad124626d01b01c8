#include "subfile_list.h"

#include "naming.h"
#include "texts.h"

#include <wx/imaglist.h>

#include <algorithm>

#include "binary16.xpm"
#include "downarrow16.xpm"
#include "text16.xpm"
#include "unknown16.xpm"
#include "uparrow16.xpm"

wxBEGIN_EVENT_TABLE(SubfileList, wxListView)
    EVT_KEY_DOWN(SubfileList::OnKeyDown)
wxEND_EVENT_TABLE()

namespace {

// wxListCtrl's sort callback: orders rows by the model's positions, passed
// as the model itself.
int wxCALLBACK ByPosition(wxIntPtr a, wxIntPtr b, wxIntPtr model) {
    const auto *rows = reinterpret_cast<const SubfileRows *>(model);
    const size_t pa = rows->PositionOf(reinterpret_cast<const subfile *>(a));
    const size_t pb = rows->PositionOf(reinterpret_cast<const subfile *>(b));
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

}  // namespace

SubfileList::SubfileList(wxWindow *parent, wxWindowID id)
    : wxListView(parent, id, wxDefaultPosition, wxSize(-1, 150), wxLC_REPORT | wxLC_SORT_DESCENDING) {
    auto *images = new wxImageList(15, 16, true, 1);
    images->Add(wxBitmap(unknown16_xpm));
    images->Add(wxBitmap(text16_xpm));
    images->Add(wxBitmap(binary16_xpm));
    images->Add(wxBitmap(uparrow16_xpm));
    images->Add(wxBitmap(downarrow16_xpm));
    AssignImageList(images, wxIMAGE_LIST_SMALL);

    for (int col = 0; col < plovik::kColumns; ++col) {
        InsertColumn(col, plovik::kColumnTitles[col], plovik::kColumnRight[col] ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                     wxLIST_AUTOSIZE);
        ClearColumnImage(col);
    }
}

wxString SubfileList::Format(const subfile *rec, int column) {
    return plovik::FromLatin1(plovik::FormatCell(rec, column).c_str());
}

void SubfileList::SetRecords(std::vector<subfile *> records) {
    m_rows.Assign(std::move(records));
    m_orderStale = false;
    // No redrawing while the rows go in, already in their order.
    Freeze();
    DeleteAllItems();
    for (size_t i = 0; i < m_rows.Size(); ++i) {
        subfile *rec = m_rows.At(i);
        const long row = InsertItem(static_cast<long>(i), Format(rec, 0), rec->type);
        if (row < 0)
            continue;
        SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(rec));
        for (int col = 1; col < plovik::kColumns; ++col)
            SetItem(row, col, Format(rec, col));
    }
    Thaw();
    ShowSortArrow();
    AutoSizeColumns();
}

void SubfileList::Clear() {
    DeleteAllItems();
    m_rows.Clear();
    m_orderStale = false;
}

subfile *SubfileList::Record(long row) const {
    return row >= 0 && row < GetItemCount() ? reinterpret_cast<subfile *>(GetItemData(row)) : nullptr;
}

void SubfileList::RefreshRow(long row) {
    const subfile *rec = Record(row);
    if (!rec)
        return;
    const int sorted = m_rows.SortColumn();
    for (int col = 0; col < plovik::kColumns; ++col) {
        const wxString text = Format(rec, col);
        if (GetItemText(row, col) == text)
            continue;
        SetItem(row, col, text);
        m_orderStale = m_orderStale || col == sorted;
    }
    SetItemImage(row, rec->type);
}

void SubfileList::KeepSorted() {
    if (!m_orderStale)
        return;
    m_rows.Sort();
    ApplyOrder();
    m_orderStale = false;
}

void SubfileList::RemoveRow(long row) {
    if (row < 0 || row >= GetItemCount())
        return;
    // The model holds the rows in the list's order.
    m_rows.Erase(static_cast<size_t>(row));
    DeleteItem(row);
}

std::vector<long> SubfileList::SelectedRows() const {
    std::vector<long> rows;
    for (long row = GetFirstSelected(); row != -1; row = GetNextSelected(row))
        rows.push_back(row);
    return rows;
}

void SubfileList::SelectAll() {
    const long count = GetItemCount();
    for (long row = 0; row < count; ++row)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void SubfileList::SortByColumn(int column) {
    if (column < 0 || column >= plovik::kColumns)
        return;
    m_rows.ClickColumn(column);
    m_rows.Sort();
    ApplyOrder();
    ShowSortArrow();
}

void SubfileList::ApplyOrder() {
    // The rows move with their selection and item data.
    SortItems(ByPosition, reinterpret_cast<wxIntPtr>(&m_rows));
}

// The sorted column's title shows an arrow pointing up for ascending and
// down for descending order; every other title shows none.
void SubfileList::ShowSortArrow() {
    for (int col = 0; col < GetColumnCount(); ++col) {
        if (col == m_rows.SortColumn())
            SetColumnImage(col, m_rows.SortDirection() > 0 ? kImageUp : kImageDown);
        else
            ClearColumnImage(col);
    }
}

void SubfileList::AutoSizeColumns() {
    int imageWidth = 0, imageHeight = 0;
    if (wxImageList *images = GetImageList(wxIMAGE_LIST_SMALL); images && images->GetImageCount() > 0)
        images->GetSize(0, imageWidth, imageHeight);
    Freeze();
    for (int col = 0; col < GetColumnCount(); ++col) {
        SetColumnWidth(col, wxLIST_AUTOSIZE);
        const int cells = GetColumnWidth(col) + imageWidth;
        const int title = GetTextExtent(col < plovik::kColumns ? plovik::kColumnTitles[col] : "").x + 24;
        SetColumnWidth(col, std::max({cells, title, 40}));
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
