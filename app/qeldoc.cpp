/*
 * Moves a script between a file and its view, which holds the text and the modified flag; the
 * document itself keeps the path. Opening passes the bytes to the view unconverted, while saving
 * normalises line ends through ToFileBytes. A failed read, a refused overwrite or a failed write
 * returns before the path or the flag changes.
 */
#include "app/qeldoc.h"

#include "app/qelview.h"
#include "platform/fileaccess.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

// Turns each CR, LF or CRLF into one CRLF, so "a\rb\nc\r\n" gets three. Scanning single bytes is
// enough, as no Shift-JIS trail byte equals CR or LF.
std::string CQelDoc::ToFileBytes(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

bool CQelDoc::NeedsByteWarning(const std::string& bytes) { return !platform::IsCleanSjis(bytes); }

bool CQelDoc::OnOpenDocument(const std::string& path)
{
    std::string bytes;
    if (!platform::ReadFileBytes(path, bytes))
        return false; // the caller reports it, with the system error

    // The warning does not stop the load.
    if (NeedsByteWarning(bytes))
        platform::ShowMessageBox(platform::BoxKind::Warning,
                                 "このﾌｧｲﾙにはShift-JISの文字として読めないﾊﾞｲﾄ(NULなど)が含まれています。\r\n"
                                 "これらのﾊﾞｲﾄはそのまま保持され、保存時にも変更されません。\r\n" + path);
    m_path = path;
    m_view->SetAllText(bytes);
    m_view->SetSel(0, 0);
    // Runs after SetAllText, so that undo starts from the loaded text.
    m_view->ClearUndo();
    SetModifiedFlag(false);
    return true;
}

bool CQelDoc::OnSaveDocument(const std::string& path)
{
    std::string text;
    m_view->GetAllText(text);
    // A file its mode marks read-only is replaced only when the user says so.
    const bool readOnly = platform::IsReadOnlyFile(path);
    if (readOnly && platform::ShowMessageBox(platform::BoxKind::QuestionOkCancel,
                                             "このﾌｧｲﾙは読み取り専用です。上書きしますか？\r\n" + path) !=
                        platform::BoxAnswer::Ok)
        return false;
    // `readOnly` is true here only when the user has agreed to the overwrite.
    if (!platform::WriteFileAtomic(path, ToFileBytes(text), 0644, platform::FileModePolicy::Keep, readOnly)) {
        platform::ShowMessageBox(platform::BoxKind::Error,
                                 "ﾌｧｲﾙを保存できませんでした。\r\n" + path + "\r\n" +
                                     platform::SystemErrorText(platform::LastSystemError()));
        return false;
    }
    m_path = path;
    SetModifiedFlag(false);
    return true;
}

std::string CQelDoc::GetTitle() const
{
    if (m_path.empty())
        return "新規SQLｽｸﾘﾌﾟﾄ" + std::to_string(m_untitled);
    const size_t slash = m_path.rfind('/');
    // "/tmp/q.sql" gives "q.sql"; a path without a slash is shown whole.
    return slash == std::string::npos ? m_path : m_path.substr(slash + 1);
}

bool CQelDoc::IsModified() const { return m_view->IsModified(); }
void CQelDoc::SetModifiedFlag(bool modified) { m_view->SetModified(modified); }
