/*
 * Enters the audio library's interfaces and the makers of its two modules into the program's
 * registries, once per process, and hands out the same constant table to callers that want the
 * list, so that what is listed and what is registered cannot differ.
 */
#include "audio/audio_library.h"

#include <mutex>

#include "audio/audio_source.h"
#include "audio/bass_asio_module.h"
#include "audio/bass_audio.h"
#include "audio/bass_audio_module.h"
#include "audio/bass_devices.h"
#include "audio/bass_http_shared_stream.h"
#include "audio/bass_sources.h"
#include "core/object/module_registry.h"
#include "playlist/playlist_library.h"

namespace korvandi {

namespace {

constexpr TInterfaceEntry kInterfaces[] = {
    // audio/audio_source.h
    InterfaceEntry<INotifyItemStarted>(),
    InterfaceEntry<IScheduledStartSource>(),
    // audio/bass_asio_module.h
    InterfaceEntry<IBassASIOModule>(),
    // audio/bass_audio.h
    InterfaceEntry<IBassManager>(),
    // audio/bass_audio_module.h
    InterfaceEntry<IBassAudioModule>(),
    // audio/bass_devices.h
    InterfaceEntry<IBassMixer>(),
    InterfaceEntry<IDeviceLocker>(),
    InterfaceEntry<IBassAudioDevice>(),
    InterfaceEntry<IConfigurableBassAudioDevice>(),
    InterfaceEntry<IBassMixAudioDevice>(),
    InterfaceEntry<IBassNativeAudioDevice>(),
    // audio/bass_http_shared_stream.h
    InterfaceEntry<IBassHTTPSharedStream>(),
    // audio/bass_sources.h
    InterfaceEntry<IBassCueData>(),
};

} // namespace

std::span<const TInterfaceEntry> AudioInterfaces() {
    return kInterfaces;
}

void RegisterAudioLibrary() {
    // Stands outside the once-guard, so each call reaches it, not only the first.
    RegisterPlaylistLibrary();
    static std::once_flag once;
    // If a registration throws, call_once does not count the run as done and the next call repeats
    // the whole block.
    std::call_once(once, [] {
        RegisterInterfaces(kInterfaces);
        RegisterModule<TBassAudioModule>("TBassAudioModule");
        RegisterModule<TBassASIOModule>("TBassASIOModule");
    });
}

} // namespace korvandi
