// The control interface of the stand-in library, for tests: databases and users,
// scripted faults and delays, compile errors for stored source, and the call log
// (what a server's log would show). Process-wide and thread-safe.
#pragma once

#include "standins/ora7/ora7.h"

#ifdef __cplusplus
extern "C" {
#endif

// Creates the database file at `path` (it must not exist yet) with the dictionary
// of `profile` ("7.3" or "8.1") and `user` as its administrator. 0 on success.
ORA7_API int ora7ctl_create_database(const char* path, const char* profile, const char* user,
                                     const char* password);
// Adds a user to an existing database; `dba` grants the DBA views. 0 on success.
ORA7_API int ora7ctl_add_user(const char* path, const char* user, const char* password, int dba);

// Scripts one fault: the `nth` (from 1) call named `call` ("olog", "oparse",
// "oexec", "ofetch", "odescr", "obndrv", "ocom", "orol", ...) whose statement holds
// `pattern` (case-insensitively; null or "" matches every statement) first waits
// `delayMs` (a break ends the wait with 1013), then fails with `code` and
// `message` (null: the code's own text) unless `code` is 0. It fires once. A
// fault of "olog" always fails the logon, with its code in the area (0 included).
ORA7_API void ora7ctl_add_fault(const char* call, const char* pattern, int nth, int code,
                                const char* message, int delayMs);
// The next CREATE or ALTER of stored source `name` of `type` ("PROCEDURE",
// "PACKAGE BODY", ...) records this compile error (all_errors) and leaves the
// object INVALID; the statement itself succeeds. Once per error.
ORA7_API void ora7ctl_add_compile_error(const char* name, const char* type, int line, int position,
                                        const char* text);
// Every call since the last clear, one line each ("oexec SELECT ...\n"). Copies at
// most `size` - 1 bytes and a NUL; returns the full length.
ORA7_API int ora7ctl_call_log(char* buffer, int size);
ORA7_API void ora7ctl_clear_log(void);
// Drops scripted faults and compile errors and clears the log.
ORA7_API void ora7ctl_reset(void);

#ifdef __cplusplus
}
#endif
