// The application's document manager: it knows the document templates and asks for
// the file names of the open and save-as commands, through CFileDialogEx.
//
// The application owns the one instance and installs it at start-up (Install); the
// windows reach it through PromptOpenFileName / PromptSaveFileName. Until one is
// installed, a manager without templates answers. UI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CFileDialogEx;
class QWidget;

class CDocManagerEx {
public:
    // What the prompts take from a document template: its filter name
    // ("SQLｽｸﾘﾌﾟﾄ (*.sql)") and extension (".sql").
    struct DocTemplate {
        std::string filter_name;
        std::string filter_ext;
    };

    CDocManagerEx() = default;
    virtual ~CDocManagerEx();

    // Adds a template from its resource string: "\n" separated fields of which the
    // fourth is the filter name and the fifth the extension.
    void AddDocTemplate(const std::string& doc_string);
    const std::vector<DocTemplate>& GetTemplates() const { return m_templates; }

    // A new dialog for a prompt (the caller owns it).
    virtual std::unique_ptr<CFileDialogEx> CreateFileDialog(bool open);

    // Asks for a file name: file_name is the proposed name and, on true, the chosen
    // path; unchanged on Cancel. The title comes from the string table; tmpl null
    // offers every template's filter.
    virtual bool DoPromptFileName(std::string& file_name, unsigned title_id, unsigned flags,
                                  bool open, const DocTemplate* tmpl, QWidget* parent = nullptr);

    // The prompt's filter: the template's (or every template's) filter, then all files;
    // default_ext becomes the extension of that (or the first) template, without its dot.
    std::string BuildPromptFilter(const DocTemplate* tmpl, std::string& default_ext) const;

    // The installed manager (the application's); never null.
    static void Install(CDocManagerEx* manager);
    static CDocManagerEx& Instance();

    // The open and save-as prompts of the windows, with every template's filter.
    static bool PromptOpenFileName(QWidget* parent, std::string& path);
    static bool PromptSaveFileName(QWidget* parent, const std::string& proposed_name, std::string& path);

private:
    std::vector<DocTemplate> m_templates;
};
