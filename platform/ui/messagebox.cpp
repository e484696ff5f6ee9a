/*
 * Shows a message box and returns the choice as a BoxAnswer. ShowMessageBox settles the caption
 * first, then lets an installed hook answer; only without one does it convert the texts and open a
 * modal QMessageBox. The hook and the default caption are function-local statics that the two
 * setters change for later calls.
 */
#include "platform/ui/messagebox.h"

#include "platform/sjistext.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {
namespace {

MessageBoxHook& Hook()
{
    static MessageBoxHook hook;
    return hook;
}

std::string& DefaultCaption()
{
    static std::string caption = "Varnolt";
    return caption;
}

} // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    // The moved-from hook is unspecified until the next line assigns it, so these two steps belong
    // together.
    MessageBoxHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

void SetDefaultBoxCaption(const std::string& caption) { DefaultCaption() = caption; }

BoxAnswer ShowMessageBox(BoxKind kind, const std::string& text, const std::string& caption)
{
    const std::string& cap = caption.empty() ? DefaultCaption() : caption;
    if (Hook())
        return Hook()(kind, text, cap);
    // Null when no window of the program is active; the box then has no parent.
    QWidget* parent = QApplication::activeWindow();
    const QString t = ToQt(text), c = ToQt(cap);
    switch (kind) {
    case BoxKind::Error:
        QMessageBox::critical(parent, c, t);
        return BoxAnswer::Ok;
    case BoxKind::Information:
        QMessageBox::information(parent, c, t);
        return BoxAnswer::Ok;
    case BoxKind::Warning:
        QMessageBox::warning(parent, c, t);
        return BoxAnswer::Ok;
    case BoxKind::Plain:
        QMessageBox(QMessageBox::NoIcon, c, t, QMessageBox::Ok, parent).exec();
        return BoxAnswer::Ok;
    case BoxKind::QuestionOkCancel:
        return QMessageBox::question(parent, c, t, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok
                   ? BoxAnswer::Ok : BoxAnswer::Cancel;
    case BoxKind::QuestionYesNo:
        // Yes is the default button; any other result counts as No.
        return QMessageBox::question(parent, c, t, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes
                   ? BoxAnswer::Yes : BoxAnswer::No;
    case BoxKind::QuestionYesNoCancel:
        switch (QMessageBox::question(parent, c, t, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                      QMessageBox::Yes)) {
        case QMessageBox::Yes: return BoxAnswer::Yes;
        case QMessageBox::No: return BoxAnswer::No;
        default: return BoxAnswer::Cancel;
        }
    }
    // Reached only for a value outside the enumerators, since each case above returns.
    return BoxAnswer::Ok;
}

} // namespace platform
