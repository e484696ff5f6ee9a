/*
 * Carries one question across threads by reference, which works because the sent call returns
 * after the dialog has closed.
 */
#include "app/bindvariableprompt.h"

#include "app/bindvariabledlg.h"
#include "platform/uicall.h"

#include <QApplication>

bool CBindVariablePrompt::AskValue(const std::string& prompt, std::string& value)
{
    bool accepted = false;
    platform::SendToUi([&] {
        CBindVariableDlg dlg(QApplication::activeWindow());
        dlg.m_prompt = prompt;
        dlg.m_value.clear();
        accepted = dlg.DoModal() == QDialog::Accepted;
        // After Cancel `value` keeps what the caller passed in.
        if (accepted)
            value = dlg.m_value;
    });
    return accepted;
}
