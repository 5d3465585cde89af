#pragma once

// The dialogs of the database actions: the connection among the instance's
// databases and its playlist category, and for the playlist actions the
// options that shape the hour's playlist.

#include <vector>

#include "config_gui/action_config_forms.h"
#include "playout/database_playlist_actions.h"

class QListWidget;

namespace korvandi {

class IDatabase;

class TDatabaseActionConfigForm : public TBaseActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TDatabaseActionConfigForm, IDatabaseAction, 2> Class;

    TDatabaseActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                              TRef<IInterface> iObject, void* iParams);
    // The connections of the instance, the one with the action's DatabaseID
    // selected, and its categories with the action's Category selected.
    void LoadFromObject() override;
    // The selected connection's unique identifier and category index. With
    // none selected the action keeps what it names: a connection or category
    // this instance does not have stays.
    void SaveToObject() override;

    QComboBox* DatabaseCombo() const { return fDatabase; }
    QComboBox* CategoryCombo() const { return fCategory; }
    QGroupBox* CategoryGroup() const { return fCategoryGroup; }

protected:
    QWidget* DatabasePage() const { return fDatabasePage; }
    // Whether the dialog offers the connection: every one here.
    virtual bool AcceptsDatabase(const TRef<IDatabase>& iDatabase) {
        (void)iDatabase;
        return true;
    }
    // Whether the dialog always names a connection and category when it
    // offers one: the first connection offered when the action names none of
    // them, and the action's category clamped to the connection's list.
    // Here an action naming what this instance lacks shows none selected.
    virtual bool PrefersAChoice() const { return false; }

private:
    // The categories of the selected connection, iSelect selected when it is
    // one of them (or clamped to them, see PrefersAChoice); the group shows
    // only with more than one.
    void FillCategories(int iSelect);

    QWidget* fDatabasePage;
    QComboBox* fDatabase;
    QGroupBox* fCategoryGroup;
    QComboBox* fCategory;
    std::vector<TRef<IDatabase>> fDatabases;
};

class TDatabasePlaylistActionConfigForm : public TDatabaseActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TDatabasePlaylistActionConfigForm, IDatabasePlaylistAction, 3> Class;

    TDatabasePlaylistActionConfigForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                      TRef<IInterface> iObject, void* iParams);
    void LoadFromObject() override;
    void SaveToObject() override;
    QListWidget* OptionsList() const { return fOptions; }

private:
    QListWidget* fOptions;
};

} // namespace korvandi
