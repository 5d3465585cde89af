/*
 * Creates a cue editor form for a player's pre-listened item and takes it down again. Open copies
 * what it needs from the player, then makes, binds and shows the form; the user closing that form
 * only switches PFL off, and the form itself stays until Close or Free is called. The shared state
 * is fEditor: while it is set, Open does nothing.
 */
#include "playout/gui/player_cue_editor_host.h"

#include "core/config/configuration.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "gui/form_base.h"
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

TPlayerCueEditorHost::TPlayerCueEditorHost(QWidget& iWindow, TRef<IPlayerControl> iPlayer,
                                           TRef<IInstanceData> iInstance)
    : fWindow(iWindow), fPlayer(std::move(iPlayer)), fInstance(std::move(iInstance)) {}

TPlayerCueEditorHost::~TPlayerCueEditorHost() {
    Free();
}

// The signal connections to the window go first, so deleting the form cannot call back into a
// window that is being destroyed. The QPointer turns null with the delete, so a second call, such
// as the destructor's after the window's own, does nothing.
void TPlayerCueEditorHost::Free() {
    if (fEditor) {
        fEditor->disconnect(&fWindow);
        delete fEditor.data();
    }
}

void TPlayerCueEditorHost::Open() {
    if (fEditor) return;
    TRef<IPlaylistItem> item;
    TRef<ISourceControl> control;
    {
        // The bracket covers only the reading; the form is made after it has ended, from the two
        // references kept here. Both stay null unless PFL is on and the loaded item can be cued.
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
    IFactory* factory = fInstance->GetFactory();
    const TRef<IInstanceFormClass> formClass = factory ? PreferredFormClass(*factory, kCueEditorCategory) : nullptr;
    if (!formClass) return;
    TBaseInstanceForm* editor = formClass->CreateForm(&fWindow, fInstance);
    // A form class of this category need not implement the binding interface; such a form is
    // deleted before fEditor ever points to it.
    auto* binding = dynamic_cast<IPFLCueEditor*>(editor);
    if (!binding) {
        delete editor;
        return;
    }
    fEditor = editor;
    binding->BindPFL(item, control);
    editor->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    editor->setSizeGripEnabled(true);
    editor->setWindowTitle(Text("PFL ") + editor->windowTitle());
    // Only the height is restored; the width, and the height when none is stored, are the form's
    // own.
    if (TRef<IConfiguration> config = fInstance->GetConfig())
        editor->resize(editor->width(),
                       config->ReadInteger(kPreferencesCategory, kCueEditorSection, kHeightKey, editor->height()));
    // Closing the editor ends the pre-listening; the player's "PLAYERCONTROL_PFLOFF" frees it.
    QObject::connect(editor, &QDialog::finished, &fWindow, GuardedSlot([this](int) {
                         if (fEditor) fPlayer->SetPFL(false);
                     }));
    editor->show();
}

// The pointer is cleared first, so a finished signal during the teardown finds no editor and does
// not switch PFL off. The height is stored while the form still exists, and deleteLater lets any
// handler of the form that is still running return before it goes.
void TPlayerCueEditorHost::Close() {
    if (!fEditor) return;
    TBaseInstanceForm* editor = fEditor;
    fEditor = nullptr;
    if (TRef<IConfiguration> config = fInstance->GetConfig())
        config->WriteInteger(kPreferencesCategory, kCueEditorSection, kHeightKey, editor->height());
    editor->disconnect(&fWindow);
    if (auto* binding = dynamic_cast<IPFLCueEditor*>(editor)) binding->BindPFL(nullptr, nullptr);
    editor->hide();
    editor->deleteLater();
}

} // namespace korvandi
