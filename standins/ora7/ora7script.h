// What the tests script into the library: faults and delays per call, compile
// errors for stored source, and the log of every call. One process-wide object,
// guarded by its own mutex; any thread may call in.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class COra7Script {
public:
    struct Fault {
        std::string call;
        std::string pattern; // upper-cased; empty matches every statement
        int remaining;       // matching calls until it fires
        int code;
        std::string message;
        int delayMs;
    };
    struct CompileError {
        std::string name, type;
        int line, position;
        std::string text;
    };

    static COra7Script& Instance();

    void AddFault(Fault f);
    // The fault that fires for this call of `call` on statement `sql`, removed
    // from the script; false when none does.
    bool TakeFault(const std::string& call, const std::string& sql, Fault& out);
    void AddCompileError(CompileError e);
    // Removes and returns the errors scripted for `name` of `type`.
    std::vector<CompileError> TakeCompileErrors(const std::string& name, const std::string& type);

    void Log(const std::string& line);
    std::string LogText();
    void ClearLog();
    void Reset();

private:
    std::mutex m_mutex;
    std::vector<Fault> m_faults;
    std::vector<CompileError> m_compile_errors;
    std::string m_log;
};
