// Message boxes of the program (error, information, warning, OK/Cancel and
// Yes/No questions) over QMessageBox. Texts are internal (CP932) text.
//
// Tests replace the boxes with SetMessageBoxHook: the hook sees the kind, the
// text and the caption and gives the answer, and no window is shown.
// UI thread only.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Plain: an OK box without an icon.
enum class BoxKind { Error, Information, Warning, QuestionOkCancel, QuestionYesNo, QuestionYesNoCancel, Plain };
enum class BoxAnswer { Ok, Cancel, Yes, No };

BoxAnswer ShowMessageBox(BoxKind kind, const std::string& text, const std::string& caption = "");

using MessageBoxHook = std::function<BoxAnswer(BoxKind, const std::string& text, const std::string& caption)>;
// Installs a hook (an empty function removes it); returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The caption used when none is given.
void SetDefaultBoxCaption(const std::string& caption);

} // namespace platform
