// The application's CBindPrompt: runs CBindVariableDlg on the UI thread (a sent
// call) and hands the answer back to the waiting worker. The window stays live
// meanwhile, since the dialog runs its own event loop on the UI thread.
#pragma once

#include "drivers/bindprompt.h"

class CBindVariablePrompt : public CBindPrompt {
public:
    bool AskValue(const std::string& prompt, std::string& value) override;
};
