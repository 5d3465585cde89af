/*
 * Sets how many hours ahead an action generates playlists, and whether it includes the current
 * hour and overwrites existing ones. LoadFromObject copies the action's values into the controls
 * and SaveToObject copies them back, each after the base class has done its own part. If the
 * configured object does not support IDBGeneratePlaylistsAction, both leave this page's values
 * alone.
 */
#include "dbadmin/gui/db_generate_playlists_action_config_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "gui/qt_text.h"

namespace korvandi {

const TActionConfigFormClass<TDBGeneratePlaylistsActionConfigForm, IDBGeneratePlaylistsAction, 3>
    TDBGeneratePlaylistsActionConfigForm::Class("TDBGeneratePlaylistsActionConfigForm");

TDBGeneratePlaylistsActionConfigForm::TDBGeneratePlaylistsActionConfigForm(
    const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
    void* iParams)
    : TBaseDBActionConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QWidget* page = AddPage("General", "tsGeneral");
    auto* layout = new QVBoxLayout(page);
    auto* options = new QGroupBox(Translated("Options"), page);
    options->setObjectName("gbOptions");
    auto* grid = new QGridLayout(options);
    auto* label = new QLabel(Translated("Number of hours to generate playlists for in advance:"), options);
    fHours = new QSpinBox(options);
    fHours->setObjectName("edHours");
    // SaveToObject checks the typed text against these same limits. The spin box also clamps what
    // is loaded: an action set to 5000 hours shows 3600, and saving then stores 3600.
    fHours->setRange(0, 3600);
    label->setBuddy(fHours);
    grid->addWidget(label, 0, 0);
    grid->addWidget(fHours, 0, 1);
    grid->setColumnStretch(2, 1);
    fIncludeCurrent = new QCheckBox(Translated("Include current hour"), options);
    fIncludeCurrent->setObjectName("cbIncludeCurrent");
    grid->addWidget(fIncludeCurrent, 1, 0, 1, 3);
    fOverwrite = new QCheckBox(Translated("Overwrite existing playlists"), options);
    fOverwrite->setObjectName("cbOverwrite");
    grid->addWidget(fOverwrite, 2, 0, 1, 3);
    layout->addWidget(options);
    layout->addStretch();
}

void TDBGeneratePlaylistsActionConfigForm::LoadFromObject() {
    TBaseDBActionConfigForm::LoadFromObject();
    TRef<IDBGeneratePlaylistsAction> action = Supports<IDBGeneratePlaylistsAction>(ConfiguredObject());
    if (!action) return;
    fHours->setValue(action->GetHours());
    fIncludeCurrent->setChecked(action->GetIncludeCurrent());
    fOverwrite->setChecked(action->GetOverwrite());
}

void TDBGeneratePlaylistsActionConfigForm::SaveToObject() {
    TBaseDBActionConfigForm::SaveToObject();
    TRef<IDBGeneratePlaylistsAction> action = Supports<IDBGeneratePlaylistsAction>(ConfiguredObject());
    if (!action) return;
    // The text as typed: the spin box keeps its last good value while it
    // shows something else.
    bool number = false;
    // A failed conversion returns 0, which is within the range, so only the flag tells an empty
    // field from a typed 0. With the field cleared, an action set to 24 hours keeps 24.
    const int hours = fHours->cleanText().trimmed().toInt(&number);
    if (number && hours >= fHours->minimum() && hours <= fHours->maximum()) action->SetHours(hours);
    action->SetIncludeCurrent(fIncludeCurrent->isChecked());
    action->SetOverwrite(fOverwrite->isChecked());
}

} // namespace korvandi
