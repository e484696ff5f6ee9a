// The Oracle 7-style call interface as the Oracle driver uses it: the data areas
// with the fields the driver reads, the entry points, and the library that has
// them (on this platform our stand-in, libvarnolt_ora7.so), loaded at run time.
//
// Every entry point is resolved, or the library is freed again. Loaded once by its
// owner and then only read; the calls themselves are made by the driver.
#pragma once

#include "platform/dynamiclibrary.h"

#include <cstdint>
#include <string>

// A logon or cursor data area: the return code, the SQL function code, the rows
// processed and the parse-error offset lead; the rest belongs to the library,
// which keeps a pointer in it: the area is aligned as a pointer is.
struct alignas(void*) COraDataArea {
    uint16_t rc = 0;
    uint16_t ft = 0;
    uint32_t rpc = 0;
    uint16_t peo = 0;
    uint8_t rest[54] = {};
};
static_assert(sizeof(COraDataArea) == 64, "the call interface's logon and cursor areas are 64 bytes");

struct COraHostArea {
    uint8_t bytes[256] = {};
};

class COraLibrary {
public:
    static constexpr const char* kFileName = "libvarnolt_ora7.so";

    bool Load();
    bool IsLoaded() const { return m_library.IsLoaded(); }

    using Area = COraDataArea;
    int (*olog)(Area*, COraHostArea*, const char*, int, const char*, int, const char*, int, unsigned) = nullptr;
    int (*oopen)(Area*, Area*, const char*, int, int, const char*, int) = nullptr;
    int (*ocof)(Area*) = nullptr;
    int (*ocon)(Area*) = nullptr;
    int (*oclose)(Area*) = nullptr;
    int (*ologof)(Area*) = nullptr;
    int (*oparse)(Area*, const char*, int32_t, int, unsigned) = nullptr;
    int (*oexec)(Area*) = nullptr;
    int (*odescr)(Area*, int, int32_t*, int16_t*, char*, int32_t*, int32_t*, int16_t*, int16_t*, int16_t*) = nullptr;
    int (*odefin)(Area*, int, void*, int, int, int, int16_t*, const char*, int, int, uint16_t*, uint16_t*) = nullptr;
    int (*ofetch)(Area*) = nullptr;
    int (*ocom)(Area*) = nullptr;
    int (*orol)(Area*) = nullptr;
    int (*oerhms)(Area*, int16_t, char*, int) = nullptr;
    int (*obndrv)(Area*, const char*, int, void*, int, int, int, int16_t*, const char*, int, int) = nullptr;
    int (*oflng)(Area*, int, void*, int32_t, int, uint32_t*, int32_t) = nullptr;
    int (*obreak)(Area*) = nullptr;

private:
    platform::CDynamicLibrary m_library;
};
