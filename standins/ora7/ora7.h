// The Oracle 7-style call interface of this platform's stand-in library
// (libvarnolt_ora7.so): logon, cursor and host data areas, the calls, and the
// codes they report. The library runs the statements on an embedded SQLite
// database (the connect string is its file path); see README.md in this folder.
//
// Every call returns 0 on success or an error code, which it also leaves in the
// area's `ret_code`; oerhms turns a code into its message text. Calls on one
// logon come from one thread at a time, except obreak, which may be sent from any
// thread while another call of that logon runs.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORA7_API __attribute__((visibility("default")))

// The logon data area. `session` belongs to the library.
typedef struct Ora7Lda {
    uint16_t ret_code;
    uint16_t func_code;
    uint32_t rows_done;
    uint16_t parse_offset;
    uint16_t reserved1;
    uint32_t reserved2;
    void* session;
    char reserved3[40];
} Ora7Lda;

// The cursor data area: one statement at a time on a logon.
typedef struct Ora7Cda {
    uint16_t ret_code;   // return code of the last call
    uint16_t func_code;  // SQL function code of the parsed statement
    uint32_t rows_done;  // rows processed (fetched, or changed by a DML)
    uint16_t parse_offset; // byte offset of a parse error in the statement text
    uint16_t reserved1;
    uint32_t reserved2;
    void* cursor;
    char reserved3[40];
} Ora7Cda;

// The host data area: opaque to the caller.
typedef struct Ora7Hda {
    char bytes[256];
} Ora7Hda;

#ifdef __cplusplus
static_assert(sizeof(Ora7Lda) == 64, "logon data area is 64 bytes");
static_assert(sizeof(Ora7Cda) == 64, "cursor data area is 64 bytes");
static_assert(sizeof(Ora7Hda) == 256, "host data area is 256 bytes");
#endif

// Internal (describe) data types.
enum {
    ORA7_TYPE_VARCHAR2 = 1,
    ORA7_TYPE_NUMBER = 2,
    ORA7_TYPE_LONG = 8,
    ORA7_TYPE_ROWID = 11,
    ORA7_TYPE_DATE = 12,
    ORA7_TYPE_RAW = 23,
    ORA7_TYPE_LONGRAW = 24,
    ORA7_TYPE_CHAR = 96,
};

// External (program variable) types of odefin and obndrv.
enum {
    ORA7_EXT_VARCHAR2 = 1,  // bytes of the given length
    ORA7_EXT_INTEGER = 3,   // int of the given length (1, 2, 4 or 8)
    ORA7_EXT_STRING = 5,    // NUL-terminated text
    ORA7_EXT_LONG = 8,      // bytes of the given length
    ORA7_EXT_DATE = 12,     // the 7-byte date form
    ORA7_EXT_LONGRAW = 24,  // bytes of the given length
};

// Return codes.
enum {
    ORA7_OK = 0,
    ORA7_UNIQUE_VIOLATED = 1,
    ORA7_INVALID_SQL = 900,
    ORA7_INVALID_IDENTIFIER = 904,
    ORA7_AMBIGUOUS_COLUMN = 918,
    ORA7_NO_SUCH_TABLE = 942,
    ORA7_NOT_GROUP_BY = 979,
    ORA7_NOT_IN_SELECT_LIST = 1007,
    ORA7_NOT_ALL_BOUND = 1008,
    ORA7_NO_LOGON = 1012,
    ORA7_CANCELLED = 1013,
    ORA7_LOGON_DENIED = 1017,
    ORA7_ILLEGAL_BIND_NAME = 1036,
    ORA7_NO_DATA = 1403,
    ORA7_NULL_NO_INDICATOR = 1405,
    ORA7_TRUNCATED = 1406,
    ORA7_CANNOT_INSERT_NULL = 1400,
    ORA7_ROWID_NOT_ALLOWED = 1445,
    ORA7_ROWID_WITH_GROUP = 1446,
    ORA7_VALUE_ERROR = 6502,
    ORA7_INTERNAL = 600,
};

// SQL function codes of the parsed statement (`func_code`).
enum {
    ORA7_FC_CREATE_TABLE = 1,
    ORA7_FC_INSERT = 3,
    ORA7_FC_SELECT = 4,
    ORA7_FC_UPDATE = 5,
    ORA7_FC_DROP = 8,
    ORA7_FC_DELETE = 9,
    ORA7_FC_CREATE_VIEW = 10,
    ORA7_FC_CREATE_SEQUENCE = 13,
    ORA7_FC_CREATE_INDEX = 15,
    ORA7_FC_CREATE_SYNONYM = 19,
    ORA7_FC_CREATE_PROCEDURE = 24,
    ORA7_FC_ALTER_PROCEDURE = 25,
    ORA7_FC_PLSQL = 34,
    ORA7_FC_COMMIT = 44,
    ORA7_FC_ROLLBACK = 45,
    ORA7_FC_SAVEPOINT = 46,
    ORA7_FC_EXPLAIN = 50,
    ORA7_FC_CREATE_TRIGGER = 59,
    ORA7_FC_ALTER_TRIGGER = 60,
    ORA7_FC_CREATE_TYPE = 77,
    ORA7_FC_ALTER_TYPE = 80,
    ORA7_FC_CREATE_TYPE_BODY = 81,
    ORA7_FC_ALTER_TYPE_BODY = 82,
    ORA7_FC_CREATE_FUNCTION = 91,
    ORA7_FC_ALTER_FUNCTION = 92,
    ORA7_FC_CREATE_PACKAGE = 94,
    ORA7_FC_ALTER_PACKAGE = 95,
    ORA7_FC_CREATE_PACKAGE_BODY = 97,
    ORA7_FC_ALTER_PACKAGE_BODY = 98,
};

// A length of -1 means a NUL-terminated text.
ORA7_API int olog(Ora7Lda* lda, Ora7Hda* hda, const char* user, int userLen, const char* password,
                  int passwordLen, const char* connect, int connectLen, unsigned mode);
ORA7_API int ologof(Ora7Lda* lda);
ORA7_API int oopen(Ora7Cda* cda, Ora7Lda* lda, const char* dbName, int dbNameLen, int areaSize,
                   const char* user, int userLen);
ORA7_API int oclose(Ora7Cda* cda);
ORA7_API int oparse(Ora7Cda* cda, const char* sql, int32_t sqlLen, int deferred, unsigned language);
ORA7_API int oexec(Ora7Cda* cda);
// Describes select-list item `pos` (from 1); 1007 past the last item.
ORA7_API int odescr(Ora7Cda* cda, int pos, int32_t* dataSize, int16_t* type, char* name,
                    int32_t* nameLen, int32_t* displaySize, int16_t* precision, int16_t* scale,
                    int16_t* nullable);
ORA7_API int odefin(Ora7Cda* cda, int pos, void* buffer, int bufferLen, int extType, int scale,
                    int16_t* indicator, const char* fmt, int fmtLen, int fmtType,
                    uint16_t* returnedLen, uint16_t* columnCode);
// Fetches one row into the defined buffers; 1403 after the last.
ORA7_API int ofetch(Ora7Cda* cda);
// Binds program variable `value` to placeholder `name` (with or without the colon).
ORA7_API int obndrv(Ora7Cda* cda, const char* name, int nameLen, void* value, int valueLen,
                    int extType, int scale, int16_t* indicator, const char* fmt, int fmtLen,
                    int fmtType);
// Reads `bufferLen` bytes of the LONG or LONG RAW item `pos` of the current row,
// from `offset`; `returnedLen` says how many came.
ORA7_API int oflng(Ora7Cda* cda, int pos, void* buffer, int32_t bufferLen, int type,
                   uint32_t* returnedLen, int32_t offset);
ORA7_API int ocom(Ora7Lda* lda);
ORA7_API int orol(Ora7Lda* lda);
ORA7_API int ocon(Ora7Lda* lda);
ORA7_API int ocof(Ora7Lda* lda);
// Interrupts the call running on the logon (it fails with 1013); with no call
// running, the next call fails with 1013.
ORA7_API int obreak(Ora7Lda* lda);
// The message of `code` (with the detail of the last failure of that code on this
// logon) into `buffer`, NUL-terminated and cut to `bufferSize`.
ORA7_API int oerhms(Ora7Lda* lda, int16_t code, char* buffer, int bufferSize);

#ifdef __cplusplus
}
#endif
