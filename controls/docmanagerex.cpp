/*
 * Turns the registered document templates into a file dialog filter, runs the open or save-as
 * prompt with it and hands back the chosen path. The static prompts go through Instance(), which
 * picks the installed manager or an empty fallback, and then through the virtual DoPromptFileName
 * and CreateFileDialog, so a derived manager can replace either step. The installed manager is
 * held by a plain pointer that does not own it.
 */
#include "controls/docmanagerex.h"

#include "controls/filedialogex.h"
#include "util/strings.h"

namespace {

// The title texts of the framework's open and save-as prompts.
constexpr unsigned kIdsOpenFile = 61440;
constexpr unsigned kIdsSaveFile = 61441;

CDocManagerEx* g_installed = nullptr;

// The "\n"-separated field `index` of a template string ("\n" is never a trail byte).
std::string Field(const std::string& text, int index)
{
    size_t begin = 0;
    for (int i = 0; i < index; ++i) {
        begin = text.find('\n', begin);
        if (begin == std::string::npos)
            return std::string();
        ++begin;
    }
    // For the last field find returns npos, and substr cuts the huge count that results to the end
    // of the text.
    return text.substr(begin, text.find('\n', begin) - begin);
}

// Appends a template's filter as the framework does: "name|*.ext|", several
// extensions separated by ";"; the first one (without its dot) is the default.
void AppendFilterSuffix(std::string& filter, const CDocManagerEx::DocTemplate& tmpl, std::string* default_ext)
{
    if (tmpl.filter_name.empty() || tmpl.filter_ext.empty())
        return;
    std::string patterns;
    size_t begin = 0;
    while (begin <= tmpl.filter_ext.size()) {
        size_t end = tmpl.filter_ext.find(';', begin);
        if (end == std::string::npos)
            end = tmpl.filter_ext.size();
        const std::string ext = tmpl.filter_ext.substr(begin, end - begin);
        if (!ext.empty()) {
            // Only the first non-empty extension becomes the default: ".sql;.txt" yields the
            // patterns "*.sql;*.txt" and the default "sql".
            if (default_ext && default_ext->empty())
                *default_ext = ext.front() == '.' ? ext.substr(1) : ext;
            if (!patterns.empty())
                patterns += ';';
            patterns += '*' + ext;
        }
        begin = end + 1;
    }
    filter += tmpl.filter_name + '|' + patterns + '|';
}

std::string TitleText(unsigned id)
{
    std::string title = LoadStringId(id);
    // A prompt without its string resource still gets a title; for any other id the text stays
    // empty, and the dialog then sets no title.
    if (title.empty() && id == kIdsOpenFile)
        title = "開く";
    else if (title.empty() && id == kIdsSaveFile)
        title = "名前を付けて保存";
    return title;
}

} // namespace

CDocManagerEx::~CDocManagerEx()
{
    // Instance() must not return a destroyed manager; a manager that is not the installed one
    // leaves the pointer alone.
    if (g_installed == this)
        g_installed = nullptr;
}

void CDocManagerEx::AddDocTemplate(const std::string& doc_string)
{
    // A string with too few fields still adds a template, with empty texts, which
    // AppendFilterSuffix skips.
    m_templates.push_back({Field(doc_string, 3), Field(doc_string, 4)});
}

std::unique_ptr<CFileDialogEx> CDocManagerEx::CreateFileDialog(bool open)
{
    return std::make_unique<CFileDialogEx>(open, nullptr, nullptr,
                                           CFileDialogEx::FlagHideReadOnly | CFileDialogEx::FlagOverwritePrompt,
                                           nullptr, nullptr);
}

std::string CDocManagerEx::BuildPromptFilter(const DocTemplate* tmpl, std::string& default_ext) const
{
    std::string filter;
    default_ext.clear();
    if (tmpl) {
        AppendFilterSuffix(filter, *tmpl, &default_ext);
    } else {
        bool first = true;
        for (const DocTemplate& each : m_templates) {
            // Only the first template may set the default extension; if it has no filter, the
            // default stays empty.
            AppendFilterSuffix(filter, each, first ? &default_ext : nullptr);
            first = false;
        }
    }
    filter += "すべてのﾌｧｲﾙ (*.*)|*.*||";
    return filter;
}

bool CDocManagerEx::DoPromptFileName(std::string& file_name, unsigned title_id, unsigned flags, bool open,
                                     const DocTemplate* tmpl, QWidget* parent)
{
    std::unique_ptr<CFileDialogEx> dialog = CreateFileDialog(open);
    // setParent without flags would turn the dialog into a plain child widget, so its window flags
    // are passed along.
    if (parent)
        dialog->setParent(parent, dialog->windowFlags());
    dialog->SetTitle(TitleText(title_id));
    dialog->AddFlags(flags);
    std::string default_ext;
    // This call also fills default_ext, so it comes before SetDefaultExt.
    dialog->SetFilter(BuildPromptFilter(tmpl, default_ext));
    dialog->SetDefaultExt(default_ext);
    dialog->SetFileName(file_name);
    if (dialog->DoModal() != CFileDialogEx::IDOK)
        return false;
    file_name = dialog->GetPathName();
    return true;
}

void CDocManagerEx::Install(CDocManagerEx* manager) { g_installed = manager; }

CDocManagerEx& CDocManagerEx::Instance()
{
    static CDocManagerEx fallback;
    return g_installed ? *g_installed : fallback;
}

bool CDocManagerEx::PromptOpenFileName(QWidget* parent, std::string& path)
{
    // The open prompt proposes no name, whatever path holds; path is written only after OK.
    std::string name;
    if (!Instance().DoPromptFileName(name, kIdsOpenFile, CFileDialogEx::FlagFileMustExist, true, nullptr, parent))
        return false;
    path = name;
    return true;
}

bool CDocManagerEx::PromptSaveFileName(QWidget* parent, const std::string& proposed_name, std::string& path)
{
    std::string name = proposed_name;
    if (!Instance().DoPromptFileName(name, kIdsSaveFile, CFileDialogEx::FlagPathMustExist, false, nullptr, parent))
        return false;
    path = name;
    return true;
}
