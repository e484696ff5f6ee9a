// The per-user profile that stands in for the registry key
// "Software\Morvane Software\qel": sections of typed values (text, integer,
// binary), kept in the order they were first written, stored in
// $XDG_CONFIG_HOME/Morvane Software/qel/profile.ini (mode 0600).
//
// Every write goes to memory and is also kept in a journal of this store's own
// changes (keys written, keys deleted, sections deleted) since its last Load()
// or Save(). Several instances of the program share the file as they would share
// the registry key, where a write touches only its own key: Save() takes an
// exclusive lock beside the file ("profile.ini.lock"), reads what the file holds
// now, replays the journal over it, writes the result atomically (temporary
// file, fsync, rename) and takes it as its own contents. So a key another
// instance saved survives unless this one wrote or deleted it since, and a crash
// leaves either the old or the new file. A missing or damaged file loads as
// empty (callers fall back to their defaults) and is left alone until the next
// successful Save().
// All members are safe to call from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class CProfileStore {
public:
    // The store of this user (path from XDG_CONFIG_HOME at first use).
    static CProfileStore& Instance();

    explicit CProfileStore(std::string path);

    // Re-reads the file. Returns false (and keeps an empty store) when the file is
    // missing or cannot be parsed; a damaged file is then kept as "profile.ini.bad".
    bool Load();
    // Merges this store's changes into the file as it is now and writes it
    // atomically; false with errno set when it could not (the changes are then
    // kept for the next Save). A file that exists but cannot be read is not
    // overwritten.
    bool Save();
    const std::string& Path() const { return m_path; }

    // Reads: the default when the key is missing or holds another type.
    std::string GetString(const std::string& section, const std::string& key, const std::string& def = "") const;
    int GetInt(const std::string& section, const std::string& key, int def = 0) const;
    std::optional<std::vector<uint8_t>> GetBinary(const std::string& section, const std::string& key) const;
    bool HasKey(const std::string& section, const std::string& key) const;

    // Writes keep the position of an existing key; a new key goes to the end of its section.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInt(const std::string& section, const std::string& key, int value);
    void WriteBinary(const std::string& section, const std::string& key, const std::vector<uint8_t>& value);
    void DeleteKey(const std::string& section, const std::string& key);
    void DeleteSection(const std::string& section);

    // Keys of a section in order (for lists such as favourites).
    std::vector<std::string> Keys(const std::string& section) const;

    // Default location: $XDG_CONFIG_HOME (or ~/.config)/Morvane Software/qel.
    static std::string ConfigFolder();

private:
    enum class Type { String, Int, Binary };
    struct Value { std::string key; Type type; std::string text; int number = 0; std::vector<uint8_t> bytes; };
    struct Section { std::string name; std::vector<Value> values; };

    // One change of this store, replayed over the file's contents at the next Save.
    struct Change {
        enum Kind { Write, DeleteKey, DeleteSection } kind;
        std::string section;
        Value value;   // the key (all kinds but DeleteSection) and, for Write, the value
    };
    enum class ReadResult { Read, Missing, Damaged, Failed };

    const Value* Find(const std::string& section, const std::string& key) const;
    bool Holds(const std::string& section, const Value& value) const;
    static void Apply(std::vector<Section>& sections, const Change& change);
    void Record(Change change);
    ReadResult ReadSections(std::vector<Section>& out) const;
    bool WriteMerged(const std::vector<Change>& changes, std::vector<Section>& merged) const;
    static bool Parse(const std::string& content, std::vector<Section>& out);
    static std::string Serialize(const std::vector<Section>& sections);

    std::string m_path;
    std::mutex m_save_turn;   // one Load or Save of this store at a time, so journals reach the file in order
    mutable std::mutex m_lock;
    std::vector<Section> m_sections;
    std::vector<Change> m_journal;
};

} // namespace platform
