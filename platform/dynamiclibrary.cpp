#include "platform/dynamiclibrary.h"

#include "platform/fileaccess.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace platform {

CDynamicLibrary::~CDynamicLibrary() { Free(); }

std::string CDynamicLibrary::ProgramFolder()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "./";
    std::string path(buf, size_t(n));
    return FromFsPath(path.substr(0, path.rfind('/') + 1));
}

bool CDynamicLibrary::Load(const std::string& fileName, const std::vector<Entry>& entries)
{
    Free();
    m_error.clear();
    m_missing.clear();
    // Our folder first (a library shipped beside the program), then the search path.
    // A client library stays mapped after Free (RTLD_NODELETE): the one-time state
    // it sets up per process (pthread_once, thread keys, exit handlers) points into
    // its own code and data, which must outlive it; freed, the slots are only
    // cleared.
    const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    std::string local = ToFsPath(ProgramFolder() + fileName);
    void* h = ::access(local.c_str(), R_OK) == 0 ? ::dlopen(local.c_str(), flags) : nullptr;
    if (!h)
        h = ::dlopen(ToFsPath(fileName).c_str(), flags);
    if (!h) {
        const char* e = ::dlerror();
        m_error = e ? FromFsPath(e) : "dlopen failed";
        return false;
    }
    for (const Entry& e : entries) {
        void* p = ::dlsym(h, e.name);
        if (!p) {
            m_missing = e.name;
            m_error = std::string("entry point not found: ") + e.name;
            for (const Entry& c : entries) *c.slot = nullptr;
            ::dlclose(h);
            return false;
        }
        *e.slot = p;
        m_slots.push_back(e.slot);
    }
    m_handle = h;
    return true;
}

void CDynamicLibrary::Free()
{
    for (void** s : m_slots) *s = nullptr;
    m_slots.clear();
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
}

} // namespace platform
