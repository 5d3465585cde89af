#include "editors/editors_library.h"

#include <mutex>

#include "audio/tools/peak_analyzer.h"
#include "config_gui/config_gui_library.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module_registry.h"
#include "editors/graphical_cueing_module.h"
#include "editors/waveform_display.h"

namespace korvandi {

namespace {

// The editing windows' classes, under their factory categories.
void RegisterEditorWindows(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (!factory) return;
    // The waveform views (TWaveformDisplay) make their peak analyzer through
    // the factory; TGraphicalCueingModule gives it its cache.
    factory->RegisterClass(IPeakAnalyzer::IID, TBassPeakAnalyzer::ClassInfo.GetFactoryClass(), 0);
}

} // namespace

void RegisterEditorsLibrary() {
    RegisterConfigGuiLibrary();
    static std::once_flag once;
    std::call_once(once, [] {
        // The waveform peak cache and the cue and mix editors' command words.
        RegisterModule<TGraphicalCueingModule>("TGraphicalCueingModule");
        // The on-air windows' waveform panes show a TWaveformDisplay.
        SetWaveformViewMaker([](QWidget* iParent, const TRef<IInstanceData>& iInstance) -> IWaveformView* {
            return new TWaveformDisplay(iParent, iInstance);
        });
        RegisterAfterModulesHook(&RegisterEditorWindows);
    });
}

} // namespace korvandi
