// One index of a table as the catalogue describes it.
//
// Owned by the caller; each NextIndexDefinition call on the caller's thread clears
// it and fills it with the next index.
#pragma once

#include <string>

class CDbIndexDef {
public:
    void Clear()
    {
        m_name.clear();
        m_columns.clear();
        m_primary.clear();
        m_unique.clear();
    }

    std::string m_name;    // index name
    std::string m_columns; // indexed columns in index order, separated by line feeds
    std::string m_primary; // "true"/"false", "---" where the system does not tell
    std::string m_unique;  // "true"/"false"
};
