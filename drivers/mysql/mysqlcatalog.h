// The catalogue side of the MySQL driver: the object lists, the column and index
// enumerations and the property sheets, and the name splitting the sheets need.
//
// A short-lived helper made by CMySQLDriver for one catalogue call: it reads and
// writes the driver's catalogue state (the selected kind and object, the restart
// flags, the error text) and sends every statement through the driver's own SetSQL
// and Execute, so each one is traced and cancellable. It runs on the thread that
// runs the driver's operation, holding the connection for the whole call. Names go
// into statements only as backticked names (QuoteName) or escaped literals.
#pragma once

#include <string>
#include <string_view>

class CDbColumnDef;
class CDbIndexDef;
class CDbPropertyList;
class CMySQLDriver;

class CMySQLCatalog {
public:
    static const char* const kNotImplemented;
    static const char* const kObjectNotFound;
    static const char* const kBadName;
    static const char* const kStatusNotFound;
    static const char* const kProcessNotFound;

    explicit CMySQLCatalog(CMySQLDriver& driver);

    int NextObjectName(std::string& name);
    int NextColumnDefinition(CDbColumnDef& col);
    int NextIndexDefinition(CDbIndexDef& index);
    int GetObjectProperties(CDbPropertyList& list);

    // The parts of a privilege name. "user@host" and "user@host on rest": the host
    // is the part after the "@" that a host name can follow (host names hold no "@"
    // and no blank), so a user name with "@" in it still splits. False when the name
    // has not that form.
    static bool SplitUserHost(std::string_view name, bool withRest, std::string& user,
                              std::string& host, std::string& rest);
    // "a.b" at the first "." (false without one).
    static bool SplitAtDot(std::string_view text, std::string& head, std::string& tail);

private:
    int Run(const std::string& sql);
    std::string Value(int col);
    // The current row's value of the column named `name` (empty when there is none).
    std::string ValueOf(const char* name);
    std::string Literal(std::string_view text) const;
    // Makes the row whose column `col` equals `text` exactly current; false at the end.
    bool FindRow(int col, std::string_view text);
    // A sheet of `count` rows "label: value of column i" from the current row.
    void AddColumns(CDbPropertyList& list, const char* const* labels, int count, int first);
    int ListQuery(std::string& sql) const;
    int SheetOf(CDbPropertyList& list);
    int ServerSheet(CDbPropertyList& list);
    // A "name: value" sheet of a SHOW statement that takes LIKE (variables, status).
    int NameValueSheet(CDbPropertyList& list, const char* show, const char* label, const char* notFound);
    int TableSheet(CDbPropertyList& list);
    int UserPrivSheet(CDbPropertyList& list);
    int PrivilegeSheet(CDbPropertyList& list);
    int OpenTableSheet(CDbPropertyList& list);
    // One "SHOW ... STATUS" part of the server sheet; false for an error to report.
    bool AddReplicationRows(CDbPropertyList& list, const char* sql, bool slave, int& status);
    int Fail(const char* text);

    CMySQLDriver& m_driver;
};
