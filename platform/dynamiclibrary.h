// A client library loaded at run time by name: the program's own folder first,
// then the system search path. Every entry point of a list is resolved, or the
// library is freed again and the missing name reported.
// Not thread-safe; the owner loads once and then only reads the pointers.
#pragma once

#include <string>
#include <vector>

namespace platform {

class CDynamicLibrary {
public:
    struct Entry {
        const char* name;
        void** slot; // receives the address
    };
    // The entry for a function pointer of any type.
    template <typename F>
    static Entry EntryOf(const char* name, F& slot)
    {
        return {name, reinterpret_cast<void**>(&slot)};
    }

    CDynamicLibrary() = default;
    ~CDynamicLibrary();
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // Loads `fileName` and resolves `entries`. On failure nothing stays loaded,
    // every slot is null, and Error() says what failed: the loader's message, or
    // the first entry point that is missing (MissingEntry()).
    bool Load(const std::string& fileName, const std::vector<Entry>& entries);
    void Free();
    bool IsLoaded() const { return m_handle != nullptr; }

    const std::string& Error() const { return m_error; }
    const std::string& MissingEntry() const { return m_missing; }

    // The folder of the running program, with a trailing "/" (internal text).
    static std::string ProgramFolder();

private:
    void* m_handle = nullptr;
    std::vector<void**> m_slots;
    std::string m_error;
    std::string m_missing;
};

} // namespace platform
