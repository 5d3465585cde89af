// The player window's PFL cue editor.

#include "playout/gui/player_form.h"

#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "gui/gui_categories.h"
#include "gui/gui_exceptions.h"
#include "gui/qt_text.h"
#include "playout/gui/pfl_cue_editor.h"
#include "playout/player_control.h"
#include "playout/source_control.h"

namespace korvandi {

namespace {

constexpr const char* kPreferencesCategory = "preferences";
constexpr const char* kCueEditorSection = "CueEditor";
constexpr const char* kHeightKey = "Height";

} // namespace

// Does nothing when an editor is already open, so a repeated call keeps the existing one. The item
// and its source control are read in one bracket so that they belong together; the form is built
// after the bracket has ended.
void TBasePlayerForm::OpenPFLCueEditor() {
    if (!fPlayerOptions.Contains(poCueEditor) || fCueEditor) return;
    TRef<IPlaylistItem> item;
    TRef<ISourceControl> control;
    {
        TReadBracket read(*fPlayer);
        const TRef<IPlaylistItem> loaded = fPlayer->GetItem();
        if (fPlayer->GetPFL() && loaded && loaded->IsCueable()) {
            item = loaded;
            try {
                control = fPlayer->GetPFLSourceControl();
            } catch (const std::exception&) {
                // The output went away: nothing to pre-listen on.
            }
        }
    }
    if (!item || !control) return;
    IFactory* factory = Instance()->GetFactory();
    const TRef<IInstanceFormClass> formClass = factory ? PreferredFormClass(*factory, kCueEditorCategory) : nullptr;
    if (!formClass) return;
    TBaseInstanceForm* editor = formClass->CreateForm(this, Instance());
    // The form class decides what it builds, so the cast tells whether the form can take an item
    // at all. One that can't is deleted here, before fCueEditor points to it.
    auto* binding = dynamic_cast<IPFLCueEditor*>(editor);
    if (!binding) {
        delete editor;
        return;
    }
    fCueEditor = editor;
    binding->BindPFL(item, control);
    editor->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    editor->setSizeGripEnabled(true);
    editor->setWindowTitle(Text("PFL ") + editor->windowTitle());
    // Only the height is remembered; the width stays as the form made it, and so does the height
    // when none is stored.
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        editor->resize(editor->width(),
                       config->ReadInteger(kPreferencesCategory, kCueEditorSection, kHeightKey, editor->height()));
    // Closing the editor ends the pre-listening; the player's "PLAYERCONTROL_PFLOFF" frees it.
    connect(editor, &QDialog::finished, this, GuardedSlot([this](int) {
                if (fCueEditor) fPlayer->SetPFL(false);
            }));
    editor->show();
}

void TBasePlayerForm::ClosePFLCueEditor() {
    if (!fCueEditor) return;
    TBaseInstanceForm* editor = fCueEditor;
    // Cleared before the teardown: a call that comes back here returns at once, and the finished
    // handler, which tests this field, does not switch PFL off again.
    fCueEditor = nullptr;
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        config->WriteInteger(kPreferencesCategory, kCueEditorSection, kHeightKey, editor->height());
    editor->disconnect(this);
    // Takes the item and the control away now, as the form itself lives on until the event loop
    // deletes it.
    if (auto* binding = dynamic_cast<IPFLCueEditor*>(editor)) binding->BindPFL(nullptr, nullptr);
    editor->hide();
    editor->deleteLater();
}

} // namespace korvandi
