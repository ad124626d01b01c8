// The list of subfiles in the main window: a report list with the eleven
// columns, a type icon per row and the sort arrow in the sorted column's
// title.  Which record each row shows and the sort order are kept in its
// model (SubfileRows); this class puts them on the screen.
//
// Keys it handles itself: Ctrl+A selects every row.
#ifndef PLOVIK_SUBFILE_LIST_H
#define PLOVIK_SUBFILE_LIST_H

#include "subfile_rows.h"
#include "vmarc.h"

#include <wx/listctrl.h>

#include <vector>

class SubfileList : public wxListView {
public:
    // Positions in the list's image list: the three type icons (a record's
    // type is its icon) and the two sort arrows.
    enum { kImageUnknown, kImageText, kImageBinary, kImageUp, kImageDown };

    SubfileList(wxWindow *parent, wxWindowID id);

    // Shows these records (in any order) sorted by the current sort state,
    // and sizes the columns.
    void SetRecords(std::vector<subfile *> records);
    // No rows.
    void Clear();
    subfile *Record(long row) const;
    // Shows the row's record as it is now (after an extraction has settled
    // its sizes and type).  When the sorted column's value changed, the next
    // KeepSorted puts the rows back in order.
    void RefreshRow(long row);
    void KeepSorted();
    void RemoveRow(long row);
    std::vector<long> SelectedRows() const;
    void SelectAll();

    // A click on a column's title: sorts by it, or the other way round when
    // it is already the sorted column.
    void SortByColumn(int column);
    int SortColumn() const { return m_rows.SortColumn(); }
    int SortDirection() const { return m_rows.SortDirection(); }

    // The text of a record in a column (empty outside 0 to 10).
    static wxString Format(const subfile *rec, int column);
    // Every column as wide as its widest cell and icon, its title plus 24
    // pixels, and 40 pixels at least.
    void AutoSizeColumns();

private:
    // Arranges the rows as the model orders them, keeping each row's
    // selection with its record.
    void ApplyOrder();
    void ShowSortArrow();
    void OnKeyDown(wxKeyEvent &event);

    SubfileRows m_rows;
    bool m_orderStale = false;

    wxDECLARE_EVENT_TABLE();
};

#endif
