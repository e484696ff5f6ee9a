// The statements of CPgCatalogQueries for old and current servers, as text, and the
// pure decoders of CPgPropertySheets. No server is needed.
#include "drivers/dbcolumndef.h"
#include "drivers/dbindexdef.h"
#include "drivers/dbpropertylist.h"
#include "drivers/postgresql/pgcatalogqueries.h"
#include "drivers/postgresql/pgpropertysheets.h"
#include "drivers/postgresql/postgresqldriver.h"
#include "util/dbkinds.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Builds the statement object for one server version. Fields not set here keep their defaults, and
// the expected texts rely on that: Q(7, 2) must yield i.inhrelid and t.tgisconstraint, so both of
// those probe flags have to be true by default. Changing a default in Server therefore breaks rows
// that never mention it.
CPgCatalogQueries Q(int major, int minor, bool shown = false)
{
    CPgCatalogQueries::Server server;
    server.major = major;
    server.minor = minor;
    server.show_system = shown;
    // The quote in the name is deliberate. The filters that look the database up by name have to
    // carry it as 'my''db', so a filter that pastes the name in raw fails the text comparison.
    server.dbname = "my'db";
    // The name of the function that prints argument types is an input of the server description.
    // Here it is oid8types for 7.0 and oidvectortypes for other versions, so the function rows
    // below test that the given name reaches the statement.
    server.oidvector_func = major == 7 && minor == 0 ? "oid8types" : "oidvectortypes";
    return CPgCatalogQueries(server);
}

// One row of a text comparison. The strings are owned copies, and the actual text is computed
// while the array is being filled, so each statement of a table has been built before the first
// comparison runs.
struct Golden {
    const char* what;
    std::string actual;
    std::string expected;
};

// Compares byte for byte, so blanks count as well: "(c.oid)AND" and "'pg_%'ORDER BY" are expected
// without a space. EXPECT_EQ lets the loop go on after a mismatch, and because the failures share
// one source position, the printed label is what tells the rows apart.
void Check(const Golden* cases, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(cases[i].actual, cases[i].expected) << cases[i].what;
}

} // namespace

// The versions are picked on both sides of the changes in the statements. At 7.3 the names gain
// the pg_catalog prefix and the lists join pg_namespace, so system objects are hidden by schema
// name. Before that, relations are hidden by their own pg_ prefix, and functions, types and
// aggregates by an OID limit: datlastsysoid of the current database on 7.1, the OID of template1
// on 7.0.
TEST(PgCatalogQueries, ListsOfOldServers)
{
    // The doubled form of the quote that Q puts in the database name. It appears where the limit
    // is read from the row of the current database; the 7.0 filters name template1 instead and do
    // not need it.
    const std::string db = "my''db"; // the database name, escaped
    // An empty expected text means that the version has no list of that kind: parameters before
    // 7.3, processes before 7.2, schemas before 7.3, and a kind that is foreign to PostgreSQL.
    // Rows marked "shown" differ from their hidden partners by the missing system filter; users,
    // languages, rules, databases and groups are expected without such a filter although Q hides
    // system objects by default.
    const Golden cases[] = {
        {"table 7.3 hidden", Q(7, 3).ObjectList(OBJKIND_TABLE),
         "SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n on c.relnamespace = "
         "n.oid WHERE c.relnamespace = n.oid AND c.relkind='r' AND pg_catalog.pg_table_is_visible(c.oid)AND "
         "n.nspname NOT LIKE 'pg_%'ORDER BY c.relname"},
        {"table 7.3 shown", Q(7, 3, true).ObjectList(OBJKIND_TABLE),
         "SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n on c.relnamespace = "
         "n.oid WHERE c.relnamespace = n.oid AND c.relkind='r' AND pg_catalog.pg_table_is_visible(c.oid)ORDER BY "
         "c.relname"},
        {"table 7.2 hidden", Q(7, 2).ObjectList(OBJKIND_TABLE),
         "select relname from pg_class where relkind='r' and relname not in (select c.relname from pg_class "
         "c,pg_rewrite r where (r.ev_class = c.oid) and (r.ev_type = '1') group by relname) and relname !~ '^pg_' "
         "order by relname"},
        {"table 7.0 shown", Q(7, 0, true).ObjectList(OBJKIND_TABLE),
         "select relname from pg_class where relkind='r' and relname not in (select c.relname from pg_class "
         "c,pg_rewrite r where (r.ev_class = c.oid) and (r.ev_type = '1') group by relname) order by relname"},
        {"index 7.3 hidden", Q(7, 3).ObjectList(OBJKIND_INDEX),
         "SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n on c.relnamespace = "
         "n.oid WHERE c.relnamespace = n.oid AND c.relkind='i'  AND pg_catalog.pg_table_is_visible(c.oid)AND "
         "n.nspname NOT LIKE 'pg_%'ORDER BY c.relname"},
        {"index 7.1 hidden", Q(7, 1).ObjectList(OBJKIND_INDEX),
         "select relname from pg_class where relkind='i' and relname !~ '^pg_' order by relname"},
        {"view 7.3 hidden", Q(7, 3).ObjectList(OBJKIND_VIEW),
         "SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n on c.relnamespace = "
         "n.oid WHERE c.relnamespace = n.oid AND c.relkind='v' AND pg_catalog.pg_table_is_visible(c.oid) AND "
         "n.nspname NOT LIKE 'pg_%' ORDER BY c.relname"},
        {"view 7.2 hidden", Q(7, 2).ObjectList(OBJKIND_VIEW),
         "select c.relname from pg_class c,pg_rewrite r where (r.ev_class = c.oid) and (r.ev_type = '1') and "
         "c.relname !~ '^pg_' group by c.relname order by c.relname"},
        {"function 7.3 hidden", Q(7, 3).ObjectList(OBJKIND_FUNCTION),
         "SELECT p.proname || ' (' || pg_catalog.oidvectortypes(p.proargtypes) || ')' FROM pg_catalog.pg_proc p "
         "left join pg_catalog.pg_namespace n on p.pronamespace = n.oid WHERE pg_function_is_visible(p.oid) AND "
         "n.nspname NOT LIKE 'pg_%'ORDER BY p.proname"},
        {"function 7.2 shown", Q(7, 2, true).ObjectList(OBJKIND_FUNCTION),
         "select proname || ' (' || oidvectortypes(proargtypes) || ')' from pg_proc order by proname"},
        {"function 7.1 hidden", Q(7, 1).ObjectList(OBJKIND_FUNCTION),
         "select proname || ' (' || oidvectortypes(proargtypes) || ')' from pg_proc where oid>(select "
         "datlastsysoid from pg_database where datname='" + db + "') order by proname"},
        {"function 7.0 hidden", Q(7, 0).ObjectList(OBJKIND_FUNCTION),
         "select proname || ' (' || oid8types(proargtypes) || ')' from pg_proc where oid>(select oid from "
         "pg_database where datname ='template1') order by proname"},
        {"type 7.3 hidden", Q(7, 3).ObjectList(OBJKIND_TYPE),
         "SELECT t.typname FROM pg_type t left join pg_catalog.pg_namespace n on t.typnamespace = n.oid WHERE "
         "pg_type_is_visible(t.oid) AND t.typtype='b' AND n.nspname NOT LIKE 'pg_%'ORDER BY t.typname"},
        {"type 7.2 shown", Q(7, 2, true).ObjectList(OBJKIND_TYPE),
         "select typname from pg_type where typtype='b' order by typname"},
        {"type 7.1 hidden", Q(7, 1).ObjectList(OBJKIND_TYPE),
         "select typname from pg_type where typtype='b' and oid>(select datlastsysoid from pg_database where "
         "datname='" + db + "') order by typname"},
        {"type 7.0 hidden", Q(7, 0).ObjectList(OBJKIND_TYPE),
         "select typname from pg_type where typtype='b' and oid>(SELECT oid FROM pg_database WHERE datname "
         "='template1') order by typname"},
        {"trigger 7.3 hidden", Q(7, 3).ObjectList(OBJKIND_TRIGGER),
         "SELECT t.tgname || ' (' || c.relname || ')' FROM pg_catalog.pg_trigger t,pg_catalog.pg_class c left "
         "join pg_catalog.pg_namespace n on c.relnamespace = n.oid WHERE t.tgrelid = c.oid AND "
         "pg_table_is_visible(c.oid) AND n.nspname NOT LIKE 'pg_%' ORDER BY t.tgname"},
        {"trigger 7.2 hidden", Q(7, 2).ObjectList(OBJKIND_TRIGGER),
         "select t.tgname || ' (' || c.relname || ')' from pg_trigger t,pg_class c where t.tgrelid = c.oid and "
         "(t.tgname !~ '^pg_') order by t.tgname"},
        {"sequence 7.3 shown", Q(7, 3, true).ObjectList(OBJKIND_SEQUENCE),
         "SELECT c.relname FROM pg_catalog.pg_class c left join pg_catalog.pg_namespace n on c.relnamespace = "
         "n.oid WHERE c.relkind='S' AND pg_catalog.pg_table_is_visible(c.oid) ORDER BY c.relname"},
        {"sequence 7.2 hidden", Q(7, 2).ObjectList(OBJKIND_SEQUENCE),
         "select relname from pg_class where (relkind='S') and (relname not like 'pg_%') order by relname"},
        {"user 7.3", Q(7, 3).ObjectList(OBJKIND_USER), "select usename from pg_catalog.pg_user order by usename"},
        {"user 7.2", Q(7, 2).ObjectList(OBJKIND_USER), "select usename from pg_user order by usename"},
        {"aggregate 7.3 shown", Q(7, 3, true).ObjectList(OBJKIND_AGGREGATE),
         "SELECT p.proname || '(' || t.typname || ')' FROM pg_catalog.pg_aggregate a,pg_catalog.pg_proc "
         "p,pg_catalog.pg_type t WHERE a.aggfnoid=p.oid AND pg_catalog.pg_type_is_visible(t.oid) AND "
         "t.oid=pg_catalog.oidin(pg_catalog.oidvectorout(p.proargtypes)) AND "
         "pg_catalog.pg_function_is_visible(p.oid) ORDER BY p.proname || '(' || t.typname || ')'"},
        {"aggregate 7.3 hidden", Q(7, 3).ObjectList(OBJKIND_AGGREGATE),
         "SELECT p.proname || '(' || t.typname || ')' FROM pg_catalog.pg_aggregate a,pg_catalog.pg_proc "
         "p,pg_catalog.pg_type t WHERE a.aggfnoid=p.oid AND pg_catalog.pg_type_is_visible(t.oid) AND "
         "t.oid=pg_catalog.oidin(pg_catalog.oidvectorout(p.proargtypes)) AND "
         "pg_catalog.pg_function_is_visible(p.oid) AND p.oid > (SELECT datlastsysoid FROM pg_catalog.pg_database "
         "WHERE datname='" + db + "') ORDER BY p.proname || '(' || t.typname || ')'"},
        {"aggregate 7.2 shown", Q(7, 2, true).ObjectList(OBJKIND_AGGREGATE),
         "select a.aggname || '(' || t.typname || ')' from pg_aggregate a,pg_type t where a.aggbasetype = t.oid "
         "and t.typtype = 'b' order by  a.aggname || '(' || t.typname || ')'"},
        {"aggregate 7.1 hidden", Q(7, 1).ObjectList(OBJKIND_AGGREGATE),
         "select a.aggname || '(' || t.typname || ')' from pg_aggregate a,pg_type t where a.aggbasetype = t.oid "
         "and t.typtype = 'b' and a.oid>(select datlastsysoid from pg_database where datname='" + db
             + "') order by  a.aggname || '(' || t.typname || ')'"},
        {"aggregate 7.0 hidden", Q(7, 0).ObjectList(OBJKIND_AGGREGATE),
         "select a.aggname || '(' || t.typname || ')' from pg_aggregate a,pg_type t where a.aggbasetype = t.oid "
         "and t.typtype = 'b' and a.oid>(SELECT oid FROM pg_database WHERE datname ='template1') order by  "
         "a.aggname || '(' || t.typname || ')'"},
        {"language 7.3", Q(7, 3).ObjectList(OBJKIND_LANGUAGE),
         "select lanname from pg_catalog.pg_language order by lanname"},
        {"language 7.2", Q(7, 2).ObjectList(OBJKIND_LANGUAGE), "select lanname from pg_language order by lanname"},
        {"rule 7.3", Q(7, 3).ObjectList(OBJKIND_RULE), "select rulename from pg_catalog.pg_rules order by rulename"},
        {"rule 7.2", Q(7, 2).ObjectList(OBJKIND_RULE), "select rulename from pg_rules order by rulename"},
        {"large object 7.3", Q(7, 3).ObjectList(OBJKIND_LARGE_OBJECT),
         "select distinct loid from pg_catalog.pg_largeobject order by loid"},
        {"large object 7.1", Q(7, 1).ObjectList(OBJKIND_LARGE_OBJECT),
         "select distinct loid from pg_largeobject order by loid"},
        {"large object 7.0", Q(7, 0).ObjectList(OBJKIND_LARGE_OBJECT),
         "select relname from pg_class where relkind = 'l' order by relname"},
        {"database 7.3", Q(7, 3).ObjectList(OBJKIND_DATABASE),
         "select datname from pg_catalog.pg_database order by datname"},
        {"database 7.2", Q(7, 2).ObjectList(OBJKIND_DATABASE), "select datname from pg_database order by datname"},
        {"parameter 7.3", Q(7, 3).ObjectList(OBJKIND_PARAMETER), "show all"},
        {"parameter 7.2", Q(7, 2).ObjectList(OBJKIND_PARAMETER), ""},
        {"process 7.3", Q(7, 3).ObjectList(OBJKIND_PROCESS),
         "select procpid || ' (' || usename || ' using ' || datname || ')' from pg_catalog.pg_stat_activity order "
         "by procpid,usename,datname"},
        {"process 7.2", Q(7, 2).ObjectList(OBJKIND_PROCESS),
         "select procpid || ' (' || usename || ' using ' || datname || ')' from pg_stat_activity order by "
         "procpid,usename,datname"},
        {"process 7.1", Q(7, 1).ObjectList(OBJKIND_PROCESS), ""},
        {"group 7.3", Q(7, 3).ObjectList(OBJKIND_GROUP), "select groname from pg_catalog.pg_group order by groname"},
        {"group 7.2", Q(7, 2).ObjectList(OBJKIND_GROUP), "select groname from pg_group order by groname"},
        {"schema 7.3", Q(7, 3).ObjectList(OBJKIND_SCHEMA), "select nspname from pg_namespace order by nspname"},
        {"schema 7.2", Q(7, 2).ObjectList(OBJKIND_SCHEMA), ""},
        {"not a PostgreSQL kind", Q(7, 3).ObjectList(OBJKIND_PACKAGE), ""},
    };
    Check(cases, std::size(cases));
}

// The operator list is tested in pieces, because it joins three SELECTs, one for each way an
// operator takes its operands. The pieces fix the displayed text that SplitOperator later has to
// take apart, so a change to the blanks or parentheses here must be matched there.
TEST(PgCatalogQueries, OperatorListsKeepEveryFormAndTheHiddenTest)
{
    // System objects are hidden here, so the 7.3 text must contain both the visibility test and
    // the OID limit.
    const std::string list73 = Q(7, 3).ObjectList(OBJKIND_OPERATOR);
    // rfind with position 0 can match at the very start and nowhere else, which makes this a
    // prefix test. The text pinned is the two-operand form, for example "(bool)(int4 = int4)",
    // with the operator kind as a second column for the sorting.
    EXPECT_EQ(list73.rfind("SELECT '(' || tret.typname || ')(' || tl.typname || ' ' || o.oprname || ' ' || "
                           "tr.typname || ')' AS fld,o.oprkind AS kind FROM pg_catalog.pg_operator o,",
                           0),
              0u)
        << list73;
    // The form with a right operand alone: nothing stands between the opening parenthesis and the
    // operator, as in "(int4)(- int4)".
    EXPECT_NE(list73.find("'(' || tret.typname || ')(' || o.oprname || ' ' || tr.typname || ')'"), std::string::npos);
    // The form with a left operand alone, where the closing parenthesis follows the operator
    // directly, as in "(numeric)(int8 !)".
    EXPECT_NE(list73.find("'(' || tret.typname || ')(' || tl.typname || ' ' || o.oprname || ')'"), std::string::npos);
    EXPECT_NE(list73.find(" UNION ALL "), std::string::npos);
    EXPECT_NE(list73.find("pg_catalog.pg_operator_is_visible(o.oid)"), std::string::npos);
    EXPECT_NE(list73.find("o.oid>(SELECT datlastsysoid FROM pg_catalog.pg_database WHERE datname='my''db')"),
              std::string::npos);
    // The ending is 18 characters long, so the last 18 are compared. The sort has to stand at the
    // very end, after the last SELECT of the union, to order the whole result. The number must
    // follow the text if the sort changes; a list shorter than that would make substr throw.
    EXPECT_EQ(list73.substr(list73.size() - 18), " ORDER BY kind,fld");

    // Version 7.1 has no schemas, so the prefix must be missing from the whole union, not just
    // from its first SELECT. The list itself is printed on failure.
    const std::string list71 = Q(7, 1).ObjectList(OBJKIND_OPERATOR);
    EXPECT_EQ(list71.find("pg_catalog."), std::string::npos) << list71;
    EXPECT_NE(list71.find("o.oid>(select datlastsysoid from pg_database where datname='my''db')"), std::string::npos);
    // This older form has a blank after the comma, which makes the ending 19 characters instead of
    // 18.
    EXPECT_EQ(list71.substr(list71.size() - 19), " order by kind, fld");
    // On 7.0 the limit comes from the OID of the template1 database, because the filter cannot use
    // datlastsysoid there.
    EXPECT_NE(Q(7, 0).ObjectList(OBJKIND_OPERATOR).find("o.oid>(select oid from pg_database where datname ='template1')"),
              std::string::npos);
    // With system objects shown, the limit has to be gone from each part of the union; one
    // forgotten SELECT would still contain the word and fail here.
    EXPECT_EQ(Q(7, 3, true).ObjectList(OBJKIND_OPERATOR).find("datlastsysoid"), std::string::npos);
    // Current servers have no datlastsysoid: user objects start above the system's OIDs.
    const std::string list15 = Q(15, 4).ObjectList(OBJKIND_OPERATOR);
    EXPECT_EQ(list15.find("datlastsysoid"), std::string::npos);
    // The comparison is strict, so 16384 is the first OID that counts as a user's object. Leaving
    // the number out, or turning the test into >=, would change which operators are listed.
    EXPECT_NE(list15.find("o.oid>16383"), std::string::npos);
}

// These lists feed other code by column position, so the order of the selected columns matters as
// much as the tables. On 7.3 pg_table_is_visible keeps a table of the same name in a schema off
// the search path from mixing its columns in.
TEST(PgCatalogQueries, ColumnAndIndexListsOfOldServers)
{
    // The 7.1 column list is a union of two halves. Columns with atthasdef 'f' get an empty
    // default, and those with 't' are joined to pg_attrdef; a plain join alone would lose the
    // columns without a default. ColumnList keeps attnum above 0, while IndexColumnNames has no
    // such filter and so returns system columns with negative numbers too. The last row compares
    // the first 90 characters, exactly the length of its expected text.
    const Golden cases[] = {
        {"columns 7.3", Q(7, 3).ColumnList("emp"),
         "SELECT a.attname,t.typname,a.attlen,a.attnotnull,d.adsrc as defval,a.atttypmod,a.attnum as "
         "fldnum,e.description FROM pg_catalog.pg_class c,pg_catalog.pg_type t,pg_catalog.pg_attribute a left join "
         "pg_attrdef d on (a.attrelid=d.adrelid and a.attnum=d.adnum) left join pg_description e on "
         "(a.attrelid=e.objoid and a.attnum=e.objsubid) WHERE (c.relname='emp') AND (c.oid=a.attrelid) AND "
         "(a.atttypid=t.oid) AND a.attnum > 0 AND pg_catalog.pg_table_is_visible(c.oid) ORDER BY fldnum"},
        {"columns 7.2", Q(7, 2).ColumnList("emp"),
         "SELECT a.attname,t.typname,a.attlen,a.attnotnull,d.adsrc as defval,a.atttypmod,a.attnum as "
         "fldnum,e.description FROM pg_class c,pg_type t,pg_attribute a left join pg_attrdef d on "
         "(a.attrelid=d.adrelid and a.attnum=d.adnum) left join pg_description e on (a.attrelid=e.objoid and "
         "a.attnum=e.objsubid) WHERE (c.relname='emp') AND (c.oid=a.attrelid) AND (a.atttypid=t.oid) AND a.attnum "
         "> 0 ORDER BY fldnum"},
        {"columns 7.1", Q(7, 1).ColumnList("emp"),
         "SELECT a.attname,t.typname,a.attlen,a.attnotnull,''::text as defval,a.atttypmod,a.attnum as "
         "fldnum,obj_description(a.oid) FROM pg_class c,pg_attribute a,pg_type t WHERE (c.relname='emp') AND "
         "(c.oid=a.attrelid) AND (a.atttypid=t.oid) AND a.attnum > 0 and a.atthasdef='f' UNION ALL SELECT "
         "a.attname,t.typname,a.attlen,a.attnotnull,d.adsrc as defval,a.atttypmod,a.attnum as "
         "fldnum,obj_description(a.oid) FROM pg_class c,pg_attribute a,pg_type t,pg_attrdef d WHERE "
         "(c.relname='emp') AND (c.oid=a.attrelid) AND (a.atttypid=t.oid) AND (a.attrelid=d.adrelid) AND "
         "(a.attnum=d.adnum) AND a.attnum > 0 AND a.atthasdef='t' ORDER BY fldnum"},
        {"index columns 7.3", Q(7, 3).IndexColumnNames("emp"),
         "SELECT a.attname,a.attnum FROM pg_catalog.pg_attribute a,pg_catalog.pg_class c WHERE a.attrelid = c.oid "
         "AND pg_catalog.pg_table_is_visible(c.oid) AND c.relname = 'emp' ORDER BY a.attnum"},
        {"index columns 7.2", Q(7, 2).IndexColumnNames("emp"),
         "select a.attname,a.attnum from pg_attribute a,pg_class c where a.attrelid = c.oid and c.relname = 'emp' "
         "order by a.attnum"},
        {"indexes 7.3", Q(7, 3).IndexList("emp"),
         "SELECT ci.relname,i.indisunique,i.indisprimary,i.indkey,i.indrelid FROM pg_catalog.pg_index "
         "i,pg_catalog.pg_class c,pg_catalog.pg_class ci WHERE i.indrelid = c.oid AND i.indexrelid = ci.oid AND "
         "pg_catalog.pg_table_is_visible(c.oid) AND pg_catalog.pg_table_is_visible(ci.oid) AND c.relname = 'emp'"},
        {"indexes 7.2", Q(7, 2).IndexList("emp"),
         "select ci.relname,i.indisunique,i.indisprimary,i.indkey,i.indrelid from pg_index i,pg_class c,pg_class "
         "ci where i.indrelid = c.oid and i.indexrelid = ci.oid and c.relname = 'emp'"},
        // The stored default reads back as the server shows it now.
        {"columns 15", Q(15, 4).ColumnList("emp").substr(0, 90),
         "SELECT a.attname,t.typname,a.attlen,a.attnotnull,pg_catalog.pg_get_expr(d.adbin,d.adrelid)"},
    };
    Check(cases, std::size(cases));
}

// A sheet is read by position, so a column that a version lacks is either left out for that whole
// version or replaced by a constant that holds its place. Rows of neighbouring versions show where
// the select list changes shape, for example typprtlen in the 7.1 type sheet and its absence in
// the 7.3 one.
TEST(PgCatalogQueries, SheetsOfOldServers)
{
    // A 7.2 server whose catalogue was found to lack two columns. It shows that these flags, not
    // the version number, decide the text: Q(7, 2) yields other statements for the same calls.
    CPgCatalogQueries::Server noInhrelid;
    noInhrelid.major = 7;
    noInhrelid.minor = 2;
    // Turns i.inhrelid into i.inhrel in the statement for the parent tables.
    noInhrelid.has_inhrelid = false;
    // Replaces six columns of the trigger sheet by constants: '' for five of them and '0' for the
    // constraint's relation. The statement keeps its 14 columns, so tgnargs stays at index 9 and
    // the reader needs no second layout.
    noInhrelid.has_tgisconstraint = false;
    const CPgCatalogQueries q72probed(noInhrelid);
    // Numeric arguments are written both bare and quoted, depending on the version: =77 on 7.3 and
    // ='77' on 7.2 in the index detail. An operator without a right operand is looked up with type
    // 0. The 7.2 language sheet is a union because its plain join would drop languages without a
    // call handler; the first half supplies name('') for them. A large object is addressed by its
    // number from 7.1 on, but by a relation name such as xinv1 on 7.0.
    const Golden cases[] = {
        {"table 7.3", Q(7, 3).TableSheet("emp"),
         "SELECT u.usename,c.oid,c.relacl,obj_description(c.oid),n.nspname FROM pg_catalog.pg_class c left join "
         "pg_catalog.pg_user u on c.relowner = u.usesysid left join pg_catalog.pg_namespace n on c.relnamespace = "
         "n.oid WHERE pg_catalog.pg_table_is_visible(c.oid) and c.relname = 'emp'"},
        {"table 7.2", Q(7, 2).TableSheet("emp"),
         "select u.usename,c.oid,c.relacl,obj_description(c.oid) from pg_class c,pg_user u where c.relowner = "
         "u.usesysid and c.relname = 'emp'"},
        {"parents 7.3", Q(7, 3).TableParents("123"),
         "SELECT c.relname FROM pg_catalog.pg_inherits i,pg_catalog.pg_class c WHERE "
         "pg_catalog.pg_table_is_visible(c.oid) AND i.inhparent = c.oid AND i.inhrelid='123' ORDER BY i.inhseqno"},
        {"parents 7.2", Q(7, 2).TableParents("123"),
         "select c.relname from pg_inherits i,pg_class c where i.inhparent = c.oid and i.inhrelid='123' order by "
         "i.inhseqno"},
        {"parents without inhrelid", q72probed.TableParents("123"),
         "select c.relname from pg_inherits i,pg_class c where i.inhparent = c.oid and i.inhrel='123' order by "
         "i.inhseqno"},
        {"view source 7.3", Q(7, 3).ViewSource("v"), "select pg_catalog.pg_get_viewdef('v')"},
        {"view source 7.2", Q(7, 2).ViewSource("v"), "select pg_get_viewdef('v')"},
        {"view 7.3", Q(7, 3).ViewSheet("v"),
         "SELECT c.oid,c.relacl,pg_catalog.obj_description(c.oid),n.nspname FROM pg_catalog.pg_class c left join "
         "pg_catalog.pg_namespace n on c.relnamespace = n.oid WHERE pg_table_is_visible(c.oid) AND c.relname ='v'"},
        {"view 7.2", Q(7, 2).ViewSheet("v"), "select oid,relacl,obj_description(oid) from pg_class where relname ='v'"},
        {"index 7.3", Q(7, 3).IndexSheet("i"),
         "SELECT c.oid,c.relowner,pg_catalog.obj_description(c.oid),n.nspname FROM pg_catalog.pg_class c left join "
         "pg_catalog.pg_namespace n on c.relnamespace = n.oid WHERE pg_catalog.pg_table_is_visible(c.oid) AND "
         "c.relname = 'i'"},
        {"index 7.2", Q(7, 2).IndexSheet("i"),
         "select oid,relowner,obj_description(oid) from pg_class where relname = 'i'"},
        {"index source 7.3", Q(7, 3).IndexSource("77"), "select pg_catalog.pg_get_indexdef('77')"},
        {"index source 7.2", Q(7, 2).IndexSource("77"), "select pg_get_indexdef('77')"},
        {"index detail 7.3", Q(7, 3).IndexDetail("77"),
         "select indrelid,indproc,indkey,indclass,indisclustered,indisunique,indisprimary,indreference,indpred "
         "from pg_index where indexrelid =77"},
        {"index detail 7.2", Q(7, 2).IndexDetail("77"),
         "select indrelid,indproc,indkey,indclass,indisclustered,indisunique,indisprimary,indreference from "
         "pg_index where indexrelid ='77'"},
        {"index detail 7.1", Q(7, 1).IndexDetail("77"),
         "select indrelid,indproc,indkey,indclass,indisclustered,indislossy,indhaskeytype,indisunique,"
         "indisprimary,indreference from pg_index where indexrelid ='77'"},
        {"index column 7.3", Q(7, 3).IndexColumnName("55", "2"),
         "select attname from pg_attribute where attrelid = 55 and attnum=2"},
        {"index column 7.2", Q(7, 2).IndexColumnName("55", "2"),
         "select attname from pg_attribute where attrelid = '55' and attnum=2"},
        {"function 7.3", Q(7, 3).FunctionSheet("f", "integer, text"),
         "SELECT u.usename,l.lanname,p.pronargs,p.prorettype,p.proretset,p.proargtypes,p.probin,p.prosrc,p.oid,"
         "pg_catalog.obj_description(p.oid),p.proisstrict,n.nspname,p.proisagg,p.prosecdef,p.provolatile,p.proacl "
         "FROM pg_catalog.pg_proc p left join pg_catalog.pg_namespace n on p.pronamespace = n.oid left join "
         "pg_catalog.pg_user u on p.proowner = u.usesysid left join pg_catalog.pg_language l on p.prolang = l.oid "
         "WHERE pg_function_is_visible(p.oid) AND p.proname = 'f' AND "
         "pg_catalog.oidvectortypes(p.proargtypes)='integer, text'"},
        {"function 7.1", Q(7, 1).FunctionSheet("f", "int4"),
         "SELECT u.usename,l.lanname,p.proistrusted,p.proiscachable,p.pronargs,p.prorettype,p.proretset,"
         "p.proargtypes,p.probin,p.prosrc,p.oid,obj_description(p.oid),p.proisstrict from pg_proc p,pg_user "
         "u,pg_language l where p.proowner = u.usesysid and p.prolang = l.oid and p.proname = 'f' and "
         "oidvectortypes(p.proargtypes)='int4'"},
        {"function 7.0", Q(7, 0).FunctionSheet("f", "int4"),
         "SELECT u.usename,l.lanname,p.proistrusted,p.proiscachable,p.pronargs,p.prorettype,p.proretset,"
         "p.proargtypes,p.probin,p.prosrc,p.oid,obj_description(p.oid) from pg_proc p,pg_user u,pg_language l "
         "where p.proowner = u.usesysid and p.prolang = l.oid and p.proname = 'f' and "
         "oid8types(p.proargtypes)='int4'"},
        {"type 7.3", Q(7, 3).TypeSheet("t"),
         "SELECT t.typowner,t.typlen,t.typbyval,t.typtype,t.typisdefined,t.typdelim,t.typrelid,t.typelem,"
         "t.typinput,t.typoutput,t.typalign,t.typdefault,t.oid,pg_catalog.obj_description(t.oid),t.typstorage,"
         "n.nspname,t.typnotnull,t.typbasetype,t.typtypmod,t.typndims,t.typdefaultbin FROM pg_catalog.pg_type t "
         "left join pg_catalog.pg_namespace n on t.typnamespace = n.oid WHERE pg_type_is_visible(t.oid) AND "
         "t.typname = 't'"},
        {"type 7.1", Q(7, 1).TypeSheet("t"),
         "select typowner,typlen,typprtlen,typbyval,typtype,typisdefined,typdelim,typrelid,typelem,typinput,"
         "typoutput,typreceive,typsend,typalign,typdefault,oid,obj_description(oid),typstorage from pg_type where "
         "typname = 't'"},
        {"type 7.0", Q(7, 0).TypeSheet("t"),
         "select typowner,typlen,typprtlen,typbyval,typtype,typisdefined,typdelim,typrelid,typelem,typinput,"
         "typoutput,typreceive,typsend,typalign,typdefault,oid,obj_description(oid) from pg_type where typname = "
         "'t'"},
        {"trigger 7.3", Q(7, 3).TriggerSheet("tg", "emp"),
         "SELECT c.relname,p.proname,t.tgtype,t.tgenabled,t.tgisconstraint,t.tgconstrname,t.tgconstrrelid,"
         "t.tgdeferrable,t.tginitdeferred,t.tgnargs,t.tgattr,t.tgargs,t.oid,pg_catalog.obj_description(t.oid) FROM "
         "pg_catalog.pg_trigger t left join pg_catalog.pg_proc p on t.tgfoid = p.oid left join pg_catalog.pg_class "
         "c on t.tgrelid = c.oid WHERE pg_table_is_visible(c.oid) AND pg_function_is_visible(p.oid) AND t.tgname = "
         "'tg' and c.relname ='emp'"},
        {"trigger 7.2", Q(7, 2).TriggerSheet("tg", "emp"),
         "select c.relname,p.proname,t.tgtype,t.tgenabled,t.tgisconstraint,t.tgconstrname,t.tgconstrrelid,"
         "t.tgdeferrable,t.tginitdeferred,t.tgnargs,t.tgattr,t.tgargs,t.oid,obj_description(t.oid) from pg_trigger "
         "t,pg_proc p,pg_class c where t.tgfoid = p.oid and t.tgrelid = c.oid and t.tgname = 'tg' and c.relname "
         "='emp'"},
        {"trigger without tgisconstraint", q72probed.TriggerSheet("tg", "emp"),
         "select c.relname,p.proname,t.tgtype,'','','','0','','',t.tgnargs,t.tgattr,t.tgargs,t.oid,"
         "obj_description(t.oid) from pg_trigger t,pg_proc p,pg_class c where t.tgfoid = p.oid and t.tgrelid = "
         "c.oid and t.tgname = 'tg' and c.relname ='emp'"},
        // The sequence is named as a quoted identifier, so no name can add to the statement.
        {"sequence 7.3", Q(7, 3).SequenceSheet("s"),
         "SELECT s.last_value,s.increment_by,s.min_value,s.max_value,u.usename,c.oid,c.relacl,"
         "pg_catalog.obj_description(c.oid),s.cache_value,s.is_cycled,s.is_called FROM \"s\" s left join "
         "pg_catalog.pg_class c on s.sequence_name = c.relname left join pg_catalog.pg_user u on c.relowner = "
         "u.usesysid WHERE pg_table_is_visible(c.oid)"},
        {"sequence 7.2", Q(7, 2).SequenceSheet("a\"b"),
         "SELECT s.last_value,s.increment_by,s.min_value,s.max_value,u.usename,c.oid,c.relacl,"
         "obj_description(c.oid),s.cache_value,s.is_cycled,s.is_called FROM \"a\"\"b\" s,pg_class c,pg_user u "
         "where s.sequence_name = c.relname and c.relowner = u.usesysid"},
        {"user 7.3", Q(7, 3).UserSheet("u"),
         "SELECT usecreatedb,usesuper,usecatupd,pg_catalog.date(valuntil),usesysid,useconfig FROM "
         "pg_catalog.pg_user WHERE usename = 'u'"},
        {"user 7.2", Q(7, 2).UserSheet("u"),
         "select usecreatedb,usesuper,usecatupd,date(valuntil),usesysid,usetrace from pg_user where usename = 'u'"},
        {"group 7.3", Q(7, 3).GroupSheet("g"), "select grosysid,grolist from pg_catalog.pg_group where groname ='g'"},
        {"group 7.2", Q(7, 2).GroupSheet("g"), "select grosysid,grolist from pg_group where groname ='g'"},
        {"group 7.1", Q(7, 1).GroupSheet("g"), "select oid,grosysid,grolist from pg_group where groname ='g'"},
        {"aggregate type", Q(7, 3).AggregateTypeOid("int4"), "select oid from pg_type where typname ='int4'"},
        {"aggregate 7.3", Q(7, 3).AggregateSheet("sum", "23"),
         "SELECT p.proowner,pt.proname,pf.proname,pt.prorettype,COALESCE(pf.prorettype,0),a.agginitval,p.oid,"
         "pg_catalog.obj_description(p.oid) FROM pg_catalog.pg_aggregate a left join pg_catalog.pg_proc pf on "
         "(a.aggfinalfn=pf.oid),pg_catalog.pg_proc p,pg_catalog.pg_proc pt WHERE a.aggfnoid=p.oid AND "
         "pg_catalog.pg_function_is_visible(p.oid) AND a.aggtransfn=pt.oid AND "
         "pg_catalog.pg_function_is_visible(pt.oid) AND (pf.oid is null or "
         "pg_catalog.pg_function_is_visible(pf.oid)) AND p.proname='sum' AND p.proargtypes='23'"},
        {"aggregate 7.2", Q(7, 2).AggregateSheet("sum", "23"),
         "select aggowner,aggtransfn,aggfinalfn,aggtranstype,aggfinaltype,agginitval,oid,obj_description(oid) from "
         "pg_aggregate where aggname = 'sum' and aggbasetype =23"},
        {"aggregate 7.0", Q(7, 0).AggregateSheet("sum", "23"),
         "select aggowner,aggtransfn1,aggtransfn2,aggfinalfn,aggtranstype1,aggtranstype2,aggfinaltype,agginitval1,"
         "agginitval2,oid,obj_description(oid) from pg_aggregate where aggname = 'sum' and aggbasetype =23"},
        {"language 7.3", Q(7, 3).LanguageSheet("sql"),
         "SELECT l.lanispl,l.lanpltrusted,v.proname,p.proname,l.oid,l.lanacl FROM pg_catalog.pg_language l left "
         "join pg_catalog.pg_proc p on l.lanplcallfoid = p.oid left join pg_catalog.pg_proc v on l.lanvalidator = "
         "v.oid WHERE (case l.lanplcallfoid when 0 then 'true' else pg_function_is_visible(l.lanplcallfoid) end) "
         "AND (case l.lanvalidator when 0 then 'true' else pg_function_is_visible(l.lanvalidator) end) AND "
         "l.lanname = 'sql'"},
        {"language 7.2", Q(7, 2).LanguageSheet("sql"),
         "(select lanispl,lanpltrusted,lancompiler,name(''),oid from pg_language where lanplcallfoid = 0 and "
         "lanname = 'sql') union all (select l.lanispl,l.lanpltrusted,l.lancompiler,p.proname,l.oid from "
         "pg_language l,pg_proc p where l.lanplcallfoid = p.oid and lanname = 'sql')"},
        {"operator type 7.3", Q(7, 3).OperatorTypeOid("int4"),
         "select oid from pg_catalog.pg_type where typname = 'int4'"},
        {"operator type 7.2", Q(7, 2).OperatorTypeOid("int4"), "select oid from pg_type where typname = 'int4'"},
        {"operator 7.3", Q(7, 3).OperatorSheet("+", "23", "23", "0"),
         "SELECT u.usename,o.oprcanhash,o.oprcode,o.oprrest,o.oprjoin,o.oprcom,o.oprnegate,o.oprlsortop,"
         "o.oprrsortop,o.oid,n.nspname,o.oprltcmpop,o.oprgtcmpop FROM pg_catalog.pg_operator o left join "
         "pg_catalog.pg_namespace n on o.oprnamespace = n.oid,pg_catalog.pg_user u WHERE "
         "pg_catalog.pg_operator_is_visible(o.oid) AND o.oprname='+' AND o.oprresult = 23 AND o.oprleft = 23 AND "
         "o.oprright = 0 AND u.usesysid = o.oprowner"},
        {"operator 7.2", Q(7, 2).OperatorSheet("+", "23", "23", "0"),
         "select u.usename,o.oprprec,o.oprisleft,o.oprcanhash,o.oprcode,o.oprrest,o.oprjoin,o.oprcom,o.oprnegate,"
         "o.oprlsortop,o.oprrsortop,o.oid from pg_operator o,pg_user u where o.oprname='+' and o.oprresult = 23 "
         "and o.oprleft = 23 and o.oprright = 0 and u.usesysid = o.oprowner"},
        {"operator comment 7.3", Q(7, 3).OperatorComment("int4pl", "551"),
         "select obj_description(regproctooid('int4pl'))"},
        {"rule 7.3", Q(7, 3).RuleSheet("r"),
         "SELECT pg_catalog.pg_get_ruledef(r.oid),r.oid,pg_catalog.obj_description(r.oid),c.relname,r.ev_type,"
         "r.is_instead FROM pg_catalog.pg_rewrite r,pg_catalog.pg_class c WHERE c.oid = r.ev_class AND r.rulename "
         "= 'r'"},
        {"rule 7.2", Q(7, 2).RuleSheet("r"),
         "SELECT pg_get_ruledef(r.rulename),r.oid,obj_description(r.oid),c.relname,r.ev_type,r.is_instead FROM "
         "pg_rewrite r,pg_class c WHERE c.oid = r.ev_class AND r.rulename = 'r'"},
        {"large object 7.3", Q(7, 3).LargeObjectSheet("16400"), "select pg_catalog.obj_description('16400')"},
        {"large object 7.1", Q(7, 1).LargeObjectSheet("16400"), "select obj_description('16400')"},
        {"large object 7.0", Q(7, 0).LargeObjectSheet("xinv1"),
         "select oid,relowner,obj_description(oid) from pg_class where relname ='xinv1'"},
        {"database 7.3", Q(7, 3).DatabaseSheet("d"),
         "select oid,datdba,encoding,datpath,pg_catalog.obj_description(oid),datistemplate,datallowconn,"
         "datlastsysoid,datvacuumxid,datfrozenxid,datconfig,datacl from pg_catalog.pg_database where datname='d'"},
        {"database 7.2", Q(7, 2).DatabaseSheet("d"),
         "select oid,datdba,encoding,datpath,obj_description(oid),datistemplate,datallowconn,datlastsysoid,"
         "datvacuumxid,datfrozenxid from pg_database where datname='d'"},
        {"database 7.1", Q(7, 1).DatabaseSheet("d"),
         "select oid,datdba,encoding,datpath,obj_description(oid),datistemplate,datallowconn,datlastsysoid from "
         "pg_database where datname='d'"},
        {"database 7.0", Q(7, 0).DatabaseSheet("d"),
         "select oid,datdba,encoding,datpath,obj_description(oid) from pg_database where datname='d'"},
        // SHOW takes a name: quoted as identifiers, part by part.
        {"parameter", Q(7, 3).ParameterSheet("work_mem"), "show \"work_mem\""},
        {"dotted parameter", Q(7, 3).ParameterSheet("my.x;y"), "show \"my\".\"x;y\""},
        {"process 7.3", Q(7, 3).ProcessSheet("42", "u", "d"),
         "select datid,usesysid,current_query from pg_catalog.pg_stat_activity where procpid='42' and "
         "datname='d' and usename='u'"},
        {"process 7.2", Q(7, 2).ProcessSheet("42", "u", "d"),
         "select datid,usesysid,current_query from pg_stat_activity where procpid='42' and datname='d' and "
         "usename='u'"},
        {"schema", Q(7, 3).SchemaSheet("s"),
         "select n.oid,u.usename,n.nspacl from pg_namespace n,pg_user u where n.nspowner = u.usesysid and "
         "n.nspname='s'"},
        {"schema 14", Q(14, 0).SchemaSheet("s"),
         "select n.oid,pg_catalog.pg_get_userbyid(n.nspowner),n.nspacl from pg_catalog.pg_namespace n where "
         "n.nspname='s'"},
    };
    Check(cases, std::size(cases));
}

// Covers the small id-to-name statements that sheets send for owners, types and functions, and the
// statistics statements, which exist from 7.2 on and for four kinds here: database, table, index
// and sequence.
TEST(PgCatalogQueries, LookupsAndStatistics)
{
    // Used for the rows without a version in their label or with 7.3 in it. The others build their
    // own object to show the older form.
    const CPgCatalogQueries q = Q(7, 3);
    // Users are looked up by usesysid, the other five lookups by oid. The statistics statements
    // use left joins starting from the object itself, so an existing object without a statistics
    // row still gives one row, with nulls. The 7.2 table form has a tab after WHERE, which is part
    // of the expected text. A version or kind without statistics gives an empty statement.
    const Golden cases[] = {
        {"relname", q.Lookup(CPgCatalogQueries::LOOKUP_RELNAME, "1"), "select relname from pg_class where oid = '1'"},
        {"typname", q.Lookup(CPgCatalogQueries::LOOKUP_TYPNAME, "1"), "select typname from pg_type where oid = '1'"},
        {"oprname", q.Lookup(CPgCatalogQueries::LOOKUP_OPRNAME, "1"),
         "select oprname from pg_operator where oid = '1'"},
        {"usename", q.Lookup(CPgCatalogQueries::LOOKUP_USENAME, "1"),
         "select usename from pg_user where usesysid = '1'"},
        {"proname", q.Lookup(CPgCatalogQueries::LOOKUP_PRONAME, "1"), "select proname from pg_proc where oid = '1'"},
        {"opcname", q.Lookup(CPgCatalogQueries::LOOKUP_OPCNAME, "1"),
         "select opcname from pg_opclass where oid = '1'"},
        {"database", q.Statistics(OBJKIND_DATABASE, "d"),
         "SELECT s.numbackends,s.xact_commit,s.xact_rollback,s.blks_read,s.blks_hit FROM pg_database d left join "
         "pg_stat_database s on d.oid=s.datid WHERE d.datname='d'"},
        {"table 7.3", q.Statistics(OBJKIND_TABLE, "t"),
         "SELECT s.seq_scan,s.seq_tup_read,s.idx_scan,s.idx_tup_fetch,s.n_tup_ins,s.n_tup_upd,s.n_tup_del,"
         "io.heap_blks_read,io.heap_blks_hit,io.idx_blks_read,io.idx_blks_hit,io.toast_blks_read,io.toast_blks_hit,"
         "io.tidx_blks_read,io.tidx_blks_hit FROM pg_catalog.pg_class c left join pg_catalog.pg_stat_all_tables s "
         "on c.oid=s.relid left join pg_catalog.pg_statio_all_tables io on c.oid=io.relid WHERE "
         "pg_catalog.pg_table_is_visible(c.oid) AND c.relname ='t'"},
        {"table 7.2", Q(7, 2).Statistics(OBJKIND_TABLE, "t"),
         "SELECT s.seq_scan,s.seq_tup_read,s.idx_scan,s.idx_tup_fetch,s.n_tup_ins,s.n_tup_upd,s.n_tup_del,"
         "io.heap_blks_read,io.heap_blks_hit,io.idx_blks_read,io.idx_blks_hit,io.toast_blks_read,io.toast_blks_hit,"
         "io.tidx_blks_read,io.tidx_blks_hit FROM pg_class c left join pg_stat_all_tables s on c.oid=s.relid left "
         "join pg_statio_all_tables io on c.oid=io.relid WHERE\tc.relname ='t'"},
        {"index 7.3", q.Statistics(OBJKIND_INDEX, "i"),
         "SELECT s.idx_scan,s.idx_tup_read,s.idx_tup_fetch,io.idx_blks_read,io.idx_blks_hit FROM pg_class c left "
         "join pg_stat_all_indexes s on c.oid=s.indexrelid left join pg_statio_all_indexes io on "
         "c.oid=io.indexrelid WHERE pg_table_is_visible(c.oid) AND c.relname = 'i'"},
        {"index 7.2", Q(7, 2).Statistics(OBJKIND_INDEX, "i"),
         "SELECT s.idx_scan,s.idx_tup_read,s.idx_tup_fetch,io.idx_blks_read,io.idx_blks_hit FROM pg_class c left "
         "join pg_stat_all_indexes s on c.oid=s.indexrelid left join pg_statio_all_indexes io on "
         "c.oid=io.indexrelid WHERE c.relname = 'i'"},
        {"sequence", q.Statistics(OBJKIND_SEQUENCE, "s"),
         "SELECT s.blks_read,s.blks_hit FROM pg_class c left join pg_statio_all_sequences s on c.oid=s.relid WHERE "
         "c.relname='s'"},
        {"none before 7.2", Q(7, 1).Statistics(OBJKIND_TABLE, "t"), ""},
        {"no statistics of a view", q.Statistics(OBJKIND_VIEW, "v"), ""},
    };
    Check(cases, std::size(cases));
}

// Current servers dropped or renamed catalogue columns that the old forms read.
TEST(PgCatalogQueries, CurrentServersUseTheColumnsTheyHave)
{
    // Each row names a fragment that must occur and one that must not, usually the column that the
    // server no longer has. Only these fragments are pinned; the rest of the statement may change
    // without touching the test.
    struct Case {
        const char* what;
        std::string sql;
        const char* present;
        const char* absent;
    };
    // The extra versions mark the borders: 8.2 still has datlastsysoid but not datvacuumxid, 9.1
    // still says procpid, 9.4 still has usecatupd, and 11 already needs prokind. Testing 15 alone
    // would not notice a border that moved.
    const CPgCatalogQueries q15 = Q(15, 4), q11 = Q(11, 0), q94 = Q(9, 4), q91 = Q(9, 1), q82 = Q(8, 2);
    // The constants hold the place of dropped columns: ''::text stands where usecatupd was, and
    // 0,0 where the two sort operators were, so the position of the values after them does not
    // shift. The fragment " pid " has blanks around it because "procpid" contains "pid". The
    // expressions with <> and = yield booleans, which the server sends as t or f, the two values
    // that Tf understands.
    const Case cases[] = {
        {"column default", q15.ColumnList("t"), "pg_get_expr(d.adbin,d.adrelid)", "adsrc"},
        {"process list", q15.ObjectList(OBJKIND_PROCESS), "select pid || ' ('", "procpid"},
        {"process sheet", q15.ProcessSheet("1", "u", "d"), "query from pg_catalog.pg_stat_activity where pid='1'",
         "current_query"},
        {"process list 9.1", q91.ObjectList(OBJKIND_PROCESS), "procpid", " pid "},
        {"large objects", q15.ObjectList(OBJKIND_LARGE_OBJECT), "pg_largeobject_metadata", "loid"},
        {"database", q15.DatabaseSheet("d"), "pg_db_role_setting", "datpath"},
        {"database without datlastsysoid", q15.DatabaseSheet("d"), "pg_encoding_to_char(encoding)", "datlastsysoid"},
        {"database 8.2", q82.DatabaseSheet("d"), "datlastsysoid,''::text,datfrozenxid", "datvacuumxid"},
        {"user", q15.UserSheet("u"), "usesuper,''::text,", "usecatupd"},
        {"user 9.4", q94.UserSheet("u"), "usecatupd", "''::text"},
        {"index", q15.IndexDetail("1"), "pg_get_expr(indpred,indrelid)", "indproc"},
        {"trigger", q15.TriggerSheet("t", "r"), "(t.tgconstraint <> 0),COALESCE(k.conname,'')", "tgisconstraint"},
        {"trigger enabled", q15.TriggerSheet("t", "r"), "(t.tgenabled <> 'D')", "tgconstrname"},
        {"operator", q15.OperatorSheet("=", "1", "2", "3"), "o.oprnegate,0,0,o.oid,n.nspname,0,0 FROM", "sortop"},
        {"operator comment", q15.OperatorComment("int4eq", "96"),
         "obj_description(oprcode::oid,'pg_proc') from pg_catalog.pg_operator where oid = '96'", "regproctooid"},
        {"function", q15.FunctionSheet("f", ""), "p.prokind = 'a'", "proisagg"},
        {"function 11", q11.FunctionSheet("f", ""), "prokind", "proisagg"},
        {"sequence", q15.SequenceSheet("s"), "FROM \"s\" s,pg_catalog.pg_class c left join pg_catalog.pg_sequence q",
         "increment_by"},
        {"aggregates", q15.ObjectList(OBJKIND_AGGREGATE), "p.pronargs = 1 AND t.oid=p.proargtypes[0]", "oidin"},
        {"hidden aggregates", q15.ObjectList(OBJKIND_AGGREGATE), "AND p.oid > 16383 ", "datlastsysoid"},
        {"view source", q15.ViewSource("v"), "pg_get_viewdef(c.oid)", "pg_get_viewdef('"},
    };
    for (const Case& c : cases) {
        // An empty statement would pass the absence test below, so this one also proves that a
        // statement was built. The whole text is printed because a fragment alone does not show
        // what went wrong.
        EXPECT_NE(c.sql.find(c.present), std::string::npos) << c.what << ": " << c.sql;
        EXPECT_EQ(c.sql.find(c.absent), std::string::npos) << c.what << ": " << c.sql;
    }
}

// EscapeLiteral returns the text without the surrounding quotes, which the statement has to add,
// while QuoteIdentifier returns the name with its double quotes. Both must step through the text
// by character and not by byte, since a two-byte character can contain the byte of a backslash.
TEST(PgCatalogQueries, NamesAreEscapedForTheServer)
{
    // The flag tells whether the server reads a backslash inside a literal as an escape. If it
    // does, a backslash has to be doubled; if it does not, doubling would change the value, so the
    // same input has two expected results below.
    struct Case {
        const char* text;
        bool backslashes;
        const char* literal;
    };
    const Case cases[] = {
        {"x'; DROP TABLE t; --", false, "x''; DROP TABLE t; --"},
        {"back\\slash", false, "back\\slash"},
        {"back\\slash", true, "back\\\\slash"},
        {"it's\\", true, "it''s\\\\"},
        // ソ and 表 end in 0x5C: the character stays whole.
        {"ソ表\\", true, "ソ表\\\\"},
        {"", true, ""},
        // A lead byte before a quote is no character: the quote is still doubled.
        {"\x81'", false, "\x81''"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPgCatalogQueries::EscapeLiteral(c.text, c.backslashes), c.literal) << c.text;

    // A double quote inside the name is doubled and the whole is wrapped: a"b becomes "a""b".
    EXPECT_EQ(CPgCatalogQueries::QuoteIdentifier("a\"b"), "\"a\"\"b\"");
    // The second byte of 表 is the backslash byte. An identifier has no backslash escapes, so the
    // character must come out unchanged.
    EXPECT_EQ(CPgCatalogQueries::QuoteIdentifier("表"), "\"表\"");
    // The same broken pair as in the literal table, here with a double quote: the lead byte is
    // kept and the quote after it still doubled, giving 81 and two quotes between the wrapping
    // ones.
    EXPECT_EQ(CPgCatalogQueries::QuoteIdentifier("\x81\""), "\"\x81\"\"\"");

    // Every name that goes between quotes is escaped; a number that is not one goes
    // in as a literal and can only fail.
    CPgCatalogQueries::Server server;
    server.major = 7;
    server.minor = 3;
    // Old servers treat the backslash as an escape, so this setting has to reach the statements
    // through the object and not just through a direct call of EscapeLiteral.
    server.backslash_escapes = true;
    const CPgCatalogQueries q(server);
    // The statement for "x" ends in 'x', three characters, so its length minus 3 is the place
    // where the literal opens. Both statements are equal up to there, and the rest of the first
    // one must be the whole escaped literal: a'\b turns into 'a''\\b'.
    EXPECT_EQ(q.TableSheet("a'\\b").substr(q.TableSheet("x").size() - 3), "'a''\\\\b'");
    // The 7.3 form writes a number bare, as in indexrelid =77. Text that is not a number falls
    // back to a quoted literal, so the semicolon stays inside the value and cannot start another
    // statement.
    EXPECT_EQ(q.IndexDetail("1;DROP"), "select indrelid,indproc,indkey,indclass,indisclustered,indisunique,"
                                       "indisprimary,indreference,indpred from pg_index where indexrelid ='1;DROP'");
    server.major = 15;
    server.backslash_escapes = false;
    // The name holds a quote, a semicolon and a comment mark. With its quote doubled it remains
    // one identifier, and the alias s that follows shows that the statement goes on as planned
    // after it.
    EXPECT_NE(CPgCatalogQueries(server).SequenceSheet("x\" s; --").find("FROM \"x\"\" s; --\" s,"),
              std::string::npos);
}

// ColumnLength turns attlen and atttypmod, as the catalogue gives them, into the length shown for
// a column. Types of fixed size use attlen; types with attlen -1 get their length from the
// modifier, which includes 4 extra bytes.
TEST(PgPropertySheetDecoders, ColumnLengths)
{
    // The numbers are passed as text, in the form in which the driver returns catalogue values.
    struct Case {
        const char *type, *attlen, *typmod, *length;
    };
    // For varchar, 14 - 4 gives 10. For numeric, 655366 - 4 = 655362, which is 10 * 65536 + 2:
    // precision 10 in the high half and scale 2 in the low half. A modifier of -1 goes through the
    // same arithmetic: -5 for text, and for numeric the bits FFFFFFFB, whose halves read 65535 and
    // 65531. The upper-case NUMERIC shows that the type name is compared without regard to case.
    const Case cases[] = {
        {"varchar", "-1", "14", "10"},  {"text", "-1", "-1", "-5"},
        {"numeric", "-1", "655366", "10,2"}, {"NUMERIC", "-1", "-1", "65535,65531"},
        {"int4", "4", "-1", "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPgPropertySheets::ColumnLength(c.type, c.attlen, c.typmod), c.length) << c.type << " " << c.typmod;
}

// The decoders for coded catalogue values. Unknown encodings and rule events come back as the word
// for "unknown" and not as an error, so one odd value does not cost the user the rest of the
// sheet.
TEST(PgPropertySheetDecoders, TriggerTypesEncodingsRuleEventsAndFlags)
{
    // The type is a set of bits: 1 for each row, 2 for before, 4 insert, 8 delete, 16 update. 7 =
    // 1 + 2 + 4 is therefore a row trigger before an insert. The trailing blank is part of the
    // result.
    EXPECT_EQ(CPgPropertySheets::TriggerType(7), "BEFORE INSERT FOR EACH ROW ");
    // 5 = 1 + 4: without bit 2 the trigger fires after the event.
    EXPECT_EQ(CPgPropertySheets::TriggerType(5), "AFTER INSERT FOR EACH ROW ");
    // 28 = 4 + 8 + 16: three events joined by OR, in the order of their bits. Bit 1 is missing, so
    // it fires for each statement.
    EXPECT_EQ(CPgPropertySheets::TriggerType(28), "AFTER INSERT OR DELETE OR UPDATE FOR EACH STATEMENT ");
    EXPECT_EQ(CPgPropertySheets::EncodingName("0"), "SQL_ASCII");
    EXPECT_EQ(CPgPropertySheets::EncodingName("5"), "UNICODE");
    EXPECT_EQ(CPgPropertySheets::EncodingName("15"), "LATIN9");
    // The last number with a name in this table; the next test asks for 23, one past it, so a
    // table that grows has to move both.
    EXPECT_EQ(CPgPropertySheets::EncodingName("22"), "ISO_8859_8");
    EXPECT_EQ(CPgPropertySheets::EncodingName("23"), "不明");
    // Text that is no number must not be read as 0, which would show up as SQL_ASCII.
    EXPECT_EQ(CPgPropertySheets::EncodingName("x"), "不明");
    EXPECT_EQ(CPgPropertySheets::RuleEvent("1"), "SELECT");
    EXPECT_EQ(CPgPropertySheets::RuleEvent("4"), "DELETE");
    // Event codes end at 4, so 5 is the first one past the range.
    EXPECT_EQ(CPgPropertySheets::RuleEvent("5"), "不明");
    EXPECT_EQ(CPgPropertySheets::Tf("t"), "true");
    EXPECT_EQ(CPgPropertySheets::Tf("f"), "false");
    // Only the server's one-letter forms are translated. Other text gives an empty string, so a
    // value that has already been decoded must not be passed through a second time.
    EXPECT_EQ(CPgPropertySheets::Tf("true"), "");
}

// An index stores its columns as numbers in indkey. IndexColumns translates them with a prepared
// list of name and number pairs, the two values that the IndexColumnNames statement selects, and
// so needs no further query.
TEST(PgPropertySheetDecoders, IndexColumnsFromTheColumnList)
{
    // One line for each column: the name, a carriage return, the number, a line feed. The system
    // column ctid stands first with -1, so a lookup by position in the list would go wrong; the
    // number itself must be matched.
    const std::string columns = "ctid\r-1\nid\r1\nname\r2\n";
    struct Case {
        const char* indkey;
        const char* list;
        int status;
        const char* names;
    };
    // The first row shows that the names follow the order of indkey, which is the order of the
    // index, and not that of the column list: "2 1" gives name before id, with a line feed between
    // them and none at the end. In the last row column 1 does exist on the second line, yet the
    // damaged line before it makes the call fail. The c_str pointers stay valid because the string
    // is constant and outlives the table.
    const Case cases[] = {
        {"2 1", columns.c_str(), DBRES_OK, "name\nid"},
        {"0", columns.c_str(), DBRES_OK, ""},         // an expression index
        {"1 0 2", columns.c_str(), DBRES_OK, "id"},  // up to the first "0"
        {"3", columns.c_str(), DBRES_ERROR, ""},     // the column is gone
        {"1", "broken\nid\r1\n", DBRES_ERROR, ""},   // a line without its number
    };
    for (const Case& c : cases) {
        // Starts with text in it to prove that the result is replaced even on failure, when an
        // empty string is expected; a version that only appends, or returns early, would leave
        // "stale" behind.
        std::string names = "stale", error;
        EXPECT_EQ(CPgPropertySheets::IndexColumns(c.indkey, c.list, names, error), c.status) << c.indkey;
        EXPECT_EQ(names, c.names) << c.indkey;
    }
    // The table above checks the status alone. These calls tell the two failures apart by their
    // message: a number without a column, and a list that cannot be read.
    std::string names, error;
    CPgPropertySheets::IndexColumns("3", columns, names, error);
    EXPECT_EQ(error, CPgPropertySheets::kObjectNotFound);
    CPgPropertySheets::IndexColumns("1", "broken\n", names, error);
    EXPECT_EQ(error, CPgPropertySheets::kBadColumnList);
}

// The lists show objects as one text, and the sheets have to recover the parts from it. The inputs
// here have the exact shape that the ObjectList statements build, so these functions and those
// statements must change together.
TEST(PgPropertySheetDecoders, ObjectNamesParseBack)
{
    std::string name, inner;
    // Functions are listed as proname || ' (' || types || ')'. The blank before the parenthesis
    // belongs to the separator and must not end up in the name, or the later search by name finds
    // nothing.
    ASSERT_TRUE(CPgPropertySheets::SplitNameAndParenthesis("add (integer, text)", name, inner));
    EXPECT_EQ(name, "add");
    EXPECT_EQ(inner, "integer, text");
    // A function without arguments: an empty inner part is a valid answer and differs from a
    // failed split.
    ASSERT_TRUE(CPgPropertySheets::SplitNameAndParenthesis("f ()", name, inner));
    EXPECT_EQ(inner, "");
    // The split is made at the last opening parenthesis, so a name that contains one itself stays
    // whole. Triggers are listed as name and table in this form, and cutting at the first would
    // give the table "name (emp".
    ASSERT_TRUE(CPgPropertySheets::SplitNameAndParenthesis("odd (name (emp)", name, inner));
    EXPECT_EQ(name, "odd (name");
    EXPECT_EQ(inner, "emp");
    // Without parentheses the function reports failure, and the caller must not go on with the two
    // output strings.
    EXPECT_FALSE(CPgPropertySheets::SplitNameAndParenthesis("plain", name, inner));

    // Aggregates are listed without a blank before the parenthesis, which is why they have a
    // splitter of their own.
    ASSERT_TRUE(CPgPropertySheets::SplitAggregate("sum(int4)", name, inner));
    EXPECT_EQ(name, "sum");
    EXPECT_EQ(inner, "int4");

    struct OpCase {
        const char* text;
        const char *result, *left, *op, *right;
    };
    // The first three rows are the three forms of the operator list; a missing operand comes back
    // as an empty string. In the last one, the second byte of ァ is 40, which on its own is the
    // character @ and may be part of an operator. A scan by byte would cut the type name there.
    const OpCase ops[] = {
        {"(bool)(int4 = int4)", "bool", "int4", "=", "int4"},
        {"(int4)(- int4)", "int4", "", "-", "int4"},
        {"(numeric)(int8 !)", "numeric", "int8", "!", ""},
        // ァ is 0x83 0x40: its trail byte is no operator character.
        {"(bool)(ァ型 = ァ型)", "bool", "ァ型", "=", "ァ型"},
    };
    for (const OpCase& c : ops) {
        // Created anew for each case, so a part that the splitter fails to set cannot be filled
        // with the value of the case before.
        CPgPropertySheets::OperatorName parts;
        ASSERT_TRUE(CPgPropertySheets::SplitOperator(c.text, parts)) << c.text;
        EXPECT_EQ(parts.result, c.result) << c.text;
        EXPECT_EQ(parts.left, c.left) << c.text;
        EXPECT_EQ(parts.op, c.op) << c.text;
        EXPECT_EQ(parts.right, c.right) << c.text;
    }

    std::string pid, user, db;
    // The format comes from the process list: the process id, then user and database joined by "
    // using " in parentheses. Three values are needed because the process sheet searches by all of
    // them.
    ASSERT_TRUE(CPgPropertySheets::SplitProcess("4242 (alice using sales)", pid, user, db));
    EXPECT_EQ(pid, "4242");
    EXPECT_EQ(user, "alice");
    EXPECT_EQ(db, "sales");
    // " using " in a user or database name cannot be taken apart.
    EXPECT_FALSE(CPgPropertySheets::SplitProcess("1 (a using b using c)", pid, user, db));
}

namespace {

// A driver of a given server version whose statements are answered from a script:
// the first entry whose key the statement contains gives the rows.
class ScriptedPgDriver : public CPostgreSQLDriver {
public:
    using Rows = std::vector<std::vector<std::string>>;

    // Sets the version directly and opens no connection. The statements depend on these two
    // numbers, so they must be in place before a sheet is requested.
    ScriptedPgDriver(int major, int minor)
    {
        m_major = major;
        m_minor = minor;
    }
    // Entries are tried in the order in which they were added and the first match wins. A key that
    // is a part of another statement's text has to be added after the more exact one, or it will
    // answer for it.
    void Answer(const std::string& key, Rows rows) { m_script.emplace_back(key, std::move(rows)); }

    void SetSQL(const char* sql) override { m_statement = sql; }
    // Stands in for the server: notes the statement, then copies the rows of the first matching
    // entry and puts the cursor on row 0. There is a single result at a time, so a lookup started
    // while a sheet is being read replaces that sheet's rows; the code under test must have taken
    // the values it needs before it asks the next question.
    int Execute() override
    {
        m_sent.push_back(m_statement);
        for (const auto& [key, rows] : m_script) {
            if (m_statement.find(key) != std::string::npos) {
                m_rows = rows;
                m_row = 0;
                return DBRES_OK;
            }
        }
        // A statement nobody planned for is an error, not an empty result. The message carries its
        // text, so a test that fails shows which query was missing from the script. The rows of
        // the previous statement stay as they are.
        m_error = "unscripted: " + m_statement;
        return DBRES_ERROR;
    }
    int FetchNext() override
    {
        // Execute already stands on the first row, so this moves on to the second at the first
        // call. It reports success even beyond the end; the reader has to ask IsEOF before it
        // takes values.
        ++m_row;
        return DBRES_OK;
    }
    // Before the first Execute, or for an answer without rows, both sides are 0 and the end is
    // reported at once.
    bool IsEOF() override { return m_row >= m_rows.size(); }
    // The end test comes first because m_rows[m_row] does not exist there.
    int GetColumnCount() override { return IsEOF() ? 0 : int(m_rows[m_row].size()); }
    void GetValue(int col, std::string& out) override
    {
        // At the end of the rows or for a column the row lacks, the output keeps what the caller
        // had in it. The sign is tested before the cast, since a negative column would turn into a
        // huge index.
        if (!IsEOF() && col >= 0 && size_t(col) < m_rows[m_row].size())
            out = m_rows[m_row][size_t(col)];
    }

    std::vector<std::string> m_sent;

private:
    // A list of pairs and not a map, because the order of the entries decides which one answers.
    std::vector<std::pair<std::string, Rows>> m_script;
    std::string m_statement;
    Rows m_rows;
    size_t m_row = 0;
};

// Joins label and value so that one comparison covers both. A row past the count gives "(none)"
// and so fails as an ordinary mismatch; the stored arrays are not read for it.
std::string RowOf(const CDbPropertyList& list, int row)
{
    return row < list.m_count ? list.m_label[size_t(row)] + "=" + list.m_value[size_t(row)] : "(none)";
}

} // namespace

// Runs a whole sheet through the driver: the group is read first, then each member id from the
// array text {100,101} is looked up and shown as name(id).
TEST(PgPropertySheetsOnOldServers, GroupMembersAreNamedWithTheirIds)
{
    // The order used in these tests is script first, then kind and name, then the request for the
    // sheet, because the request sends its statements immediately.
    ScriptedPgDriver driver(7, 2);
    // The row has two values, grosysid and grolist, in the order of the 7.2 statement. The 7.1
    // statement selects the oid before them, so a row laid out for one version cannot serve the
    // other.
    driver.Answer("from pg_group where groname ='staff'", {{"7", "{100,101}"}});
    driver.Answer("usesysid = '100'", {{"alice"}});
    driver.Answer("usesysid = '101'", {{"bob"}});
    driver.SelectObjectKind(OBJKIND_GROUP);
    driver.SelectObject("staff");
    CDbPropertyList list;
    ASSERT_EQ(driver.GetObjectProperties(list), DBRES_OK);
    // The count is asserted before the rows are looked at, so a missing row ends the test here and
    // does not confuse the texts below.
    ASSERT_EQ(list.m_count, 3);
    EXPECT_EQ(RowOf(list, 1), "ｸﾞﾙｰﾌﾟID=7");
    // The members keep the order of the stored array and are joined by a comma without a blank.
    EXPECT_EQ(RowOf(list, 2), "ﾕｰｻﾞ=alice(100),bob(101)");

    // Before 7.2 the group's oid comes first; an empty list stays as it came.
    ScriptedPgDriver old(7, 1);
    old.Answer("select oid,grosysid,grolist from pg_group", {{"555", "7", "{}"}});
    // No user lookup is scripted for this driver. The sheet still has to succeed, which proves
    // that an empty list sends no lookup at all.
    old.SelectObjectKind(OBJKIND_GROUP);
    old.SelectObject("staff");
    ASSERT_EQ(old.GetObjectProperties(list), DBRES_OK);
    // The list still held three rows from the first sheet. Four and not seven are expected, so a
    // new sheet has to replace the old contents.
    ASSERT_EQ(list.m_count, 4);
    EXPECT_EQ(RowOf(list, 0), "oid(pg_group)=555");
    EXPECT_EQ(RowOf(list, 3), "ﾕｰｻﾞ={}");
}

// Drives one sheet for each older layout from the selected name to the finished row. A wrong
// column offset would move a value to another label, so one well-chosen row plus the row count is
// enough to notice it.
TEST(PgPropertySheetsOnOldServers, RowsOfTheOlderForms)
{
    // "rows" is the expected length of the sheet, and "row" is the index, from 0, of the line
    // compared with the text.
    struct Case {
        int major, minor, kind;
        const char* name;
        std::vector<std::pair<std::string, ScriptedPgDriver::Rows>> answers;
        int rows;
        int row;
        const char* text; // label=value of that row
    };
    // The values of a scripted row stand in the order of that version's select list, so a changed
    // statement needs a changed row. Ids given as "0", such as the type's owner or the function's
    // return type, have no lookup in the script although the sheet must succeed: 0 means none and
    // must not be queried. Other ids need their answer, as with function 11, which becomes upper,
    // and table 60, from which column 1 is read as name. The trigger's key also proves that "tg
    // (emp)" was split before the search.
    const Case cases[] = {
        // A rule on an unknown event.
        {7, 2, OBJKIND_RULE, "r", {{"pg_get_ruledef", {{"CREATE RULE r", "9", "", "emp", "5", "t"}}}}, 6, 4,
         "ｲﾍﾞﾝﾄ=不明"},
        // A trigger of type 5 on a server without tgisconstraint.
        {7, 0, OBJKIND_TRIGGER, "tg (emp)",
         {{"t.tgname = 'tg' and c.relname ='emp'", {{"emp", "fn", "5", "t", "", "", "0", "", "", "0", "", "", "9", ""}}}},
         15, 5, "種類=AFTER INSERT FOR EACH ROW "},
        // Users before 7.3 show the trace flag.
        {7, 2, OBJKIND_USER, "u", {{"usetrace from pg_user", {{"t", "f", "f", "2030-01-01", "100", "t"}}}}, 7, 3,
         "ﾄﾚｰｽ=true"},
        // Database encodings of old servers are numbers.
        {7, 2, OBJKIND_DATABASE, "d",
         {{"from pg_database where datname='d'", {{"1", "100", "1", "/base", "", "f", "t", "16000", "5", "6"}}}}, 11,
         4, "ｴﾝｺｰﾃﾞｨﾝｸﾞ=EUC_JP"},
        // A type before 7.1 has no storage row.
        {7, 0, OBJKIND_TYPE, "t",
         {{"from pg_type where typname = 't'",
           {{"0", "4", "4", "t", "b", "t", ",", "0", "0", "in", "out", "rcv", "snd", "i", "", "23", ""}}}},
         18, 14, "recieve関数=rcv"},
        // A function of 7.1: the strict flag ends the sheet.
        {7, 1, OBJKIND_FUNCTION, "f (int4)",
         {{"p.proname = 'f' and oidvectortypes(p.proargtypes)='int4'",
           {{"me", "sql", "t", "f", "1", "0", "f", "23", "-", "select 1", "99", "", "t"}}},
          {"select typname from pg_type where oid = '23'", {{"int4"}}}},
         13, 12, "ｽﾄﾘｸﾄ=true"},
        // A large object before 7.1 is a relation.
        {7, 0, OBJKIND_LARGE_OBJECT, "xinv9", {{"relname ='xinv9'", {{"9", "0", "c"}}}}, 4, 1, "ｺﾒﾝﾄ=c"},
        // An index before 7.2 names its function and has two more flags.
        {7, 1, OBJKIND_INDEX, "i",
         {{"from pg_class where relname = 'i'", {{"70", "0", ""}}},
          {"pg_get_indexdef", {{"CREATE INDEX i"}}},
          {"from pg_index where indexrelid ='70'", {{"60", "11", "1", "0", "f", "f", "t", "t", "f", "0"}}},
          {"from pg_proc where oid = '11'", {{"upper"}}},
          {"from pg_class where oid = '60'", {{"emp"}}},
          {"attrelid = '60' and attnum=1", {{"name"}}}},
         13, 5, "実行関数=upper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new driver for each case, so that neither script entries nor an error message carry
        // over to the next one.
        ScriptedPgDriver driver(c.major, c.minor);
        for (const auto& [key, rows] : c.answers)
            driver.Answer(key, rows);
        driver.SelectObjectKind(c.kind);
        driver.SelectObject(c.name);
        CDbPropertyList list;
        std::string error;
        // The status is kept and the message fetched before the assertion, so that a failure can
        // print the driver's text, which names the statement that had no answer.
        const int status = driver.GetObjectProperties(list);
        driver.GetErrorMessage(error);
        // Stops the whole test at the first sheet that fails, so later cases are not reported
        // then. The row checks below would mean nothing for an empty list.
        ASSERT_EQ(status, DBRES_OK) << error;
        EXPECT_EQ(list.m_count, c.rows);
        EXPECT_EQ(RowOf(list, c.row), c.text);
    }
}

// A sheet must be complete or empty. When a lookup in the middle fails, the caller gets the error
// and a list without the rows that were already filled in.
TEST(PgPropertySheetsOnOldServers, AFailingLookupEndsTheSheetAndFreesIt)
{
    ScriptedPgDriver driver(7, 3);
    // The main statement succeeds with its 21 columns, and its first value, the owner 100, is not
    // 0, so a lookup is due. The failure therefore happens after the sheet has started, not
    // before.
    driver.Answer("FROM pg_catalog.pg_type t", {{"100", "4", "t", "b", "t", ",", "0", "25", "in", "out", "i", "",
                                                  "23", "", "p", "public", "f", "0", "-1", "0", ""}});
    // The owner lookup is not scripted: it fails.
    driver.SelectObjectKind(OBJKIND_TYPE);
    driver.SelectObject("t");
    CDbPropertyList list;
    // A row from an earlier use of the list. It has to disappear even though the request fails, or
    // the user would see old data beside an error.
    list.Add("stale", "row");
    EXPECT_EQ(driver.GetObjectProperties(list), DBRES_ERROR);
    EXPECT_EQ(list.m_count, 0);
    // The count alone could be reset while the strings remain. The empty label shows that the
    // contents of the first slot were cleared as well.
    EXPECT_EQ(list.m_label[0], "");
}
