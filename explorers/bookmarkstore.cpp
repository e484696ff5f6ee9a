/*
 * Keeps each connection's favourites as one text value in the profile and edits that text
 * directly. Add and Remove first call Load to read the current value, then change a copy and write
 * it back whole. They therefore restart the iteration and leave m_value and m_entries as they were
 * before the change; call Load again to iterate over the new list. Entries touches none of that
 * state and parses a fresh read.
 */
#include "explorers/bookmarkstore.h"

#include "explorers/profiletext.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kKindCount = 64;

} // namespace

CBookMarkStore::CBookMarkStore(platform::CProfileStore* profile) : m_profile(profile) {}

platform::CProfileStore& CBookMarkStore::Profile() const
{
    return m_profile ? *m_profile : platform::CProfileStore::Instance();
}

void CBookMarkStore::SetKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_key_lock);
    m_key = key;
}

// Returns a copy, so the lock is released before any profile access.
std::string CBookMarkStore::Key() const
{
    std::lock_guard<std::mutex> lock(m_key_lock);
    return m_key;
}

std::string CBookMarkStore::MakeEntry(int kind, const std::string& name)
{
    return std::to_string(kind) + "\r" + name + "\n";
}

// The end needs no check, since an entry carries its own line feed. Searching "0\rx\n" in
// "10\rx\n" hits offset 1, where the preceding "1" rejects it.
size_t CBookMarkStore::FindEntry(const std::string& value, const std::string& entry)
{
    // Only at the start or after a line feed: "0\rx\n" is no entry of "10\rx\n".
    for (size_t at = value.find(entry); at != std::string::npos; at = value.find(entry, at + 1))
        if (at == 0 || value[at - 1] == '\n')
            return at;
    return std::string::npos;
}

std::vector<CBookMarkStore::Entry> CBookMarkStore::Parse(const std::string& value)
{
    std::vector<Entry> entries;
    size_t pos = 0;
    while (pos < value.size()) {
        const size_t end = value.find('\n', pos);
        if (end == std::string::npos)
            break; // a remainder without its line feed is no entry
        const std::string entry = value.substr(pos, end - pos);
        pos = end + 1;
        // "12\rEMP\n" gives kind 12 and name "EMP". An entry without a carriage return is skipped
        // and the rest still read.
        const size_t cr = entry.find('\r');
        if (cr == std::string::npos)
            continue;
        // The kind as a decimal conversion reads it: blanks, a sign, the digits.
        const long kind = std::strtol(entry.substr(0, cr).c_str(), nullptr, 10);
        if (kind < 0 || kind >= kKindCount)
            continue;
        entries.emplace_back(static_cast<int>(kind), entry.substr(cr + 1));
    }
    return entries;
}

std::string CBookMarkStore::ReadValue() const
{
    const std::string key = Key();
    if (key.empty())
        return {};
    return profiletext::Read(Profile(), kSection, key);
}

bool CBookMarkStore::WriteValue(const std::string& value, std::string& error)
{
    const std::string key = Key();
    if (key.empty())
        return true; // no connection: nothing to keep
    platform::CProfileStore& profile = Profile();
    profiletext::Write(profile, kSection, key, value);
    if (profile.Save())
        return true;
    error = "お気に入りを設定ファイルに保存できませんでした。\n" + profile.Path() + "\n" + std::strerror(errno);
    return false;
}

void CBookMarkStore::Load()
{
    m_value = ReadValue();
    m_entries = Parse(m_value);
    m_cursor = 0;
    m_at_end = m_entries.empty();
}

void CBookMarkStore::GetNext(int& kind, std::string& name)
{
    // Past the end, kind and name stay untouched.
    if (m_cursor >= m_entries.size()) {
        m_at_end = true;
        return;
    }
    kind = m_entries[m_cursor].first;
    name = m_entries[m_cursor].second;
    // The end is flagged while the last entry is handed out, so a loop tests IsEnd before each
    // GetNext.
    m_at_end = ++m_cursor >= m_entries.size();
}

std::vector<CBookMarkStore::Entry> CBookMarkStore::Entries() const { return Parse(ReadValue()); }

bool CBookMarkStore::Add(int kind, const std::string& name, std::string& error)
{
    m_duplicate = false;
    // A line feed in the name would end the entry early, and MakeEntry does not escape it.
    if (name.find_first_of("\r\n") != std::string::npos) {
        error = "「" + name + "」は改行を含むため、お気に入りに登録することが出来ません。";
        return false;
    }
    const std::string entry = MakeEntry(kind, name);
    Load();
    if (FindEntry(m_value, entry) != std::string::npos) {
        // A duplicate counts as success; callers tell it apart through IsDuplicate.
        m_duplicate = true;
        return true;
    }
    return WriteValue(m_value + entry, error);
}

bool CBookMarkStore::Remove(int kind, const std::string& name, std::string& error)
{
    const std::string entry = MakeEntry(kind, name);
    Load();
    const size_t at = FindEntry(m_value, entry);
    // Nothing stored means nothing to write, so the file is left alone.
    if (at == std::string::npos)
        return true;
    std::string value = m_value;
    value.erase(at, entry.size());
    return WriteValue(value, error);
}

bool CBookMarkStore::RemoveAll(std::string& error) { return WriteValue({}, error); }
