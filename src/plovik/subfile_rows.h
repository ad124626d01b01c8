// The subfile list's model, apart from any widget: the records of the open
// archive, which of them the filter lets through, and the order the rows
// are sorted in.  Row n of the list shows At(n).
//
// The sort state is a column (0 to 10) and a direction (+1 ascending, -1
// descending), and each column remembers the direction it was last sorted
// in.  A click on a column's title reverses the sorted column; another
// column takes the direction it had last, which starts as descending.
// Rows equal in the sorted column are ordered by FN, FT and FM (ascending),
// then by their place in the archive, so that an order never depends on the
// one before it.
#ifndef PLOVIK_SUBFILE_ROWS_H
#define PLOVIK_SUBFILE_ROWS_H

#include "naming.h"
#include "vmarc.h"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

class SubfileRows {
public:
    SubfileRows();

    // The records, in archive order; the filter and the sort apply at once.
    void Assign(std::vector<subfile *> records);
    void Clear();
    // Rows shown, and records in the archive.
    size_t Size() const { return m_rows.size(); }
    size_t Total() const { return m_all.size(); }
    subfile *At(size_t row) const { return row < m_rows.size() ? m_all[m_rows[row]] : nullptr; }
    // The row showing rec, or -1.
    long RowOf(const subfile *rec) const;
    // Takes these records out of the rows and the archive's records.
    void Remove(const std::unordered_set<const subfile *> &records);

    // The filter: a row is shown when its FN, FT, FM or "FN.FT.FM" holds a
    // piece matching text, in any case, with * and ? as wildcards.  Empty:
    // every row.
    void SetFilter(const std::wstring &text);
    const std::wstring &Filter() const { return m_filter; }

    int SortColumn() const { return m_column; }
    int SortDirection() const { return m_direction; }
    // (column + 1) * direction, as plovik::CompareRecords takes it.
    long SortKey() const { return (m_column + 1L) * m_direction; }
    // A click on a column's title changes the sort state (not yet the rows).
    void ClickColumn(int column);
    // Puts the rows in the order of the sort state.
    void Sort();
    // Whether the row stands where the sort puts it among its neighbours
    // (after its record changed).
    bool InOrder(size_t row) const;

private:
    // Whether the record at archive position a comes before the one at b.
    bool Before(size_t a, size_t b) const;
    void Refilter();

    std::vector<subfile *> m_all;  // archive order
    std::vector<size_t> m_rows;    // positions in m_all of the rows shown, in sort order
    std::wstring m_filter;
    int m_column = 0;
    int m_direction = -1;
    signed char m_directions[plovik::kColumns];
};

#endif
