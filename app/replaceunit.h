// Replacing a function: the DROP of the old one and the CREATE of the new one
// run as one unit, so that a CREATE that fails leaves the old function in place.
// Inside a transaction of the user's a savepoint is used (a BEGIN there would do
// nothing, and a ROLLBACK would undo the user's own work); outside, a
// transaction of our own. The unit is a local of the run: the CREATE FUNCTION
// pre-step opens it just before the DROP, the run closes it after the CREATE,
// and a unit still open when it goes is undone.
//
// Widget-free; one thread (the run's) uses it.
#pragma once

class CDbDriver;

class CReplaceUnit {
public:
    CReplaceUnit() = default;
    ~CReplaceUnit();
    CReplaceUnit(const CReplaceUnit&) = delete;
    CReplaceUnit& operator=(const CReplaceUnit&) = delete;

    bool IsOpen() const { return m_mode != Mode::None; }
    // DBRES_* of the statement that opened the unit.
    int Open(CDbDriver& driver);
    // Keeps the DROP and the CREATE (commit) or undoes both; the status of the
    // closing statement.
    int Close(CDbDriver& driver, bool commit);

private:
    enum class Mode { None, Transaction, Savepoint };

    static int Run(CDbDriver& driver, const char* sql);

    Mode m_mode = Mode::None;
    CDbDriver* m_driver = nullptr;
};
