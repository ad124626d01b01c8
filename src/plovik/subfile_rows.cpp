#include "subfile_rows.h"

#include <algorithm>

SubfileRows::SubfileRows() { std::fill(std::begin(m_directions), std::end(m_directions), -1); }

void SubfileRows::Assign(std::vector<subfile *> records) {
    m_rows = std::move(records);
    Sort();
}

void SubfileRows::Clear() {
    m_rows.clear();
    m_positions.clear();
}

void SubfileRows::Erase(size_t row) {
    if (row >= m_rows.size())
        return;
    // The positions of the others keep their order, which is all they are
    // used for.
    m_positions.erase(m_rows[row]);
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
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
    m_directions[m_column] = static_cast<signed char>(m_direction);
}

void SubfileRows::Sort() {
    const long key = SortKey();
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [key](const subfile *a, const subfile *b) { return plovik::CompareRecords(a, b, key) < 0; });
    m_positions.clear();
    m_positions.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_positions[m_rows[i]] = i;
}

size_t SubfileRows::PositionOf(const subfile *rec) const {
    const auto it = m_positions.find(rec);
    return it == m_positions.end() ? m_rows.size() : it->second;
}
