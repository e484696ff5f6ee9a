/*
 * Reads the names of one object kind through the driver, lists them, and turns the selected rows
 * back into names in m_names. DoModal runs OnInitDialog first and shows the dialog only when that
 * read succeeded. The caller sets m_kind beforehand; m_kind_name comes from the driver and
 * completes both the prompt and the warning in accept.
 */
#include "explorers/objectselectdlg.h"

#include "drivers/dbdriver.h"
#include "explorers/definitionoutputrun.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"
#include "platform/workerthread.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

CObjectSelectDlg::CObjectSelectDlg(CDbDriver& driver, QWidget* parent) : QDialog(parent), m_driver(driver)
{
    setWindowTitle(platform::ToQt("ｵﾌﾞｼﾞｪｸﾄ選択"));
    auto* layout = new QVBoxLayout(this);
    m_prompt = new QLabel(this);
    m_list = new QListWidget(this);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setMinimumSize(320, 300);
    auto* note = new QLabel(platform::ToQt("※ Ctrl+ｸﾘｯｸ：追加 / Shift+ｸﾘｯｸ：範囲を追加"), this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(platform::ToQt("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CObjectSelectDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_prompt);
    layout->addWidget(m_list);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

int CObjectSelectDlg::DoModal()
{
    if (!OnInitDialog())
        return QDialog::Rejected;
    return exec();
}

bool CObjectSelectDlg::OnInitDialog()
{
    std::vector<std::string> names;
    std::string report;
    int rc = DBRES_ERROR;
    // The catalogue may be slow: it is read on a worker while the window stays live.
    platform::CWorkerThread worker;
    // The lambda writes this function's locals and m_kind_name by reference, so they may not be
    // read, nor the function left, before Wait returns.
    const bool started = worker.Start([&] {
        m_driver.SelectObjectKind(m_kind);
        m_driver.GetObjectKindName(m_kind, m_kind_name);
        rc = CDefinitionOutputRun::ReadObjectNames(m_driver, names);
        // Reaching the end of the list is the success result; another code builds a report, and a
        // non-empty report is what stops the dialog below.
        if (rc != DBRES_END_OF_LIST)
            report = CDefinitionOutputRun::BuildReport(CDefinitionOutputRun::kEnumerateError, &m_driver);
    });
    if (started)
        worker.Wait();
    else
        report = CDefinitionOutputRun::BuildReport(CDefinitionOutputRun::kEnumerateError, nullptr);
    if (!report.empty()) {
        platform::ShowMessageBox(platform::BoxKind::Error, report);
        return false;
    }
    m_prompt->setText(platform::ToQt("定義書を出力する" + m_kind_name + "を選択して下さい。"));
    m_list->clear();
    for (const std::string& name : names)
        m_list->addItem(platform::ToQt(name));
    // Row i of m_list must stay entry i here, because accept uses the row number as the index;
    // sorting or filtering the list alone would return the wrong names.
    m_all_names = std::move(names);
    return true;
}

void CObjectSelectDlg::accept()
{
    if (m_list->selectedItems().isEmpty()) {
        platform::ShowMessageBox(platform::BoxKind::Warning, "出力する" + m_kind_name + "を選択して下さい。");
        return;
    }
    // Walking the rows keeps the list's order, whatever order they were clicked in.
    m_names.clear();
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            m_names.push_back(m_all_names[static_cast<size_t>(i)]); // the driver's bytes
    QDialog::accept();
}

std::string CObjectSelectDlg::PromptText() const { return platform::FromQt(m_prompt->text()); }
