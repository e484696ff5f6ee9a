// The values of an editable result's rows as they were last read from or written to
// the server, so that a later UPDATE or DELETE can find a row again by its old values.
//
// Owned by one driver object and used only by the thread that runs that driver's
// operation. Index 0 is a placeholder (AddNullRow) so that indices are the result
// grid's 1-based row numbers. Each row is one heap block holding exactly as many
// values as the row was given (a small header of end offsets, then the texts), so a
// row of a narrow result costs a few dozen bytes. NULL is kept apart from empty text.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class CRowCache {
public:
    // The widest result a driver may cache; a wider result is never editable.
    static constexpr int MAX_COLUMNS = 255;

    // Appends the row-0 placeholder.
    void AddNullRow();
    // Appends a row of `columnCount` NULL values (negative counts as 0).
    void AddRow(int columnCount);
    // Replaces row `row` (1..RowCount) by `values`; a null pointer is NULL. The row
    // takes the width of `values`. False when the row is not in the cache.
    bool SetRow(int row, const std::vector<const char*>& values);
    // Caches `values` as row `row`: first appends all-NULL rows of the same width
    // while the row is beyond the cache (the placeholder too, when missing).
    // False for a row number below 1.
    bool StoreRow(int row, const std::vector<const char*>& values);

    // Value of column `col` (0-based) of row `row`: null for NULL, for a placeholder
    // and for a row or column outside the cache. Valid until the row is replaced.
    const char* Value(int row, int col) const;
    // The same as a view with its length; an empty view for NULL (see IsNull).
    std::string_view View(int row, int col) const;
    bool IsNull(int row, int col) const;
    // Width of row `row`; 0 for the placeholder or a row outside the cache.
    int ColumnCount(int row) const;
    // Rows cached, the placeholder not counted.
    int RowCount() const;
    // Frees every row and empties the cache, placeholder included.
    void Clear();

private:
    const char* Block(int row) const;
    static std::unique_ptr<char[]> MakeBlock(const std::vector<const char*>& values);

    std::vector<std::unique_ptr<char[]>> m_rows;
};
