/*
 * Adds a settings page to the base database dialog, with an edit for a script path and a button
 * that fills it from a file dialog. LoadFromObject copies the path from the configured object into
 * the edit, and SaveToObject copies it back. In between it lives only in the edit, so choosing a
 * file does not touch the object. Both methods run the base class first and skip the path when the
 * object does not support IScriptDatabase.
 */
#include "dbadmin/gui/script_database_config_form.h"

#include <filesystem>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/translate.h"
#include "gui/gui_exceptions.h"
#include "gui/modal_prompts.h"
#include "gui/qt_text.h"

namespace korvandi {

const TDBConfigFormClass<TScriptDatabaseConfigForm, IScriptDatabase, 1>
    TScriptDatabaseConfigForm::Class("TScriptDatabaseConfigForm");

TScriptDatabaseConfigForm::TScriptDatabaseConfigForm(const TClass& iClass, QWidget* iOwner,
                                                     const TRef<IInstanceData>& iInstance, TRef<IInterface> iObject,
                                                     void* iParams)
    : TBaseDatabaseConfigForm(iClass, iOwner, iInstance, std::move(iObject), iParams) {
    QVBoxLayout* settings = AddPage("Settings", "tsSettings", 0);
    auto* group = new QGroupBox(Translated("Script Filename"));
    group->setObjectName("gbScriptFilename");
    // Index count() - 1 puts the group ahead of the layout's last item. In an empty layout it
    // would be -1, which Qt takes as append.
    settings->insertWidget(settings->count() - 1, group);
    auto* row = new QHBoxLayout(group);
    fFilename = new QLineEdit;
    fFilename->setObjectName("edFilename");
    fFilename->setMinimumWidth(300);
    fChoose = new QPushButton("...");
    fChoose->setObjectName("btFilename");
    fChoose->setFixedWidth(fChoose->fontMetrics().horizontalAdvance("...") + 24);
    row->addWidget(fFilename, 1);
    row->addWidget(fChoose);
    Pages()->setCurrentIndex(0);
    connect(fChoose, &QPushButton::clicked, this, GuardedSlot([this](bool) { ChooseScript(); }));
}

void TScriptDatabaseConfigForm::ChooseScript() {
    TFileDialogRequest request;
    request.Title = _("Select File");
    request.Filter = _("Korvandi Scripts (*.kvs)") + "|*.kvs|" + _("All Files") + "|*.*";
    // The dialog starts in the folder part of the edit's text: "/a/b.kvs" gives "/a", while an
    // empty or bare file name gives an empty folder.
    const std::filesystem::path current(fFilename->text().toStdString());
    request.FileName = current.string();
    request.InitialFolder = current.parent_path().string();
    const std::optional<TFileDialogAnswer> answer = RunFileDialog(request);
    // A cancelled dialog or an empty file list leaves the edit as it was.
    if (answer && !answer->Files.empty()) fFilename->setText(Text(answer->Files.front()));
}

void TScriptDatabaseConfigForm::LoadFromObject() {
    TBaseDatabaseConfigForm::LoadFromObject();
    if (const TRef<IScriptDatabase> database = Supports<IScriptDatabase>(ConfiguredObject()))
        fFilename->setText(Text(database->GetFilename()));
}

void TScriptDatabaseConfigForm::SaveToObject() {
    TBaseDatabaseConfigForm::SaveToObject();
    if (const TRef<IScriptDatabase> database = Supports<IScriptDatabase>(ConfiguredObject()))
        database->SetFilename(fFilename->text().toStdString());
}

} // namespace korvandi
