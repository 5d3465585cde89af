#pragma once

// What the audio engine makes for item kinds that build their source without
// asking a device for it: the silence stream, the stream item's source,
// infinite silence and the source over a container's region sources. Item
// kinds find it through the factory.

#include "core/contracts/audio_contracts.h"
#include "core/object/instance_object.h"

namespace korvandi {

class IFactory;

class TItemSourceMaker final : public TInstanceObject, public virtual IItemSourceMaker {
public:
    static const TClassInfo ClassInfo;
    explicit TItemSourceMaker(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    TRef<IKorvandiStream> CreateSilenceStream(TTimeValue iDuration) override;
    TRef<IAudioSource> CreateStreamAudioSource(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                               const TRef<IAudioSource>& iSource) override;
    TRef<IAudioSource> CreateInfiniteSilenceAudioSource(const TRef<IPlaylistItem>& iItem) override;
    TRef<IAudioSource> CreateSlaveAudioSource(const TRef<IPlaylistItem>& iItem, TTimeValue iDuration,
                                              const std::vector<TRef<IAudioSource>>& iSources) override;
};

// Files the maker with the factory under IItemSourceMaker.
void RegisterItemSourceMaker(IFactory& iFactory);

} // namespace korvandi
