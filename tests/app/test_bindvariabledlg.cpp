// The bind-variable prompt: the dialog's keys and values, and the prompt that a
// worker thread raises through the UI thread while the window stays live.
#include "app/bindvariabledlg.h"
#include "app/bindvariableprompt.h"
#include "platform/sjistext.h"
#include "platform/uicall.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// Runs `action` on the bind-variable dialog once it is shown modally.
void WhenDialogShown(std::function<void(CBindVariableDlg&)> action)
{
    // The timer only queues the search, so a caller arms this first and then enters the modal
    // loop, which delivers the timeout.
    QTimer::singleShot(0, [action] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CBindVariableDlg*>(w); dialog && dialog->isVisible()) {
                action(*dialog);
                return;
            }
        // Not visible yet, so a fresh zero timer tries again on the next turn of the event loop.
        WhenDialogShown(action);
    });
}

// The dialog's controls carry their decimal id as Qt object name, which is what findChild matches.
QLineEdit* ValueEdit(CBindVariableDlg& d) { return d.findChild<QLineEdit*>(QString::number(CBindVariableDlg::IDC_VALUE)); }

void Key(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

TEST(BindVariableDlg, EnterConfirmsEscapeCancelsAndAnEmptyOkGivesEmpty)
{
    // A key of 0 means that the OK button is clicked instead of a key being sent.
    struct Case {
        int key;
        const char* typed;
        int result;
        const char* value;
    } cases[] = {
        {Qt::Key_Return, "ソ表 1", QDialog::Accepted, "ソ表 1"},
        {Qt::Key_Escape, "x", QDialog::Rejected, "before"},
        {0, "", QDialog::Accepted, ""}, // OK clicked on an empty edit
    };
    for (const Case& c : cases) {
        CBindVariableDlg dlg;
        dlg.m_prompt = "「:NO」の値を入力して下さい。";
        // A value that differs from each typed text: after Escape it must still be here, and after
        // the empty OK it must be gone.
        dlg.m_value = "before";
        std::string label;
        // Focus and label are recorded while the dialog is up and checked after DoModal() has
        // returned.
        bool focused = false;
        WhenDialogShown([&](CBindVariableDlg& d) {
            label = platform::FromQt(d.findChild<QLabel*>(QString::number(CBindVariableDlg::IDC_PROMPT))->text());
            QLineEdit* edit = ValueEdit(d);
            focused = d.focusWidget() == edit;
            edit->setText(platform::ToQt(c.typed));
            if (c.key)
                Key(edit, c.key);
            else
                d.findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        EXPECT_EQ(dlg.DoModal(), c.result) << c.typed;
        EXPECT_EQ(dlg.m_value, c.value);
        EXPECT_EQ(label, "「:NO」の値を入力して下さい。");
        EXPECT_TRUE(focused);
        EXPECT_EQ(platform::FromQt(dlg.windowTitle()), "ﾊﾞｲﾝﾄﾞ変数の入力");
    }
}

TEST(BindVariablePrompt, AWorkerWaitsForTheAnswerWhileTheWindowStaysLive)
{
    CBindVariablePrompt prompt;
    // Atomic because the main thread polls it while the worker runs. The plain accepted and value
    // are read only after join().
    std::atomic<bool> done{false};
    bool accepted = false;
    std::string value;
    std::thread worker([&] {
        accepted = prompt.AskValue("「:X」の値を入力して下さい。", value);
        done = true;
    });
    int ticks = 0;
    QTimer live;
    QObject::connect(&live, &QTimer::timeout, [&] { ++ticks; });
    live.start(5);
    WhenDialogShown([&](CBindVariableDlg& d) {
        // The UI keeps running while the worker is blocked in the prompt.
        QTimer::singleShot(100, &d, [&, dlg = &d] {
            EXPECT_FALSE(done.load());
            // A 5 ms timer could tick about 20 times in 100 ms; asking for more than 3 leaves room
            // for a slow machine.
            EXPECT_GT(ticks, 3);
            ValueEdit(*dlg)->setText(QStringLiteral("42"));
            dlg->accept();
        });
    });
    // Joining straight away would block the thread that has to show the dialog, and the worker
    // would wait forever. Pumping events until done is set avoids that deadlock.
    platform::WaitWithEvents([&] { return done.load(); }, 10000);
    worker.join();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(value, "42");
}

} // namespace
