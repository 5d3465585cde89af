/*
 * Turns template slots into the texts the editor shows, and moves attribute filters between a slot
 * and the rows of a grid. The text functions find the kind of a slot by dynamic_cast and give an
 * empty text where a column does not apply. For filters the order is ReadAttributeFilterRows for
 * names and known values, LoadAttributeFilters for the slot's own filters, then
 * SaveAttributeFilters to write the edited rows back.
 */
#include "dbadmin/hour_template_slots.h"

#include <algorithm>

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/enums_item.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "core/object/instance_object.h"
#include "database/korvandi_db.h"

namespace korvandi {

std::string TemplateSlotTimeText(IDBTemplateItem& iSlot) {
    const TTiming timing = iSlot.GetTiming();
    // Only hard and soft timing show the fixed time; other timings leave the column empty.
    if (timing != timHard && timing != timSoft) return {};
    return FormatDateTime("tt", iSlot.GetFixTime());
}

std::string TemplateSlotTypeText(IDBTemplateItem& iSlot) {
    if (auto* object = dynamic_cast<TInstanceObject*>(&iSlot)) return _(object->GetObjectClassDescription().c_str());
    return {};
}

void ReadTemplateFile(const TRef<IDBTemplate>& ioTemplate, const std::string& iFileName) {
    auto* object = dynamic_cast<TInstanceObject*>(ioTemplate.Get());
    // Without a TInstanceObject there is no instance to create the second template from, so the
    // call returns with nothing changed.
    if (!object) return;
    // Read apart first: a slot that fails to read must not leave the shown
    // template half replaced.
    TRef<IDBTemplate> read = CreateDBTemplate(object->GetInstance());
    read->LoadFromFile(iFileName);
    // Name and description go into the new template before Assign, so that what is assigned
    // already carries them. The id is kept aside and set again after Assign.
    read->SetName(ioTemplate->GetName());
    read->SetDescription(ioTemplate->GetDescription());
    const int32_t id = ioTemplate->GetID();
    ioTemplate->Assign(TRef<IBaseList>(read));
    ioTemplate->SetID(id);
}

int FindFolderEntry(IStrings* iFolders, int32_t iFolder) {
    if (!iFolders) return -1;
    // Names are compared as text: folder 7 matches "7=Jingles" but not "07=Jingles".
    const std::string key = std::to_string(iFolder);
    for (int i = 0; i < iFolders->GetCount(); ++i)
        if (iFolders->GetName(i) == key) return i;
    return -1;
}

std::string TemplateSlotFolderText(IDBTemplateItem& iSlot, IStrings* iFolders, IStrings* iCategories) {
    if (auto* random = dynamic_cast<IRandomDBTemplateItem*>(&iSlot)) {
        const int entry = FindFolderEntry(iFolders, random->GetFolder());
        // A folder id missing from the list shows as "?", which sets it apart from the empty text
        // of a slot without a folder or category.
        return entry < 0 ? "?" : iFolders->GetValueFromIndex(entry);
    }
    if (auto* specific = dynamic_cast<ISpecificDBTemplateItem*>(&iSlot)) return specific->GetItem();
    if (auto* category = dynamic_cast<ICategoryDBTemplateItem*>(&iSlot)) {
        const int number = category->GetCategory();
        // The category number is a zero-based position in iCategories: with three names 0 to 2 are
        // found, while 3, a negative number or a null list gives "?".
        if (!iCategories || number < 0 || number >= iCategories->GetCount()) return "?";
        return iCategories->GetItem(number);
    }
    return {};
}

std::string TemplateSlotFilterText(IDBTemplateItem& iSlot) {
    auto* random = dynamic_cast<IRandomDBTemplateItem*>(&iSlot);
    if (!random) return {};
    std::vector<std::string> parts;
    if (random->GetItemType() != pitUnknown)
        parts.push_back(fmt::sprintf("Type=%s", PlaylistItemTypeToDisplayName(random->GetItemType())));
    TRef<IStrings> attributes = random->GetAttributes();
    for (int i = 0; i < attributes->GetCount(); ++i) parts.push_back(attributes->GetItem(i));
    std::string text;
    // The separator is added only once there is text before it: attributes "Genre=Rock" and
    // "Tempo=Fast" without a type give "Genre=Rock, Tempo=Fast".
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

// Pairs with SlotIDToText so that 0 stands for an empty field: "abc" reads as 0, and 0 is shown as
// an empty text.
int32_t SlotIDFromText(const std::string& iText) {
    int32_t value = 0;
    return TryStrToInt(iText, value) ? value : 0;
}

std::string SlotIDToText(int32_t iID) {
    return iID < 1 ? std::string() : std::to_string(iID);
}

std::vector<TAttributeFilterRow> ReadAttributeFilterRows(IKorvandiDB& iDatabase) {
    std::vector<TAttributeFilterRow> rows;
    TUpdateBracket bracket(iDatabase);
    TRef<ISQLResultSet> result = iDatabase.GetConnection()->CreateStatement()->ExecuteQuery(
        "SELECT DISTINCT name, value FROM item_attributes ORDER BY name, value");
    while (result->Next()) {
        const std::string name = result->GetString(1);
        // Grouping relies on the query's order by name: (Genre, Pop), (Genre, Rock), (Mood, Calm)
        // become a Genre row with two values and a Mood row with one. Unsorted names would give
        // several rows for one attribute.
        if (rows.empty() || rows.back().Name != name) rows.push_back({name, {}, {}});
        rows.back().Values.push_back(result->GetString(2));
    }
    return rows;
}

void LoadAttributeFilters(std::vector<TAttributeFilterRow>& ioRows, IStrings& iAttributes) {
    // Rows can be used again for another slot, so filters left from the previous one are cleared
    // first. Rows once added for unknown names remain, but with an empty filter they are not
    // saved.
    for (TAttributeFilterRow& row : ioRows) row.Filter.clear();
    for (int i = 0; i < iAttributes.GetCount(); ++i) {
        const std::string name = iAttributes.GetName(i);
        if (name.empty()) continue;
        const std::string filter = iAttributes.GetValueFromIndex(i);
        auto row = std::find_if(ioRows.begin(), ioRows.end(), [&](const auto& r) { return r.Name == name; });
        if (row == ioRows.end()) {
            // A name no item has (any more): its own row, where the name sorts.
            row = std::lower_bound(ioRows.begin(), ioRows.end(), name,
                                   [](const TAttributeFilterRow& r, const std::string& n) { return r.Name < n; });
            // The insertion may move the vector's storage, so row takes the iterator that insert
            // returns.
            row = ioRows.insert(row, {name, {}, {}});
        }
        // When a name occurs twice among the attributes, the later filter wins.
        row->Filter = filter;
    }
}

void SaveAttributeFilters(const std::vector<TAttributeFilterRow>& iRows, IStrings& oAttributes) {
    // The list is built apart and assigned in one step, replacing the slot's former filters.
    TRef<TStringsAdapter> values = TStringsAdapter::CreateEmpty();
    for (const TAttributeFilterRow& row : iRows)
        if (!row.Filter.empty()) values->Add(row.Name + "=" + row.Filter);
    oAttributes.Assign(values.Get());
}

} // namespace korvandi
