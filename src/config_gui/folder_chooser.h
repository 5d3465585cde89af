#pragma once

// The folder chooser the configuration pages share: a function a test can
// replace, and the desktop's folder dialog the program uses.

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace korvandi {

// The title of the folder choosers that add a folder to a list.
inline constexpr const char* kAddFolderTitle = "Add folder";

// Asks for a folder (title as shown, start folder); nothing when the user
// cancelled.
using TFolderChooser = std::function<std::optional<std::string>(const std::string&, const std::string&)>;
// The folder chooser of the desktop, over iParent; with no start folder it
// starts at the desktop.
TFolderChooser DesktopFolderChooser(QWidget* iParent);

} // namespace korvandi
