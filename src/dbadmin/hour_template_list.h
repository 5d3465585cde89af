#pragma once

// The hour templates of the music database as the template list shows them:
// id and name of every row of templates, in name order at the last load.

#include <cstdint>
#include <string>
#include <vector>

#include "database/db_template.h"

namespace korvandi {

class IKorvandiDB;

inline constexpr const char* kNewTemplateName = "New template";
inline constexpr const char* kErrorLoadingTemplate = "Error loading template: %s";
inline constexpr const char* kErrorSavingTemplate = "Error saving template: %s";
inline constexpr const char* kDeleteTemplateQuestion = "Delete template? This cannot be undone.";
inline constexpr const char* kEnterTemplateName = "You must enter a name.";

struct THourTemplateEntry {
    int32_t ID = 0;
    std::string Name;
};

class THourTemplateList {
public:
    explicit THourTemplateList(IKorvandiDB& iDatabase) : fDatabase(iDatabase) {}

    // Reads the list inside the update bracket.
    void Load();
    const std::vector<THourTemplateEntry>& Entries() const { return fEntries; }

    // Manager level and above may create and delete templates, and change them.
    bool CanChange() const;

    // A new empty template named "New template".
    TRef<IDBTemplate> NewTemplate();
    // The stored template of an entry.
    TRef<IDBTemplate> LoadTemplate(int iIndex);
    // Stores a new template (id 0) and reads the list again.
    void AddTemplate(const TRef<IDBTemplate>& iTemplate);
    // Stores the template of an entry under its id and takes its name into
    // the entry where it stands (the list is not sorted again).
    void StoreTemplate(int iIndex, const TRef<IDBTemplate>& iTemplate);
    // Deletes the entry's row in a transaction; on failure the list is unchanged.
    void Delete(int iIndex);

private:
    const THourTemplateEntry& Entry(int iIndex) const;

    IKorvandiDB& fDatabase;
    std::vector<THourTemplateEntry> fEntries;
};

} // namespace korvandi
