#pragma once

// Routines the windows of the user interface share: the Yes/No question,
// the choice of the configuration dialog for an object, keeping window
// positions and greying a group box.

#include <string>
#include <vector>

#include "core/base/interfaced_object.h"
#include "core/object/instance_data.h"

class QComboBox;
class QGroupBox;
class QHeaderView;
class QWidget;

namespace korvandi {

class TBaseListTreeView;
struct TTreeColors;
class IConfigFormAdapter;
class IConfiguration;

// Where skins keep their colours.
inline constexpr const char* kSkinCategory = "skin";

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

// The column layout of a tree's header under iKeyPrefix + "ColumnWidths"
// (widths in column order, 0 for a hidden column), "ColumnOrder" (the column
// shown at each position from the left) and, when the header shows the sort
// indicator, "SortColumn" and "SortDirection" ("Ascending" or "Descending").
void WriteTreeColumns(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                      const QHeaderView& iHeader, const std::string& iKeyPrefix);
// Restores what WriteTreeColumns stored. A width that is not a number keeps
// the column's width; an order entry that is not a number is passed over; a
// column index outside the header raises EListError.
void ReadTreeColumns(IConfiguration& iConfig, const std::string& iCategory, const std::string& iSection,
                     QHeaderView& iHeader, const std::string& iKeyPrefix);

// Each tree colour read from the skin under its own name ("BorderColor",
// "FocusedSelectionColor"...; the last of iSections that holds it wins), the
// current colour where none does. A malformed colour raises EConvertError.
void ApplyTreeColors(IConfiguration& iConfig, const std::vector<std::string>& iSections,
                     TTreeColors& ioColors);
// The same on a view's colours, which it then draws with.
void ApplyTreeColors(IConfiguration& iConfig, const std::vector<std::string>& iSections,
                     TBaseListTreeView& iView);

// Fills the drop-down list with the computer's serial ports (none without a
// port manager) and selects iPort (letter case does not count), else the
// first port.
void FillSerialPorts(QComboBox& ioCombo, IInstanceData& iInstance, const std::string& iPort);

// Enables or disables the group box; its caption is black when enabled,
// grey when not.
void SetGroupEnabled(QGroupBox& iGroup, bool iEnabled);

} // namespace korvandi
