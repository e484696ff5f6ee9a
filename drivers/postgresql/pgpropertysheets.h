// The catalogue side of the PostgreSQL driver: the object lists, the column and index
// enumerations, the property sheets and the statistics, and the decoders that turn
// catalogue values into the texts shown.
//
// A short-lived helper made by CPostgreSQLDriver for one catalogue call: it reads and
// writes the driver's catalogue state (the selected kind and object, the restart
// flags, the error text) and sends every statement through the driver's own SetSQL
// and Execute, so each one is traced, converted and cancellable. It runs on the thread
// that runs the driver's operation, holding the connection for the whole call. The
// decoders are pure functions that any thread may call.
#pragma once

#include "drivers/postgresql/pgcatalogqueries.h"

#include <string>
#include <string_view>
#include <vector>

class CDbColumnDef;
class CDbIndexDef;
class CDbPropertyList;
class CPostgreSQLDriver;

class CPgPropertySheets {
public:
    // Set as the error text when an enumeration ends and when a sheet's object is gone.
    static const char* const kObjectNotFound;
    // An index column list that cannot be read back.
    static const char* const kBadColumnList;
    // A process name that cannot be taken apart.
    static const char* const kBadProcessName;
    // What a lookup shows for an OID that names nothing.
    static const char* const kUnknownObject;

    explicit CPgPropertySheets(CPostgreSQLDriver& driver);

    // The statements for the driver's server and settings.
    static CPgCatalogQueries QueriesFor(const CPostgreSQLDriver& driver);

    int NextObjectName(std::string& name);
    int NextColumnDefinition(CDbColumnDef& col);
    int NextIndexDefinition(CDbIndexDef& index);
    int GetObjectProperties(CDbPropertyList& list);
    int GetObjectStatistics(CDbPropertyList& list);

    // ---- decoders ----
    // "true" for "t", "false" for "f", else empty.
    static std::string Tf(std::string_view value);
    // The length column of a column list: "precision,scale" for NUMERIC (from the
    // type modifier), else attlen, or the modifier less 4 when attlen is -1.
    static std::string ColumnLength(std::string_view type, std::string_view attlen,
                                    std::string_view atttypmod);
    // tgtype as "BEFORE INSERT OR UPDATE FOR EACH ROW " and the like.
    static std::string TriggerType(int tgtype);
    // The name of an encoding number of servers before 8.3; "不明" for others.
    static std::string EncodingName(std::string_view number);
    // pg_rewrite.ev_type as the statement it fires on; "不明" for others.
    static std::string RuleEvent(std::string_view evType);
    // The names of the index columns `indkey` lists (numbers separated by blanks, up
    // to the first "0"), looked up in `columns` (lines of name "\r" number "\n"),
    // joined with "\n". DBRES_OK, or DBRES_ERROR with the reason in `error`.
    static int IndexColumns(std::string_view indkey, std::string_view columns, std::string& names,
                            std::string& error);

    // ---- object names as the lists give them ----
    // "name (arguments)" and "trigger (table)".
    static bool SplitNameAndParenthesis(std::string_view text, std::string& name, std::string& inner);
    // "name(type)".
    static bool SplitAggregate(std::string_view text, std::string& name, std::string& type);
    struct OperatorName {
        std::string result, left, op, right; // left or right empty for a prefix or postfix operator
    };
    static bool SplitOperator(std::string_view text, OperatorName& out);
    // "pid (user using database)"; false when " using " occurs more than once.
    static bool SplitProcess(std::string_view text, std::string& pid, std::string& user,
                             std::string& database);

private:
    using Values = std::vector<std::string>;

    // Runs `sql` and reads the first row; `found` false when there is none.
    int QueryRow(const std::string& sql, Values& row, bool& found);
    // The same for a sheet's main query: no row is the not-found error.
    int MainRow(const std::string& sql, Values& row);
    // Runs `sql` and reads the first column of every row.
    int QueryColumn(const std::string& sql, Values& values);
    // An OID as a name; "0" (or no value) is an empty name without a query.
    int LookupName(CPgCatalogQueries::LookupKind kind, const std::string& oid, std::string& name);
    // Each OID of `oids` (separated by blanks, up to the first "0", at most `limit`
    // when it is not negative) as a name, joined with ",".
    int LookupNames(CPgCatalogQueries::LookupKind kind, const std::string& oids, int limit,
                    std::string& names);
    int NotFound();
    // One step of a list: the first call after a restart runs `sql` (an empty one
    // lists nothing) and clears `restart`, later calls move to the next row.
    // DBRES_OK on a row, DBRES_END_OF_LIST with the not-found text after the last,
    // or the failure of the driver call.
    int StepList(bool& restart, const std::string& sql);

    int ServerSheet(CDbPropertyList& list);
    int TableSheet(CDbPropertyList& list);
    int ViewSheet(CDbPropertyList& list);
    int IndexSheet(CDbPropertyList& list);
    int FunctionSheet(CDbPropertyList& list);
    int TypeSheet(CDbPropertyList& list);
    int TriggerSheet(CDbPropertyList& list);
    int SequenceSheet(CDbPropertyList& list);
    int UserSheet(CDbPropertyList& list);
    int GroupSheet(CDbPropertyList& list);
    int AggregateSheet(CDbPropertyList& list);
    int LanguageSheet(CDbPropertyList& list);
    int OperatorSheet(CDbPropertyList& list);
    int RuleSheet(CDbPropertyList& list);
    int LargeObjectSheet(CDbPropertyList& list);
    int DatabaseSheet(CDbPropertyList& list);
    int ParameterSheet(CDbPropertyList& list);
    int ProcessSheet(CDbPropertyList& list);
    int SchemaSheet(CDbPropertyList& list);
    int Dispatch(CDbPropertyList& list);

    CPostgreSQLDriver& m_driver;
    CPgCatalogQueries m_queries;
};
