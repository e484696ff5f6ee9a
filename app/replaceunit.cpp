/*
 * Runs DROP and CREATE as one unit by plain SQL: m_mode, set by Open, decides what Close sends.
 * The driver passed to Open must outlive an open unit, since the destructor rolls back through it.
 */
#include "app/replaceunit.h"

#include "drivers/dbdriver.h"

CReplaceUnit::~CReplaceUnit()
{
    if (IsOpen())
        Close(*m_driver, false);
}

int CReplaceUnit::Open(CDbDriver& driver)
{
    m_driver = &driver;
    // A savepoint is refused outside a transaction block: that is the test.
    if (Run(driver, "SAVEPOINT varnolt_replace_function") == DBRES_OK) {
        m_mode = Mode::Savepoint;
        return DBRES_OK;
    }
    const int status = Run(driver, "BEGIN");
    if (status == DBRES_OK)
        m_mode = Mode::Transaction;
    return status;
}

int CReplaceUnit::Close(CDbDriver& driver, bool commit)
{
    // Cleared before any statement runs, so the destructor never repeats a Close that failed.
    const Mode mode = m_mode;
    m_mode = Mode::None;
    if (mode == Mode::Transaction)
        return Run(driver, commit ? "COMMIT" : "ROLLBACK");
    if (mode == Mode::Savepoint) {
        if (!commit)
            Run(driver, "ROLLBACK TO SAVEPOINT varnolt_replace_function");
        // ROLLBACK TO leaves the savepoint defined, so both outcomes release it.
        return Run(driver, "RELEASE SAVEPOINT varnolt_replace_function");
    }
    return DBRES_OK;
}

int CReplaceUnit::Run(CDbDriver& driver, const char* sql)
{
    driver.SetSQL(sql);
    return driver.Execute();
}
