/*
 * Looks up object kinds in constant tables, one table of names and one of order for each database
 * kind. A caller walks the order by calling ObjectKindAt with positions from 0 until it returns
 * false, and gets the caption of each kind from ObjectKindName. Both functions first pick the
 * table for the database kind, and an unknown database kind gives an empty one. The two sets of
 * tables list the same kinds for each database, so a kind added to one must be added to the other,
 * or it is offered without a name.
 */
#include "util/objkinds.h"

#include "util/dbkinds.h"

#include <iterator>

namespace {

// The name points to a string literal, so it stays valid for the whole run and is never freed.
struct KindName {
    int kind;
    const char* name;
};

// Only what each driver offers; every other kind has no name from that driver.
constexpr KindName POSTGRESQL_NAMES[] = {
    {OBJKIND_TABLE, "テーブル"},
    {OBJKIND_INDEX, "インデックス"},
    {OBJKIND_VIEW, "ビュー"},
    {OBJKIND_FUNCTION, "ファンクション"},
    {OBJKIND_TYPE, "タイプ"},
    {OBJKIND_TRIGGER, "トリガー"},
    {OBJKIND_SEQUENCE, "シーケンス"},
    {OBJKIND_USER, "ユーザー"},
    {OBJKIND_AGGREGATE, "集約関数"},
    {OBJKIND_LANGUAGE, "言語"},
    {OBJKIND_OPERATOR, "演算子"},
    {OBJKIND_RULE, "ルール"},
    {OBJKIND_LARGE_OBJECT, "ラージオブジェクト"},
    {OBJKIND_DATABASE, "データベース"},
    {OBJKIND_PARAMETER, "実行時パラメータ"},
    {OBJKIND_PROCESS, "サーバープロセス"},
    {OBJKIND_GROUP, "グループ"},
    {OBJKIND_SCHEMA, "スキーマ"},
};

// The same kind number can have another caption here: OBJKIND_PARAMETER is named differently for
// PostgreSQL and for Oracle. Names must therefore be looked up with the database kind.
constexpr KindName MYSQL_NAMES[] = {
    {OBJKIND_TABLE, "テーブル"},
    {OBJKIND_FUNCTION, "ファンクション"},
    {OBJKIND_DATABASE, "DB一覧"},
    {OBJKIND_USER_PRIV, "ユーザ権限"},
    {OBJKIND_DB_PRIV, "DB権限"},
    {OBJKIND_HOST_PRIV, "HOST権限"},
    {OBJKIND_TABLE_PRIV, "テーブル権限"},
    {OBJKIND_COLUMN_PRIV, "カラム権限"},
    {OBJKIND_PARAMETER, "システム変数"},
    {OBJKIND_PROCESS, "プロセス一覧"},
    {OBJKIND_STATUS, "ステータス"},
    {OBJKIND_BINARY_LOG, "バイナリログ"},
    {OBJKIND_OPEN_TABLE, "オープンされているテーブル"},
};

constexpr KindName ODBC_NAMES[] = {
    {OBJKIND_TABLE, "テーブル"},
    {OBJKIND_VIEW, "ビュー"},
    {OBJKIND_PROCEDURE, "プロシージャ"},
    {OBJKIND_SYSTEM_TABLE, "システムテーブル"},
    {OBJKIND_ALIAS, "テーブル別名/シノニム"},
};

// Oracle users have their own number, OBJKIND_ORACLE_USER (48); OBJKIND_USER (17) has no name
// here.
constexpr KindName ORACLE_NAMES[] = {
    {OBJKIND_TABLE, "テーブル"},
    {OBJKIND_INDEX, "インデックス"},
    {OBJKIND_VIEW, "ビュー"},
    {OBJKIND_PROCEDURE, "プロシージャ"},
    {OBJKIND_FUNCTION, "ファンクション"},
    {OBJKIND_PACKAGE, "パッケージ"},
    {OBJKIND_PACKAGE_BODY, "パッケージ本体"},
    {OBJKIND_TYPE, "タイプ"},
    {OBJKIND_TYPE_BODY, "タイプ本体"},
    {OBJKIND_TRIGGER, "トリガー"},
    {OBJKIND_SEQUENCE, "シーケンス"},
    {OBJKIND_CLUSTER, "クラスタ"},
    {OBJKIND_SYNONYM, "シノニム"},
    {OBJKIND_SNAPSHOT, "スナップショット"},
    {OBJKIND_SNAPSHOT_LOG, "スナップショットログ"},
    {OBJKIND_REFRESH_GROUP, "リフレッシュグループ"},
    {OBJKIND_DATABASE_LINK, "データベースリンク"},
    {OBJKIND_CONSTRAINT, "制約"},
    {OBJKIND_PARAMETER, "システムパラメータ"},
    {OBJKIND_JAVA_SOURCE, "JAVAソース"},
    {OBJKIND_JAVA_CLASS, "JAVAクラス"},
    {OBJKIND_JAVA_RESOURCE, "JAVAリソース"},
    {OBJKIND_SESSION, "セッション"},
    {OBJKIND_CONTROL_FILE, "制御ファイル"},
    {OBJKIND_DATA_FILE, "データファイル"},
    {OBJKIND_REDO_LOG_GROUP, "REDOロググループ"},
    {OBJKIND_ARCHIVED_LOG, "アーカイブされたログ"},
    {OBJKIND_ROLLBACK_SEGMENT, "ロールバックセグメント"},
    {OBJKIND_TABLESPACE, "表領域"},
    {OBJKIND_ORACLE_USER, "ユーザ"},
    {OBJKIND_ROLE, "ロール"},
    {OBJKIND_USER_DICTIONARY, "USERディクショナリ"},
    {OBJKIND_ALL_DICTIONARY, "ALLディクショナリ"},
    {OBJKIND_DBA_DICTIONARY, "DBAディクショナリ"},
    {OBJKIND_V_DICTIONARY, "V$ディクショナリ"},
    {OBJKIND_GV_DICTIONARY, "GV$ディクショナリ"},
    {OBJKIND_OTHER_DICTIONARY, "その他ディクショナリ"},
    {OBJKIND_DIRECTORY, "ディレクトリ"},
    {OBJKIND_PROFILE, "プロファイル"},
    {OBJKIND_CONSUMER_GROUP, "リソース消費グループ"},
    {OBJKIND_RESOURCE_PLAN, "リソース計画"},
};

// The conditions under which a step of an order is offered; Met evaluates them against the
// caller's context.
enum Condition { ALWAYS, SYSTEM_SHOWN, VERSION_7_2, VERSION_7_3 };

// One position of an order. A step whose condition fails ends the whole walk and is not skipped,
// so steps with conditions must stand after all the ALWAYS ones.
struct Step {
    int kind;
    Condition condition;
};

// Positions 0 to 14 are unconditional. Server 7.1, or an unknown version 0.0, ends there; 7.2 adds
// position 15, and 7.3 adds 16 and 17. The lower version must come first, because a 7.2 server
// would otherwise stop before reaching its own step.
constexpr Step POSTGRESQL_ORDER[] = {
    {0, ALWAYS}, {1, ALWAYS}, {2, ALWAYS}, {4, ALWAYS}, {7, ALWAYS}, {9, ALWAYS},
    {10, ALWAYS}, {26, ALWAYS}, {17, ALWAYS}, {37, ALWAYS}, {19, ALWAYS}, {20, ALWAYS},
    {21, ALWAYS}, {22, ALWAYS}, {25, ALWAYS},
    {33, VERSION_7_2},
    {63, VERSION_7_3}, {32, VERSION_7_3},
};

// Six kinds are offered in any case and seven more with system objects shown. Functions (4) are
// among the latter, so they come last.
constexpr Step MYSQL_ORDER[] = {
    {0, ALWAYS}, {26, ALWAYS}, {34, ALWAYS}, {32, ALWAYS}, {33, ALWAYS}, {61, ALWAYS},
    {27, SYSTEM_SHOWN}, {28, SYSTEM_SHOWN}, {29, SYSTEM_SHOWN}, {30, SYSTEM_SHOWN},
    {31, SYSTEM_SHOWN}, {60, SYSTEM_SHOWN}, {4, SYSTEM_SHOWN},
};

// There are no conditions, so the context has no effect and the walk ends at position 5.
constexpr Step ODBC_ORDER[] = {
    {0, ALWAYS}, {2, ALWAYS}, {3, ALWAYS}, {36, ALWAYS}, {35, ALWAYS},
};

// Positions 0 to 27 are unconditional, and the 13 after them need system objects to be shown.
constexpr Step ORACLE_ORDER[] = {
    {0, ALWAYS}, {1, ALWAYS}, {2, ALWAYS}, {3, ALWAYS}, {4, ALWAYS}, {5, ALWAYS},
    {6, ALWAYS}, {7, ALWAYS}, {8, ALWAYS}, {39, ALWAYS}, {38, ALWAYS}, {40, ALWAYS},
    {9, ALWAYS}, {10, ALWAYS}, {11, ALWAYS}, {12, ALWAYS}, {13, ALWAYS}, {14, ALWAYS},
    {15, ALWAYS}, {18, ALWAYS}, {16, ALWAYS}, {56, ALWAYS}, {50, ALWAYS}, {51, ALWAYS},
    {52, ALWAYS}, {53, ALWAYS}, {54, ALWAYS}, {55, ALWAYS},
    {41, SYSTEM_SHOWN}, {32, SYSTEM_SHOWN}, {58, SYSTEM_SHOWN}, {59, SYSTEM_SHOWN},
    {48, SYSTEM_SHOWN}, {49, SYSTEM_SHOWN}, {57, SYSTEM_SHOWN}, {42, SYSTEM_SHOWN},
    {47, SYSTEM_SHOWN}, {43, SYSTEM_SHOWN}, {46, SYSTEM_SHOWN}, {44, SYSTEM_SHOWN},
    {45, SYSTEM_SHOWN},
};

// A pointer with its length, so that tables of different sizes can be returned as one type. The
// arrays are static, and nothing is copied.
template <typename T>
struct Table {
    const T* items = nullptr;
    int count = 0;
};

// The length is deduced from the array, so a row can be added to a table without a count to
// update.
template <typename T, int N>
constexpr Table<T> MakeTable(const T (&items)[N])
{
    return {items, N};
}

Table<KindName> NamesOf(int dbKind)
{
    switch (dbKind) {
    case DBKIND_POSTGRESQL: return MakeTable(POSTGRESQL_NAMES);
    case DBKIND_MYSQL: return MakeTable(MYSQL_NAMES);
    case DBKIND_ODBC: return MakeTable(ODBC_NAMES);
    case DBKIND_ORACLE: return MakeTable(ORACLE_NAMES);
    // DBKIND_NONE and unknown numbers get a null pointer with count 0, which the callers handle
    // without a special case.
    default: return {};
    }
}

Table<Step> OrderOf(int dbKind)
{
    switch (dbKind) {
    case DBKIND_POSTGRESQL: return MakeTable(POSTGRESQL_ORDER);
    case DBKIND_MYSQL: return MakeTable(MYSQL_ORDER);
    case DBKIND_ODBC: return MakeTable(ODBC_ORDER);
    case DBKIND_ORACLE: return MakeTable(ORACLE_ORDER);
    default: return {};
    }
}

bool VersionAtLeast(const ObjectKindContext& c, int major, int minor)
{
    // The minor number matters only when the major numbers are equal: 8.0 meets 7.2, and 7.1 does
    // not.
    return c.major > major || (c.major == major && c.minor >= minor);
}

bool Met(Condition condition, const ObjectKindContext& c)
{
    switch (condition) {
    case ALWAYS: return true;
    case SYSTEM_SHOWN: return c.show_system;
    case VERSION_7_2: return VersionAtLeast(c, 7, 2);
    case VERSION_7_3: return VersionAtLeast(c, 7, 3);
    }
    // Reached only for a value outside the enumeration, which counts as not met.
    return false;
}

} // namespace

const char* ObjectKindName(int dbKind, int kind)
{
    const Table<KindName> names = NamesOf(dbKind);
    // A linear search is enough, as the longest table has 41 rows.
    for (int i = 0; i < names.count; ++i)
        if (names.items[i].kind == kind)
            return names.items[i].name;
    return nullptr;
}

bool ObjectKindAt(int dbKind, int position, const ObjectKindContext& context, int& kind)
{
    const Table<Step> order = OrderOf(dbKind);
    // This also covers an unknown database kind, whose count of 0 rejects every position before
    // the null pointer is used.
    if (position < 0 || position >= order.count)
        return false;
    // The result is the same as at the end of the table, and `kind` is left untouched, so callers
    // must test the return value before using it.
    if (!Met(order.items[position].condition, context))
        return false;
    kind = order.items[position].kind;
    return true;
}
