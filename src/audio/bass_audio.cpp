#include "audio/bass_audio.h"

#include <mutex>

#include "core/client_list.h"
#include "core/translate.h"

namespace korvandi {

namespace {

struct TOptionText {
    const char* Key;
    const char* Text;
};
constexpr TOptionText kOptionTexts[EnumCount<TBassDeviceOption>] = {
    {"ForceMultichannel", "Force multichannel output (requires restart)"},
    {"IgnoreSpeakers", "Ignore speaker assignment (requires restart)"},
    {"SampleSoftware", "Disable hardware mixing (BASS_SAMPLE_SOFTWARE)"},
    {"SoftwareMixing", "Use application-level software mixing"},
    {"MultichannelSoftwareMixing", "Use single multichannel link for software mixing"},
    {"SampleFloat", "Use floating point data (BASS_SAMPLE_FLOAT)"},
    {"StreamPrescan", "High precision cueing for VBR files (BASS_STREAM_PRESCAN)"},
    {"Pitching", "Pitch and tempo adjustment using BASS_FX.DLL"},
    {"KeepOpen", "Keep device open"},
};

} // namespace

uint32_t BassDeviceOptionsToFlags(TBassNativeDeviceOptions iOptions) {
    uint32_t flags = 0;
    if (iOptions.Contains(bdoSampleSoftware)) flags |= 0x10;
    if (iOptions.Contains(bdoSampleFloat)) flags |= 0x100;
    if (iOptions.Contains(bdoStreamPrescan)) flags |= 0x20000;
    return flags;
}

std::string BassDeviceOptionText(TBassDeviceOption iOption) {
    return Translate(kOptionTexts[iOption].Text);
}
std::string BassDeviceOptionKey(TBassDeviceOption iOption) {
    return kOptionTexts[iOption].Key;
}

TRef<IBassManager> GetBassManager(const TRef<IInstanceData>& iInstance) {
    if (TRef<IClientList> clients = iInstance->GetClients())
        for (int i = 0; i < clients->GetCount(); ++i)
            if (TRef<IBassManager> manager = Supports<IBassManager>(clients->GetItem(i))) return manager;
    throw Exception(kBassManagerNotFound);
}

namespace {

struct TLibraryConfigStore {
    std::mutex Mutex;
    TBassLibraryConfig Config;
};
TLibraryConfigStore& LibraryConfigStore() {
    static TLibraryConfigStore store;
    return store;
}

} // namespace

TBassLibraryConfig BassLibraryConfig() {
    TLibraryConfigStore& store = LibraryConfigStore();
    std::lock_guard lock(store.Mutex);
    return store.Config;
}

void SetBassLibraryConfig(TBassLibraryConfig iConfig) {
    TLibraryConfigStore& store = LibraryConfigStore();
    std::lock_guard lock(store.Mutex);
    store.Config = std::move(iConfig);
}

TRef<IMultiAudioSource> TBaseAudioDevice::BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                                           const TRef<IMultiPlaylist>& iItems,
                                                           const TRegions& iRegions, bool iFailsafe) {
    throw Exception(kNotSupported);
}

TRef<IMultiAudioSource> TBaseAudioDevice::BuildMultiRegionSource(const TRef<IPlaylistItem>& iItem,
                                                                 const TRef<IMultiPlaylist>& iItems,
                                                                 bool iFailsafe) {
    throw Exception(kNotSupported);
}

} // namespace korvandi
