// The property tables of the Oracle driver: for each object kind with a
// table-driven property sheet, the catalogue columns (or expressions) to select,
// their labels, and whether each is known to exist on the connected server.
//
// An entry that every supported server has is present from the start; an
// optional one becomes present when the column probe finds it in the server's
// dictionary. Init fills every table afresh and sets every probe-pending flag, so
// each connection finds out once per kind which optional columns its server has.
// Owned by one driver object and used by the thread that runs its operations.
#pragma once

#include <array>
#include <string>
#include <vector>

class COraPropertyTables {
public:
    struct Entry {
        std::string column; // as written into the select list
        std::string label;
        bool present = false;
    };
    static constexpr int kTableCount = 28;
    static constexpr int kKindCount = 64;

    COraPropertyTables() { Init(); }

    void Init();
    std::vector<Entry>& Table(int index) { return m_tables[static_cast<size_t>(index)]; }
    bool ProbePending(int kind) const { return kind >= 0 && kind < kKindCount && m_probe_pending[static_cast<size_t>(kind)]; }
    void SetProbed(int kind)
    {
        if (kind >= 0 && kind < kKindCount)
            m_probe_pending[static_cast<size_t>(kind)] = false;
    }

private:
    std::array<std::vector<Entry>, kTableCount> m_tables;
    std::array<bool, kKindCount> m_probe_pending{};
};
