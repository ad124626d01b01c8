// The list of subfiles in the main window: a virtual report list with the
// eleven columns, a type icon per row and the sort arrow in the sorted
// column's title.  Which record each row shows, the filter and the sort
// order are kept in its model (SubfileRows); the list asks it for the texts
// of the rows on the screen only, so that any number of subfiles lists at
// once.  Reordering the rows (sorting, filtering, re-reading) keeps each
// selected record selected.
//
// Keys it handles itself: Ctrl+A selects every row.  A right click on a row
// outside the selection makes that row the selection (before the context
// menu comes).
#ifndef PLOVIK_SUBFILE_LIST_H
#define PLOVIK_SUBFILE_LIST_H

#include "subfile_rows.h"
#include "vmarc.h"

#include <wx/listctrl.h>

#include <string>
#include <vector>

class SubfileList : public wxListView {
public:
    // Positions in the list's image list: the three type icons (a record's
    // type is its icon) and the two sort arrows.
    enum { kImageUnknown, kImageText, kImageBinary, kImageUp, kImageDown };

    SubfileList(wxWindow *parent, wxWindowID id);

    // Shows these records (in archive order), filtered and sorted by the
    // current state, and sizes the columns.  Records shown before that are
    // among them keep their selection.
    void SetRecords(std::vector<subfile *> records);
    // No rows.
    void Clear();
    subfile *Record(long row) const;
    // The row showing rec, or -1.
    long RowOf(const subfile *rec) const { return m_rows.RowOf(rec); }
    // Records of the archive, shown or not.
    size_t Total() const { return m_rows.Total(); }
    // Shows the row's record as it is now (after an extraction has settled
    // its sizes and type).  When that moved it out of the sorted order, the
    // next KeepSorted puts the rows back in order.
    void RefreshRow(long row);
    // The same for many rows, with one repaint.
    void RefreshRows(const std::vector<long> &rows);
    void KeepSorted();
    // Takes the records' rows out of the list.
    void RemoveRecords(const std::vector<subfile *> &records);
    std::vector<long> SelectedRows() const;
    std::vector<subfile *> SelectedRecords() const;
    void SelectAll();
    // Selects exactly these records (those shown), the first one focused and
    // scrolled to.
    void SelectRecords(const std::vector<subfile *> &records);

    // Shows only the rows whose FN.FT.FM holds text (see SubfileRows).
    void SetFilter(const std::wstring &text);
    const std::wstring &Filter() const { return m_rows.Filter(); }

    // A click on a column's title: sorts by it, or the other way round when
    // it is already the sorted column.
    void SortByColumn(int column);
    int SortColumn() const { return m_rows.SortColumn(); }
    int SortDirection() const { return m_rows.SortDirection(); }

    // The text of a record in a column (empty outside 0 to 10).
    static wxString Format(const subfile *rec, int column);
    // Every column as wide as its widest cell and icon (measured on a sample
    // of the rows and the largest numbers), its title plus 24 pixels, and 40
    // pixels at least.
    void AutoSizeColumns();

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;

private:
    // Shows the model's rows again, with the records selected before.
    void Reshow(const std::vector<subfile *> &selected, subfile *focused);
    void ShowSortArrow();
    void OnKeyDown(wxKeyEvent &event);
    void OnRightDown(wxMouseEvent &event);

    SubfileRows m_rows;
    bool m_orderStale = false;

    wxDECLARE_EVENT_TABLE();
};

#endif
