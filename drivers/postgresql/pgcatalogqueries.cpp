/*
 * Builds the SQL text that reads a PostgreSQL server's catalogue; nothing here sends it. The query
 * methods compare the server's version with the release at which a catalogue changed and return
 * the form that fits. Object names go in through the escaping helpers, which prefer the functions
 * supplied in the Server settings. A list query yields display names such as "lower (text)", whose
 * parts the matching sheet query takes as arguments, and OIDs read by one query feed the next.
 * ObjectList and Statistics return an empty string where the version or kind has no query.
 */
#include "drivers/postgresql/pgcatalogqueries.h"

#include "platform/sjistext.h"
#include "util/objkinds.h"

#include <utility>

namespace {

// Server versions at which a catalogue column the older statements read was dropped
// or changed meaning; from each on, the statement concerned takes its later form.
struct Version {
    int major;
    int minor;
};
constexpr Version kV74{7, 4}; // indproc/indreference gone; pg_get_viewdef(text) parses a name
constexpr Version kV80{8, 0}; // pg_database.datpath gone; two-argument obj_description
constexpr Version kV82{8, 2}; // aggregates of several arguments; datvacuumxid gone
constexpr Version kV83{8, 3}; // tgenabled a char; sort operators gone; encodings renumbered
constexpr Version kV90{9, 0}; // datconfig, tgisconstraint, tgconstrname gone; LO metadata
constexpr Version kV92{9, 2}; // pg_stat_activity.procpid/current_query renamed
constexpr Version kV95{9, 5}; // pg_user.usecatupd gone
constexpr Version kV10{10, 0}; // sequence parameters moved to pg_sequence
constexpr Version kV11{11, 0}; // pg_proc.proisagg gone
constexpr Version kV14{14, 0}; // schemas owned by pg_database_owner, no login role
constexpr Version kV15{15, 0}; // pg_database.datlastsysoid gone

// The last OID the system assigns to its own objects (user objects start above).
constexpr const char* kLastSystemOid = "16383";

// Lets a test name one of the constants above instead of two bare numbers. Limits below 7.4 have
// no constant and go to IsAtLeast directly.
bool At(const CPgCatalogQueries& q, Version v)
{
    return q.IsAtLeast(v.major, v.minor);
}

// A double-byte character: a lead byte followed by a byte that can end one. A lead
// byte before anything else (a quote, say) stands alone, so that byte is still seen.
bool IsDoubleByteAt(std::string_view text, size_t i) { return platform::CharLength(text, i) == 2; }

// True for one or more ASCII digits and nothing else: a sign, a blank or a dot makes it false.
// Number relies on this to decide what may stand in a statement without quotes.
bool IsDigits(std::string_view text)
{
    // Without this test the loop below would accept empty text, and Number would then leave
    // nothing after the equals sign, which is a syntax error.
    if (text.empty())
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

// The settings are taken by value and moved in, so a later change to the caller's copy does not
// reach the queries. Whatever the supplied escape functions refer to must live as long as queries
// are built.
CPgCatalogQueries::CPgCatalogQueries(Server server) : m_server(std::move(server)) {}

// Compares the major number first and the minor only on a tie: 8.0 is at least 7.4 although 0 is
// less than 4, while 7.2 is not at least 7.3. Where a method tests several versions in turn, the
// newest must come first, since a 9.2 server also passes the test for 7.3.
bool CPgCatalogQueries::IsAtLeast(int major, int minor) const
{
    return m_server.major > major || (m_server.major == major && m_server.minor >= minor);
}

// Returns the text ready to stand between single quotes, without adding them. A quote is doubled,
// so it's becomes it''s. A backslash is doubled only with backslashEscapes, for a server that
// reads it as an escape in plain literals; on a server with standard-conforming strings, doubling
// would change the value.
std::string CPgCatalogQueries::EscapeLiteral(std::string_view text, bool backslashEscapes)
{
    std::string out;
    // The 8 spare bytes leave room for a few doubled characters; more of them only cost a
    // reallocation.
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A double-byte character is copied whole before its bytes are judged singly. In Shift-JIS
        // the second byte can be 0x5C, the code of a backslash, as in 0x95 0x5C, and doubling it
        // would break the character. The extra ++i steps over that second byte.
        if (IsDoubleByteAt(text, i)) {
            out += c;
            out += text[++i];
        } else if (c == '\'') {
            out += "''";
        } else if (c == '\\' && backslashEscapes) {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

// Wraps the name in double quotes and doubles those inside it, so a"b becomes "a""b". The quotes
// keep capitals, which PostgreSQL would otherwise fold to lower case, and allow blanks.
// Backslashes stay single, since they mean nothing in a quoted identifier. Unlike EscapeLiteral,
// the result carries its own quotes.
std::string CPgCatalogQueries::QuoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (IsDoubleByteAt(name, i)) {
            out += c;
            out += name[++i];
        } else {
            out += c;
            if (c == '"')
                out += '"';
        }
    }
    out += '"';
    return out;
}

// Prefers the supplied escape function and falls back to EscapeLiteral. Either way the result must
// have no surrounding quotes: callers open the quote in the text before it and close it in the
// text after it, so a supplied function that added quotes would break the statements.
std::string CPgCatalogQueries::Literal(std::string_view text) const
{
    if (m_server.escape_literal)
        return m_server.escape_literal(text);
    return EscapeLiteral(text, m_server.backslash_escapes);
}

// A supplied function must return the name with its double quotes, as QuoteIdentifier does,
// because SequenceSheet and ParameterSheet put the result into the statement as it comes.
std::string CPgCatalogQueries::Identifier(std::string_view name) const
{
    if (m_server.quote_identifier)
        return m_server.quote_identifier(name);
    return QuoteIdentifier(name);
}

// For a value that stands alone. PostgreSQL gives an untyped literal the type of what it is
// compared with, so OIDs may go in this way too: oid = '16384' is still a comparison of OIDs.
std::string CPgCatalogQueries::Quoted(std::string_view text) const
{
    return "'" + Literal(text) + "'";
}

// Digits go in bare and other text as a quoted literal, so it stays a value and does not turn into
// SQL. 1259 stays 1259, while -2, a possible number of a system column, becomes '-2', which the
// server still reads as an integer. The size is not checked here.
std::string CPgCatalogQueries::Number(std::string_view text) const
{
    return IsDigits(text) ? std::string(text) : Quoted(text);
}

// Gives a scalar SQL expression, not always a plain number, to stand after "oid >". Its sub-select
// uses the pg_catalog prefix, so it belongs in branches for 7.3 and later; the older branches
// write their own.
std::string CPgCatalogQueries::SystemOidLimit() const
{
    // The first user object has OID 16384 and so passes the test > 16383. Below 15 the limit is
    // read from the row of the database named in the settings.
    if (At(*this, kV15))
        return kLastSystemOid;
    return "(SELECT datlastsysoid FROM pg_catalog.pg_database WHERE datname='"
        + Literal(m_server.dbname) + "')";
}

// ---- object lists ------------------------------------------------------------------

std::string CPgCatalogQueries::ObjectList(int kind) const
{
    // Schemas came with 7.3, and the pg_catalog prefix with them: an older server does not know
    // the prefix and would reject the statement, so such a query needs both spellings.
    const bool v73 = IsAtLeast(7, 3);
    // An empty result means that there is no statement to run: parameters and schemas before 7.3,
    // processes before 7.2, or a kind without a case here. That differs from a statement that
    // finds no rows.
    switch (kind) {
    case OBJKIND_TABLE: return TableList();
    case OBJKIND_INDEX: return IndexListOfAll();
    case OBJKIND_VIEW: return ViewList();
    case OBJKIND_FUNCTION: return FunctionList();
    case OBJKIND_TYPE: return TypeList();
    case OBJKIND_TRIGGER: return TriggerList();
    case OBJKIND_SEQUENCE: return SequenceList();
    case OBJKIND_USER:
        return v73 ? "select usename from pg_catalog.pg_user order by usename"
                   : "select usename from pg_user order by usename";
    case OBJKIND_AGGREGATE: return AggregateList();
    case OBJKIND_LANGUAGE:
        return v73 ? "select lanname from pg_catalog.pg_language order by lanname"
                   : "select lanname from pg_language order by lanname";
    case OBJKIND_OPERATOR: return OperatorList();
    case OBJKIND_RULE:
        return v73 ? "select rulename from pg_catalog.pg_rules order by rulename"
                   : "select rulename from pg_rules order by rulename";
    case OBJKIND_LARGE_OBJECT: return LargeObjectList();
    case OBJKIND_DATABASE:
        return v73 ? "select datname from pg_catalog.pg_database order by datname"
                   : "select datname from pg_database order by datname";
    // SHOW ALL returns a row for each parameter with the name in the first column, so it can be
    // read like the other lists although it is not a select.
    case OBJKIND_PARAMETER: return v73 ? "show all" : std::string();
    case OBJKIND_PROCESS: return ProcessList();
    case OBJKIND_GROUP:
        return v73 ? "select groname from pg_catalog.pg_group order by groname"
                   : "select groname from pg_group order by groname";
    case OBJKIND_SCHEMA:
        return v73 ? "select nspname from pg_namespace order by nspname" : std::string();
    default: return std::string();
    }
}

// Lists ordinary tables that can be named without a schema on the current search path, which is
// what pg_table_is_visible tests. The WHERE repeats the join condition, so the left join acts as
// an inner one. System tables are told by their schema from 7.3 on and by the pg_ prefix of their
// own name before.
std::string CPgCatalogQueries::TableList() const
{
    const bool hidden = !m_server.show_system;
    // The pieces added here start without a blank. That parses, because the closing parenthesis or
    // quote before them already ends the token.
    if (IsAtLeast(7, 3))
        return std::string("SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n "
                           "on c.relnamespace = n.oid WHERE c.relnamespace = n.oid AND c.relkind='r' AND "
                           "pg_catalog.pg_table_is_visible(c.oid)")
            + (hidden ? "AND n.nspname NOT LIKE 'pg_%'" : "") + "ORDER BY c.relname";
    // On old servers a view could be an 'r' relation with a SELECT rule, which is ev_type '1'. The
    // sub-select takes such relations out; without it their views would be listed as tables.
    return std::string("select relname from pg_class where relkind='r' and relname not in (select c.relname "
                       "from pg_class c,pg_rewrite r where (r.ev_class = c.oid) and (r.ev_type = '1') "
                       "group by relname) ")
        + (hidden ? "and relname !~ '^pg_' " : "") + "order by relname";
}

// The pattern of TableList with relkind 'i'. Despite its name, pg_table_is_visible accepts any
// pg_class row, so it is asked about the index itself and not about the index's table.
std::string CPgCatalogQueries::IndexListOfAll() const
{
    const bool hidden = !m_server.show_system;
    if (IsAtLeast(7, 3))
        return std::string("SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n "
                           "on c.relnamespace = n.oid WHERE c.relnamespace = n.oid AND c.relkind='i'  AND "
                           "pg_catalog.pg_table_is_visible(c.oid)")
            + (hidden ? "AND n.nspname NOT LIKE 'pg_%'" : "") + "ORDER BY c.relname";
    return std::string("select relname from pg_class where relkind='i' ")
        + (hidden ? "and relname !~ '^pg_' " : "") + "order by relname";
}

std::string CPgCatalogQueries::ViewList() const
{
    const bool hidden = !m_server.show_system;
    if (IsAtLeast(7, 3))
        return std::string("SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n "
                           "on c.relnamespace = n.oid WHERE c.relnamespace = n.oid AND c.relkind='v' AND "
                           "pg_catalog.pg_table_is_visible(c.oid) ")
            + (hidden ? "AND n.nspname NOT LIKE 'pg_%' " : "") + "ORDER BY c.relname";
    // Views are found by their SELECT rule, the same test that TableList uses before 7.3 to leave
    // them out, so on those servers the two lists do not overlap. The grouping reduces repeated
    // names to one row.
    return std::string("select c.relname from pg_class c,pg_rewrite r where (r.ev_class = c.oid) and "
                       "(r.ev_type = '1') ")
        + (hidden ? "and c.relname !~ '^pg_' " : "") + "group by c.relname order by c.relname";
}

// The name carries the argument types, as in "lower (text)", because functions can be overloaded
// and the bare name would not tell them apart. FunctionSheet compares the types with text made by
// the same server function, so the two methods must change together.
std::string CPgCatalogQueries::FunctionList() const
{
    const bool hidden = !m_server.show_system;
    if (IsAtLeast(7, 3))
        return std::string("SELECT p.proname || ' (' || pg_catalog.oidvectortypes(p.proargtypes) || ')' FROM "
                           "pg_catalog.pg_proc p left join pg_catalog.pg_namespace n on p.pronamespace = n.oid "
                           "WHERE pg_function_is_visible(p.oid) ")
            + (hidden ? "AND n.nspname NOT LIKE 'pg_%'" : "") + "ORDER BY p.proname";
    // oidvector_func is put in as it stands and applied to proargtypes, so it must be a plain
    // function name. It serves only the versions before 7.3, which may name this function
    // differently.
    std::string sql = "select proname || ' (' || " + m_server.oidvector_func;
    if (!hidden)
        return sql + "(proargtypes) || ')' from pg_proc order by proname";
    // User functions are those above the last system OID of the database. Before 7.1 that column
    // is not available, and the OID of the template1 row serves as the limit.
    if (IsAtLeast(7, 1))
        return sql + "(proargtypes) || ')' from pg_proc where oid>(select datlastsysoid from pg_database where datname='"
            + Literal(m_server.dbname) + "') order by proname";
    return sql + "(proargtypes) || ')' from pg_proc where oid>(select oid from pg_database where datname "
                 "='template1') order by proname";
}

// typtype 'b' keeps the base types. The composite type that PostgreSQL makes for each table has
// typtype 'c' and would otherwise put every table name into this list.
std::string CPgCatalogQueries::TypeList() const
{
    const bool hidden = !m_server.show_system;
    if (IsAtLeast(7, 3))
        return std::string("SELECT t.typname FROM pg_type t left join pg_catalog.pg_namespace n on "
                           "t.typnamespace = n.oid WHERE pg_type_is_visible(t.oid) AND t.typtype='b' ")
            + (hidden ? "AND n.nspname NOT LIKE 'pg_%'" : "") + "ORDER BY t.typname";
    // With system types shown no limit is needed, so one statement serves all versions before 7.3.
    // The OID tests below apply only when system types are hidden.
    if (!hidden)
        return "select typname from pg_type where typtype='b' order by typname";
    if (IsAtLeast(7, 1))
        return "select typname from pg_type where typtype='b' and oid>(select datlastsysoid from pg_database "
               "where datname='"
            + Literal(m_server.dbname) + "') order by typname";
    return "select typname from pg_type where typtype='b' and oid>(SELECT oid FROM pg_database WHERE datname "
           "='template1') order by typname";
}

// Shows a trigger as "name (table)", since a trigger name is unique only within its table;
// TriggerSheet needs both parts to find the row. Visibility and the schema filter are those of the
// table, because a trigger has no schema of its own.
std::string CPgCatalogQueries::TriggerList() const
{
    const bool hidden = !m_server.show_system;
    if (IsAtLeast(7, 3))
        return std::string("SELECT t.tgname || ' (' || c.relname || ')' FROM pg_catalog.pg_trigger t,"
                           "pg_catalog.pg_class c left join pg_catalog.pg_namespace n on c.relnamespace = n.oid "
                           "WHERE t.tgrelid = c.oid AND pg_table_is_visible(c.oid) ")
            + (hidden ? "AND n.nspname NOT LIKE 'pg_%' " : "") + "ORDER BY t.tgname";
    // Without schemas the filter looks at the trigger's own name, so a pg_ trigger is hidden
    // whichever table it belongs to.
    return std::string("select t.tgname || ' (' || c.relname || ')' from pg_trigger t,pg_class c where "
                       "t.tgrelid = c.oid ")
        + (hidden ? "and (t.tgname !~ '^pg_') " : "") + "order by t.tgname";
}

// A sequence is a pg_class row of relkind 'S', so the visibility test for tables works for it as
// well. SequenceSheet later reads the chosen name as a relation.
std::string CPgCatalogQueries::SequenceList() const
{
    const bool hidden = !m_server.show_system;
    if (IsAtLeast(7, 3))
        return std::string("SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n "
                           "on c.relnamespace = n.oid WHERE c.relkind='S' AND pg_catalog.pg_table_is_visible(c.oid) ")
            + (hidden ? "AND n.nspname NOT LIKE 'pg_%' " : "") + "ORDER BY c.relname";
    return std::string("select relname from pg_class where (relkind='S') ")
        + (hidden ? "and (relname not like 'pg_%') " : "") + "order by relname";
}

// Names an aggregate with its argument type, as in "sum(int4)", without the blank that
// FunctionList puts before the parenthesis. AggregateSheet wants the name and the OID of that
// type, which AggregateTypeOid finds.
std::string CPgCatalogQueries::AggregateList() const
{
    const bool hidden = !m_server.show_system;
    if (IsAtLeast(7, 3)) {
        // From 8.2 an aggregate may take several arguments (or none), whose vector
        // does not read as one OID; only one-argument aggregates have this name form.
        const char* argument = At(*this, kV82)
            ? "p.pronargs = 1 AND t.oid=p.proargtypes[0]"
            : "t.oid=pg_catalog.oidin(pg_catalog.oidvectorout(p.proargtypes))";
        std::string sql = std::string("SELECT p.proname || '(' || t.typname || ')' FROM pg_catalog.pg_aggregate a,"
                                      "pg_catalog.pg_proc p,pg_catalog.pg_type t WHERE a.aggfnoid=p.oid AND "
                                      "pg_catalog.pg_type_is_visible(t.oid) AND ")
            + argument + " AND pg_catalog.pg_function_is_visible(p.oid) ";
        // System aggregates are left out by OID here, not by schema as in FunctionList.
        // SystemOidLimit yields either a number or a sub-select in parentheses, and both fit after
        // the > sign.
        if (hidden)
            sql += "AND p.oid > " + SystemOidLimit() + " ";
        return sql + "ORDER BY p.proname || '(' || t.typname || ')'";
    }
    // These servers keep the name and the argument type in pg_aggregate itself, so no join with
    // pg_proc is needed. The join with pg_type leaves out aggregates whose aggbasetype is 0, which
    // have no type name to show.
    std::string sql = "select a.aggname || '(' || t.typname || ')' from pg_aggregate a,pg_type t where "
                      "a.aggbasetype = t.oid and t.typtype = 'b' ";
    if (hidden) {
        if (IsAtLeast(7, 1))
            sql += "and a.oid>(select datlastsysoid from pg_database where datname='" + Literal(m_server.dbname)
                + "') ";
        else
            sql += "and a.oid>(SELECT oid FROM pg_database WHERE datname ='template1') ";
    }
    return sql + "order by  a.aggname || '(' || t.typname || ')'";
}

// Joins three selects, one for each operator form, into one list with the result type in front:
// "(int4)(int4 + int4)" for a binary operator, "(int4)(- int4)" for a prefix one and
// "(numeric)(int8 !)" for a postfix one. The types belong to the name because one symbol can stand
// for many operators.
std::string CPgCatalogQueries::OperatorList() const
{
    const bool v73 = IsAtLeast(7, 3);
    const bool hidden = !m_server.show_system;
    // Built once and added to each branch, because a WHERE condition covers only its own select of
    // a union. It stays empty when system operators are shown.
    std::string userTest;
    if (hidden) {
        if (v73)
            userTest = " AND o.oid>" + SystemOidLimit();
        else if (IsAtLeast(7, 1))
            userTest = " and o.oid>(select datlastsysoid from pg_database where datname='" + Literal(m_server.dbname)
                + "')";
        else
            userTest = " and o.oid>(select oid from pg_database where datname ='template1')";
    }
    // One select of the union. A unary operator has 0 as the type of its missing operand, which
    // matches no pg_type row, so joining that side as well would lose the operator; left and right
    // prevent this.
    struct Branch {
        const char* text;  // the name form
        const char* kind;  // oprkind
        bool left, right;  // which operand types are joined
    };
    // The kind letter tells the side on which the operator stands, not the side of its operand.
    // 'l' is a prefix operator, so its right operand type is joined; 'r' is a postfix one and
    // joins the left type.
    const Branch branches[] = {
        {"'(' || tret.typname || ')(' || tl.typname || ' ' || o.oprname || ' ' || tr.typname || ')'", "b", true, true},
        {"'(' || tret.typname || ')(' || o.oprname || ' ' || tr.typname || ')'", "l", false, true},
        {"'(' || tret.typname || ')(' || tl.typname || ' ' || o.oprname || ')'", "r", true, false},
    };
    const std::string opTable = v73 ? "pg_catalog.pg_operator" : "pg_operator";
    const std::string typeTable = v73 ? "pg_catalog.pg_type" : "pg_type";
    std::string sql;
    for (const Branch& b : branches) {
        // UNION ALL is enough: the branches ask for different oprkind values, so no operator can
        // come from two of them.
        if (!sql.empty())
            sql += v73 ? " UNION ALL " : " union all ";
        // For the 'l' branch from 7.3 on, the tables become pg_catalog.pg_operator
        // o,pg_catalog.pg_type tr,pg_catalog.pg_type tret. The result type is joined in each
        // branch, and the alias of an operand that is not there is left out together with its
        // condition below.
        sql += std::string(v73 ? "SELECT " : "select ") + b.text
            + (v73 ? " AS fld,o.oprkind AS kind FROM " : " as fld,o.oprkind as kind from ") + opTable + " o," + (b.left ? typeTable + " tl," : "") + (b.right ? typeTable + " tr," : "") + typeTable
            + " tret " + (v73 ? "WHERE" : "where") + " o.oprkind='" + b.kind + "'";
        const char* andWord = v73 ? " AND " : " and ";
        if (b.left)
            sql += std::string(andWord) + "o.oprleft=tl.oid";
        if (b.right)
            sql += std::string(andWord) + "o.oprright=tr.oid";
        sql += std::string(andWord) + "o.oprresult=tret.oid";
        if (v73)
            sql += " AND pg_catalog.pg_operator_is_visible(o.oid)";
        sql += userTest;
    }
    // This sort applies to the whole union and therefore uses the output names given in the
    // branches. Binary operators ('b') come first, then prefix ('l'), then postfix ('r').
    return sql + (v73 ? " ORDER BY kind,fld" : " order by kind, fld");
}

std::string CPgCatalogQueries::LargeObjectList() const
{
    // From 9.0 only the owner of a large object may read its data pages; the
    // metadata catalogue lists every object, empty ones included.
    if (At(*this, kV90))
        return "select oid from pg_catalog.pg_largeobject_metadata order by oid";
    // pg_largeobject holds one row for each data page, so distinct reduces an object of several
    // pages to one line.
    if (IsAtLeast(7, 3))
        return "select distinct loid from pg_catalog.pg_largeobject order by loid";
    if (IsAtLeast(7, 1))
        return "select distinct loid from pg_largeobject order by loid";
    // Before 7.1 a large object is a relation of its own with relkind 'l'. This list therefore
    // gives relation names and not OIDs, and LargeObjectSheet searches by relname on the same
    // versions.
    return "select relname from pg_class where relkind = 'l' order by relname";
}

// Shows a server process as "1234 (app using sales)", made of process ID, user and database, which
// ProcessSheet takes as three arguments. In SQL a null part makes the whole || text null, hence
// the tests for null in the first form.
std::string CPgCatalogQueries::ProcessList() const
{
    if (At(*this, kV92))
        // Background processes have no user or database and cannot be shown.
        return "select pid || ' (' || usename || ' using ' || datname || ')' from pg_catalog.pg_stat_activity "
               "where usename is not null and datname is not null order by pid,usename,datname";
    if (IsAtLeast(7, 3))
        return "select procpid || ' (' || usename || ' using ' || datname || ')' from pg_catalog.pg_stat_activity "
               "order by procpid,usename,datname";
    if (IsAtLeast(7, 2))
        return "select procpid || ' (' || usename || ' using ' || datname || ')' from pg_stat_activity order by "
               "procpid,usename,datname";
    return std::string();
}

// ---- columns and indexes --------------------------------------------------------------

std::string CPgCatalogQueries::ColumnList(std::string_view table) const
{
    // All forms return the same eight columns in the same order: name, type, length, not null,
    // default, type modifier, number, description. A change to one must be made in the others too.
    // attnum > 0 leaves out system columns such as ctid. A column dropped on 7.3 or later has type
    // 0 and falls out through the join with pg_type.
    const std::string name = Literal(table);
    // adsrc kept the text of the default as it was written and was dropped later;
    // the stored expression reads back as the server would show it now.
    const char* defval = At(*this, kV74) ? "pg_catalog.pg_get_expr(d.adbin,d.adrelid) as defval"
                                                 : "d.adsrc as defval";
    if (IsAtLeast(7, 3))
        return std::string("SELECT a.attname,t.typname,a.attlen,a.attnotnull,") + defval
            + ",a.atttypmod,a.attnum as fldnum,e.description FROM pg_catalog.pg_class c,pg_catalog.pg_type t,"
              "pg_catalog.pg_attribute a left join pg_attrdef d on (a.attrelid=d.adrelid and a.attnum=d.adnum) "
              "left join pg_description e on (a.attrelid=e.objoid and a.attnum=e.objsubid) WHERE (c.relname='"
            + name
            + "') AND (c.oid=a.attrelid) AND (a.atttypid=t.oid) AND a.attnum > 0 AND "
              "pg_catalog.pg_table_is_visible(c.oid) ORDER BY fldnum";
    // The outer joins keep columns that have no default or no description; inner joins would drop
    // them from the list. objsubid holds the column number, so a comment is matched to its own
    // column.
    if (IsAtLeast(7, 2))
        return "SELECT a.attname,t.typname,a.attlen,a.attnotnull,d.adsrc as defval,a.atttypmod,a.attnum as "
               "fldnum,e.description FROM pg_class c,pg_type t,pg_attribute a left join pg_attrdef d on "
               "(a.attrelid=d.adrelid and a.attnum=d.adnum) left join pg_description e on (a.attrelid=e.objoid "
               "and a.attnum=e.objsubid) WHERE (c.relname='"
            + name + "') AND (c.oid=a.attrelid) AND (a.atttypid=t.oid) AND a.attnum > 0 ORDER BY fldnum";
    // Done without outer joins: the first half takes columns with no default and puts an empty
    // text in its place, the second takes those with one from pg_attrdef. atthasdef puts a column
    // into just one half, and the final ORDER BY restores the column order across both.
    return "SELECT a.attname,t.typname,a.attlen,a.attnotnull,''::text as defval,a.atttypmod,a.attnum as "
           "fldnum,obj_description(a.oid) FROM pg_class c,pg_attribute a,pg_type t WHERE (c.relname='"
        + name
        + "') AND (c.oid=a.attrelid) AND (a.atttypid=t.oid) AND a.attnum > 0 and a.atthasdef='f' UNION ALL "
          "SELECT a.attname,t.typname,a.attlen,a.attnotnull,d.adsrc as defval,a.atttypmod,a.attnum as "
          "fldnum,obj_description(a.oid) FROM pg_class c,pg_attribute a,pg_type t,pg_attrdef d WHERE "
          "(c.relname='"
        + name
        + "') AND (c.oid=a.attrelid) AND (a.atttypid=t.oid) AND (a.attrelid=d.adrelid) AND (a.attnum=d.adnum) "
          "AND a.attnum > 0 AND a.atthasdef='t' ORDER BY fldnum";
}

// Returns the columns of the table, not of one index, so that the numbers in indkey from IndexList
// can be turned into names. With a = 1, b = 2 and c = 3, the key "3 1" reads c, a. System columns,
// whose numbers are negative, are kept, so a key on one of them can be named too.
std::string CPgCatalogQueries::IndexColumnNames(std::string_view table) const
{
    if (IsAtLeast(7, 3))
        return "SELECT a.attname,a.attnum FROM pg_catalog.pg_attribute a,pg_catalog.pg_class c WHERE a.attrelid "
               "= c.oid AND pg_catalog.pg_table_is_visible(c.oid) AND c.relname = '"
            + Literal(table) + "' ORDER BY a.attnum";
    return "select a.attname,a.attnum from pg_attribute a,pg_class c where a.attrelid = c.oid and c.relname = '"
        + Literal(table) + "' order by a.attnum";
}

// indkey comes back as column numbers in key order with blanks between them; a 0 marks an
// expression, which has no column name. Table and index are both pg_class rows, hence the aliases
// c for the table and ci for the index.
std::string CPgCatalogQueries::IndexList(std::string_view table) const
{
    if (IsAtLeast(7, 3))
        return "SELECT ci.relname,i.indisunique,i.indisprimary,i.indkey,i.indrelid FROM pg_catalog.pg_index i,"
               "pg_catalog.pg_class c,pg_catalog.pg_class ci WHERE i.indrelid = c.oid AND i.indexrelid = ci.oid "
               "AND pg_catalog.pg_table_is_visible(c.oid) AND pg_catalog.pg_table_is_visible(ci.oid) AND "
               "c.relname = '"
            + Literal(table) + "'";
    return "select ci.relname,i.indisunique,i.indisprimary,i.indkey,i.indrelid from pg_index i,pg_class c,"
           "pg_class ci where i.indrelid = c.oid and i.indexrelid = ci.oid and c.relname = '"
        + Literal(table) + "'";
}

// ---- lookups ----------------------------------------------------------------------------

std::string CPgCatalogQueries::Lookup(LookupKind kind, std::string_view oid) const
{
    // A kind without a case below would leave head empty and the result would be just the quoted
    // OID, which is no statement, so a new kind needs its own head. Each head ends right before
    // the value.
    const char* head = "";
    switch (kind) {
    case LOOKUP_RELNAME: head = "select relname from pg_class where oid = "; break;
    case LOOKUP_TYPNAME: head = "select typname from pg_type where oid = "; break;
    case LOOKUP_OPRNAME: head = "select oprname from pg_operator where oid = "; break;
    // Users are found by usesysid, the number that owner columns such as relowner hold, and not by
    // an OID column.
    case LOOKUP_USENAME: head = "select usename from pg_user where usesysid = "; break;
    case LOOKUP_PRONAME: head = "select proname from pg_proc where oid = "; break;
    case LOOKUP_OPCNAME: head = "select opcname from pg_opclass where oid = "; break;
    }
    return head + Quoted(oid);
}

// ---- property sheets ----------------------------------------------------------------------

std::string CPgCatalogQueries::TableSheet(std::string_view name) const
{
    // The left joins keep the table's row even when its owner or schema is not found, with null in
    // that place. The schema name is added as a fifth column; the older form has only four, so a
    // reader must check the version before using it.
    if (IsAtLeast(7, 3))
        return "SELECT u.usename,c.oid,c.relacl,obj_description(c.oid),n.nspname FROM pg_catalog.pg_class c left "
               "join pg_catalog.pg_user u on c.relowner = u.usesysid left join pg_catalog.pg_namespace n on "
               "c.relnamespace = n.oid WHERE pg_catalog.pg_table_is_visible(c.oid) and c.relname = '"
            + Literal(name) + "'";
    return "select u.usename,c.oid,c.relacl,obj_description(c.oid) from pg_class c,pg_user u where c.relowner = "
           "u.usesysid and c.relname = '"
        + Literal(name) + "'";
}

// Lists the tables that this one inherits from, in the order of inhseqno, which is the order in
// which the parents were declared. A table without parents gives no rows.
std::string CPgCatalogQueries::TableParents(std::string_view oid) const
{
    if (IsAtLeast(7, 3))
        return "SELECT c.relname FROM pg_catalog.pg_inherits i,pg_catalog.pg_class c WHERE "
               "pg_catalog.pg_table_is_visible(c.oid) AND i.inhparent = c.oid AND i.inhrelid="
            + Quoted(oid) + " ORDER BY i.inhseqno";
    // The child column has two spellings among these old servers. The version does not decide
    // between them here; the has_inhrelid flag does, so it must be set before this is called.
    return std::string("select c.relname from pg_inherits i,pg_class c where i.inhparent = c.oid and i.")
        + (m_server.has_inhrelid ? "inhrelid=" : "inhrel=") + Quoted(oid) + " order by i.inhseqno";
}

std::string CPgCatalogQueries::ViewSource(std::string_view name) const
{
    // From 7.4 the function's text argument is parsed as a (qualified, case-folded)
    // name, so the view is found by its OID instead.
    if (At(*this, kV74))
        return "SELECT pg_catalog.pg_get_viewdef(c.oid) FROM pg_catalog.pg_class c WHERE "
               "pg_catalog.pg_table_is_visible(c.oid) AND c.relname ='"
            + Literal(name) + "'";
    // The name is the function's argument here, not a value compared with relname, so visibility
    // is left to the server function.
    if (IsAtLeast(7, 3))
        return "select pg_catalog.pg_get_viewdef('" + Literal(name) + "')";
    return "select pg_get_viewdef('" + Literal(name) + "')";
}

// The first three columns are the same in both forms, and the schema name follows as a fourth from
// 7.3 on. The definition itself is not among them; ViewSource reads it.
std::string CPgCatalogQueries::ViewSheet(std::string_view name) const
{
    if (IsAtLeast(7, 3))
        return "SELECT c.oid,c.relacl,pg_catalog.obj_description(c.oid),n.nspname FROM pg_catalog.pg_class c left "
               "join pg_catalog.pg_namespace n on c.relnamespace = n.oid WHERE pg_table_is_visible(c.oid) AND "
               "c.relname ='"
            + Literal(name) + "'";
    return "select oid,relacl,obj_description(oid) from pg_class where relname ='" + Literal(name) + "'";
}

// The owner comes back as a number, which the LOOKUP_USENAME query can turn into a name. The OID
// in the first column is what IndexSource and IndexDetail need, so this query runs before them.
std::string CPgCatalogQueries::IndexSheet(std::string_view name) const
{
    if (IsAtLeast(7, 3))
        return "SELECT c.oid,c.relowner,pg_catalog.obj_description(c.oid),n.nspname FROM pg_catalog.pg_class c "
               "left join pg_catalog.pg_namespace n on c.relnamespace = n.oid WHERE "
               "pg_catalog.pg_table_is_visible(c.oid) AND c.relname = '"
            + Literal(name) + "'";
    return "select oid,relowner,obj_description(oid) from pg_class where relname = '" + Literal(name) + "'";
}

// Takes the index's own OID, not that of its table. The quoted literal is read as an OID because
// the function's parameter has that type.
std::string CPgCatalogQueries::IndexSource(std::string_view oid) const
{
    if (IsAtLeast(7, 3))
        return "select pg_catalog.pg_get_indexdef(" + Quoted(oid) + ")";
    return "select pg_get_indexdef(" + Quoted(oid) + ")";
}

// The column layout depends on the version: nine columns from 7.3 on, eight on 7.2 without the
// predicate, and ten before that, where indislossy and indhaskeytype push the later ones back by
// two. Code that reads by position must make the same distinctions.
std::string CPgCatalogQueries::IndexDetail(std::string_view oid) const
{
    // The later form keeps the nine places of the 7.3 one: the expression text stands where
    // indproc was, and a constant 0 fills the place of indreference, so the predicate stays ninth.
    if (At(*this, kV74))
        // indproc and indreference are gone; the expressions and the predicate
        // read back as text.
        return "select indrelid,pg_catalog.pg_get_expr(indexprs,indrelid),indkey,indclass,indisclustered,"
               "indisunique,indisprimary,0,pg_catalog.pg_get_expr(indpred,indrelid) from pg_catalog.pg_index "
               "where indexrelid ="
            + Number(oid);
    if (IsAtLeast(7, 3))
        return "select indrelid,indproc,indkey,indclass,indisclustered,indisunique,indisprimary,indreference,"
               "indpred from pg_index where indexrelid ="
            + Number(oid);
    if (IsAtLeast(7, 2))
        return "select indrelid,indproc,indkey,indclass,indisclustered,indisunique,indisprimary,indreference "
               "from pg_index where indexrelid ="
            + Quoted(oid);
    return "select indrelid,indproc,indkey,indclass,indisclustered,indislossy,indhaskeytype,indisunique,"
           "indisprimary,indreference from pg_index where indexrelid ="
        + Quoted(oid);
}

// Finds the name of one key column from the table's OID and one number out of indkey. Number lets
// a negative system column through as a quoted literal, for instance attnum='-2'.
std::string CPgCatalogQueries::IndexColumnName(std::string_view indrelid, std::string_view attnum) const
{
    const std::string rel = IsAtLeast(7, 3) ? Number(indrelid) : Quoted(indrelid);
    return "select attname from pg_attribute where attrelid = " + rel + " and attnum=" + Number(attnum);
}

// Name and argument types together single out one overload. The types are compared as text, so
// they must be written just as oidvectortypes prints them, separators and blanks included, for
// example "integer, text"; the part between the parentheses in FunctionList has that form.
std::string CPgCatalogQueries::FunctionSheet(std::string_view name, std::string_view arguments) const
{
    // From 11 on prokind = 'a' yields the same true or false that proisagg gave, in the same
    // place, so the columns after it do not move.
    if (IsAtLeast(7, 3))
        return std::string("SELECT u.usename,l.lanname,p.pronargs,p.prorettype,p.proretset,p.proargtypes,p.probin,"
                           "p.prosrc,p.oid,pg_catalog.obj_description(p.oid),p.proisstrict,n.nspname,")
            + (At(*this, kV11) ? "p.prokind = 'a'" : "p.proisagg")
            + ",p.prosecdef,p.provolatile,p.proacl FROM pg_catalog.pg_proc p left join pg_catalog.pg_namespace n "
              "on p.pronamespace = n.oid left join pg_catalog.pg_user u on p.proowner = u.usesysid left join "
              "pg_catalog.pg_language l on p.prolang = l.oid WHERE pg_function_is_visible(p.oid) AND p.proname = '"
            + Literal(name) + "' AND pg_catalog.oidvectortypes(p.proargtypes)='" + Literal(arguments) + "'";
    // The older layout has two more flags after the language name, which moves the later columns
    // compared with 7.3. proisstrict is added at the end so that the columns before it are the
    // same on 7.0 and 7.1.
    return std::string("SELECT u.usename,l.lanname,p.proistrusted,p.proiscachable,p.pronargs,p.prorettype,"
                       "p.proretset,p.proargtypes,p.probin,p.prosrc,p.oid,obj_description(p.oid)")
        + (IsAtLeast(7, 1) ? ",p.proisstrict" : "")
        + " from pg_proc p,pg_user u,pg_language l where p.proowner = u.usesysid and p.prolang = l.oid and "
          "p.proname = '"
        + Literal(name) + "' and " + m_server.oidvector_func + "(p.proargtypes)='" + Literal(arguments) + "'";
}

// The two forms differ in more than added columns: typprtlen, typreceive and typsend stand between
// the others in the old one, so the same position means different things on either side of 7.3.
// typstorage is appended last for 7.1 and 7.2.
std::string CPgCatalogQueries::TypeSheet(std::string_view name) const
{
    if (IsAtLeast(7, 3))
        return "SELECT t.typowner,t.typlen,t.typbyval,t.typtype,t.typisdefined,t.typdelim,t.typrelid,t.typelem,"
               "t.typinput,t.typoutput,t.typalign,t.typdefault,t.oid,pg_catalog.obj_description(t.oid),"
               "t.typstorage,n.nspname,t.typnotnull,t.typbasetype,t.typtypmod,t.typndims,t.typdefaultbin FROM "
               "pg_catalog.pg_type t left join pg_catalog.pg_namespace n on t.typnamespace = n.oid WHERE "
               "pg_type_is_visible(t.oid) AND t.typname = '"
            + Literal(name) + "'";
    return std::string("select typowner,typlen,typprtlen,typbyval,typtype,typisdefined,typdelim,typrelid,typelem,"
                       "typinput,typoutput,typreceive,typsend,typalign,typdefault,oid,obj_description(oid)")
        + (IsAtLeast(7, 1) ? ",typstorage" : "") + " from pg_type where typname = '" + Literal(name) + "'";
}

std::string CPgCatalogQueries::TriggerSheet(std::string_view trigger, std::string_view table) const
{
    // Shared by all forms: it starts inside the literal that each of them opens with t.tgname = '
    // and closes it. The table is part of the search because two tables may have triggers of the
    // same name.
    const std::string tail = Literal(trigger) + "' and c.relname ='" + Literal(table) + "'";
    if (IsAtLeast(7, 3)) {
        // From 8.3 tgenabled tells when the trigger fires ('D' never); from 9.0 the
        // constraint of a trigger is a pg_constraint row.
        const bool roles = At(*this, kV90);
        // The comparison turns the letter codes of 8.3 back into the boolean that older servers
        // store, so readers of this column see one type on all versions from 7.3 on.
        const char* enabled = At(*this, kV83) ? "(t.tgenabled <> 'D')" : "t.tgenabled";
        return std::string("SELECT c.relname,p.proname,t.tgtype,") + enabled + ","
            + (roles ? "(t.tgconstraint <> 0),COALESCE(k.conname,'')" : "t.tgisconstraint,t.tgconstrname")
            + ",t.tgconstrrelid,t.tgdeferrable,t.tginitdeferred,t.tgnargs,t.tgattr,t.tgargs,t.oid,"
              "pg_catalog.obj_description(t.oid) FROM pg_catalog.pg_trigger t left join pg_catalog.pg_proc p on "
              "t.tgfoid = p.oid left join pg_catalog.pg_class c on t.tgrelid = c.oid "
            + (roles ? "left join pg_catalog.pg_constraint k on t.tgconstraint = k.oid " : "")
            + "WHERE pg_table_is_visible(c.oid) AND pg_function_is_visible(p.oid) AND t.tgname = '" + tail;
    }
    // The flag, not the version, tells whether these servers have the constraint columns. Asking
    // for them where they are missing would make the whole query fail.
    if (m_server.has_tgisconstraint)
        return "select c.relname,p.proname,t.tgtype,t.tgenabled,t.tgisconstraint,t.tgconstrname,t.tgconstrrelid,"
               "t.tgdeferrable,t.tginitdeferred,t.tgnargs,t.tgattr,t.tgargs,t.oid,obj_description(t.oid) from "
               "pg_trigger t,pg_proc p,pg_class c where t.tgfoid = p.oid and t.tgrelid = c.oid and t.tgname = '"
            + tail;
    // Constants fill the six places from tgenabled to tginitdeferred, with '0' for the OID of the
    // constraint's table, so that tgnargs and the columns after it keep their positions.
    return "select c.relname,p.proname,t.tgtype,'','','','0','','',t.tgnargs,t.tgattr,t.tgargs,t.oid,"
           "obj_description(t.oid) from pg_trigger t,pg_proc p,pg_class c where t.tgfoid = p.oid and t.tgrelid = "
           "c.oid and t.tgname = '"
        + tail;
}

std::string CPgCatalogQueries::SequenceSheet(std::string_view name) const
{
    // The sequence is read as a table: its name goes in as a quoted identifier.
    const std::string from = Identifier(name);
    // From 10 on the sequence relation itself holds only its state, last_value and is_called; the
    // limits come from pg_sequence by OID. All three forms return the same eleven columns in the
    // same order. The name is used twice, as an identifier after FROM and as a literal in the
    // WHERE.
    if (At(*this, kV10))
        return "SELECT s.last_value,q.seqincrement,q.seqmin,q.seqmax,u.usename,c.oid,c.relacl,"
               "pg_catalog.obj_description(c.oid),q.seqcache,q.seqcycle,s.is_called FROM "
            + from
            + " s,pg_catalog.pg_class c left join pg_catalog.pg_sequence q on q.seqrelid = c.oid left join "
              "pg_catalog.pg_user u on c.relowner = u.usesysid WHERE c.relkind='S' AND "
              "pg_catalog.pg_table_is_visible(c.oid) AND c.relname='"
            + Literal(name) + "'";
    // Here the sequence's own row carries its name, and joining sequence_name with relname leads
    // to the owner, the OID and the privileges in pg_class.
    if (IsAtLeast(7, 3))
        return "SELECT s.last_value,s.increment_by,s.min_value,s.max_value,u.usename,c.oid,c.relacl,"
               "pg_catalog.obj_description(c.oid),s.cache_value,s.is_cycled,s.is_called FROM "
            + from
            + " s left join pg_catalog.pg_class c on s.sequence_name = c.relname left join pg_catalog.pg_user u on "
              "c.relowner = u.usesysid WHERE pg_table_is_visible(c.oid)";
    return "SELECT s.last_value,s.increment_by,s.min_value,s.max_value,u.usename,c.oid,c.relacl,"
           "obj_description(c.oid),s.cache_value,s.is_cycled,s.is_called FROM "
        + from + " s,pg_class c,pg_user u where s.sequence_name = c.relname and c.relowner = u.usesysid";
}

// Both forms return six columns. From 9.5 on an empty text takes the place of usecatupd; the last
// column is useconfig from 7.3 on but usetrace before, so only the first five mean the same on all
// versions. The expiry time is cut to a date.
std::string CPgCatalogQueries::UserSheet(std::string_view name) const
{
    if (IsAtLeast(7, 3))
        return std::string("SELECT usecreatedb,usesuper,") + (At(*this, kV95) ? "''::text" : "usecatupd")
            + ",pg_catalog.date(valuntil),usesysid,useconfig FROM pg_catalog.pg_user WHERE usename = '"
            + Literal(name) + "'";
    return "select usecreatedb,usesuper,usecatupd,date(valuntil),usesysid,usetrace from pg_user where usename = '"
        + Literal(name) + "'";
}

// Before 7.2 the OID comes first and moves the other two columns back by one. grolist is an array
// of user numbers, not names; LOOKUP_USENAME can resolve them singly.
std::string CPgCatalogQueries::GroupSheet(std::string_view name) const
{
    if (IsAtLeast(7, 3))
        return "select grosysid,grolist from pg_catalog.pg_group where groname ='" + Literal(name) + "'";
    if (IsAtLeast(7, 2))
        return "select grosysid,grolist from pg_group where groname ='" + Literal(name) + "'";
    return "select oid,grosysid,grolist from pg_group where groname ='" + Literal(name) + "'";
}

// First step of opening an aggregate: for "sum(int4)" the type is int4, and the OID found here
// goes to AggregateSheet as typeOid.
std::string CPgCatalogQueries::AggregateTypeOid(std::string_view type) const
{
    return "select oid from pg_type where typname ='" + Literal(type) + "'";
}

// Expects the OID and not the name of the argument type. From 7.3 on proargtypes is a vector of
// OIDs, and a vector of one reads like a single number, so '23' matches an aggregate over int4
// alone.
std::string CPgCatalogQueries::AggregateSheet(std::string_view name, std::string_view typeOid) const
{
    // An aggregate need not have a final function. The left join, the "is null" test and the 0 for
    // the missing result type keep such aggregates in the result; a plain join would make their
    // sheet empty.
    if (IsAtLeast(7, 3))
        return "SELECT p.proowner,pt.proname,pf.proname,pt.prorettype,COALESCE(pf.prorettype,0),a.agginitval,p.oid,"
               "pg_catalog.obj_description(p.oid) FROM pg_catalog.pg_aggregate a left join pg_catalog.pg_proc pf "
               "on (a.aggfinalfn=pf.oid),pg_catalog.pg_proc p,pg_catalog.pg_proc pt WHERE a.aggfnoid=p.oid AND "
               "pg_catalog.pg_function_is_visible(p.oid) AND a.aggtransfn=pt.oid AND "
               "pg_catalog.pg_function_is_visible(pt.oid) AND (pf.oid is null or "
               "pg_catalog.pg_function_is_visible(pf.oid)) AND p.proname='"
            + Literal(name) + "' AND p.proargtypes='" + Literal(typeOid) + "'";
    if (IsAtLeast(7, 1))
        return "select aggowner,aggtransfn,aggfinalfn,aggtranstype,aggfinaltype,agginitval,oid,obj_description(oid) "
               "from pg_aggregate where aggname = '"
            + Literal(name) + "' and aggbasetype =" + Number(typeOid);
    // Before 7.1 an aggregate has two transition functions, each with its type and start value, so
    // this form has eleven columns where the later ones have eight.
    return "select aggowner,aggtransfn1,aggtransfn2,aggfinalfn,aggtranstype1,aggtranstype2,aggfinaltype,"
           "agginitval1,agginitval2,oid,obj_description(oid) from pg_aggregate where aggname = '"
        + Literal(name) + "' and aggbasetype =" + Number(typeOid);
}

// Built-in languages have 0 as their handler, and a validator may be missing too. The case
// expressions accept a 0 without asking whether that function is visible; otherwise those
// languages would give no row.
std::string CPgCatalogQueries::LanguageSheet(std::string_view name) const
{
    if (IsAtLeast(7, 3))
        return "SELECT l.lanispl,l.lanpltrusted,v.proname,p.proname,l.oid,l.lanacl FROM pg_catalog.pg_language l left "
               "join pg_catalog.pg_proc p on l.lanplcallfoid = p.oid left join pg_catalog.pg_proc v on "
               "l.lanvalidator = v.oid WHERE (case l.lanplcallfoid when 0 then 'true' else "
               "pg_function_is_visible(l.lanplcallfoid) end) AND (case l.lanvalidator when 0 then 'true' else "
               "pg_function_is_visible(l.lanvalidator) end) AND l.lanname = '"
            + Literal(name) + "'";
    // The same problem solved without outer joins: one half finds languages without a handler, the
    // other those with one. name('') gives the first half a handler column of the same type, as
    // the union requires.
    return "(select lanispl,lanpltrusted,lancompiler,name(''),oid from pg_language where lanplcallfoid = 0 and "
           "lanname = '"
        + Literal(name)
        + "') union all (select l.lanispl,l.lanpltrusted,l.lancompiler,p.proname,l.oid from pg_language l,pg_proc "
          "p where l.lanplcallfoid = p.oid and lanname = '"
        + Literal(name) + "')";
}

// Used for an operator's result type and for each operand it has; the OIDs found are what
// OperatorSheet compares.
std::string CPgCatalogQueries::OperatorTypeOid(std::string_view type) const
{
    return std::string(IsAtLeast(7, 3) ? "select oid from pg_catalog.pg_type where typname = '"
                                       : "select oid from pg_type where typname = '")
        + Literal(type) + "'";
}

// The symbol alone is not enough, so the result and both operand types are compared too.
// PostgreSQL stores 0 for the operand that a unary operator lacks: for "(int4)(- int4)" leftOid
// must be 0, or no row is found.
std::string CPgCatalogQueries::OperatorSheet(std::string_view op, std::string_view resultOid,
                                             std::string_view leftOid, std::string_view rightOid) const
{
    const std::string tail = Literal(op) + "' AND o.oprresult = " + Number(resultOid) + " AND o.oprleft = "
        + Number(leftOid) + " AND o.oprright = " + Number(rightOid);
    if (IsAtLeast(7, 3)) {
        // The four sort and comparison operators left pg_operator in 8.3.
        const char* sortOps = At(*this, kV83) ? "0,0" : "o.oprlsortop,o.oprrsortop";
        // These two stand after the schema name, apart from the sort operators before the OID.
        // Each pair is replaced by exactly two zeros, so no column changes its place from 8.3 on.
        const char* cmpOps = At(*this, kV83) ? "0,0" : "o.oprltcmpop,o.oprgtcmpop";
        return std::string("SELECT u.usename,o.oprcanhash,o.oprcode,o.oprrest,o.oprjoin,o.oprcom,o.oprnegate,")
            + sortOps + ",o.oid,n.nspname," + cmpOps
            + " FROM pg_catalog.pg_operator o left join pg_catalog.pg_namespace n on o.oprnamespace = n.oid,"
              "pg_catalog.pg_user u WHERE pg_catalog.pg_operator_is_visible(o.oid) AND o.oprname='"
            + tail + " AND u.usesysid = o.oprowner";
    }
    // The old layout has oprprec and oprisleft after the owner, so the later columns stand two
    // places further back than in the 7.3 form, and there is no schema name.
    return "select u.usename,o.oprprec,o.oprisleft,o.oprcanhash,o.oprcode,o.oprrest,o.oprjoin,o.oprcom,"
           "o.oprnegate,o.oprlsortop,o.oprrsortop,o.oid from pg_operator o,pg_user u where o.oprname='"
        + Literal(op) + "' and o.oprresult = " + Number(resultOid) + " and o.oprleft = " + Number(leftOid)
        + " and o.oprright = " + Number(rightOid) + " and u.usesysid = o.oprowner";
}

// Reads the comment on the function behind the operator, not one on the operator itself. Which
// argument counts depends on the version: operatorOid from 8.0 on, oprcode before, so callers pass
// both.
std::string CPgCatalogQueries::OperatorComment(std::string_view oprcode, std::string_view operatorOid) const
{
    // regproctooid is gone from 8.0; the operator's own row names its function.
    if (At(*this, kV80))
        return "select pg_catalog.obj_description(oprcode::oid,'pg_proc') from pg_catalog.pg_operator where oid = "
            + Quoted(operatorOid);
    return "select obj_description(regproctooid('" + Literal(oprcode) + "'))";
}

std::string CPgCatalogQueries::RuleSheet(std::string_view name) const
{
    // From 7.3 on the definition is asked for by the rule's OID, before by its name. The six
    // result columns are the same in both forms.
    if (IsAtLeast(7, 3))
        return "SELECT pg_catalog.pg_get_ruledef(r.oid),r.oid,pg_catalog.obj_description(r.oid),c.relname,r.ev_type,"
               "r.is_instead FROM pg_catalog.pg_rewrite r,pg_catalog.pg_class c WHERE c.oid = r.ev_class AND "
               "r.rulename = '"
            + Literal(name) + "'";
    return "SELECT pg_get_ruledef(r.rulename),r.oid,obj_description(r.oid),c.relname,r.ev_type,r.is_instead FROM "
           "pg_rewrite r,pg_class c WHERE c.oid = r.ev_class AND r.rulename = '"
        + Literal(name) + "'";
}

// name is the text that LargeObjectList returned: an OID from 7.1 on, a relation name before. The
// later forms return the description alone, while the oldest has it as the third column after OID
// and owner.
std::string CPgCatalogQueries::LargeObjectSheet(std::string_view name) const
{
    if (IsAtLeast(7, 3))
        return "select pg_catalog.obj_description('" + Literal(name) + "')";
    if (IsAtLeast(7, 1))
        return "select obj_description('" + Literal(name) + "')";
    return "select oid,relowner,obj_description(oid) from pg_class where relname ='" + Literal(name) + "'";
}

// Puts the select list together in groups that are only ever added at the end: five columns on
// 7.0, eight on 7.1, ten on 7.2 and twelve from 7.3 on. A column that a later server dropped is
// replaced by an empty text, so each position keeps its meaning.
std::string CPgCatalogQueries::DatabaseSheet(std::string_view name) const
{
    const bool v73 = IsAtLeast(7, 3);
    // The encoding comes back as a name from 8.3 on but as the server's number before, so a reader
    // must still translate it on older servers.
    std::string sql = std::string("select oid,datdba,")
        + (At(*this, kV83) ? "pg_catalog.pg_encoding_to_char(encoding)" : "encoding") + ","
        + (At(*this, kV80) ? "''::text" : "datpath") + ","
        + (v73 ? "pg_catalog.obj_description(oid)" : "obj_description(oid)");
    if (IsAtLeast(7, 1))
        sql += std::string(",datistemplate,datallowconn,") + (At(*this, kV15) ? "''::text" : "datlastsysoid");
    if (IsAtLeast(7, 2))
        sql += std::string(",") + (At(*this, kV82) ? "''::text" : "datvacuumxid") + ",datfrozenxid";
    // From 9.0 on the settings are in a catalogue of their own; setrole = 0 takes those that apply
    // to the database for all roles. Without such a row the sub-select gives null, not a missing
    // database.
    if (v73)
        sql += std::string(",")
            + (At(*this, kV90) ? "(select s.setconfig from pg_catalog.pg_db_role_setting s where "
                                          "s.setdatabase = pg_database.oid and s.setrole = 0)"
                                        : "datconfig")
            + ",datacl";
    sql += v73 ? " from pg_catalog.pg_database where datname='" : " from pg_database where datname='";
    return sql + Literal(name) + "'";
}

std::string CPgCatalogQueries::ParameterSheet(std::string_view name) const
{
    // SHOW takes a name, not a literal: each dotted part goes in as a quoted identifier.
    std::string sql = "show ";
    // start marks the beginning of the current part. A name without a dot takes one pass, so
    // work_mem gives show "work_mem"; myext.level takes two and gives show "myext"."level".
    // Quoting the whole name at once would make the dot part of a single identifier.
    size_t start = 0;
    for (;;) {
        const size_t dot = name.find('.', start);
        // The last part has no dot after it and runs to the end of the name; the check for npos
        // keeps it out of the subtraction.
        sql += Identifier(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos)
            break;
        sql += '.';
        start = dot + 1;
    }
    return sql;
}

// Takes the three parts of a ProcessList entry. Comparing user and database as well as the process
// ID means that an ID since reused for another user or database gives no row instead of a
// stranger's statement.
std::string CPgCatalogQueries::ProcessSheet(std::string_view pid, std::string_view user,
                                            std::string_view database) const
{
    // Begins inside the literal that each form opens after pid= or procpid=, so only the name of
    // that column differs between them.
    const std::string tail = Literal(pid) + "' and datname='" + Literal(database) + "' and usename='"
        + Literal(user) + "'";
    if (At(*this, kV92))
        return "select datid,usesysid,query from pg_catalog.pg_stat_activity where pid='" + tail;
    if (IsAtLeast(7, 3))
        return "select datid,usesysid,current_query from pg_catalog.pg_stat_activity where procpid='" + tail;
    return "select datid,usesysid,current_query from pg_stat_activity where procpid='" + tail;
}

std::string CPgCatalogQueries::SchemaSheet(std::string_view name) const
{
    // An owner that is no login role (public's pg_database_owner) is not in pg_user.
    if (At(*this, kV14))
        return "select n.oid,pg_catalog.pg_get_userbyid(n.nspowner),n.nspacl from pg_catalog.pg_namespace n "
               "where n.nspname='"
            + Literal(name) + "'";
    // The names carry no pg_catalog prefix and there is no form for servers before 7.3, which have
    // no schemas; ObjectList offers none to choose there.
    return "select n.oid,u.usename,n.nspacl from pg_namespace n,pg_user u where n.nspowner = u.usesysid and "
           "n.nspname='"
        + Literal(name) + "'";
}

// ---- statistics ------------------------------------------------------------------------------

std::string CPgCatalogQueries::Statistics(int kind, std::string_view name) const
{
    // The statistics views are read from 7.2 on, so older servers get the same empty string as a
    // kind without counters.
    if (!IsAtLeast(7, 2))
        return std::string();
    const bool v73 = IsAtLeast(7, 3);
    // Each query starts from the object's own catalogue row and joins the counters from the left,
    // so an object without counters still gives one row, filled with nulls, and not an empty
    // result.
    switch (kind) {
    case OBJKIND_DATABASE:
        return "SELECT s.numbackends,s.xact_commit,s.xact_rollback,s.blks_read,s.blks_hit FROM pg_database d left "
               "join pg_stat_database s on d.oid=s.datid WHERE d.datname='"
            + Literal(name) + "'";
    case OBJKIND_TABLE: {
        // Fifteen counters, seven for rows and scans and eight for blocks, shared by both forms
        // below so that their order cannot drift apart. The blank at the end separates the list
        // from FROM.
        const std::string columns =
            "SELECT s.seq_scan,s.seq_tup_read,s.idx_scan,s.idx_tup_fetch,s.n_tup_ins,s.n_tup_upd,s.n_tup_del,"
            "io.heap_blks_read,io.heap_blks_hit,io.idx_blks_read,io.idx_blks_hit,io.toast_blks_read,"
            "io.toast_blks_hit,io.tidx_blks_read,io.tidx_blks_hit ";
        if (v73)
            return columns
                + "FROM pg_catalog.pg_class c left join pg_catalog.pg_stat_all_tables s on c.oid=s.relid left join "
                  "pg_catalog.pg_statio_all_tables io on c.oid=io.relid WHERE pg_catalog.pg_table_is_visible(c.oid) "
                  "AND c.relname ='"
                + Literal(name) + "'";
        return columns
            + "FROM pg_class c left join pg_stat_all_tables s on c.oid=s.relid left join pg_statio_all_tables io on "
              "c.oid=io.relid WHERE\tc.relname ='"
            + Literal(name) + "'";
    }
    case OBJKIND_INDEX:
        // Scan counters and block counters are in two views, both joined by indexrelid, the
        // index's OID; relid there would be that of the table.
        return std::string("SELECT s.idx_scan,s.idx_tup_read,s.idx_tup_fetch,io.idx_blks_read,io.idx_blks_hit FROM "
                           "pg_class c left join pg_stat_all_indexes s on c.oid=s.indexrelid left join "
                           "pg_statio_all_indexes io on c.oid=io.indexrelid WHERE ")
            + (v73 ? "pg_table_is_visible(c.oid) AND " : "") + "c.relname = '" + Literal(name) + "'";
    case OBJKIND_SEQUENCE:
        return "SELECT s.blks_read,s.blks_hit FROM pg_class c left join pg_statio_all_sequences s on c.oid=s.relid "
               "WHERE c.relname='"
            + Literal(name) + "'";
    default: return std::string();
    }
}
