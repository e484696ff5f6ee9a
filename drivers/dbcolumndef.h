// One column of a table as the catalogue describes it.
//
// Owned by the caller; each NextColumnDefinition call on the caller's thread
// overwrites it with the next column. Which of the optional members a caller shows
// is decided by the driver's HasColumnLength/Key/Default/Comment.
#pragma once

#include <string>

class CDbColumnDef {
public:
    void Clear()
    {
        m_name.clear();
        m_type.clear();
        m_length.clear();
        m_not_null.clear();
        m_key.clear();
        m_default.clear();
        m_comment.clear();
    }

    std::string m_name;     // column name
    std::string m_type;     // type name as the catalogue spells it
    std::string m_length;   // length as text ("precision,scale" for PostgreSQL NUMERIC)
    std::string m_not_null; // "NOT NULL" or empty
    std::string m_key;      // key mark (MySQL); the other drivers leave it untouched
    std::string m_default;  // default expression, empty when none
    std::string m_comment;  // column comment, empty when none
};
