// Where a driver asks the user for the value of a bind variable.
//
// The application implements it with a modal dialog run on the UI thread (a sent
// call), so the driver stays free of widgets; AskValue is called from the thread
// that runs the statement and returns when the user has answered.
#pragma once

#include <string>

class CBindPrompt {
public:
    virtual ~CBindPrompt() = default;
    // Shows `prompt`; true with the value entered, false when the user cancelled.
    virtual bool AskValue(const std::string& prompt, std::string& value) = 0;
};
