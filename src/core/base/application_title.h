#pragma once

// The application's title as the program's non-GUI parts set it (scripts):
// the GUI installs the procedure that takes it over on its thread; without a
// GUI the title is kept here only.

#include <functional>
#include <string>

namespace korvandi {

using TApplicationTitleProc = std::function<void(const std::string& iTitle)>;

// Installed by the GUI foundation; null removes it.
void SetApplicationTitleProc(TApplicationTitleProc iProc);
// Any thread: hands the title to the installed procedure and keeps it.
void RequestApplicationTitle(const std::string& iTitle);
// The last title requested, empty when none was.
std::string RequestedApplicationTitle();

} // namespace korvandi
