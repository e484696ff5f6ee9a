// The favourites of the DB explorer: per connection a list of (object kind, name)
// pairs, kept in the profile section "BookMark" under the connection's key and
// written to the profile file at once on every change.
//
// The stored value is a run of entries "kind CR name LF" (kind in decimal), between
// "<" and ">" as every profile text. An entry is matched only whole: it starts at the
// value's beginning or right after a line feed.
//
// Ownership: the application object owns the single store for the whole run; the
// workspace sets the key after each connect. Threads: Add, Remove, RemoveAll, Load
// and the iteration belong to the UI thread; Entries reads the profile into a list
// of its own and may be called from the explorer's fetch worker meanwhile.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace platform {
class CProfileStore;
}

class CBookMarkStore {
public:
    using Entry = std::pair<int, std::string>; // object kind, name

    static constexpr const char* kSection = "BookMark";

    // `profile` null: the user's profile.
    explicit CBookMarkStore(platform::CProfileStore* profile = nullptr);

    // The connection key (the profile value name); empty: no connection.
    void SetKey(const std::string& key);
    std::string Key() const;

    // The iteration over the value as last read.
    void Load();
    bool IsEnd() const { return m_at_end; }
    void GetNext(int& kind, std::string& name);

    // A snapshot of the stored list (the fetch worker's own copy).
    std::vector<Entry> Entries() const;

    // Adds the entry unless it is stored already (then IsDuplicate). False when the
    // profile file could not be written, or when the name holds a line break (which
    // would split the entry); `error` then says why.
    bool Add(int kind, const std::string& name, std::string& error);
    bool IsDuplicate() const { return m_duplicate; }
    // Cuts the first whole occurrence of the entry out; nothing when it is not stored.
    bool Remove(int kind, const std::string& name, std::string& error);
    bool RemoveAll(std::string& error);

    // The entries of a stored value; entries of a kind outside 0..63 are skipped, a
    // remainder without a line feed ends the list.
    static std::vector<Entry> Parse(const std::string& value);
    // Offset of the whole entry `entry` in `value`, or npos.
    static size_t FindEntry(const std::string& value, const std::string& entry);
    static std::string MakeEntry(int kind, const std::string& name);

private:
    std::string ReadValue() const;
    bool WriteValue(const std::string& value, std::string& error);
    platform::CProfileStore& Profile() const;

    platform::CProfileStore* m_profile;
    mutable std::mutex m_key_lock; // the key is read by the fetch worker
    std::string m_key;
    std::string m_value;
    std::vector<Entry> m_entries; // m_value parsed by Load
    size_t m_cursor = 0;          // the next of m_entries
    bool m_at_end = true;
    bool m_duplicate = false;
};
