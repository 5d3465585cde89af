#pragma once

// What the template editor shows of the slots of an hour template, and the
// attribute filters of a random slot as rows of the filter grid. Kept apart
// from the windows so that they can be checked without a display.

#include <cstdint>
#include <string>
#include <vector>

#include "database/db_template.h"

namespace korvandi {

class IKorvandiDB;
class IStrings;

// The texts of the template view's columns 1 to 6 ("Time", "Type",
// "Folder/Category", "Filter", "fixed?", "optional?") for a slot. iFolders
// holds "id=name" entries (GetFolders), iCategories the category names.
std::string TemplateSlotTimeText(IDBTemplateItem& iSlot);
std::string TemplateSlotTypeText(IDBTemplateItem& iSlot);
std::string TemplateSlotFolderText(IDBTemplateItem& iSlot, IStrings* iFolders, IStrings* iCategories = nullptr);
std::string TemplateSlotFilterText(IDBTemplateItem& iSlot);

// Replaces the slots of the template with those of an hour template file
// (the template's XML). Name, description and id stay. A file that cannot be
// read raises, and the template keeps the slots it had.
void ReadTemplateFile(const TRef<IDBTemplate>& ioTemplate, const std::string& iFileName);

// The position of a folder id among "id=name" entries; -1 when it is not there.
int FindFolderEntry(IStrings* iFolders, int32_t iFolder);

// A number typed into an id field: its decimal value, 0 when it is no number.
int32_t SlotIDFromText(const std::string& iText);
// An id as the id fields show it: empty below 1.
std::string SlotIDToText(int32_t iID);

// One row of a random slot's attribute filter grid.
struct TAttributeFilterRow {
    std::string Name;
    std::string Filter;
    // The values the attribute has in the database (the drop-down's choices).
    std::vector<std::string> Values;
};

// One row per distinct attribute name of the database in name order, each
// with its values, read under the database's read bracket.
std::vector<TAttributeFilterRow> ReadAttributeFilterRows(IKorvandiDB& iDatabase);
// Puts the slot's filters into the rows. A filter for a name no item has
// gets a row of its own, in name order, so that it is seen and kept.
void LoadAttributeFilters(std::vector<TAttributeFilterRow>& ioRows, IStrings& iAttributes);
// Replaces the slot's filters with the rows whose filter is not empty, in row order.
void SaveAttributeFilters(const std::vector<TAttributeFilterRow>& iRows, IStrings& oAttributes);

} // namespace korvandi
