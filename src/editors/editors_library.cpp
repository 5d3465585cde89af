#include "editors/editors_library.h"

#include <mutex>

#include "audio/tools/peak_analyzer.h"
#include "config_gui/config_gui_library.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module.h"
#include "core/object/module_registry.h"
#include "editors/cue_data_item_forms.h"
#include "editors/cue_editor_base.h"
#include "editors/edit_playlist_item_form.h"
#include "editors/graphical_cue_editor.h"
#include "editors/graphical_cueing_module.h"
#include "editors/item_property_pages.h"
#include "editors/mixdown_form.h"
#include "editors/mix_editor_form.h"
#include "editors/tag_files_form.h"
#include "editors/text_cue_editor.h"
#include "editors/waveform_display.h"
#include "gui/gui_categories.h"
#include "playlist/item_helpers.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // editors/cue_editor_base.h
    InterfaceEntry<ICueMarkerView>(),
    InterfaceEntry<ICueEditor>(),
    // editors/edit_playlist_item_form.h
    InterfaceEntry<IEditPlaylistItemPageClass>(),
};

// The editing windows' classes, under their factory categories.
void RegisterEditorWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    // The cue point dialogs (TBaseCueDataItemConfigForm, TTrackCueDataItemConfigForm),
    // after the action dialogs.
    factory->RegisterClass(kConfigFormCategory, TBaseCueDataItemConfigForm::Class.GetFactoryClass(), 0);
    factory->RegisterClass(kConfigFormCategory, TTrackCueDataItemConfigForm::Class.GetFactoryClass(), 0);
    // The item properties dialog's pages (General, Playback, Cue Editor,
    // Container Content), which TEditPlaylistItemForm finds here.
    RegisterItemPropertyPages(*factory);
    // The text cue editor (TTextCueEditorForm) under the cue editor category,
    // through the plain form adapter; the Cue Editor page hosts it.
    factory->RegisterClass(kCueEditorCategory, TTextCueEditorForm::Class.GetFactoryClass(), 0);
    // The graphical cue editor (TGraphicalCueEditorForm) after it, only with
    // the "Graphical Cueing" module whose peak cache its waveform reads; its
    // class priority makes the hosts take it over the text cue editor.
    if (FindModuleByInterface(iInstance, IGraphicalCueingModule::IID, false))
        factory->RegisterClass(kCueEditorCategory, TGraphicalCueEditorForm::Class.GetFactoryClass(), 0);
    // The waveform views (TWaveformDisplay) make their peak analyzer through
    // the factory; TGraphicalCueingModule gives it its cache.
    factory->RegisterClass(IPeakAnalyzer::IID, TBassPeakAnalyzer::ClassInfo.GetFactoryClass(), 0);
    // The tagging tool: the mode "tag" (TTagMainWindowClass running TTagFilesForm).
    factory->RegisterClass(kMainWindowClassCategory, MakeRef<TTagMainWindowClass>(), 0);
}

} // namespace

std::span<const TInterfaceEntry> EditorsInterfaces() {
    return kInterfaces;
}

void RegisterEditorsLibrary() {
    RegisterConfigGuiLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterInterfaces(EditorsInterfaces());
        // The waveform peak cache and the cue and mix editors' command words.
        RegisterModule<TGraphicalCueingModule>("TGraphicalCueingModule");
        // The on-air windows' waveform panes show a TWaveformDisplay.
        SetWaveformViewMaker([](QWidget* iParent, const TRef<IInstanceData>& iInstance) -> IWaveformView* {
            return new TWaveformDisplay(iParent, iInstance);
        });
        RegisterAfterModulesHook(&RegisterEditorWindows);
        // The item properties and mass edit dialogs behind gui/item_dialogs.h.
        InstallEditPlaylistItemDialogs();
        // The mixdown window (TBassMixdownForm) that TMixdownModule::ShowMixdown runs.
        InstallMixdownWindow();
        // The mix editor (TMixEditorForm with its TMultiWaveformEditor): its
        // module shows the on-air windows' entries, which open it through
        // gui/mix_editor_window.h.
        RegisterModule<TMixEditorModule>("TMixEditorModule");
        InstallMixEditorWindow();
    });
}

} // namespace korvandi
