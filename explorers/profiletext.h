// Profile texts as the program keeps them, between "<" and ">" (so leading and
// trailing blanks survive), for the sections the explorers own ("BookMark",
// "DesignFields", "DesignLimit"). Any thread (the store locks itself).
#pragma once

#include "platform/profilestore.h"

#include <string>

namespace profiletext {

// The stored text without its first and last character; `def` when the key is missing.
inline std::string Read(const platform::CProfileStore& profile, const std::string& section, const std::string& key,
                        const std::string& def = "")
{
    const std::string stored = profile.GetString(section, key, "<" + def + ">");
    return stored.size() < 2 ? stored : stored.substr(1, stored.size() - 2);
}

inline void Write(platform::CProfileStore& profile, const std::string& section, const std::string& key,
                  const std::string& value)
{
    profile.WriteString(section, key, "<" + value + ">");
}

} // namespace profiletext
