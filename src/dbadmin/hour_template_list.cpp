/*
 * Keeps ids and names of the stored templates in memory and turns a row index into the id the
 * database calls need. Load fills the list, and Entry checks the index for LoadTemplate,
 * StoreTemplate and Delete before the database is touched. Entries change only after the database
 * work has succeeded, so an exception from it leaves them as they were.
 */
#include "dbadmin/hour_template_list.h"

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "database/korvandi_db.h"

namespace korvandi {

void THourTemplateList::Load() {
    // Rows gather in a local list that replaces fEntries only after the whole query has been read.
    std::vector<THourTemplateEntry> entries;
    {
        TUpdateBracket bracket(fDatabase);
        TRef<ISQLResultSet> rows = fDatabase.GetConnection()->CreateStatement()->ExecuteQuery(
            "SELECT idx, name FROM templates ORDER BY name");
        while (rows->Next()) entries.push_back({rows->GetInt(1), rows->GetString(2)});
    }
    fEntries = std::move(entries);
}

bool THourTemplateList::CanChange() const {
    return fDatabase.GetUserLevel() >= ulManager;
}

const THourTemplateEntry& THourTemplateList::Entry(int iIndex) const {
    if (iIndex < 0 || size_t(iIndex) >= fEntries.size()) throw EMessage("List index out of bounds");
    return fEntries[size_t(iIndex)];
}

TRef<IDBTemplate> THourTemplateList::NewTemplate() {
    TRef<IDBTemplate> result = fDatabase.CreateTemplate();
    result->SetName(_(kNewTemplateName));
    return result;
}

TRef<IDBTemplate> THourTemplateList::LoadTemplate(int iIndex) {
    return fDatabase.LoadTemplate(Entry(iIndex).ID);
}

void THourTemplateList::AddTemplate(const TRef<IDBTemplate>& iTemplate) {
    fDatabase.SaveTemplate(0, iTemplate);
    // The new row's id and its place in name order come from the database, hence the full reload.
    Load();
}

void THourTemplateList::StoreTemplate(int iIndex, const TRef<IDBTemplate>& iTemplate) {
    const int32_t id = Entry(iIndex).ID;
    fDatabase.SaveTemplate(id, iTemplate);
    fEntries[size_t(iIndex)].Name = iTemplate->GetName();
}

void THourTemplateList::Delete(int iIndex) {
    const int32_t id = Entry(iIndex).ID;
    {
        TUpdateBracket bracket(fDatabase);
        // Begun outside the try block, so a failure to begin is not followed by a rollback.
        fDatabase.BeginTransaction();
        try {
            TRef<ISQLPreparedStatement> statement =
                fDatabase.GetConnection()->PrepareStatement("DELETE FROM templates WHERE idx=?");
            statement->SetInt(1, id);
            statement->ExecuteUpdate();
            fDatabase.CommitTransaction();
        } catch (...) {
            // A failed commit lands here too. Rethrowing skips the erase below, so the entry stays
            // while its row does.
            fDatabase.RollbackTransaction();
            throw;
        }
    }
    fEntries.erase(fEntries.begin() + iIndex);
}

} // namespace korvandi
