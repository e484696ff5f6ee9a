/*
 * Builds the dialog's controls in code and moves text between them and the two public strings,
 * converting from internal text to Qt's form on the way in and back on the way out. The
 * constructor's prompt is just a placeholder, since DoModal overwrites it before the dialog shows.
 */
#include "app/bindvariabledlg.h"

#include "platform/sjistext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CBindVariableDlg::CBindVariableDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQt("ﾊﾞｲﾝﾄﾞ変数の入力"));
    auto* layout = new QVBoxLayout(this);
    m_prompt_label = new QLabel(platform::ToQt("「:1」に設定する値を入力して下さい。"), this);
    // Object names are control ids in decimal, here "1049", so a control can be found by its id.
    m_prompt_label->setObjectName(QString::number(IDC_PROMPT));
    layout->addWidget(m_prompt_label);
    m_value_edit = new QLineEdit(this);
    m_value_edit->setObjectName(QString::number(IDC_VALUE));
    m_value_edit->setMinimumWidth(320);
    layout->addWidget(m_value_edit);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(platform::ToQt("ｷｬﾝｾﾙ"), this);
    cancel->setObjectName(QStringLiteral("2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

int CBindVariableDlg::DoModal()
{
    m_prompt_label->setText(platform::ToQt(m_prompt));
    m_value_edit->setText(platform::ToQt(m_value));
    const int result = exec();
    // After Cancel m_value keeps the text it had before the call; OK on an empty edit gives "", so
    // the result code tells the two apart.
    if (result == QDialog::Accepted)
        m_value = platform::FromQt(m_value_edit->text());
    return result;
}

// The value edit has the focus as soon as the dialog shows, so the user can type.
void CBindVariableDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_value_edit->setFocus();
}
