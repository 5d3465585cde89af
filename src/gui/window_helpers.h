#pragma once

// Routines the windows of the user interface share: the Yes/No question,
// the choice of the configuration dialog for an object, keeping window
// positions and greying a group box.

#include <string>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"

class QGroupBox;
class QWidget;

namespace korvandi {

class IConfigFormAdapter;

// Where window positions are kept: one section per window name.
inline constexpr const char* kPositionCategory = "position";

// Asks a Yes/No question; true when Yes was pressed. The default button is
// Yes or No as iDefaultYes says; Escape and the close box answer No.
bool ConfirmYesNo(const std::string& iMessage, bool iDefaultYes);

// The configuration dialog class best suited to the object: the first
// registered class with the highest score above 0, or null.
TRef<IConfigFormAdapter> FindConfigForm(const TRef<IInstanceData>& iInstance,
                                        const TRef<IInterface>& iObject);

// Stores the window's normal (not maximized) bounds and whether it is maximized.
void WriteWindowPosition(const TRef<IInstanceData>& iInstance, const std::string& iName,
                         const QWidget& iWindow);
// Restores the bounds when they were stored (missing keys keep the current
// ones) and maximizes the window when "Maximized" (default iDefaultMaximized) is on.
void ReadWindowPosition(const TRef<IInstanceData>& iInstance, const std::string& iName, QWidget& iWindow,
                        bool iDefaultMaximized);

// Enables or disables the group box; its caption is black when enabled,
// grey when not.
void SetGroupEnabled(QGroupBox& iGroup, bool iEnabled);

} // namespace korvandi
