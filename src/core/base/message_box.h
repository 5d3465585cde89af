#pragma once

// Messages for the user that code without a window of its own must show
// (start-up failures above all). Until a GUI installs its handler they go to
// standard error.

#include <functional>
#include <string>

namespace korvandi {

using TMessageBoxHandler = std::function<void(const std::string& iText)>;

// Shows iText through the installed handler, or writes it to standard error.
void ShowMessageBox(const std::string& iText);
// Installs the handler that shows messages; an empty handler restores
// standard error.
void SetMessageBoxHandler(TMessageBoxHandler iHandler);

} // namespace korvandi
