/*
 * Holds the scripted faults, the scripted compile errors and the call log behind one mutex. Faults
 * keep the order in which they were added, and TakeFault counts them down as matching calls
 * arrive; compile errors wait until TakeCompileErrors asks for their object. An entry leaves the
 * script when it is handed out.
 */
#include "standins/ora7/ora7script.h"

#include <cctype>

namespace {

std::string Upper(std::string s)
{
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return s;
}

} // namespace

COra7Script& COra7Script::Instance()
{
    static COra7Script script;
    return script;
}

void COra7Script::AddFault(Fault f)
{
    // TakeFault searches the upper-cased statement, so a pattern in lower case would not be found.
    f.pattern = Upper(f.pattern);
    if (f.remaining < 1) {
        f.remaining = 1;
    }
    std::lock_guard lock(m_mutex);
    m_faults.push_back(std::move(f));
}

bool COra7Script::TakeFault(const std::string& call, const std::string& sql, Fault& out)
{
    std::lock_guard lock(m_mutex);
    const std::string upper = Upper(sql);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->call != call || (!it->pattern.empty() && upper.find(it->pattern) == std::string::npos)) {
            continue;
        }
        // With `remaining` at 3 two matching calls pass (3, 2, 1) and the third fires. The faults
        // behind the one that fires are not counted down by that call.
        if (--it->remaining == 0) {
            out = *it;
            m_faults.erase(it);
            return true;
        }
    }
    return false;
}

void COra7Script::AddCompileError(CompileError e)
{
    e.name = Upper(e.name);
    e.type = Upper(e.type);
    std::lock_guard lock(m_mutex);
    m_compile_errors.push_back(std::move(e));
}

std::vector<COra7Script::CompileError> COra7Script::TakeCompileErrors(const std::string& name, const std::string& type)
{
    std::lock_guard lock(m_mutex);
    std::vector<CompileError> out, keep;
    for (CompileError& e : m_compile_errors) {
        (e.name == name && e.type == type ? out : keep).push_back(std::move(e));
    }
    m_compile_errors.swap(keep);
    return out;
}

void COra7Script::Log(const std::string& line)
{
    std::lock_guard lock(m_mutex);
    m_log += line;
    m_log += '\n';
}

std::string COra7Script::LogText()
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

void COra7Script::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
}

void COra7Script::Reset()
{
    std::lock_guard lock(m_mutex);
    m_faults.clear();
    m_compile_errors.clear();
    m_log.clear();
}
