// The design behind the search-condition dialog, without widgets: one record per
// column of a table (output, condition, order, direction, position in ORDER BY),
// the three modes, LIMIT and OFFSET; the SELECT built from them; the moves of the
// ORDER BY positions; and the design kept in the profile ("DesignFields" per
// column name, "DesignLimit" per table).
//
// The dialog owns one for its life and changes it from its controls; everything
// here runs on the UI thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {
class CProfileStore;
}

struct SearchColumn {
    std::string name;
    bool output = true;
    std::string condition;
    bool order = false;
    int descending = 0; // 0 ascending, 1 descending
    int sequence = 0;   // position in ORDER BY, from 0
};

class CSearchCondition {
public:
    static constexpr int kMaxColumns = 1024;
    static constexpr const char* kFieldsSection = "DesignFields";
    static constexpr const char* kLimitSection = "DesignLimit";

    enum class ConditionKind { Operator, Pattern, Value };
    // How a typed condition joins its column: an operator text stands as typed, a
    // text with "%" is a LIKE pattern, anything else a value compared with "=".
    static ConditionKind ClassifyCondition(const std::string& condition);
    // Only digits (the LIMIT and OFFSET edits); the empty text passes.
    static bool IsDigits(const std::string& text);

    // Quotes a column name for the connection; makes a literal of a condition for
    // result column `col`.
    using Quote = std::function<std::string(const std::string& name)>;
    using Literal = std::function<std::string(int col, const std::string& value)>;

    // `table` as it goes into the SELECT (already quoted); `names` in column order.
    void SetTable(const std::string& table) { m_table = table; }
    const std::string& Table() const { return m_table; }
    void SetColumns(const std::vector<std::string>& names);
    std::vector<SearchColumn>& Columns() { return m_columns; }
    const std::vector<SearchColumn>& Columns() const { return m_columns; }
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    int OrderedCount() const;

    bool m_output_mode = false;
    bool m_order_mode = false;
    bool m_detail_mode = false;
    std::string m_limit;
    std::string m_offset;

    // ---- Changes from the rows and the menus ----
    // The order check of a column: the column goes last in ORDER BY, or leaves it
    // and the columns after it move up.
    void SetOrder(int col, bool on);
    // The ORDER BY position list of a column: the columns between move by one.
    void MoveSequence(int col, int position);
    // Positions 0 .. ordered - 1 in the order of the stored positions.
    void AssignSequence();
    void SetAllOutput(bool on);
    void ClearConditions();
    void OrderAll();
    void OrderNone();
    // Button "全条件をｸﾘｱ": outputs on, no conditions, no order, no LIMIT/OFFSET.
    void ClearAll();

    // ---- The SELECT ----
    // False when output mode has no column checked (nothing is built then).
    bool HasOutput() const;
    // The SELECT for `dbKind`; `allColumns` says whether every column is listed.
    std::string BuildSql(int dbKind, const Quote& quote, const Literal& literal, bool* allColumns = nullptr) const;

    // ---- The design in the profile ----
    // Reads each column's stored design and the table's LIMIT/OFFSET (only for
    // database kinds with LIMIT); a column stored for another table keeps only its
    // condition, and then every column's output and order return to the defaults.
    void LoadDesign(const platform::CProfileStore& profile, int dbKind);
    void SaveDesign(platform::CProfileStore& profile, int dbKind) const;
    // PostgreSQL and MySQL know LIMIT and OFFSET.
    static bool HasLimit(int dbKind);

private:
    std::string m_table;
    std::vector<SearchColumn> m_columns;
};
