#pragma once

// The dialog of the action that generates the hour playlists of the coming
// hours: the music database connection and category, and on the page
// "General" how many hours, from which one, and whether stored playlists are
// generated again.

#include "dbadmin/gui/base_db_action_config_form.h"

class QCheckBox;
class QSpinBox;

namespace korvandi {

class TDBGeneratePlaylistsActionConfigForm : public TBaseDBActionConfigForm {
    Q_OBJECT
public:
    static const TActionConfigFormClass<TDBGeneratePlaylistsActionConfigForm, IDBGeneratePlaylistsAction, 3>
        Class;

    TDBGeneratePlaylistsActionConfigForm(const TClass& iClass, QWidget* iOwner,
                                         const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                         void* iParams);
    void LoadFromObject() override;
    // A typed hour count that is no number leaves the action's as it was.
    void SaveToObject() override;

    QSpinBox* HoursEdit() const { return fHours; }
    QCheckBox* IncludeCurrentCheck() const { return fIncludeCurrent; }
    QCheckBox* OverwriteCheck() const { return fOverwrite; }

private:
    QSpinBox* fHours;
    QCheckBox* fIncludeCurrent;
    QCheckBox* fOverwrite;
};

} // namespace korvandi
