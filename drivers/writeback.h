// The statements that write an edited result row back to its table, built the
// same way for every database kind: the UPDATE sets only the columns whose text
// differs from the row's cached value (a NULL shows as empty text, so an unchanged
// NULL or '' is never written, and a cleared value becomes NULL), the WHERE clause
// goes by the key columns' cached values, the INSERT names only the columns it is
// given (the others take their defaults). Names arrive quoted by the driver's
// QuoteName; values are quoted by the driver's kind through the Quote function.
//
// Owned by one driver object (CDbDriver::m_write_back) and used by the thread
// that runs its operation. Column indices are the result's, 0-based; rows are the
// row cache's 1-based numbers.
#pragma once

#include "drivers/rowcache.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CWriteBack {
public:
    // One value of the row being written.
    struct Value {
        std::string text;
        bool null = true;    // NULL (an empty grid cell)
        bool given = false;  // an INSERT names the column
    };
    // A string literal of the driver's kind for the value of column col.
    using Quote = std::function<std::string(int col, std::string_view value)>;

    // No target: nothing is editable.
    void Reset();
    // The table (quoted, schema-qualified where the kind has schemas) and the
    // quoted name of every result column, in result order.
    void SetTarget(std::string table, std::vector<std::string> columns);
    bool HasTarget() const { return !m_table.empty(); }
    const std::string& Table() const { return m_table; }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }

    void ClearKeys();
    void SetKey(int col, bool key);
    // Marks the result columns of the table's key columns, named in `keyNames`
    // (findColumn gives a name's result column, or -1). True when every one of them
    // is in the result; otherwise no column is marked.
    bool SetKeys(const std::vector<std::string>& keyNames, const std::function<int(const std::string&)>& findColumn);
    bool IsKey(int col) const;
    bool HasKeyColumns() const;

    // The value of col for the next statement. SetText: empty text is NULL and
    // left out of an INSERT (the grid's rule); SetValue says both itself.
    void SetText(int col, std::string_view text);
    void SetValue(int col, std::string_view text, bool null, bool given);
    const Value& GetValue(int col) const;
    // True when col's text differs from what the cache shows for it.
    bool IsChanged(const CRowCache& cache, int row, int col) const;

    // " WHERE k1 = v1 AND k2 IS NULL" over the key columns' cached values of row;
    // empty when no key column is known.
    std::string KeyWhere(const CRowCache& cache, int row, const Quote& quote) const;
    // "UPDATE t SET ... " + where; empty when no column changed.
    std::string BuildUpdate(const CRowCache& cache, int row, const std::string& where, const Quote& quote) const;
    std::string BuildDelete(const std::string& where) const;
    // "INSERT INTO t(...) VALUES(...)", or when no column is given "INSERT INTO t"
    // and the kind's form for a row of defaults (SetDefaultRowForm), then returning
    // (" RETURNING ..." or empty).
    std::string BuildInsert(const Quote& quote, const std::string& returning) const;
    // What follows the table in an INSERT of defaults only: " DEFAULT VALUES" (the SQL
    // standard's, the default) or the kind's own, e.g. "() VALUES()".
    void SetDefaultRowForm(std::string form) { m_default_row = std::move(form); }
    // The quoted names of every column, separated by ",".
    std::string ColumnList() const;
    // A finite decimal number (sign, digits with at most one point, an exponent), the
    // only text a numeric column's literal may give bare. NaN and Infinity are not.
    static bool IsFiniteNumber(std::string_view text);

    // After a successful UPDATE: the changed columns' values become row's cached
    // values, the others stay.
    void CacheUpdated(CRowCache& cache, int row) const;
    // After a successful INSERT: the row the server returned, or else the given
    // values (NULL where not given), becomes row's cached values.
    void CacheInserted(CRowCache& cache, int row, const std::vector<std::optional<std::string>>* returned) const;

private:
    std::string m_table;
    std::vector<std::string> m_columns;
    std::vector<bool> m_keys;
    std::vector<Value> m_values;
    std::string m_default_row = " DEFAULT VALUES";
};
