// The statements of the subset that SQLite does not run as they are: DDL (with
// the dictionary rows it implies), COMMIT, ROLLBACK [TO SAVEPOINT], SAVEPOINT,
// EXPLAIN PLAN, and the PL/SQL blocks of DBMS_OUTPUT and DBMS_LOCK.SLEEP.
// Stateless; works on the cursor and session it is given.
#pragma once

#include "standins/ora7/ora7cursor.h"

#include <vector>

class COra7Statements {
public:
    using Tokens = std::vector<COra7Rewriter::Token>;
    // The function code of the statement, 0 outside the subset.
    static int Classify(const Tokens& toks);
    static bool IsBlock(const Tokens& toks);
    // Parse-time checks of a statement this class runs.
    static COra7Cursor::Result Check(COra7Cursor& cursor, const Tokens& toks);
    static COra7Cursor::Result Execute(COra7Cursor& cursor, const Tokens& toks);
};
