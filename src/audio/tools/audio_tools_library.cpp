/*
 * Enters the audio tools into the program: the libraries they build on first, then their
 * interfaces, script adapters and modules. One table serves both the registration and the
 * accessor, so the two cannot differ.
 */
#include "audio/tools/audio_tools_library.h"

#include <mutex>

#include "audio/audio_library.h"
#include "audio/tools/audio_script_plugin.h"
#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/dsp_plugin.h"
#include "audio/tools/file_encoder_settings.h"
#include "audio/tools/mixdown.h"
#include "audio/tools/peak_analyzer.h"
#include "audio/tools/vst_plugin.h"
#include "core/object/module_registry.h"
#include "script/host/script_host_library.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // audio/tools/auto_cue_engine.h
    InterfaceEntry<IAutoCueModule>(),
    // audio/tools/dsp_plugin.h
    InterfaceEntry<IBassDSPPlugin>(),
    InterfaceEntry<IBassDSPPluginList>(),
    // audio/tools/file_encoder_settings.h
    InterfaceEntry<IBassFileEncoderSettings>(),
    // audio/tools/mixdown.h
    InterfaceEntry<IMixdownModule>(),
    // audio/tools/peak_analyzer.h
    InterfaceEntry<IPeakAnalyzer>(),
    InterfaceEntry<IGraphicalCueingModule>(),
    // audio/tools/vst_plugin.h
    InterfaceEntry<IBassVSTPlugin>(),
};

} // namespace

std::span<const TInterfaceEntry> AudioToolsInterfaces() {
    return kInterfaces;
}

void RegisterAudioToolsLibrary() {
    // Both calls stand outside the once flag and run on every call of this function, so they have
    // to bear repetition.
    RegisterAudioLibrary();
    RegisterScriptHostLibrary();
    // A concurrent caller waits here until the first has finished; if the lambda throws, the next
    // call runs it again from its start.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterAudioScriptObjects();
        RegisterModule<TBassVSTModule>("TBassVSTModule");
        RegisterModule<TAutoCueModule>("TAutoCueModule");
        RegisterModule<TMixdownModule>("TMixdownModule");
    });
}

} // namespace korvandi
