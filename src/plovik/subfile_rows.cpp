/*
 * Keeps every record of the archive in m_all, in archive order, and the shown rows in m_rows as
 * indexes into m_all, so that filtering and sorting only rearrange numbers and never the records.
 * Assign and SetFilter rebuild m_rows through Refilter, which ends with Sort. ClickColumn only
 * changes the sort state, so a caller must call Sort afterwards. Remove shrinks both vectors
 * without sorting again, because taking rows out cannot break the order of the rows that stay.
 */
#include "subfile_rows.h"

#include "pattern.h"

#include <algorithm>
#include <cstdint>

// Every column starts descending, so the first click on a column sorts it that way.
SubfileRows::SubfileRows() { std::fill(std::begin(m_directions), std::end(m_directions), -1); }

void SubfileRows::Assign(std::vector<subfile *> records) {
    m_all = std::move(records);
    Refilter();
}

void SubfileRows::Clear() {
    m_all.clear();
    m_rows.clear();
}

// This is a linear scan of the shown rows, which costs one pass per call.
long SubfileRows::RowOf(const subfile *rec) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_all[m_rows[i]] == rec)
            return static_cast<long>(i);
    return -1;
}

void SubfileRows::Remove(const std::unordered_set<const subfile *> &records) {
    // Positions change: the rows are mapped to the records that stay.
    std::vector<size_t> renumber(m_all.size(), SIZE_MAX);
    size_t kept = 0;
    for (size_t i = 0; i < m_all.size(); ++i) {
        if (records.count(m_all[i]))
            continue;
        renumber[i] = kept;
        m_all[kept++] = m_all[i];
    }
    m_all.resize(kept);
    size_t out = 0;
    for (size_t row : m_rows)
        if (renumber[row] != SIZE_MAX)
            m_rows[out++] = renumber[row];
    m_rows.resize(out);
}

void SubfileRows::SetFilter(const std::wstring &text) {
    m_filter = text;
    Refilter();
}

void SubfileRows::Refilter() {
    m_rows.clear();
    m_rows.reserve(m_all.size());
    for (size_t i = 0; i < m_all.size(); ++i)
        if (m_filter.empty() || plovik::FilterMatches(m_all[i], m_filter))
            m_rows.push_back(i);
    Sort();
}

void SubfileRows::ClickColumn(int column) {
    if (column < 0 || column >= plovik::kColumns)
        return;
    if (column == m_column) {
        m_direction = -m_direction;
    } else {
        m_direction = m_directions[column];
        m_column = column;
    }
    // Remembers the direction for this column, so that coming back to it later restores that
    // direction.
    m_directions[m_column] = static_cast<signed char>(m_direction);
}

bool SubfileRows::Before(size_t a, size_t b) const {
    const subfile *ra = m_all[a], *rb = m_all[b];
    // Then FN, FT and FM ascending (sort keys 1 to 3).
    int r = plovik::CompareRecords(ra, rb, SortKey());
    // Only ties in the sorted column reach these keys. When the sorted column is itself FN, FT or
    // FM, comparing it again is harmless.
    for (long key = 1; r == 0 && key <= 3; ++key)
        r = plovik::CompareRecords(ra, rb, key);
    // Every record has a different archive position, so two different rows are never equal and
    // std::sort has exactly one result.
    return r != 0 ? r < 0 : a < b;
}

void SubfileRows::Sort() {
    // Every pair is ordered (the archive position breaks the last ties), so
    // the plain sort gives the one order there is.
    std::sort(m_rows.begin(), m_rows.end(), [this](size_t a, size_t b) { return Before(a, b); });
}

// A row past the end counts as in order. Both neighbours are checked because a changed record can
// belong either higher or lower in the list.
bool SubfileRows::InOrder(size_t row) const {
    if (row >= m_rows.size())
        return true;
    return (row == 0 || Before(m_rows[row - 1], m_rows[row])) &&
           (row + 1 == m_rows.size() || Before(m_rows[row], m_rows[row + 1]));
}
