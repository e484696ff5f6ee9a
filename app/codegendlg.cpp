/*
 * Lets the user edit three code texts and wraps SQL lines with them. The constructor lays out one
 * row per text through AddRow, whose two small buttons append a line break or a tab, characters
 * that are awkward to type into a single-line edit. DoModal copies the members into the edits and
 * back after OK; BuildCode uses none of the dialog's state and takes its texts as arguments.
 */
#include "app/codegendlg.h"

#include "platform/sjistext.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CCodeGenDlg::CCodeGenDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQt("ｺｰﾄﾞ作成"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    AddRow(grid, 0, "初期化ｺｰﾄﾞ：", IDC_CODE_INIT, 1036, 1037);
    AddRow(grid, 1, "左側ｺｰﾄﾞ：", IDC_CODE_LEFT, 1031, 1033);
    AddRow(grid, 2, "右側ｺｰﾄﾞ：", IDC_CODE_RIGHT, 1032, 1034);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(platform::ToQt("ｺｰﾄﾞ作成"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(platform::ToQt("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CCodeGenDlg::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    layout->addWidget(new QLabel(platform::ToQt("※作成されたコードはクリップボードにコピーされます。"), this));
}

// Makes one row: label, edit, "crlf" button and "tab" button in columns 0 to 3. The edit is also
// stored in the member for `item`, and any id other than the init and left ones lands in
// m_right_edit, so a fourth row needs its own branch here and a case in Item.
void CCodeGenDlg::AddRow(QGridLayout* grid, int row, const char* label, int item, int crlf_id, int tab_id)
{
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(item));
    edit->setMinimumWidth(280);
    if (item == IDC_CODE_INIT)
        m_init_edit = edit;
    else if (item == IDC_CODE_LEFT)
        m_left_edit = edit;
    else
        m_right_edit = edit;
    grid->addWidget(new QLabel(platform::ToQt(label), this), row, 0);
    grid->addWidget(edit, row, 1);
    const std::pair<int, const char*> appenders[] = {{crlf_id, "crlf"}, {tab_id, "tab"}};
    for (int column = 2; const auto& [id, caption] : appenders) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::number(id));
        // Push buttons in a dialog are auto-default, so without this Enter on a focused "crlf"
        // button would press it instead of OK.
        button->setAutoDefault(false);
        const char* text = id == crlf_id ? "\r\n" : "\t";
        // The lambda keeps a copy of the pointer, which stays valid because it points to a string
        // literal.
        connect(button, &QPushButton::clicked, this, [this, item, text] { AppendToItem(item, text); });
        grid->addWidget(button, row, column++);
    }
}

QLineEdit* CCodeGenDlg::Item(int item) const
{
    switch (item) {
    case IDC_CODE_INIT: return m_init_edit;
    case IDC_CODE_LEFT: return m_left_edit;
    case IDC_CODE_RIGHT: return m_right_edit;
    default: return nullptr;
    }
}

// A line edit keeps CR, LF and tab in its text (it shows them as blanks), so
// the codes survive the dialog as they were typed or appended.
void CCodeGenDlg::AppendToItem(int item, const char* text)
{
    if (QLineEdit* edit = Item(item)) {
        edit->setText(edit->text() + platform::ToQt(text));
        edit->setFocus();
        // Puts the cursor behind the appended code with nothing selected, so further typing
        // continues there.
        edit->end(false);
    }
}

int CCodeGenDlg::DoModal()
{
    m_init_edit->setText(platform::ToQt(m_code_init));
    m_left_edit->setText(platform::ToQt(m_code_left));
    m_right_edit->setText(platform::ToQt(m_code_right));
    const int result = exec();
    if (result == QDialog::Accepted) {
        m_code_init = platform::FromQt(m_init_edit->text());
        m_code_left = platform::FromQt(m_left_edit->text());
        m_code_right = platform::FromQt(m_right_edit->text());
    }
    return result;
}

// QDialog sends Escape and the close box through this virtual too, so the flag is set however the
// dialog is dismissed.
void CCodeGenDlg::reject()
{
    m_cancelled = 1;
    QDialog::reject();
}

// Puts `right` and the next `left` around each CRLF found. With left "[" and right "]", "a\r\nb"
// becomes "[a]\r\n[b]"; a trailing CRLF yields a last empty line, so "a\r\n" becomes "[a]\r\n[]",
// and an empty source gives "[]".
std::string CCodeGenDlg::BuildCode(std::string_view source, const std::string& init, const std::string& left,
                                   const std::string& right)
{
    // A lone LF or CR does not end a line here; it stays inside the wrapped text.
    const std::string_view crlf = "\r\n";
    std::string code = left;
    for (size_t at = 0;;) {
        const size_t next = source.find(crlf, at);
        if (next == std::string_view::npos) {
            code.append(source.substr(at));
            break;
        }
        code.append(source.substr(at, next - at));
        code += right;
        code += crlf;
        code += left;
        at = next + crlf.size();
    }
    code += right;
    if (!init.empty())
        code = init + "\r\n" + code;
    return code;
}
