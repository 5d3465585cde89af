/*
 * Enters the streaming interfaces and the module maker into the program's registries, after the
 * libraries they build on. One table serves both the registration and the accessor, so the two
 * can't disagree.
 */
#include "streaming/streaming_library.h"

#include <mutex>

#include "audio/tools/audio_tools_library.h"
#include "core/object/module_registry.h"
#include "playout/playout_library.h"
#include "streaming/aircheck_connection.h"
#include "streaming/encoder_connection.h"
#include "streaming/shoutcast_connection.h"
#include "streaming/streaming_encoder.h"
#include "streaming/streaming_module.h"
#include "streaming/streaming_script_plugin.h"

namespace korvandi {

namespace {

// An interface left out here is missing from both the registration and StreamingInterfaces.
constexpr TInterfaceEntry kInterfaces[] = {
    // streaming/aircheck_connection.h
    InterfaceEntry<IAircheckEncoderConnection>(),
    // streaming/encoder_connection.h
    InterfaceEntry<IEncoderConnection>(),
    InterfaceEntry<IEncoderConnectionList>(),
    // streaming/shoutcast_connection.h
    InterfaceEntry<IBaseShoutcastEncoderConnection>(),
    InterfaceEntry<IShoutcastEncoderConnection>(),
    InterfaceEntry<IIcecastEncoderConnection>(),
    // streaming/streaming_encoder.h
    InterfaceEntry<IBassStreamingEncoder>(),
    // streaming/streaming_module.h
    InterfaceEntry<IBassStreamingModule>(),
};

} // namespace

// The span views a static table, so it stays valid without a copy.
std::span<const TInterfaceEntry> StreamingInterfaces() {
    return kInterfaces;
}

void RegisterStreamingLibrary() {
    RegisterAudioToolsLibrary();
    RegisterPlayoutLibrary();
    // Concurrent callers wait here until the first has finished; if it throws, the flag stays
    // unset and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterStreamingScriptObjects();
        RegisterModule<TBassStreamingModule>("TBassStreamingModule");
    });
}

} // namespace korvandi
