/*
 * Collects a search or replacement from the user and passes it on as one request. Show sets the
 * mode, which decides the controls on view and the target that Execute serves. Execute records the
 * texts in the histories, packs the choices into a CFindRequest, then either calls the console's
 * column search or sends the request to the active editor view. The view is looked up anew for
 * each action, because the window is modeless and the active document can change or close while it
 * is open.
 */
#include "app/searchreplacedlg.h"

#include "app/childframe.h"
#include "app/consolebar.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "app/qelview.h"
#include "platform/sjistext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString Q(const char* sjis) { return platform::ToQt(sjis); }

} // namespace

// Builds the controls for both modes at once; Show later hides those that only a replace needs.
// The closing call to OnFindTextChange leaves the three action buttons disabled, as the find text
// starts empty.
CSearchReplaceDlg::CSearchReplaceDlg(CMainFrame* frame) : QDialog(frame), m_frame(frame)
{
    setWindowTitle(Q("置換"));
    setModal(false);
    m_find_label = new QLabel(Q("検索する文字列(&F):"), this);
    m_find = new QComboBox(this);
    m_find->setEditable(true);
    // Without NoInsert, Enter would make the combo add the text itself, past the duplicate test in
    // AddHistory.
    m_find->setInsertPolicy(QComboBox::NoInsert);
    m_find->setMinimumWidth(220);
    m_find_label->setBuddy(m_find);
    m_find_crlf = new QPushButton(QStringLiteral("crlf"), this);
    m_find_tab = new QPushButton(QStringLiteral("tab"), this);
    m_replace_label = new QLabel(Q("置換後の文字列(&W):"), this);
    m_replace = new QComboBox(this);
    m_replace->setEditable(true);
    m_replace->setInsertPolicy(QComboBox::NoInsert);
    m_replace_label->setBuddy(m_replace);
    m_replace_crlf = new QPushButton(QStringLiteral("crlf"), this);
    m_replace_tab = new QPushButton(QStringLiteral("tab"), this);
    m_match_case = new QCheckBox(Q("大文字と小文字を区別する(&S)"), this);
    m_whole_word = new QCheckBox(Q("完全に一致する単語だけを検索する(&O)"), this);
    m_in_selection = new QCheckBox(Q("選択された範囲内のみを対象とする(&T)"), this);
    m_direction_label = new QLabel(Q("検索方向(&D):"), this);
    m_direction = new QComboBox(this);
    // Execute sends the index of the chosen item as the direction, so the order here has to match
    // the DIR_ values of CFindRequest.
    m_direction->addItems({Q("下へ"), Q("上へ"), Q("全体")});
    m_direction->setCurrentIndex(CFindRequest::DIR_WHOLE);
    m_direction_label->setBuddy(m_direction);
    m_find_next = new QPushButton(Q("次を検索(&N)"), this);
    m_find_next->setDefault(true);
    m_replace_one = new QPushButton(Q("置換(R)"), this);
    m_replace_all = new QPushButton(Q("全て置換(&A)"), this);
    m_cancel = new QPushButton(Q("ｷｬﾝｾﾙ"), this);
    for (QPushButton* small : {m_find_crlf, m_find_tab, m_replace_crlf, m_replace_tab}) {
        // An auto-default button could take Enter away from the find button.
        small->setAutoDefault(false);
        small->setFocusPolicy(Qt::NoFocus); // the text keeps the focus
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_find_label, 0, 0);
    grid->addWidget(m_find, 0, 1, 1, 2);
    grid->addWidget(m_find_crlf, 0, 3);
    grid->addWidget(m_find_tab, 0, 4);
    grid->addWidget(m_find_next, 0, 5);
    grid->addWidget(m_replace_label, 1, 0);
    grid->addWidget(m_replace, 1, 1, 1, 2);
    grid->addWidget(m_replace_crlf, 1, 3);
    grid->addWidget(m_replace_tab, 1, 4);
    grid->addWidget(m_replace_one, 1, 5);
    grid->addWidget(m_match_case, 2, 0, 1, 2);
    grid->addWidget(m_direction_label, 2, 2, Qt::AlignRight);
    grid->addWidget(m_direction, 2, 3, 1, 2);
    grid->addWidget(m_replace_all, 2, 5);
    grid->addWidget(m_whole_word, 3, 0, 1, 3);
    grid->addWidget(m_cancel, 3, 5);
    grid->addWidget(m_in_selection, 4, 0, 1, 3);
    // The window follows its layout's size hint, so it shrinks and grows when Show hides or shows
    // the replace controls.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_find, &QComboBox::editTextChanged, this, &CSearchReplaceDlg::OnFindTextChange);
    // Enter and Tab act on the dialog itself, so these buttons are the way to put a line break or
    // a tab into the text.
    connect(m_find_crlf, &QPushButton::clicked, this, [this] { AppendTo(m_find, "\r\n"); });
    connect(m_find_tab, &QPushButton::clicked, this, [this] { AppendTo(m_find, "\t"); });
    connect(m_replace_crlf, &QPushButton::clicked, this, [this] { AppendTo(m_replace, "\r\n"); });
    connect(m_replace_tab, &QPushButton::clicked, this, [this] { AppendTo(m_replace, "\t"); });
    connect(m_find_next, &QPushButton::clicked, this, [this] { Execute(CFindRequest::ACTION_FIND); });
    connect(m_replace_one, &QPushButton::clicked, this, [this] { Execute(CFindRequest::ACTION_REPLACE); });
    connect(m_replace_all, &QPushButton::clicked, this, [this] { Execute(CFindRequest::ACTION_REPLACE_ALL); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject); // reject only hides
    OnFindTextChange();
}

// Null when there is no frame, no active SQL child, or a child that is not a CChildFrame; callers
// have to test it.
CQelView* CSearchReplaceDlg::ActiveView() const
{
    auto* child = m_frame ? qobject_cast<CChildFrame*>(m_frame->ActiveSqlChild()) : nullptr;
    return child ? child->GetActiveView() : nullptr;
}

void CSearchReplaceDlg::Show(bool replace, bool for_view)
{
    setWindowTitle(Q(replace ? "置換" : for_view ? "検索" : "列内の検索"));
    if (replace) {
        if (CQelView* view = ActiveView()) {
            long s = 0, e = 0;
            view->GetSel(s, e);
            // Equal ends mean a bare caret. A replace opened over selected text thus starts
            // limited to that selection, and otherwise covers the document.
            m_in_selection->setChecked(s != e);
        }
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_replace_label, m_replace, m_replace_crlf, m_replace_tab,
                                                       m_in_selection, m_replace_one, m_replace_all})
        m_util.ShowControl(w, replace);
    // Execute reads this to choose between the editor view and the console column.
    m_for_view = for_view ? 1 : 0;
    OnFindTextChange();
    // show() alone would leave a window that is already open behind the others, without the
    // keyboard.
    show();
    raise();
    activateWindow();
    m_find->setFocus();
    m_find->lineEdit()->selectAll();
}

void CSearchReplaceDlg::OnFindTextChange()
{
    const bool any = !m_find->currentText().isEmpty();
    for (QPushButton* b : {m_find_next, m_replace_one, m_replace_all})
        b->setEnabled(any);
}

// Adds at the end of the text, wherever the cursor stands.
void CSearchReplaceDlg::AppendTo(QComboBox* box, const char* text)
{
    box->setEditText(box->currentText() + Q(text));
    if (box == m_find)
        OnFindTextChange();
}

// With "SELECT" in the list, "sel" is not added because an entry begins with it, while "SELECT *"
// is.
void CSearchReplaceDlg::AddHistory(QComboBox* box)
{
    const QString text = box->currentText();
    // The list's own search: an entry that begins with the text, in any case.
    if (text.isEmpty() || box->findText(text, Qt::MatchStartsWith) >= 0)
        return;
    box->insertItem(0, text);
    box->setCurrentIndex(0);
}

// The histories are updated before any check, so a text is remembered even when the action ends in
// a warning.
void CSearchReplaceDlg::Execute(int action)
{
    AddHistory(m_find);
    if (action != CFindRequest::ACTION_FIND)
        AddHistory(m_replace);
    CFindRequest request;
    request.action = action;
    request.find_text = platform::FromQt(m_find->currentText());
    request.replace_text = platform::FromQt(m_replace->currentText());
    request.direction = m_direction->currentIndex();
    request.match_case = m_util.IsChecked(m_match_case);
    request.whole_word = m_util.IsChecked(m_whole_word);
    request.in_selection = m_util.IsChecked(m_in_selection);
    // The column search takes neither the action nor the replacement and selection fields.
    if (!m_for_view) {
        if (m_frame && m_frame->m_console_bar)
            m_frame->m_console_bar->FindInColumn(request.find_text, request.direction, request.match_case,
                                                 request.whole_word);
        return;
    }
    CQelView* view = ActiveView();
    if (!view) {
        theApp.WarningBox("検索を行うﾄﾞｷｭﾒﾝﾄがありません。");
        return;
    }
    // Refused before anything is sent: with an empty selection there is no range to replace in.
    // Only replace all is held to this.
    if (action == CFindRequest::ACTION_REPLACE_ALL && request.in_selection) {
        long s = 0, e = 0;
        view->GetSel(s, e);
        if (s == e) {
            theApp.WarningBox("文字列が選択されていません。選択された範囲内に対して置換を行う場合は文字列を選択して下さい。");
            return;
        }
    }
    // Has to be a sent call, not a posted one: the view gets the address of a local that is gone
    // once this method returns.
    view->SendMessage(UM_FIND_REPLACE, reinterpret_cast<intptr_t>(&request));
}
