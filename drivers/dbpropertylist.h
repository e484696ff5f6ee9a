// The rows of an object's property sheet or statistics, with its source text and its
// member list.
//
// Owned by the caller (the property fetch, the definition writer), filled by one
// driver call on the caller's thread. Rows are label/value pairs in display order;
// at most MAX_ROWS of them are kept and Add refuses any further row.
#pragma once

#include <array>
#include <string>

class CDbPropertyList {
public:
    static constexpr int MAX_ROWS = 100;

    // Empties every text and sets the count to 0: a driver does this before it fills
    // the list and again when the fetch fails, so a failed list shows nothing.
    void Clear();
    // Appends one row; false (and nothing stored) when MAX_ROWS rows are already used.
    bool Add(const std::string& label, const std::string& value);

    std::array<std::string, MAX_ROWS> m_label; // captions of rows 0 to m_count-1
    std::array<std::string, MAX_ROWS> m_value; // value of each row; empty when none
    int m_count = 0;                           // rows used
    std::string m_source; // definition text (view, function body, index), empty when none
    std::string m_detail; // member list of the extra tab (one per line), empty when none
};
