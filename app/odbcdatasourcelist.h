// The names of the ODBC data sources of this machine (user and system), read
// through the driver manager (libodbc.so.2, loaded at run time by name). The
// connect and settings commands make one on the stack, Open it and read every
// name with Next; without the library the list is simply empty.
// UI thread; the object owns its environment handle and its library.
#pragma once

#include "platform/dynamiclibrary.h"

#include <string>
#include <vector>

class COdbcDataSourceList {
public:
    static constexpr const char* kLibraryName = "libodbc.so.2";

    explicit COdbcDataSourceList(std::string libraryName = kLibraryName);
    ~COdbcDataSourceList();
    COdbcDataSourceList(const COdbcDataSourceList&) = delete;
    COdbcDataSourceList& operator=(const COdbcDataSourceList&) = delete;

    // Loads the driver manager and allocates an ODBC 3 environment. False (and
    // nothing held) when the library, an entry point or the environment is missing.
    bool Open();
    // The next data-source name, whole however long; false at the end of the list
    // or on an error.
    bool Next(std::string& name);

    // Every name, in the driver manager's order; empty without the library.
    static std::vector<std::string> ReadAll(const std::string& libraryName = kLibraryName);

private:
    // One SQLDataSources call into a buffer of `size` bytes; `length` gets the
    // whole length of the name.
    short Fetch(unsigned short direction, std::string& name, int size, int& length);

    std::string m_library_name;
    platform::CDynamicLibrary m_library;
    void* m_env = nullptr;
    int m_returned = 0; // names handed out so far
    bool m_loaded = false;

    short (*m_alloc_handle)(short, void*, void**) = nullptr;
    short (*m_set_env_attr)(void*, int, void*, int) = nullptr;
    short (*m_free_handle)(short, void*) = nullptr;
    short (*m_data_sources)(void*, unsigned short, unsigned char*, short, short*, unsigned char*, short,
                            short*) = nullptr;
};
