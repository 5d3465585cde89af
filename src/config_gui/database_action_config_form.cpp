/*
 * Lets the user tie a database action to one of the instance's connections, a playlist category
 * and, for playlist actions, a set of checkable options. Loading copies the accepted connections
 * into a vector that runs parallel to the combo box, so a combo index is also a vector index in
 * the category fill and in saving. Choosing a connection rebuilds the category list. The playlist
 * dialog runs the base class's step first in construction, loading and saving, and adds its own
 * group to the base's page.
 */
#include "config_gui/database_action_config_form.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/database_list.h"
#include "gui/qt_text.h"

namespace korvandi {

const TActionConfigFormClass<TDatabaseActionConfigForm, IDatabaseAction, 2> TDatabaseActionConfigForm::Class(
    "TDatabaseActionConfigForm");

TDatabaseActionConfigForm::TDatabaseActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance,
                                                     TRef<IInterface> iObject, void* iParams)
    : TBaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    fDatabasePage = AddPage("Database", "tsDatabase");
    auto* layout = new QVBoxLayout(fDatabasePage);
    auto* connection = new QGroupBox(Translated(("Database Connection")), fDatabasePage);
    connection->setObjectName("gbDatabase");
    fDatabase = new QComboBox(connection);
    fDatabase->setObjectName("cbDatabase");
    (new QVBoxLayout(connection))->addWidget(fDatabase);
    layout->addWidget(connection);
    fCategoryGroup = new QGroupBox(Translated(("Playlist Category")), fDatabasePage);
    fCategoryGroup->setObjectName("gbCategory");
    fCategory = new QComboBox(fCategoryGroup);
    fCategory->setObjectName("cbCategory");
    (new QVBoxLayout(fCategoryGroup))->addWidget(fCategory);
    // Stays hidden until FillCategories finds more than one category to choose from.
    fCategoryGroup->setVisible(false);
    layout->addWidget(fCategoryGroup);
    layout->addStretch();
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // loading can select the action's own category without this handler resetting it to the first.
    connect(fDatabase, &QComboBox::activated, this, [this](int) { FillCategories(0); });
}

void TDatabaseActionConfigForm::FillCategories(int iSelect) {
    fCategory->clear();
    const int index = fDatabase->currentIndex();
    // With no connection selected the index is -1; the list then stays empty and the group is
    // hidden below.
    if (index >= 0 && index < static_cast<int>(fDatabases.size()))
        if (TRef<IStrings> names = fDatabases[index]->GetPlaylistCategories())
            for (int i = 0; i < names->GetCount(); ++i)
                fCategory->addItem(Text(names->GetItem(i)));
    const int count = fCategory->count();
    // For three categories a stored index of 7 becomes 2 here, while a dialog without the
    // preference ends with none selected. The count test matters because std::clamp needs a lower
    // bound no greater than the upper, which 0 and -1 would break.
    if (PrefersAChoice() && count > 0) iSelect = std::clamp(iSelect, 0, count - 1);
    fCategory->setCurrentIndex(iSelect >= 0 && iSelect < count ? iSelect : -1);
    // A single category is hidden but may still be selected, so SaveToObject can write its index
    // 0.
    fCategoryGroup->setVisible(fCategory->count() > 1);
}

void TDatabaseActionConfigForm::LoadFromObject() {
    TBaseActionConfigForm::LoadFromObject();
    fDatabase->clear();
    fDatabases.clear();
    TRef<IDatabaseAction> action = Supports<IDatabaseAction>(ConfiguredObject());
    int selected = -1;
    if (TRef<IDatabaseList> list = Instance()->GetDatabases()) {
        TReadBracket read(*list);
        for (int i = 0; i < list->GetCount(); ++i) {
            TRef<IDatabase> database = list->GetItem(i);
            if (!database || !AcceptsDatabase(database)) continue;
            // The index counts accepted connections, not list positions: if entry 1 of the list is
            // refused and entry 2 matches, the selection is 1. The test for a negative value lets
            // the first match win.
            if (action && selected < 0 && database->GetUniqueID() == action->GetDatabaseID())
                selected = static_cast<int>(fDatabases.size());
            fDatabases.push_back(database);
            fDatabase->addItem(Text(database->GetCaption()));
        }
    }
    if (selected < 0 && PrefersAChoice() && !fDatabases.empty()) selected = 0;
    fDatabase->setCurrentIndex(selected);
    // Must follow the selection above, because the categories are read from the combo's current
    // connection.
    FillCategories(action ? action->GetCategory() : 0);
}

void TDatabaseActionConfigForm::SaveToObject() {
    TBaseActionConfigForm::SaveToObject();
    TRef<IDatabaseAction> action = Supports<IDatabaseAction>(ConfiguredObject());
    const int index = fDatabase->currentIndex();
    if (!action || index < 0 || index >= static_cast<int>(fDatabases.size())) return;
    action->SetDatabaseID(fDatabases[index]->GetUniqueID());
    // An index of -1 means no category is selected and is not written, so the action's category
    // stays as it was.
    if (fCategory->currentIndex() >= 0) action->SetCategory(fCategory->currentIndex());
}

// ---- TDatabasePlaylistActionConfigForm ----------------------------------------

const TActionConfigFormClass<TDatabasePlaylistActionConfigForm, IDatabasePlaylistAction, 3>
    TDatabasePlaylistActionConfigForm::Class("TDatabasePlaylistActionConfigForm");

TDatabasePlaylistActionConfigForm::TDatabasePlaylistActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                                                     const TRef<IInstanceData>& iInstance,
                                                                     TRef<IInterface> iObject, void* iParams)
    : TDatabaseActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    // The cast relies on the base constructor having given the page a QVBoxLayout whose last item
    // is the stretch, which is taken out below.
    auto* layout = static_cast<QVBoxLayout*>(DatabasePage()->layout());
    auto* group = new QGroupBox(Translated(("Playlist Options")), DatabasePage());
    group->setObjectName("gbPlaylistOptions");
    fOptions = new QListWidget(group);
    fOptions->setObjectName("clbDatabasePlaylistOptions");
    (new QVBoxLayout(group))->addWidget(fOptions);
    // The list fills the rest of the page, in place of the stretch.
    delete layout->takeAt(layout->count() - 1);
    layout->addWidget(group, 1);
}

void TDatabasePlaylistActionConfigForm::LoadFromObject() {
    TDatabaseActionConfigForm::LoadFromObject();
    fOptions->clear();
    TRef<IDatabasePlaylistAction> action = Supports<IDatabasePlaylistAction>(ConfiguredObject());
    const TPlaylistActionOptions options = action ? action->GetPlaylistOptions() : TPlaylistActionOptions();
    // Row i stands for the option with enum value i; SaveToObject turns rows back into options by
    // the same rule, so the list must not be sorted or filtered.
    for (int i = 0; i < EnumCount<TPlaylistActionOption>; ++i) {
        auto* item = new QListWidgetItem(Translated((kPlaylistActionOptionTexts[i])), fOptions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(options.Contains(static_cast<TPlaylistActionOption>(i)) ? Qt::Checked : Qt::Unchecked);
    }
    // Wide enough for the longest option.
    fOptions->setMinimumWidth(fOptions->sizeHintForColumn(0) + 2 * fOptions->frameWidth() + 4);
}

void TDatabasePlaylistActionConfigForm::SaveToObject() {
    TDatabaseActionConfigForm::SaveToObject();
    TRef<IDatabasePlaylistAction> action = Supports<IDatabasePlaylistAction>(ConfiguredObject());
    if (!action) return;
    // The set is built anew from the check boxes, so an option the user unchecked drops out.
    TPlaylistActionOptions options;
    for (int i = 0; i < fOptions->count() && i < EnumCount<TPlaylistActionOption>; ++i)
        if (fOptions->item(i)->checkState() == Qt::Checked) options.Include(static_cast<TPlaylistActionOption>(i));
    action->SetPlaylistOptions(options);
}

} // namespace korvandi
