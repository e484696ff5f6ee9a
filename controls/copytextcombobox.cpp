/*
 * On Ctrl+C the shown text goes to the clipboard, converted from Qt's to internal text; like every
 * other key, it then reaches the base class.
 */
#include "controls/copytextcombobox.h"

#include "platform/sjistext.h"
#include "util/utility.h"

#include <QKeyEvent>

CCopyTextComboBox::CCopyTextComboBox(QWidget* parent) : QComboBox(parent) {}

void CCopyTextComboBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_C && (event->modifiers() & Qt::ControlModifier)) {
        CUtility util;
        util.CopyToClipboard(platform::FromQt(currentText()).c_str());
    }
    // The key still takes the combo box's own path.
    QComboBox::keyPressEvent(event);
}
