#include "editors/editors_library.h"

#include <mutex>

#include "config_gui/config_gui_library.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "editors/edit_playlist_item_form.h"
#include "editors/item_property_pages.h"

namespace korvandi {

namespace {

// The editing windows' classes, under their factory categories.
void RegisterEditorWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    // The item properties dialog's pages (General, Playback, Cue Editor,
    // Container Content), which TEditPlaylistItemForm finds here.
    RegisterItemPropertyPages(*factory);
}

} // namespace

void RegisterEditorsLibrary() {
    RegisterConfigGuiLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterAfterModulesHook(&RegisterEditorWindows);
        // The item properties and mass edit dialogs behind gui/item_dialogs.h.
        InstallEditPlaylistItemDialogs();
    });
}

} // namespace korvandi
