// The DB explorer's context menu: its contents, in order, with separators and check
// marks, for each level, object kind, database kind and favourites setting.
#include "explorers/dbexplorermenu.h"
#include "util/dbkinds.h"
#include "util/objkinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using M = CDbExplorerMenu;

// The menu in short: ids by blanks, "-" for a separator, "*" after a checked id.
std::string Describe(const std::vector<M::Item>& items)
{
    std::string out;
    for (const M::Item& item : items) {
        // The blank goes between entries, so the expected strings need none at either end.
        if (!out.empty())
            out += ' ';
        out += item.id == 0 ? std::string("-") : std::to_string(item.id) + (item.checked ? "*" : "");
    }
    return out;
}

M::Context At(int level, int kind, int dbKind, bool favourites, bool inFavourites = false)
{
    // Fills in a connected context with a docked pane; show_system and trace keep their defaults,
    // and a case that needs them sets them afterwards.
    M::Context c;
    c.connected = true;
    c.level = level;
    c.kind = kind;
    c.db_kind = dbKind;
    c.favourites = favourites;
    c.in_favourites = inFavourites;
    c.docking = true;
    return c;
}

// Compares whole menus as one string, so a missing entry, a wrong order, a doubled separator or a
// lost check mark each fails the row.
TEST(DbExplorerMenuTest, ContentsPerItem)
{
    struct Case {
        const char* what;
        M::Context context;
        const char* menu;
    };
    // Left at its defaults, which count as not connected, so the menu shrinks to three commands.
    M::Context offline;
    M::Context rootPg = At(0, OBJKIND_SERVER, DBKIND_POSTGRESQL, true);
    // Ticks 32873, which the ODBC root does not offer at all.
    rootPg.show_system = true;
    M::Context rootMy = At(0, OBJKIND_SERVER, DBKIND_MYSQL, false);
    // Ticks 32919 and leaves 32873 unticked, the reverse of the PostgreSQL root.
    rootMy.trace = true;
    M::Context rootOdbc = At(0, OBJKIND_SERVER, DBKIND_ODBC, true);
    // Takes the tick off 32812, which the other connected rows show.
    rootOdbc.docking = false;
    // Many rows differ from a neighbour in one input. Turning favourites off for a table drops
    // 32923 together with its separator, and being inside the favourites folder swaps it for
    // 32924, while an ordinary folder has the same menu either way. A process offers 32879 on
    // MySQL but not on PostgreSQL, and a view lacks the table's 32883 and the group 32884 32912
    // 32885.
    const Case cases[] = {
        {"not connected", offline, "32847 - 32812 32813"},
        {"root PostgreSQL", rootPg, "32816 32800 32801 - 32873* - 32919 - 32812* 32813"},
        {"root MySQL", rootMy, "32816 32800 32921 32801 - 32873 - 32919* - 32812* 32813"},
        {"root ODBC, pane undocked", rootOdbc, "32816 32800 32801 - 32919 - 32812 32813"},
        {"folder", At(1, OBJKIND_TABLE, DBKIND_POSTGRESQL, true), "32816 32801 - 32899 32920 - 32812* 32813"},
        {"folder, favourites off", At(1, OBJKIND_TABLE, DBKIND_POSTGRESQL, false),
         "32816 32801 - 32899 32920 - 32812* 32813"},
        {"large-object folder", At(1, OBJKIND_LARGE_OBJECT, DBKIND_POSTGRESQL, true),
         "32816 32852 32801 - 32899 32920 - 32812* 32813"},
        {"favourites folder", At(1, OBJKIND_FAVOURITES, DBKIND_POSTGRESQL, true), "32816 32801 - 32925 - 32812* 32813"},
        {"table", At(2, OBJKIND_TABLE, DBKIND_POSTGRESQL, true),
         "32874 32911 32883 - 32926 32927 - 32884 32912 32885 - 32816 32801 - 32898 - 32923 - 32812* 32813"},
        {"table, favourites off", At(2, OBJKIND_TABLE, DBKIND_POSTGRESQL, false),
         "32874 32911 32883 - 32926 32927 - 32884 32912 32885 - 32816 32801 - 32898 - 32812* 32813"},
        {"table in favourites", At(2, OBJKIND_TABLE, DBKIND_POSTGRESQL, true, true),
         "32874 32911 32883 - 32926 32927 - 32884 32912 32885 - 32816 32801 - 32898 - 32924 - 32812* 32813"},
        {"view", At(2, OBJKIND_VIEW, DBKIND_POSTGRESQL, true),
         "32874 32911 - 32926 32927 - 32816 32801 - 32898 - 32923 - 32812* 32813"},
        {"large object", At(2, OBJKIND_LARGE_OBJECT, DBKIND_POSTGRESQL, false),
         "32816 32851 32852 32853 32854 32801 - 32898 - 32812* 32813"},
        {"process on PostgreSQL", At(2, OBJKIND_PROCESS, DBKIND_POSTGRESQL, false), "32816 32801 - 32898 - 32812* 32813"},
        {"process on MySQL", At(2, OBJKIND_PROCESS, DBKIND_MYSQL, true),
         "32816 32879 32801 - 32898 - 32923 - 32812* 32813"},
        {"session on Oracle", At(2, OBJKIND_SESSION, DBKIND_ORACLE, false),
         "32816 32900 32801 - 32898 - 32812* 32813"},
        {"sequence in favourites", At(2, OBJKIND_SEQUENCE, DBKIND_ORACLE, true, true),
         "32816 32801 - 32898 - 32924 - 32812* 32813"},
    };
    // EXPECT lets the remaining rows run after a mismatch; the row's name tells which menu is
    // wrong.
    for (const Case& c : cases)
        EXPECT_EQ(Describe(M::Build(c.context)), c.menu) << c.what;
}

} // namespace
