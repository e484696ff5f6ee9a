// A scripted catalogue for the explorer tests: the object kinds a driver offers,
// the names of each kind, and per object its properties, columns, indexes,
// statistics and sub-lists, with delays (ended early by CancelQuery) and failures.
//
// Threads: the test sets the script before any fetch starts; the fetch workers
// and the UI thread call the operations, and the driver records whether two
// threads were ever inside it at once. CancelQuery and IsBusy may come from any
// thread.
#pragma once

#include "drivers/dbdriver.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct CFakeObject {
    std::vector<std::pair<std::string, std::string>> properties;
    std::string source;
    std::string detail;
    std::vector<CDbColumnDef> columns;
    std::vector<CDbIndexDef> indexes;
    std::vector<std::pair<std::string, std::string>> statistics;
    std::vector<std::vector<std::vector<std::string>>> sublists; // rows of cells, captions first
    int properties_delay_ms = 0;
    bool fail_properties = false;
    bool fail_columns = false;
    int fail_sublist = -1; // that sub-list fails on its first row
    int cancel_sublist = -1; // that sub-list ends as cancelled on its first row
};

class CFakeCatalogDriver : public CDbDriver {
public:
    // ---- script ----
    std::vector<int> m_kinds;
    std::map<int, std::vector<std::string>> m_names;
    std::map<std::string, CFakeObject> m_objects;
    int m_name_delay_ms = 0;    // each NextObjectName waits this long
    int m_fail_names_at = 0;    // > 0: that 1-based NextObjectName call fails
    std::string m_error = "catalogue failure";
    int m_db_kind = DBKIND_ORACLE;
    bool m_statistics = false;
    bool m_column_length = true;
    bool m_column_default = false;
    bool m_column_key = false;
    bool m_column_comment = false;
    bool m_view_source = false;
    bool m_index_source = false;
    int m_execute_result = DBRES_OK; // what Execute answers (an error sets m_error)
    int m_column_count = -1; // >= 0: the column count, else that of m_result_columns
    std::vector<std::string> m_result_columns; // the last result's column names
    // Every SetSQL lands here (and in *m_log as "sql ..." when set, beside what the
    // test host records).
    std::vector<std::string> m_statements;
    std::vector<std::string>* m_log = nullptr;
    std::atomic<bool> m_show_system{false};

    // ---- records ----
    std::atomic<int> m_cancel_calls{0};
    std::atomic<int> m_name_calls{0};
    std::atomic<int> m_select_kind_calls{0};
    std::atomic<int> m_in_call{0};
    std::atomic<bool> m_overlap{false};
    std::vector<std::string> SelectedObjects() const;

    // ---- operations ----
    void GetLoginUser(std::string& out) override { out = "scott"; }
    void GetServerName(std::string& out) override { out = "testdb"; }
    bool IsConnected() override { return true; }
    bool IsBusy() override { return m_in_call.load() > 0; }
    bool CancelQuery() override;
    void GetErrorMessage(std::string& out) override;
    void RewindObjectKinds() override;
    int NextObjectKind(int& kind) override;
    void SelectObjectKind(int kind) override;
    void SelectSubList(int index) override;
    int NextObjectName(std::string& name) override;
    void SelectObject(const char* name) override;
    int GetObjectProperties(CDbPropertyList& list) override;
    int GetObjectStatistics(CDbPropertyList& list) override;
    int NextColumnDefinition(CDbColumnDef& col) override;
    void GetObjectKindName(int kind, std::string& out) override;
    int NextIndexDefinition(CDbIndexDef& index) override;
    int NextSubListRow(std::vector<std::string>& cells) override;
    int GetDbKind() override { return m_db_kind; }
    void SetSQL(const char* sql) override;
    int Execute() override;
    int GetColumnCount() override
    {
        return m_column_count >= 0 ? m_column_count : static_cast<int>(m_result_columns.size());
    }
    void GetColumnName(int col, std::string& out) override;
    // A literal of the value in single quotes, marked with its column: "'v'@col".
    void FormatLiteral(int col, const char* value, std::string& out) override;
    void QuoteName(const char* name, std::string& out) override;
    void SetShowSystemObjects(bool on) override { m_show_system = on; }
    bool HasColumnLength() override { return m_column_length; }
    bool HasColumnKey() override { return m_column_key; }
    bool HasColumnDefault() override { return m_column_default; }
    bool HasColumnComment() override { return m_column_comment; }
    bool HasStatistics() override { return m_statistics; }
    bool ViewHasSource() override { return m_view_source; }
    bool IndexHasSource() override { return m_index_source; }

private:
    class CCall; // marks a thread inside the driver
    bool Sleep(int ms); // false when cancelled meanwhile
    const CFakeObject* Current() const;

    mutable std::mutex m_lock;
    std::atomic<bool> m_cancel{false};
    size_t m_kind_pos = 0;
    int m_kind = 0;
    size_t m_name_pos = 0;
    std::string m_object;
    size_t m_column_pos = 0, m_index_pos = 0, m_sub_row = 0;
    int m_sublist = 0;
    std::vector<std::string> m_selected;
    std::string m_last_error;
};
