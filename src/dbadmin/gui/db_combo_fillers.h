#pragma once

// Drop-down lists the database program's dialogs share: the folder choice
// (folders indented by their depth, with the folder icon) and a plain list.

#include "core/base/strings_adapter.h"

class QComboBox;

namespace korvandi {

// Fills the box with the folders of GetFolders (entries "number=name", data
// the depth): each entry with the folder icon, its number as the entry's data
// and indented by its depth. Selects the folder iSelectedFolder; none when no
// entry has that number.
void FillFolderComboBox(IStrings& iFolders, QComboBox& ioBox, int iSelectedFolder);
// Adds every string of the list and selects the entry iIndex, held within
// the entries (an empty list selects nothing).
void FillComboBox(IStrings& iList, QComboBox& ioBox, int iIndex);

} // namespace korvandi
