/*
 * Builds the context menu by subtraction: a draft starts with the full resource list, and the
 * function for the clicked level removes what does not apply. Order therefore comes from Resource
 * alone, and separators and check marks are added to what is left. Without a connection the level
 * is ignored and a fixed short menu remains. The result is a plain list of ids and checks; Text
 * and GroupOf answer separately for a single id.
 */
#include "explorers/dbexplorermenu.h"

#include "util/dbkinds.h"
#include "util/objkinds.h"

#include <algorithm>
#include <initializer_list>

namespace {

using M = CDbExplorerMenu;

// The menu while it is trimmed, with the operations the build uses.
class CMenuDraft {
public:
    // Starts from every item, unchecked. The builders only take items away, so a command missing
    // from Resource can never appear.
    CMenuDraft()
    {
        for (int id : M::Resource())
            m_items.push_back({id, false});
    }

    void Remove(std::initializer_list<int> ids)
    {
        for (int id : ids)
            m_items.erase(std::remove_if(m_items.begin(), m_items.end(), [id](const M::Item& i) { return i.id == id; }),
                          m_items.end());
    }
    // A true keep leaves the items as they are; it does not bring back ones already removed.
    void RemoveUnless(bool keep, std::initializer_list<int> ids)
    {
        if (!keep)
            Remove(ids);
    }
    void KeepOnly(std::initializer_list<int> ids)
    {
        m_items.erase(std::remove_if(m_items.begin(), m_items.end(),
                                     [ids](const M::Item& i) {
                                         // Separators have id 0 and are kept, so the pane commands
                                         // stay set apart from "connect".
                                         return i.id != 0 && std::find(ids.begin(), ids.end(), i.id) == ids.end();
                                     }),
                      m_items.end());
    }
    // A separator right before `id`, when the menu still holds it.
    void SeparatorBefore(int id)
    {
        // A separator does not go away with the item it was put before. Insert it only once that
        // item is sure to stay, or a stray line is left in the menu.
        auto at = Find(id);
        if (at != m_items.end())
            m_items.insert(at, {0, false});
    }
    void Check(int id, bool on)
    {
        // An item trimmed earlier is silently skipped, so callers need not know whether it is
        // still there.
        auto at = Find(id);
        if (at != m_items.end())
            at->checked = on;
    }
    // Moves the list out, so the draft is finished after this call.
    std::vector<M::Item> Take() { return std::move(m_items); }

private:
    std::vector<M::Item>::iterator Find(int id)
    {
        return std::find_if(m_items.begin(), m_items.end(), [id](const M::Item& i) { return i.id == id; });
    }

    std::vector<M::Item> m_items;
};

// The commands that work on an object's rows, removed together for the root, for folders and for
// objects without data. ID_COPY_NAME is not among them and so stays at every level.
constexpr std::initializer_list<int> kDataItems = {M::ID_OPEN_WITH_CONDITION, M::ID_OPEN_WITH_CONDITION_READ_ONLY,
                                                   M::ID_OPEN_ALL,           M::ID_OPEN_ALL_READ_ONLY,
                                                   M::ID_NEW_RECORD,         M::ID_EXPORT_ALL,
                                                   M::ID_EXPORT_WITH_CONDITION, M::ID_IMPORT};

// For a MySQL root this leaves copy name, disconnect, flush privileges, refresh, a separator, show
// system objects, a separator, trace, and then the pane commands behind the resource's own
// separator.
void BuildRoot(CMenuDraft& menu, const M::Context& c)
{
    menu.Remove({M::ID_LOB_OPEN, M::ID_LOB_NEW, M::ID_LOB_DELETE, M::ID_LOB_SAVE});
    menu.Remove(kDataItems);
    menu.Remove({M::ID_OUTPUT_DEFINITION, M::ID_OUTPUT_DEFINITIONS, M::ID_OUTPUT_CHOSEN_DEFINITIONS,
                 M::ID_KILL_PROCESS, M::ID_KILL_SESSION, M::ID_ADD_FAVOURITE, M::ID_REMOVE_FAVOURITE,
                 M::ID_CLEAR_FAVOURITES});
    menu.RemoveUnless(c.db_kind == DBKIND_MYSQL, {M::ID_FLUSH_PRIVILEGES});
    // ODBC loses the system objects item, so its separator and check mark belong in the other
    // branch only.
    if (c.db_kind == DBKIND_ODBC) {
        menu.Remove({M::ID_SHOW_SYSTEM_OBJECTS});
    } else {
        menu.SeparatorBefore(M::ID_SHOW_SYSTEM_OBJECTS);
        menu.Check(M::ID_SHOW_SYSTEM_OBJECTS, c.show_system);
    }
    menu.SeparatorBefore(M::ID_TRACE_SQL);
    menu.Check(M::ID_TRACE_SQL, c.trace);
}

// An ordinary folder ends up with copy name, refresh, a separator, the two definition commands for
// folders and the pane commands. The favourites folder has the clear command in place of the
// definition ones.
void BuildFolder(CMenuDraft& menu, const M::Context& c)
{
    menu.Remove({M::ID_TRACE_SQL, M::ID_DISCONNECT, M::ID_FLUSH_PRIVILEGES, M::ID_SHOW_SYSTEM_OBJECTS,
                 M::ID_OUTPUT_DEFINITION, M::ID_KILL_PROCESS, M::ID_KILL_SESSION, M::ID_LOB_OPEN, M::ID_LOB_DELETE,
                 M::ID_LOB_SAVE});
    menu.Remove(kDataItems);
    // A new large object can be made from the folder itself, while open, delete and save need a
    // chosen object and were removed above.
    menu.RemoveUnless(c.kind == OBJKIND_LARGE_OBJECT, {M::ID_LOB_NEW});
    if (c.kind == OBJKIND_FAVOURITES) {
        menu.Remove({M::ID_ADD_FAVOURITE, M::ID_REMOVE_FAVOURITE, M::ID_OUTPUT_DEFINITIONS,
                     M::ID_OUTPUT_CHOSEN_DEFINITIONS});
        menu.SeparatorBefore(M::ID_CLEAR_FAVOURITES);
    } else {
        menu.Remove({M::ID_ADD_FAVOURITE, M::ID_REMOVE_FAVOURITE, M::ID_CLEAR_FAVOURITES});
        menu.SeparatorBefore(M::ID_OUTPUT_DEFINITIONS);
    }
}

// A table outside the favourites folder, with favourites on, gets five groups ahead of the pane
// commands: open and new record, the read-only opens, export and import, copy name with refresh
// and the definition, and add to favourites. The definition command starts a group of its own
// after refresh.
void BuildObject(CMenuDraft& menu, const M::Context& c)
{
    menu.Remove({M::ID_TRACE_SQL, M::ID_DISCONNECT, M::ID_FLUSH_PRIVILEGES, M::ID_SHOW_SYSTEM_OBJECTS,
                 M::ID_OUTPUT_DEFINITIONS, M::ID_OUTPUT_CHOSEN_DEFINITIONS});
    menu.SeparatorBefore(M::ID_OUTPUT_DEFINITION);
    if (M::IsDataKind(c.kind)) {
        menu.SeparatorBefore(M::ID_COPY_NAME);
        menu.SeparatorBefore(M::ID_OPEN_ALL_READ_ONLY);
        // A view, for instance, can be opened but loses new record, import and both exports. The
        // separator goes in only on the branch that keeps ID_EXPORT_ALL.
        if (M::IsWritableKind(c.kind))
            menu.SeparatorBefore(M::ID_EXPORT_ALL);
        else
            menu.Remove({M::ID_NEW_RECORD, M::ID_EXPORT_ALL, M::ID_EXPORT_WITH_CONDITION, M::ID_IMPORT});
    } else {
        menu.Remove(kDataItems);
    }
    // "New" uploads into the large-object folder: it stays with the objects of
    // that folder only, not on every object.
    menu.RemoveUnless(c.kind == OBJKIND_LARGE_OBJECT, {M::ID_LOB_OPEN, M::ID_LOB_NEW, M::ID_LOB_DELETE, M::ID_LOB_SAVE});
    // Each kill command needs both its own object kind and a database other than PostgreSQL.
    menu.RemoveUnless(c.kind == OBJKIND_PROCESS && c.db_kind != DBKIND_POSTGRESQL, {M::ID_KILL_PROCESS});
    menu.RemoveUnless(c.kind == OBJKIND_SESSION && c.db_kind != DBKIND_POSTGRESQL, {M::ID_KILL_SESSION});
    // With the setting off, all three commands go. Otherwise an object offers either add or
    // remove, depending on the folder it was clicked in; clearing the list belongs to the
    // favourites folder.
    if (!c.favourites) {
        menu.Remove({M::ID_ADD_FAVOURITE, M::ID_REMOVE_FAVOURITE, M::ID_CLEAR_FAVOURITES});
    } else if (c.in_favourites) {
        menu.Remove({M::ID_ADD_FAVOURITE, M::ID_CLEAR_FAVOURITES});
        menu.SeparatorBefore(M::ID_REMOVE_FAVOURITE);
    } else {
        menu.Remove({M::ID_REMOVE_FAVOURITE, M::ID_CLEAR_FAVOURITES});
        menu.SeparatorBefore(M::ID_ADD_FAVOURITE);
    }
}

} // namespace

// The order here is the order on screen. The single 0 divides the pane commands from the rest; the
// other separators depend on the clicked item and are inserted by the builders.
std::vector<int> CDbExplorerMenu::Resource()
{
    return {ID_CONNECT,      ID_OPEN_ALL,          ID_OPEN_WITH_CONDITION, ID_NEW_RECORD,
            ID_OPEN_ALL_READ_ONLY, ID_OPEN_WITH_CONDITION_READ_ONLY, ID_EXPORT_ALL, ID_EXPORT_WITH_CONDITION,
            ID_IMPORT,       ID_COPY_NAME,         ID_LOB_OPEN,     ID_LOB_NEW,
            ID_LOB_DELETE,   ID_LOB_SAVE,          ID_DISCONNECT,   ID_FLUSH_PRIVILEGES,
            ID_KILL_PROCESS, ID_KILL_SESSION,      ID_REFRESH,      ID_OUTPUT_DEFINITION,
            ID_OUTPUT_DEFINITIONS, ID_OUTPUT_CHOSEN_DEFINITIONS, ID_SHOW_SYSTEM_OBJECTS, ID_TRACE_SQL,
            ID_ADD_FAVOURITE, ID_REMOVE_FAVOURITE, ID_CLEAR_FAVOURITES, 0,
            ID_TOGGLE_DOCKING, ID_HIDE_PANE};
}

std::vector<CDbExplorerMenu::Item> CDbExplorerMenu::Build(const Context& c)
{
    CMenuDraft menu;
    if (!c.connected) {
        menu.KeepOnly({ID_CONNECT, ID_TOGGLE_DOCKING, ID_HIDE_PANE});
    } else {
        menu.Remove({ID_CONNECT});
        if (c.level == 0)
            BuildRoot(menu, c);
        else if (c.level == 1)
            BuildFolder(menu, c);
        else
            BuildObject(menu, c);
    }
    // Done once for both branches, since neither of them removes this item.
    menu.Check(ID_TOGGLE_DOCKING, c.docking);
    return menu.Take();
}

bool CDbExplorerMenu::IsDataKind(int kind)
{
    switch (kind) {
    case OBJKIND_TABLE: case OBJKIND_VIEW: case OBJKIND_SNAPSHOT: case OBJKIND_SNAPSHOT_LOG:
    case OBJKIND_SYSTEM_TABLE: case OBJKIND_ALIAS:
        return true;
    default:
        // Takes in every kind from the first dictionary constant to the last, so a constant added
        // between the two becomes a data kind as well.
        return kind >= OBJKIND_USER_DICTIONARY && kind <= OBJKIND_OTHER_DICTIONARY;
    }
}

bool CDbExplorerMenu::IsWritableKind(int kind)
{
    // Each of these is also a data kind; BuildObject asks only after IsDataKind has said yes.
    return kind == OBJKIND_TABLE || kind == OBJKIND_SYSTEM_TABLE || kind == OBJKIND_ALIAS;
}

CDbExplorerMenu::Group CDbExplorerMenu::GroupOf(int id)
{
    switch (id) {
    case ID_EXPORT_ALL: case ID_IMPORT:
        return Group::Csv;
    // The export with a condition is grouped with the other condition commands, not with the CSV
    // ones.
    case ID_OPEN_WITH_CONDITION: case ID_OPEN_WITH_CONDITION_READ_ONLY: case ID_EXPORT_WITH_CONDITION:
        return Group::Condition;
    case ID_LOB_OPEN: case ID_LOB_NEW: case ID_LOB_DELETE: case ID_LOB_SAVE:
        return Group::LargeObject;
    case ID_OUTPUT_DEFINITION: case ID_OUTPUT_DEFINITIONS: case ID_OUTPUT_CHOSEN_DEFINITIONS:
        return Group::Definition;
    default:
        return Group::None;
    }
}

// "&" marks the access key. An unknown id, or a separator's 0, gives an empty string and not null.
const char* CDbExplorerMenu::Text(int id)
{
    switch (id) {
    case ID_CONNECT: return "接続(&N)";
    case ID_OPEN_ALL: return "全ﾃﾞｰﾀを開く(&A)";
    case ID_OPEN_WITH_CONDITION: return "条件を指定してﾃﾞｰﾀを開く(&S)";
    case ID_NEW_RECORD: return "新規ﾚｺｰﾄﾞ作成(&N)";
    case ID_OPEN_ALL_READ_ONLY: return "読込専用で全データを開く(&F)";
    case ID_OPEN_WITH_CONDITION_READ_ONLY: return "読込専用で条件を指定してﾃﾞｰﾀを開く(&L)";
    case ID_EXPORT_ALL: return "全ﾃﾞｰﾀをｴｸｽﾎﾟｰﾄ(&E)";
    case ID_EXPORT_WITH_CONDITION: return "条件を指定してﾃﾞｰﾀをｴｸｽﾎﾟｰﾄ(&X)";
    case ID_IMPORT: return "ﾃﾞｰﾀをｲﾝﾎﾟｰﾄ(&I)";
    case ID_COPY_NAME: return "ｵﾌﾞｼﾞｪｸﾄ名をｺﾋﾟｰ(&C)";
    case ID_LOB_OPEN: return "開く(&O)";
    case ID_LOB_NEW: return "新規作成(&N)";
    case ID_LOB_DELETE: return "削除(&D)";
    case ID_LOB_SAVE: return "ﾛｰｶﾙに保存(&S)";
    case ID_DISCONNECT: return "切断(&D)";
    case ID_FLUSH_PRIVILEGES: return "権限情報の再読み込み(&F)";
    case ID_KILL_PROCESS: return "ﾌﾟﾛｾｽをKILL(&L)";
    case ID_KILL_SESSION: return "ｾｯｼｮﾝを強制切断(&S)";
    case ID_REFRESH: return "最新の情報に更新(&R)";
    case ID_OUTPUT_DEFINITION: return "定義書を出力(&P)";
    // Same text as the item above: folders drop the singular command, objects the plural one and
    // the root both, so they never show together.
    case ID_OUTPUT_DEFINITIONS: return "定義書を出力(&P)";
    case ID_OUTPUT_CHOSEN_DEFINITIONS: return "選択して定義書を出力(&L)";
    case ID_SHOW_SYSTEM_OBJECTS: return "ｼｽﾃﾑｵﾌﾞｼﾞｪｸﾄを表示(&O)";
    case ID_TRACE_SQL: return "内部で実行しているSQLをﾄﾚｰｽ(&T)";
    case ID_ADD_FAVOURITE: return "お気に入りに追加(&Q)";
    case ID_REMOVE_FAVOURITE: return "お気に入りから削除(&M)";
    case ID_CLEAR_FAVOURITES: return "お気に入りを全てｸﾘｱ(&B)";
    case ID_TOGGLE_DOCKING: return "ﾄﾞｯｷﾝｸﾞ可能(&K)";
    case ID_HIDE_PANE: return "非表示(&H)";
    default: return "";
    }
}
