/*
 * Holds the program's commands as one constant table, from which menus, toolbar buttons, shortcut
 * keys and the rules for enabling commands can be read. Small constexpr helpers build the rows:
 * Command or Separator makes an entry, and On, To, When and Checkable each take it by value and
 * return a changed copy, so they nest. Cut, for example, gets its id, menu, text and key from
 * Command, its place on the main toolbar from On, and its target from To. Outside code reaches the
 * rows through Entries for the whole table and Find for one id.
 */
#include "app/commandtable.h"

#include "app/resource.h"

#include <QKeyCombination>

#include <algorithm>

namespace {

using Bar = CCommandTable::Bar;
using Entry = CCommandTable::Entry;
using State = CCommandTable::State;
using Target = CCommandTable::Target;

// Packs modifiers and key into one int, so that Ctrl+N becomes 0x04000000 + 0x4E = 0x0400004E.
// Zero is left free to mean "no key".
constexpr int Key(QKeyCombination key) { return key.toCombined(); }

// An entry names its menu by this text, ampersand mnemonic included. Entries meant for the same
// menu should use the same constant, because a different spelling is a different name.
constexpr const char* kFile = CCommandTable::kFileMenu;
constexpr const char* kEdit = CCommandTable::kEditMenu;
// The slash separates a menu from its submenu. The first part has to match the text of kEdit for
// the submenu to belong to the edit menu.
constexpr const char* kEditAdvanced = "編集(&E)/高度な操作(&V)";
constexpr const char* kView = "表示(&V)";
constexpr const char* kDatabase = "ﾃﾞｰﾀﾍﾞｰｽ(&D)";
constexpr const char* kTools = "ﾂｰﾙ(&T)";
constexpr const char* kWindow = CCommandTable::kWindowMenu;
constexpr const char* kHelp = "ﾍﾙﾌﾟ(&H)";

// A separator is an entry with a null text, so code that walks the table must test `text` before
// using it. A plain one has id 0; a non-zero `slot` marks a position that can be recognised later,
// as the recent-files separator does.
constexpr Entry Separator(const char* menu, int slot = 0)
{
    Entry e;
    e.id = slot;
    e.menu = menu;
    e.text = nullptr;
    return e;
}

// Starts a row with its menu text and up to two shortcuts. Execute uses both, Ctrl+E and
// Ctrl+Return; a command without a shortcut leaves both at 0. Toolbar, target and state keep the
// defaults of Entry until a wrapper changes them.
constexpr Entry Command(int id, const char* menu, const char* text, int key = 0, int key2 = 0)
{
    Entry e;
    e.id = id;
    e.menu = menu;
    e.text = text;
    e.keys[0] = key;
    e.keys[1] = key2;
    return e;
}

// Gives the command a toolbar button. `group` numbers the blocks of related buttons separately for
// each bar: on the main bar 1 holds the file commands, 2 the clipboard and 3 the help, while the
// database bar starts again at 1. `icon` is a theme name, or a resource path when it begins with a
// colon, the two forms CCommandIcon::Get tells apart.
constexpr Entry On(Entry e, Bar bar, int group, const char* icon)
{
    e.bar = bar;
    e.group = group;
    e.icon = icon;
    return e;
}

// Sets who receives the command and also overwrites the state, with Handler unless another is
// passed. A When nested inside To would therefore be lost: pass the state here, as the
// error-position command does with Rule, or put When on the outside.
constexpr Entry To(Entry e, Target target, State state = State::Handler)
{
    e.target = target;
    e.state = state;
    return e;
}

// Changes the enabling rule alone and leaves the target as it was, for commands such as Save that
// need no To.
constexpr Entry When(Entry e, State state)
{
    e.state = state;
    return e;
}

// Used for the view-menu entries that show or hide a bar or window; the table says that the entry
// can carry a check mark, not whether it is set.
constexpr Entry Checkable(Entry e)
{
    e.checkable = true;
    return e;
}

// Menu order is table order; a menu or submenu appears where its first entry is.
const Entry kEntries[] = {
    On(Command(IDM_FILE_NEW, kFile, "新規作成(&N)", Key(Qt::CTRL | Qt::Key_N)), Bar::Main, 1, "document-new-symbolic"),
    On(Command(IDM_FILE_OPEN, kFile, "開く(&O)...", Key(Qt::CTRL | Qt::Key_O)), Bar::Main, 1, "document-open-symbolic"),
    When(Command(IDM_FILE_CLOSE, kFile, "閉じる(&C)"), State::SqlWindow),
    When(On(Command(IDM_FILE_SAVE, kFile, "上書き保存(&S)", Key(Qt::CTRL | Qt::Key_S)), Bar::Main, 1,
            ":/icons/save.svg"),
         State::Document),
    When(Command(IDM_FILE_SAVE_AS, kFile, "名前を付けて保存(&A)..."), State::Document),
    Separator(kFile),
    When(Command(IDM_FILE_PRINT, kFile, "印刷(&P)...", Key(Qt::CTRL | Qt::Key_P)), State::Document),
    When(Command(IDM_FILE_PRINT_PREVIEW, kFile, "印刷ﾌﾟﾚﾋﾞｭｰ(&V)"), State::Document),
    Command(IDM_FILE_PRINT_SETUP, kFile, "ﾌﾟﾘﾝﾀの設定(&R)..."),
    Separator(kFile),
    Separator(kFile, CCommandTable::kRecentFilesSlot), // the recent files stand before it
    Command(IDM_APP_EXIT, kFile, "ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)"),

    To(Command(IDM_EDIT_UNDO, kEdit, "元に戻す(&U)", Key(Qt::CTRL | Qt::Key_Z)), Target::View),
    To(Command(IDM_EDIT_REDO, kEdit, "やり直し(&R)", Key(Qt::CTRL | Qt::Key_Y)), Target::View),
    Separator(kEdit),
    To(On(Command(IDM_EDIT_CUT, kEdit, "切り取り(&T)", Key(Qt::CTRL | Qt::Key_X)), Bar::Main, 2, "edit-cut-symbolic"),
       Target::GridOrView),
    To(On(Command(IDM_EDIT_COPY, kEdit, "ｺﾋﾟｰ(&C)", Key(Qt::CTRL | Qt::Key_C)), Bar::Main, 2, "edit-copy-symbolic"),
       Target::GridOrView),
    To(On(Command(IDM_EDIT_PASTE, kEdit, "貼り付け(&P)", Key(Qt::CTRL | Qt::Key_V)), Bar::Main, 2,
          "edit-paste-symbolic"),
       Target::GridOrView),
    To(Command(IDM_EDIT_SELECT_ALL, kEdit, "すべて選択(&L)", Key(Qt::CTRL | Qt::Key_A)), Target::GridOrView),
    To(Command(IDM_EDIT_CLEAR_ALL, kEdit, "全てｸﾘｱ(&A)", Key(Qt::CTRL | Qt::Key_U)), Target::View),
    Separator(kEdit),
    To(Command(IDM_EDIT_FIND, kEdit, "検索(&F)...", Key(Qt::CTRL | Qt::Key_F)), Target::View),
    To(Command(IDM_EDIT_REPEAT, kEdit, "次を検索(&I)", Key(QKeyCombination(Qt::Key_F3))), Target::View),
    To(Command(IDM_EDIT_REPLACE, kEdit, "置換(&E)...", Key(Qt::CTRL | Qt::Key_H)), Target::View),
    Separator(kEdit),
    To(Command(IDM_EDIT_UPPER, kEditAdvanced, "大文字に変換(U)"), Target::View),
    To(Command(IDM_EDIT_LOWER, kEditAdvanced, "小文字に変換(L)"), Target::View),
    To(Command(IDM_EDIT_FULLWIDTH, kEditAdvanced, "全角に変換(W)"), Target::View),
    To(Command(IDM_EDIT_HALFWIDTH, kEditAdvanced, "半角に変換(N)"), Target::View),
    To(Command(IDM_EDIT_HIRAGANA, kEditAdvanced, "ひらがなに変換(H)"), Target::View),
    To(Command(IDM_EDIT_KATAKANA, kEditAdvanced, "カタカナに変換(K)"), Target::View),
    Separator(kEditAdvanced),
    To(Command(IDM_EDIT_COUNT_BYTES, kEditAdvanced, "選択文字数をｶｳﾝﾄ(ﾊﾞｲﾄ単位)(&B)"), Target::View),
    To(Command(IDM_EDIT_COUNT_CHARS, kEditAdvanced, "選択文字数をｶｳﾝﾄ(文字単位)(&S)"), Target::View),
    To(Command(IDM_EDIT_BREAK_COMMAS, kEditAdvanced, "ｶﾝﾏで改行を入れる(&C)"), Target::View),
    To(Command(IDM_EDIT_COMMENT_BLOCK, kEdit, "ｺﾒﾝﾄﾌﾞﾛｯｸ(&B)"), Target::View),
    To(Command(IDM_EDIT_UNCOMMENT_BLOCK, kEdit, "非ｺﾒﾝﾄﾌﾞﾛｯｸ(&U)"), Target::View),
    Separator(kEdit),
    To(Command(IDM_EDIT_FORMAT_SQL, kEdit, "SQL崩し(&Q)", Key(Qt::CTRL | Qt::Key_Q)), Target::View),
    To(Command(IDM_EDIT_CODE_GEN, kEdit, "ｺｰﾄﾞ作成(&S)..."), Target::View),

    Checkable(Command(IDM_VIEW_TOOLBAR, kView, "ﾂｰﾙ ﾊﾞｰ(&T)")),
    Checkable(Command(IDM_VIEW_DB_TOOLBAR, kView, "DBﾂｰﾙﾊﾞｰ(&D)")),
    Checkable(Command(IDM_VIEW_STATUS_BAR, kView, "ｽﾃｰﾀｽ ﾊﾞｰ(&S)")),
    Separator(kView),
    Checkable(Command(IDM_VIEW_SQL_EXPLORER, kView, "SQLｴｸｽﾌﾟﾛｰﾗ(&Q)")),
    Checkable(Command(IDM_VIEW_DB_EXPLORER, kView, "DBｴｸｽﾌﾟﾛｰﾗ(&B)")),
    Checkable(Command(IDM_VIEW_PROPERTY, kView, "ﾌﾟﾛﾊﾟﾃｨ ｳｨﾝﾄﾞｳ(&P)")),
    Checkable(Command(IDM_VIEW_CONSOLE, kView, "ｺﾝｿｰﾙ ｳｨﾝﾄﾞｳ(&C)")),
    Checkable(Command(IDM_VIEW_SQL_TRACE, kView, "SQLﾄﾚｰｽｳｨﾝﾄﾞｳ(&R)")),
    Separator(kView),
    Command(IDM_VIEW_RESET_LAYOUT, kView, "配置を初期状態に戻す(&I)"),

    When(On(Command(IDM_DB_CONNECT, kDatabase, "接続(&C)", Key(Qt::CTRL | Qt::Key_D)), Bar::Database, 1,
            "network-wired-symbolic"),
         State::NotConnected),
    When(On(Command(IDM_DB_DISCONNECT, kDatabase, "切断(&D)"), Bar::Database, 1, ":/icons/disconnect.svg"),
         State::Connected),
    Separator(kDatabase),
    To(On(Command(IDM_SQL_EXECUTE, kDatabase, "実行(&E)", Key(Qt::CTRL | Qt::Key_E), Key(Qt::CTRL | Qt::Key_Return)),
          Bar::Database, 2, "media-playback-start-symbolic"),
       Target::View),
    To(On(Command(IDM_SQL_EXPLAIN, kDatabase, "Explainの実行(&P)"), Bar::Database, 2, ":/icons/explain.svg"),
       Target::View),
    To(Command(IDM_SQL_BATCH, kDatabase, "一括実行(&I)"), Target::View),
    To(Command(IDM_SQL_SCRIPT, kDatabase, "SQLｽｸﾘﾌﾟﾄ実行(&S)..."), Target::View),
    To(Command(IDM_SQL_FILE_OUTPUT, kDatabase, "ﾌｧｲﾙ出力実行(&X)...", Key(Qt::CTRL | Qt::SHIFT | Qt::Key_Return)),
       Target::View),
    To(Command(IDM_SQL_RERUN, kDatabase, "直前に実行したSQLを再実行(&P)"), Target::View),
    To(Command(IDM_SQL_HISTORY, kDatabase, "SQL実行履歴(&H)..."), Target::View),
    To(On(Command(IDM_SQL_CANCEL, kDatabase, "ｷｬﾝｾﾙ(&C)"), Bar::Database, 2, "process-stop-symbolic"), Target::View),
    Separator(kDatabase),
    To(On(Command(IDM_SQL_BEGIN, kDatabase, "ﾄﾗﾝｻﾞｸｼｮﾝを開始(&B)...", Key(Qt::CTRL | Qt::Key_B)), Bar::Database, 3,
          ":/icons/begin.svg"),
       Target::View),
    To(On(Command(IDM_SQL_COMMIT, kDatabase, "ｺﾐｯﾄ(&C)...", Key(Qt::CTRL | Qt::Key_K)), Bar::Database, 3,
          ":/icons/commit.svg"),
       Target::View),
    To(On(Command(IDM_SQL_ROLLBACK, kDatabase, "ﾛｰﾙﾊﾞｯｸ(&R)...", Key(Qt::CTRL | Qt::Key_R)), Bar::Database, 3,
          ":/icons/rollback.svg"),
       Target::View),
    Separator(kDatabase),
    To(On(Command(IDM_SQL_APPLY_EDITS, kDatabase, "編集の反映(&U)...", Key(Qt::CTRL | Qt::Key_W)), Bar::Database, 4,
          ":/icons/apply.svg"),
       Target::View),
    To(On(Command(IDM_SQL_TOGGLE_CONSOLE, kDatabase, "ｺﾝｿｰﾙの切替(&G)", Key(Qt::CTRL | Qt::Key_G)), Bar::Database, 4,
          ":/icons/console.svg"),
       Target::View),
    To(Command(IDM_SQL_RESULT_TO_FILE, kDatabase, "取得した結果をﾌｧｲﾙへ出力(&F)"), Target::View),
    To(Command(IDM_SQL_SHOW_ERROR_POS, kDatabase, "ｴﾗｰ発生個所を表示(&E)"), Target::View, State::Rule),
    When(Command(IDM_CONSOLE_CLEAR, kDatabase, "ｺﾝｿｰﾙのｸﾘｱ(&L)"), State::Rule),

    Command(IDM_TOOL_GREP, kTools, "簡易 GREP(&G)"),
    Separator(kTools),
    Command(IDM_LHA_COMPRESS_FILE, kTools, "ﾌｧｲﾙを圧縮(&F)..."),
    Command(IDM_LHA_COMPRESS_FOLDER, kTools, "ﾃﾞｨﾚｸﾄﾘごと圧縮(&D)..."),
    Command(IDM_LHA_EXTRACT, kTools, "解凍(&M)"),
    Separator(kTools),
    Command(IDM_TOOL_SETTINGS, kTools, "設定(&S)..."),

    Command(IDM_WINDOW_CASCADE, kWindow, "重ねて表示(&C)"),
    Command(IDM_WINDOW_TILE, kWindow, "並べて表示(&T)"),
    Separator(kWindow),
    Command(IDM_WINDOW_NEXT, kWindow, "次のｳｨﾝﾄﾞｳ(&N)", Key(QKeyCombination(Qt::Key_F6))),
    Command(IDM_WINDOW_PREV, kWindow, "前のｳｨﾝﾄﾞｳ(&P)", Key(Qt::SHIFT | Qt::Key_F6)),

    Command(IDM_HELP_QEL, kHelp, "QELﾍﾙﾌﾟ(&C)..."),
    Separator(kHelp),
    Command(IDM_HELP_PSQL, kHelp, "PostgreSQL SQLﾘﾌｧﾚﾝｽ(&P)..."),
    Command(IDM_HELP_MYSQL, kHelp, "MySQL SQLﾘﾌｧﾚﾝｽ(&M)..."),
    Command(IDM_HELP_ODBC, kHelp, "ODBC SQLﾘﾌｧﾚﾝｽ(&O)..."),
    Command(IDM_HELP_ORACLE, kHelp, "Oracle SQLﾘﾌｧﾚﾝｽ(&R)..."),
    Separator(kHelp),
    On(Command(IDM_APP_ABOUT, kHelp, "qel のﾊﾞｰｼﾞｮﾝ情報(&A)..."), Bar::Main, 3, "help-about-symbolic"),
    // On the toolbar and its key only.
    On(Command(IDM_HELP_CONTEXT, nullptr, "ﾍﾙﾌﾟ", Key(Qt::SHIFT | Qt::Key_F1)), Bar::Main, 3, ":/icons/whatsthis.svg"),
};

} // namespace

// The span refers to a static array, so it and pointers into it stay valid for the whole run.
// Readers must expect separators with a null text and the context-help entry, whose menu is null
// because it has no menu item.
std::span<const CCommandTable::Entry> CCommandTable::Entries() { return kEntries; }

// Returns a pointer into the table, not to be freed, or null for an id that is not listed.
const CCommandTable::Entry* CCommandTable::Find(int id)
{
    // Plain separators carry id 0, so without this test a search for 0 would return the first
    // separator of the file menu as if it were a command.
    if (id <= 0)
        return nullptr;
    // A linear search that stops at the first match, so if an id were listed twice the later row
    // would not be found here.
    auto it = std::find_if(std::begin(kEntries), std::end(kEntries), [id](const Entry& e) { return e.id == id; });
    return it == std::end(kEntries) ? nullptr : &*it;
}
