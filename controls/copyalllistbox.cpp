/*
 * A list box whose Ctrl+C puts all its lines on the clipboard, selected or not.
 */
#include "controls/copyalllistbox.h"

#include "platform/sjistext.h"
#include "util/utility.h"

#include <QKeyEvent>

CCopyAllListBox::CCopyAllListBox(QWidget* parent) : QListWidget(parent) {}

std::string CCopyAllListBox::AllText() const
{
    // The last line gets its CR LF too; an empty list gives an empty string.
    std::string text;
    for (int i = 0; i < count(); ++i) {
        text += platform::FromQt(item(i)->text());
        text += "\r\n";
    }
    return text;
}

void CCopyAllListBox::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Shift+C matches as well.
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        CUtility util;
        util.CopyToClipboard(AllText().c_str());
        return; // the list's own copy would put only the current line there
    }
    QListWidget::keyPressEvent(event);
}
