// The catalogue side of the ODBC driver: the object lists from the catalogue
// functions, the property sheets, and the column and index definitions of a table.
//
// A short-lived helper made by CODBCDriver for one catalogue call, on the thread
// that runs the driver's operation and holds the connection. It runs every call on
// the driver's one statement handle and reads the rows through the driver, so values
// arrive formatted as a statement's do. Table names given as search patterns are
// escaped, and only rows of exactly that name are taken (a pattern t_1 also matches
// tx1).
#pragma once

#include <string>
#include <string_view>

class CDbColumnDef;
class CDbIndexDef;
class CDbPropertyList;
class CODBCDriver;

class COdbcCatalog {
public:
    explicit COdbcCatalog(CODBCDriver& driver);

    int NextObjectName(std::string& name);
    int NextColumnDefinition(CDbColumnDef& col);
    int NextIndexDefinition(CDbIndexDef& index);
    int GetObjectProperties(CDbPropertyList& list);

    // "owner.name" split at the first "."; without one the owner is empty (any).
    static void SplitName(std::string_view name, std::string& owner, std::string& object);
    // The table types SQLTables takes for a table-like kind; null for other kinds.
    static const char* TableTypes(int kind);

private:
    std::string Value(int col);
    // Advances to the first row (from the current one) whose columns 1 and 2 are
    // `owner` (any when empty) and `name`; false at the end.
    bool FindObjectRow(const std::string& owner, const std::string& name);
    int Sheet(CDbPropertyList& list);

    CODBCDriver& m_driver;
};
