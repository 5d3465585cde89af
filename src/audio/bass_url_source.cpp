/*
 * Plays a live HTTP stream, whose connection is shared by the sources of one URL, through a push
 * stream joined to a mixer. Create opens the source, and from SetupChannel on the channel runs
 * without a break. Starting, pausing and stopping therefore change only its volume, so a started
 * source joins the signal at its present point. The shared stream feeds the push stream and posts
 * its connection messages to the source's queue, where a long enough loss ends the source. The two
 * source kinds differ in what they hold, a software mixer or an open card, and in how they move to
 * another device.
 */
#include "audio/bass_url_source.h"

#include "audio/bass_devices.h"
#include "audio/bass_http_shared_stream.h"
#include "audio/sound/channel.h"
#include "audio/sound/mixer.h"
#include "audio/sound/push_stream.h"
#include "audio/sound/sound_error.h"
#include "core/base/korvandi_stream.h"
#include "core/base/value_conversions.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/base_list.h"

namespace korvandi {

const TClassInfo TBassMixURLSource::ClassInfo =
    TClassInfo::Of<TBassMixURLSource>("TBassMixURLSource").Queue(TQueueKind::qkDefault);
const TClassInfo TBassNativeURLSource::ClassInfo =
    TClassInfo::Of<TBassNativeURLSource>("TBassNativeURLSource").Queue(TQueueKind::qkDefault);

// ---- The stream source ----------------------------------------------------

void TBaseBassURLSource::Open(const std::string& iURL, const std::shared_ptr<TMixer>& iMixer, int iSpeakers) {
    // The shared stream comes first because its sample rate and channel count define the push
    // stream's input format.
    fSharedStream = GetSharedHTTPStream(GetInstance(), iURL, false);
    const int rate = iMixer->Format().SampleRate;
    std::shared_ptr<TChannel> channel;
    try {
        fPushStream = std::make_shared<TPushStream>(
            TAudioFormat{fSharedStream->GetSampleRate(), fSharedStream->GetChannels()}, rate,
            SharedStreamBufferFrames(rate));
        channel = iMixer->AddChannel(fPushStream);
        // Pair 0 leaves the channel on the whole output.
        if (iSpeakers != 0) channel->SetSpeakerPair(iSpeakers);
    } catch (const ESoundError& e) {
        throw BassError(e, secFormat);
    }
    SetupChannel(std::move(channel));
}

// The base class goes first: it takes over the channel that the lines below use through fChannel.
// The volume drops to 0 before Play, so nothing is heard until DoStart.
void TBaseBassURLSource::SetupChannel(std::shared_ptr<TChannel> iChannel) {
    TBaseBassSource::SetupChannel(std::move(iChannel));
    fSharedStream->RegisterClientStream(fPushStream);
    fSharedStream->AddObserver(GetMessageHandle());
    // Runs silently from here on and takes the live signal as it comes.
    fChannel->SetVolume(0);
    fChannel->Play();
}

void TBaseBassURLSource::DoStart() {
    fChannel->SetVolume(DBToLinear(VolumeValue()));
}

// The signal runs on unheard, so a later start skips what was sent during the pause.
void TBaseBassURLSource::DoPause() {
    fChannel->SetVolume(0);
}

void TBaseBassURLSource::DoStop() {
    // Without its sync, a fade cut short by the stop can't report its end later. Clearing the
    // handle keeps a second stop from removing it again.
    if (fFadeSync) {
        fChannel->RemoveSync(fFadeSync);
        fFadeSync = 0;
    }
    // Also ends a running fade.
    fChannel->SetVolume(0);
}

void TBaseBassURLSource::ApplyVolume(float iValue) {
    // A silent source is still running, so applying the volume now would make it audible. DoStart
    // reads the current value through VolumeValue instead.
    if (IsPlayingFlag()) TBaseBassSource::ApplyVolume(iValue);
}

std::string TBaseBassURLSource::DoGetDynamicTitle() {
    return fSharedStream->GetSongTitle();
}

void TBaseBassURLSource::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseBassSource::HandleMessage(iMessage);
    // The sender check matters because the queue can carry messages from other objects. fEnded
    // lets the end be handled only once, however many loss messages follow.
    if (fEnded || !fSharedStream || iMessage->GetMessageType() != kMsgConnectionLost ||
        iMessage->GetSender() != fSharedStream->GetObjectID() || iMessage->GetDataCount() < 1)
        return;
    // Only a stream item with a time-out ends; other items wait for the connection to return.
    TRef<IStreamPlaylistItem> item = Supports<IStreamPlaylistItem>(GetItem());
    if (!item || item->GetTimeout() <= 0) return;
    // The message carries milliseconds and the item seconds: with a time-out of 10, a loss of
    // 10000 does not end the source, but 10001 does. Widening before the multiplication keeps
    // large time-outs from overflowing.
    if (iMessage->GetData(0).AsInteger() > static_cast<int64_t>(item->GetTimeout()) * 1000) {
        fEnded = true;
        HandleEOF();
    }
}

void TBaseBassURLSource::BeforeDestruction() {
    if (fSharedStream) {
        // Feeding and messages are cut off before the base class and the push stream are torn
        // down.
        fSharedStream->UnregisterClientStream(fPushStream);
        fSharedStream->RemoveObserver(GetMessageHandle());
    }
    TBaseBassSource::BeforeDestruction();
    fPushStream.reset();
    // The last source of a URL closes its connection.
    fSharedStream.Reset();
}

// ---- Mixer and direct streams ---------------------------------------------

TRef<IAudioSource> TBassMixURLSource::Create(const TRef<IInstanceData>& iInstance,
                                             const TRef<IPlaylistItem>& iItem, const std::string& iURL,
                                             const TRef<IBassMixer>& iMixer, int iSpeakers) {
    TRef<TBassMixURLSource> source = CreateObject<TBassMixURLSource>(iInstance);
    source->SetItem(iItem);
    source->fDeviceLock = MakeRef<TBassDeviceLocker>(iInstance, 0, 0);
    source->fMixer = iMixer;
    source->Open(iURL, iMixer->GetChannel(), iSpeakers);
    return TRef<IAudioSource>(source);
}

bool TBassMixURLSource::CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                                        const TRef<IAudioDeviceList>& iRegionDevices) {
    return CanMoveMixChannel(iDevice);
}

void TBassMixURLSource::ChangeDevice(const TRef<IAudioDevice>& iDevice,
                                     const TRef<IAudioDeviceList>& iRegionDevices) {
    TUpdateBracket bracket(*this);
    MoveMixChannel(*fChannel, iDevice, fMixer);
}

TRef<IAudioSource> TBassNativeURLSource::Create(const TRef<IInstanceData>& iInstance,
                                                const TRef<IPlaylistItem>& iItem, int iSpeakers, int iDevice,
                                                const std::string& iURL) {
    TRef<TBassNativeURLSource> source = CreateObject<TBassNativeURLSource>(iInstance);
    source->SetItem(iItem);
    // ChangeDevice later passes these as the present card and speaker pair, so they must match
    // where Open puts the channel.
    source->fDevice = iDevice;
    source->fSpeakers = iSpeakers;
    // The card is opened before the connection is made: a card that fails costs no connection.
    source->fDeviceLock = MakeRef<TBassDeviceLocker>(iInstance, 0, iDevice);
    source->Open(iURL, GetBassManager(iInstance)->GetDeviceMixer(iDevice), iSpeakers);
    return TRef<IAudioSource>(source);
}

bool TBassNativeURLSource::CanChangeDevice(const TRef<IAudioDevice>& iDevice,
                                           const TRef<IAudioDeviceList>& iRegionDevices) {
    return CanMoveDirectChannel(iDevice);
}

void TBassNativeURLSource::ChangeDevice(const TRef<IAudioDevice>& iDevice,
                                        const TRef<IAudioDeviceList>& iRegionDevices) {
    TUpdateBracket bracket(*this);
    // Only the channel moves. The push stream stays registered with the shared stream, so the
    // connection is kept, while lock, card and pair are updated by reference.
    MoveDirectChannel(GetInstance(), *fChannel, iDevice, fDeviceLock, fDevice, fSpeakers);
}

} // namespace korvandi
