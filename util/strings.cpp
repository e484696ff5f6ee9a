/*
 * Maps a numeric id to its text by scanning one constant array from the top, so the first entry
 * with the id wins. An id without an entry gives an empty string, not an error.
 */
#include "util/strings.h"

namespace {

struct Entry {
    unsigned id;
    // Points at a string literal, which lives as long as the program, so nothing has to free it.
    const char* text;
};

// A linear search: the table is small and read only when a box is shown.
const Entry kStrings[] = {
    {IDS_APP_TITLE, "qel"},
    {IDS_DOC_TEMPLATE, "\n新規SQLｽｸﾘﾌﾟﾄ\nSQLｽｸﾘﾌﾟﾄ\nSQLｽｸﾘﾌﾟﾄ (*.sql)\n.sql\nQel.Document\nQel Document"},
    {IDS_ASK_APPLY_EDITS, "スプレッドの編集内容をDBへ反映します。よろしいですか？"},
    {IDS_ASK_APPLY_EDITS_CAPTION, "更新の確認"},
    {IDS_DISCONNECT_CONFIRM, "ﾃﾞｰﾀﾍﾞｰｽとの接続を切断します。よろしいですか？"},
    {IDS_CONNECTED, "\r\nに接続されました。\r\n\r\n"},
    {IDS_DISCONNECTED, "\r\nへの接続を切断しました。\r\n\r\n"},
    {IDS_CLOSE_WHILE_EXECUTING, "現在SQLを実行中です。\r\n\r\n実行中のSQLをｷｬﾝｾﾙして終了しますか?"},
    {IDS_LOAD_CLIENT_LIBRARY_FAILED, "ﾃﾞｰﾀﾍﾞｰｽ処理用ﾀﾞｲﾅﾐｯｸﾘﾝｸﾗｲﾌﾞﾗﾘをﾛｰﾄﾞ時にｴﾗｰが発生しました。"},
    {IDS_CONNECT_FAILED, "ﾃﾞｰﾀﾍﾞｰｽ接続時にｴﾗｰが発生しました。"},
    {IDS_CONFIRM_CLEAR_CONSOLE, "ｺﾝｿｰﾙをｸﾘｱします。よろしいですか？"},
    {IDS_FILE_OPEN_ERROR, "ﾌｧｲﾙをOPEN中にエラーが発生しました。"},
    {IDS_FILE_WRITE_ERROR, "ﾌｧｲﾙへ書込み中にｴﾗｰが発生しました。"},
    {IDS_NO_EXECUTING_DOCUMENT, "SQLを実行したﾄﾞｷｭﾒﾝﾄが存在しません。"},
    {IDS_ASK_TRACE_OFF, "現在、内部で発行しているSQLのﾄﾚｰｽが有効になっています。\n\n無効にしますか？"},
    {IDS_ASK_TRACE_ON, "現在、内部で発行しているSQLのﾄﾚｰｽは有効になっていません。\n\nSQLのﾄﾚｰｽを有効にしますか？"},
};

} // namespace

std::string LoadStringId(unsigned id)
{
    // The text is copied into a new string, so a caller may change the result without touching the
    // table.
    for (const Entry& e : kStrings)
        if (e.id == id)
            return e.text;
    return std::string();
}
