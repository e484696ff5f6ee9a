/*
 * Shows a yes-or-no question with a check box and returns the dialog result, or lets an installed
 * hook supply the answer without showing anything. The hook is one static shared by all instances,
 * so it stays in force until SetAnswerHook replaces it.
 */
#include "explorers/openconfirmdlg.h"

#include "platform/sjistext.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

COpenConfirmDlg::AnswerHook& Hook()
{
    static COpenConfirmDlg::AnswerHook hook;
    return hook;
}

} // namespace

COpenConfirmDlg::COpenConfirmDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(platform::ToQt("実行の確認"));
}

COpenConfirmDlg::AnswerHook COpenConfirmDlg::SetAnswerHook(AnswerHook hook)
{
    // The previous hook goes back to the caller, which can reinstall it when done.
    AnswerHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

int COpenConfirmDlg::DoModal()
{
    m_dont_show = 0;
    // m_dont_show is already 0 here, so a hook that leaves it alone reports an unticked box.
    if (Hook())
        return Hook()(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(platform::ToQt("このﾌｧｲﾙはﾃｷｽﾄﾌｧｲﾙでないため、QELで開くことはできません。\n\n"
                                                "関連付けられたｱﾌﾟﾘｹｰｼｮﾝでこのﾌｧｲﾙを開きますか？"),
                                 this));
    auto* check = new QCheckBox(platform::ToQt("以後このﾒｯｾｰｼﾞを表示しない"), this);
    layout->addWidget(check);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(platform::ToQt("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    const int result = exec();
    // The box is read after Cancel as well as after OK.
    m_dont_show = check->isChecked() ? 1 : 0;
    return result;
}
