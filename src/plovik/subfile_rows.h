// The subfile list's model, apart from any widget: which record each row
// shows, and the order the rows are sorted in.
//
// The sort state is a column (0 to 10) and a direction (+1 ascending, -1
// descending), and each column remembers the direction it was last sorted
// in.  A click on a column's title reverses the sorted column; another
// column takes the direction it had last, which starts as descending.
#ifndef PLOVIK_SUBFILE_ROWS_H
#define PLOVIK_SUBFILE_ROWS_H

#include "naming.h"
#include "vmarc.h"

#include <cstddef>
#include <unordered_map>
#include <vector>

class SubfileRows {
public:
    SubfileRows();

    // The records to show, in any order; they are sorted at once.
    void Assign(std::vector<subfile *> records);
    void Clear();
    size_t Size() const { return m_rows.size(); }
    subfile *At(size_t row) const { return row < m_rows.size() ? m_rows[row] : nullptr; }
    void Erase(size_t row);

    int SortColumn() const { return m_column; }
    int SortDirection() const { return m_direction; }
    // (column + 1) * direction, as plovik::CompareRecords takes it.
    long SortKey() const { return (m_column + 1L) * m_direction; }
    // A click on a column's title changes the sort state (not yet the rows).
    void ClickColumn(int column);
    // Puts the rows in the order of the sort state; rows that compare equal
    // keep their order.
    void Sort();
    // A number for each row that grows with its row, for a widget that
    // arranges its rows the same way (records not shown come last).
    size_t PositionOf(const subfile *rec) const;

private:
    std::vector<subfile *> m_rows;
    std::unordered_map<const subfile *, size_t> m_positions;
    int m_column = 0;
    int m_direction = -1;
    signed char m_directions[plovik::kColumns];
};

#endif
