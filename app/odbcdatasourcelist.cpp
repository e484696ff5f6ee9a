/*
 * Enumerates data-source names through driver-manager functions resolved at run time into member
 * pointers. Open has to succeed before Next returns a name; it sets m_env and m_loaded only after
 * every step has worked, and Next and the destructor rely on that. Next reads through Fetch and
 * counts in m_returned, which selects the fetch direction and gives the position of a name that
 * has to be read again.
 */
#include "app/odbcdatasourcelist.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <utility>

namespace {

// Large enough for every name unixODBC keeps; a longer one is read again whole.
constexpr int kFirstNameBuffer = 256;

template <typename F>
platform::CDynamicLibrary::Entry EntryOf(const char* name, F& slot)
{
    // The loader fills the typed function pointer through this void** view, so `slot` must still
    // exist when Load runs.
    return {name, reinterpret_cast<void**>(&slot)};
}

// Success with info counts too: SQLDataSources answers that for a name cut to the buffer, and Next
// then recognises the cut by its length.
bool Succeeded(short rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

} // namespace

COdbcDataSourceList::COdbcDataSourceList(std::string libraryName) : m_library_name(std::move(libraryName)) {}

COdbcDataSourceList::~COdbcDataSourceList()
{
    // The handle goes before the library, because m_free_handle points into the library's code.
    if (m_env)
        m_free_handle(SQL_HANDLE_ENV, m_env);
    if (m_loaded)
        m_library.Free();
}

bool COdbcDataSourceList::Open()
{
    if (m_loaded)
        return true;
    const std::vector<platform::CDynamicLibrary::Entry> entries = {
        EntryOf("SQLAllocHandle", m_alloc_handle),
        EntryOf("SQLSetEnvAttr", m_set_env_attr),
        EntryOf("SQLFreeHandle", m_free_handle),
        EntryOf("SQLDataSources", m_data_sources),
    };
    if (!m_library.Load(m_library_name, entries))
        return false;
    void* env = nullptr;
    if (!Succeeded(m_alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) || !env) {
        m_library.Free();
        return false;
    }
    // The driver manager refuses SQLDataSources on an environment without a version.
    if (!Succeeded(m_set_env_attr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<void*>(SQL_OV_ODBC3), 0))) {
        // `env` is not yet in m_env, so the destructor would not free it.
        m_free_handle(SQL_HANDLE_ENV, env);
        m_library.Free();
        return false;
    }
    m_env = env;
    m_loaded = true;
    return true;
}

short COdbcDataSourceList::Fetch(unsigned short direction, std::string& name, int size, int& length)
{
    std::string buffer(size_t(size), '\0');
    unsigned char description[256];
    short nameLength = 0;
    short descriptionLength = 0;
    const short rc = m_data_sources(m_env, direction, reinterpret_cast<unsigned char*>(buffer.data()), short(size),
                                    &nameLength, description, short(sizeof description), &descriptionLength);
    if (Succeeded(rc)) {
        length = nameLength;
        // One byte of the buffer is the terminator. With size 256 and a 300-byte name, 255 bytes
        // are kept while `length` reports 300.
        buffer.resize(std::min<size_t>(size_t(nameLength > 0 ? nameLength : 0), size_t(size - 1)));
        name = std::move(buffer);
    }
    return rc;
}

bool COdbcDataSourceList::Next(std::string& name)
{
    if (!m_loaded)
        return false;
    const unsigned short direction = m_returned == 0 ? SQL_FETCH_FIRST : SQL_FETCH_NEXT;
    int length = 0;
    if (!Succeeded(Fetch(direction, name, kFirstNameBuffer, length)))
        return false;
    if (length >= kFirstNameBuffer) {
        // Cut short: the cursor has moved past it, so walk back to the same entry
        // with a buffer that holds the whole name.
        const int size = length + 1;
        std::string whole;
        int ignored = 0;
        if (!Succeeded(Fetch(SQL_FETCH_FIRST, whole, size, ignored)))
            return false;
        // With m_returned at 2, the first fetch gives entry 0 and two more give entry 2, which
        // leaves the cursor where the following Next expects it.
        for (int i = 0; i < m_returned; ++i)
            if (!Succeeded(Fetch(SQL_FETCH_NEXT, whole, size, ignored)))
                return false;
        name = std::move(whole);
    }
    ++m_returned;
    return true;
}

std::vector<std::string> COdbcDataSourceList::ReadAll(const std::string& libraryName)
{
    std::vector<std::string> names;
    COdbcDataSourceList list(libraryName);
    if (list.Open())
        for (std::string name; list.Next(name);)
            names.push_back(name);
    return names;
}
