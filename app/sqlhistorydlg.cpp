#include "app/sqlhistorydlg.h"

#include "app/appsettings.h"
#include "platform/sjistext.h"
#include "platform/ui/messagebox.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Q(const char* sjis) { return platform::ToQt(sjis); }

// One list row per statement: its line ends shown as blanks.
QString OneLine(const std::string& sql)
{
    QString text = platform::ToQt(sql);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

CSqlHistoryDlg::CSqlHistoryDlg(const CAppSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings)
{
    setWindowTitle(Q("SQL実行履歴"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Q("SQL文"), this));
    m_preview = new QPlainTextEdit(this);
    m_preview->setReadOnly(true);
    m_preview->setFixedHeight(110);
    layout->addWidget(m_preview);
    layout->addWidget(new QLabel(Q("SQL実行履歴一覧"), this));
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    // Rows keep their own heights: with uniform ones, an ASCII first row set the
    // height of all, and the taller Japanese font lost its descenders ("_" vanished).
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({Q("SQL文"), Q("実行時刻")});
    m_list->header()->resizeSection(0, 355);
    m_list->header()->resizeSection(1, 60);
    m_list->setMinimumWidth(440);
    for (int i = 0; i < CAppSettings::kHistoryCount; ++i) {
        auto* item = new QTreeWidgetItem(m_list, {OneLine(m_settings.m_sql[size_t(i)]),
                                                  platform::ToQt(m_settings.m_sql_date[size_t(i)])});
        item->setData(0, Qt::UserRole, i); // the entry behind the row
    }
    layout->addWidget(m_list);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(Q("SQLを実行"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(Q("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSqlHistoryDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Clicks and the arrow keys both move the current row.
    connect(m_list, &QTreeWidget::currentItemChanged, this, &CSqlHistoryDlg::ShowPreview);
    connect(m_list, &QTreeWidget::itemClicked, this, &CSqlHistoryDlg::ShowPreview);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CSqlHistoryDlg::accept);
}

void CSqlHistoryDlg::ShowPreview()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    m_preview->setPlainText(platform::ToQt(m_settings.m_sql[size_t(item->data(0, Qt::UserRole).toInt())]));
}

void CSqlHistoryDlg::accept()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item || !item->isSelected()) {
        platform::ShowMessageBox(platform::BoxKind::Information, "実行するSQL文を選択して下さい。");
        return;
    }
    // The stored statement, line ends and all: the row shows a flattened copy.
    m_selected_sql = m_settings.m_sql[size_t(item->data(0, Qt::UserRole).toInt())];
    QDialog::accept();
}
