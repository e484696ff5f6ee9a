// The catalogue statements of the PostgreSQL driver: object lists, column and index
// lists, property sheets, lookups and statistics, as SQL text.
//
// A value object made for one server (its version, whether system objects are shown,
// whether the server reads backslashes in string literals, and the few facts the
// driver probed at connect); each function builds one statement from the names it is
// given and sends nothing, so the text can be checked without a server of that
// version. Statements for old servers keep the catalogue forms of those servers; where
// a later server dropped or renamed a catalogue column, the same switch picks the
// form that server understands. Every name placed between single quotes is escaped as
// a string literal, every name used as a table is quoted as an identifier, so a name
// from the catalogue never changes what a statement does.
//
// Const after construction: any thread may use an object.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class CPgCatalogQueries {
public:
    struct Server {
        int major = 0; // server version; 0.0 when unknown
        int minor = 0;
        bool show_system = false;      // system objects are listed
        bool backslash_escapes = true; // string literals read backslashes as escapes
        std::string dbname;            // the connection's database
        std::string oidvector_func = "oidvectortypes";
        bool has_inhrelid = true;       // pg_inherits.inhrelid exists
        bool has_tgisconstraint = true; // pg_trigger.tgisconstraint exists
        // The connection's own escaping (libpq's, which knows the client encoding and
        // standard_conforming_strings); the local forms below serve when unset.
        std::function<std::string(std::string_view)> escape_literal;
        std::function<std::string(std::string_view)> quote_identifier;
    };

    explicit CPgCatalogQueries(Server server);

    const Server& GetServer() const { return m_server; }
    bool IsAtLeast(int major, int minor) const;

    // `text` as the body of an SQL string literal: single quotes doubled, and
    // backslashes too when the server reads them as escapes. A double-byte character
    // is kept whole, so a trail byte 0x5C is never doubled.
    static std::string EscapeLiteral(std::string_view text, bool backslashEscapes);
    // `name` as a double-quoted identifier, inner double quotes doubled.
    static std::string QuoteIdentifier(std::string_view name);
    // The body of a literal, and an identifier, for this server.
    std::string Literal(std::string_view text) const;
    std::string Identifier(std::string_view name) const;

    // The list statement of an object kind; empty for a kind this server does not list.
    std::string ObjectList(int kind) const;

    // Columns and indexes of a table.
    std::string ColumnList(std::string_view table) const;
    std::string IndexColumnNames(std::string_view table) const;
    std::string IndexList(std::string_view table) const;

    // One-value lookups of an OID: relname, typname, oprname, usename, proname, opcname.
    enum LookupKind { LOOKUP_RELNAME, LOOKUP_TYPNAME, LOOKUP_OPRNAME, LOOKUP_USENAME,
                      LOOKUP_PRONAME, LOOKUP_OPCNAME };
    std::string Lookup(LookupKind kind, std::string_view oid) const;

    // Property sheets.
    std::string TableSheet(std::string_view name) const;
    std::string TableParents(std::string_view oid) const;
    std::string ViewSource(std::string_view name) const;
    std::string ViewSheet(std::string_view name) const;
    std::string IndexSheet(std::string_view name) const;
    std::string IndexSource(std::string_view oid) const;
    std::string IndexDetail(std::string_view oid) const;
    std::string IndexColumnName(std::string_view indrelid, std::string_view attnum) const;
    std::string FunctionSheet(std::string_view name, std::string_view arguments) const;
    std::string TypeSheet(std::string_view name) const;
    std::string TriggerSheet(std::string_view trigger, std::string_view table) const;
    std::string SequenceSheet(std::string_view name) const;
    std::string UserSheet(std::string_view name) const;
    std::string GroupSheet(std::string_view name) const;
    std::string AggregateTypeOid(std::string_view type) const;
    std::string AggregateSheet(std::string_view name, std::string_view typeOid) const;
    std::string LanguageSheet(std::string_view name) const;
    std::string OperatorTypeOid(std::string_view type) const;
    std::string OperatorSheet(std::string_view op, std::string_view resultOid,
                              std::string_view leftOid, std::string_view rightOid) const;
    // The comment of an operator: its function's description.
    std::string OperatorComment(std::string_view oprcode, std::string_view operatorOid) const;
    std::string RuleSheet(std::string_view name) const;
    std::string LargeObjectSheet(std::string_view name) const;
    std::string DatabaseSheet(std::string_view name) const;
    std::string ParameterSheet(std::string_view name) const;
    std::string ProcessSheet(std::string_view pid, std::string_view user,
                             std::string_view database) const;
    std::string SchemaSheet(std::string_view name) const;

    // Statistics of a database, table, index or sequence; empty for other kinds and
    // for servers before 7.2.
    std::string Statistics(int kind, std::string_view name) const;

private:
    // A number from the catalogue as it stands; anything else as a quoted literal, so
    // it can only fail, never add to the statement.
    std::string Number(std::string_view text) const;
    // "'" + literal + "'"
    std::string Quoted(std::string_view text) const;
    // The highest OID of the system's own objects, as an expression for the hidden
    // lists of aggregates and operators (servers from 7.3 on).
    std::string SystemOidLimit() const;

    std::string TableList() const;
    std::string IndexListOfAll() const;
    std::string ViewList() const;
    std::string FunctionList() const;
    std::string TypeList() const;
    std::string TriggerList() const;
    std::string SequenceList() const;
    std::string AggregateList() const;
    std::string OperatorList() const;
    std::string LargeObjectList() const;
    std::string ProcessList() const;

    Server m_server;
};
