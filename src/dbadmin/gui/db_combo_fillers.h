#pragma once

// Drop-down lists the database program's dialogs share: the folder choice
// (folders indented by their depth, with the folder icon) and a plain list.

#include <string>

#include "core/base/strings_adapter.h"

class QComboBox;

namespace korvandi {

class IConfiguration;

// The keys of the item type and the folder that imported files get, in a
// dialog's section of the "preferences" category.
inline constexpr const char* kItemTypeKey = "ItemType";
inline constexpr const char* kDefaultFolderKey = "DefaultFolder";

// Fills the box with the folders of GetFolders (entries "number=name", data
// the depth): each entry with the folder icon, its number as the entry's data
// and indented by its depth. Selects the folder iSelectedFolder; none when no
// entry has that number.
void FillFolderComboBox(IStrings& iFolders, QComboBox& ioBox, int iSelectedFolder);
// Adds every string of the list and selects the entry iIndex, held within
// the entries (an empty list selects nothing).
void FillComboBox(IStrings& iList, QComboBox& ioBox, int iIndex);

// The choices of imported files' item type ("Unknown/not set", then every
// type) and folder, preselected as the section last stored them; iFolder >= 0
// takes the place of the stored folder. A folder deleted since selects
// "Unsorted" (no folder).
void FillImportChoices(IConfiguration& iConfig, const std::string& iSection, IStrings& iFolders, QComboBox& ioType,
                       QComboBox& ioFolder, int iFolder = -1);
// Stores the two choices in the section.
void WriteImportChoices(IConfiguration& iConfig, const std::string& iSection, const QComboBox& iType,
                        const QComboBox& iFolder);

} // namespace korvandi
