// The catalogue side of the Oracle driver: the object kinds in their order, the
// object lists, the sub-lists of users, roles and resource plans, the column and
// index lists of a table, and the property sheets (table-driven from
// COraPropertyTables, with the column probe, and the sheets of their own).
//
// Every query runs through the driver's own statement operations (so it is traced
// and uses the one cursor), as the logon user. A name placed in a query is a
// string literal with its quotes doubled, or a bound value. Owned by one driver
// object and used by the thread that runs its operations.
#pragma once

#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "drivers/oracle/orapropertytables.h"

#include <string>
#include <vector>

class COracleDriver;

class COraCatalog {
public:
    explicit COraCatalog(COracleDriver& driver) : m_driver(driver) {}

    // After a disconnect: the property tables and probe flags start afresh.
    void Reset();

    void RewindObjectKinds() { m_kind_index = 0; }
    int NextObjectKind(int& kind);
    void SelectObjectKind(int kind);
    void SelectSubList(int index);
    int NextObjectName(std::string& name);
    void SelectObject(const char* name);
    int NextSubListRow(std::vector<std::string>& cells);
    int NextColumnDefinition(CDbColumnDef& col);
    int NextIndexDefinition(CDbIndexDef& index);
    int GetObjectProperties(CDbPropertyList& list);
    void SetShowSystemObjects(bool on) { m_show_system = on; }

    // A string literal of `text`: quotes around it, its own quotes doubled.
    static std::string Literal(const std::string& text);

private:
    struct IndexEntry {
        std::string name;
        std::string columns; // each followed by "\n"
        bool unique = false;
        bool primary = false;
    };
    int Run(const std::string& sql, const std::vector<std::string>& binds = {});
    std::string Value(int col);
    int TableSheet(CDbPropertyList& list);
    int ProbeColumns(int table, const std::string& view);
    int Detail(const std::string& sql, CDbPropertyList& list);
    int ConstraintDetail(CDbPropertyList& list);
    int SourceSheet(CDbPropertyList& list);
    int ProfileSheet(CDbPropertyList& list);
    void ServerSheet(CDbPropertyList& list);
    void SetNotFound();

    COracleDriver& m_driver;
    COraPropertyTables m_tables;
    int m_kind_index = 0;
    int m_kind = 0;
    int m_sub_list = 0;
    std::string m_object;
    bool m_list_first = true;
    bool m_columns_first = true;
    bool m_indexes_first = true;
    bool m_show_system = true;
    std::vector<IndexEntry> m_indexes;
    size_t m_index_position = 0;
    int m_cell_count = 0;
};
