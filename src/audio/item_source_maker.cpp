/*
 * Hands out silence streams and clock-driven audio sources behind the contract interface, building
 * a fresh object on the maker's own instance for every call and keeping no record of it.
 */
#include "audio/item_source_maker.h"

#include "audio/silence_source.h"
#include "audio/silence_stream.h"
#include "core/base/korvandi_stream.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory.h"
#include "playlist/items/cue_data.h"

namespace korvandi {

const TClassInfo TItemSourceMaker::ClassInfo = TClassInfo::Of<TItemSourceMaker>("TItemSourceMaker");

TRef<IKorvandiStream> TItemSourceMaker::CreateSilenceStream(TTimeValue iDuration) {
    return TRef<IKorvandiStream>(TSilenceStream::Create(GetInstance(), iDuration));
}

// An empty iSource ends in EAssertionFailed: the slave set-up drops it and then finds no source to
// follow. CreateSlaveAudioSource falls back to silence instead.
TRef<IAudioSource> TItemSourceMaker::CreateStreamAudioSource(const TRef<IPlaylistItem>& iItem,
                                                             TTimeValue iDuration,
                                                             const TRef<IAudioSource>& iSource) {
    return TRef<IAudioSource>(TStreamAudioSource::Create(GetInstance(), iItem, iDuration, iSource));
}

TRef<IAudioSource> TItemSourceMaker::CreateInfiniteSilenceAudioSource(const TRef<IPlaylistItem>& iItem) {
    return TRef<IAudioSource>(TInfiniteSilenceAudioSource::Create(GetInstance(), iItem));
}

TRef<IAudioSource> TItemSourceMaker::CreateSlaveAudioSource(const TRef<IPlaylistItem>& iItem,
                                                            TTimeValue iDuration,
                                                            const std::vector<TRef<IAudioSource>>& iSources) {
    // One usable source is enough. The whole list goes on with its empty entries, as the slave's
    // set-up filters them: {empty, A} follows A, while {} and {empty} fall through to silence of
    // the same duration.
    for (const TRef<IAudioSource>& source : iSources)
        if (source)
            return TRef<IAudioSource>(
                TSlaveAudioSource::CreateForList(GetInstance(), iItem, iDuration, iSources));
    // A slave needs a source to follow; without one the time still runs.
    return TRef<IAudioSource>(TSilenceAudioSource::Create(GetInstance(), iItem, iDuration));
}

void RegisterItemSourceMaker(IFactory& iFactory) {
    iFactory.RegisterClass(IItemSourceMaker::IID, TItemSourceMaker::ClassInfo.GetFactoryClass(), 0);
}

} // namespace korvandi
