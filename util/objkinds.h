// Database object kinds: one numbering for all drivers, the DB explorer (item data
// and icon index), the property pane and the definition documents; and, per database
// kind, the display name of each kind and the order in which a driver offers them.
//
// Plain constant tables: any thread may call these functions.
#pragma once

enum : int {
    OBJKIND_SERVER = -1, // the connection itself (the explorer's root)
    OBJKIND_TABLE = 0,
    OBJKIND_INDEX = 1,
    OBJKIND_VIEW = 2,
    OBJKIND_PROCEDURE = 3,
    OBJKIND_FUNCTION = 4,
    OBJKIND_PACKAGE = 5,
    OBJKIND_PACKAGE_BODY = 6,
    OBJKIND_TYPE = 7,
    OBJKIND_TYPE_BODY = 8,
    OBJKIND_TRIGGER = 9,
    OBJKIND_SEQUENCE = 10,
    OBJKIND_CLUSTER = 11,
    OBJKIND_SYNONYM = 12,
    OBJKIND_SNAPSHOT = 13,
    OBJKIND_SNAPSHOT_LOG = 14,
    OBJKIND_REFRESH_GROUP = 15,
    OBJKIND_DATABASE_LINK = 16,
    OBJKIND_USER = 17,
    OBJKIND_CONSTRAINT = 18,
    OBJKIND_AGGREGATE = 19,
    OBJKIND_LANGUAGE = 20,
    OBJKIND_OPERATOR = 21,
    OBJKIND_RULE = 22,
    // 23 and 24 are not assigned.
    OBJKIND_LARGE_OBJECT = 25,
    OBJKIND_DATABASE = 26,
    OBJKIND_USER_PRIV = 27,
    OBJKIND_DB_PRIV = 28,
    OBJKIND_HOST_PRIV = 29,
    OBJKIND_TABLE_PRIV = 30,
    OBJKIND_COLUMN_PRIV = 31,
    OBJKIND_PARAMETER = 32,
    OBJKIND_PROCESS = 33,
    OBJKIND_STATUS = 34,
    OBJKIND_SYSTEM_TABLE = 35,
    OBJKIND_ALIAS = 36,
    OBJKIND_GROUP = 37,
    OBJKIND_JAVA_SOURCE = 38,
    OBJKIND_JAVA_CLASS = 39,
    OBJKIND_JAVA_RESOURCE = 40,
    OBJKIND_SESSION = 41,
    OBJKIND_CONTROL_FILE = 42,
    OBJKIND_DATA_FILE = 43,
    OBJKIND_REDO_LOG_GROUP = 44,
    OBJKIND_ARCHIVED_LOG = 45,
    OBJKIND_ROLLBACK_SEGMENT = 46,
    OBJKIND_TABLESPACE = 47,
    OBJKIND_ORACLE_USER = 48,
    OBJKIND_ROLE = 49,
    OBJKIND_USER_DICTIONARY = 50,
    OBJKIND_ALL_DICTIONARY = 51,
    OBJKIND_DBA_DICTIONARY = 52,
    OBJKIND_V_DICTIONARY = 53,
    OBJKIND_GV_DICTIONARY = 54,
    OBJKIND_OTHER_DICTIONARY = 55,
    OBJKIND_DIRECTORY = 56,
    OBJKIND_PROFILE = 57,
    OBJKIND_CONSUMER_GROUP = 58,
    OBJKIND_RESOURCE_PLAN = 59,
    OBJKIND_BINARY_LOG = 60,
    OBJKIND_OPEN_TABLE = 61,
    OBJKIND_FAVOURITES = 62, // the DB explorer's own folder; no driver offers or names it
    OBJKIND_SCHEMA = 63,
};

// Number of kind numbers (and explorer icons): 0 to OBJKIND_COUNT - 1.
constexpr int OBJKIND_COUNT = 64;

// What a driver knows when it decides whether the next kind of its order is offered.
struct ObjectKindContext {
    bool show_system = false; // system objects are shown (SetShowSystemObjects)
    int major = 0;            // server version; 0.0 when unknown
    int minor = 0;
};

// The display name (Shift-JIS) that the driver for `dbKind` gives `kind`, or null
// when that driver does not offer the kind.
const char* ObjectKindName(int dbKind, int kind);

// The kind at `position` (0-based) of the order in which the driver for `dbKind`
// delivers its kinds, or false at the end. The order ends at the first kind whose
// condition (system objects shown, server version) `context` does not meet.
bool ObjectKindAt(int dbKind, int position, const ObjectKindContext& context, int& kind);
