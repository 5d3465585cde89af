/*
 * Turns playlist items into audio sources that play on one card and speaker setting, either
 * straight on the card or through a software mixer. A device object carries little more than its
 * card number, speaker index and names, and asks the manager for the card's options whenever it
 * needs them, so a changed option shows in the sources built afterwards. Cards and mixers are held
 * through small objects that acquire in their constructor and release in their destructor, which
 * keeps the manager's user counts balanced even when building a source throws.
 */
#include "audio/bass_devices.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include "audio/bass_sources.h"
#include "audio/bass_url_source.h"
#include "audio/sound/mixer.h"
#include "core/base/korvandi_stream.h"
#include "core/contracts/playlist_contracts.h"

namespace korvandi {

const TClassInfo TBassNativeAudioDevice::ClassInfo =
    TClassInfo::Of<TBassNativeAudioDevice>("TBassNativeAudioDevice");

namespace {
constexpr const char* kMixerCreateError = "Error creating BASS mixer channel, device %d, speakers %d";
} // namespace

// ---- Holds ----------------------------------------------------------------

TBassMixer::TBassMixer(TRef<IBassManager> iManager, int iDevice, int iSpeakers)
    : fManager(std::move(iManager)), fDevice(iDevice), fSpeakers(iSpeakers) {
    // Goes through fManager because iManager has already been moved from. When this call throws or
    // yields null, the constructor fails and the destructor never runs, so a mixer that was not
    // obtained is not released either.
    fChannel = fManager->AcquireMixer(iDevice, iSpeakers);
    if (!fChannel) throw Exception(fmt::sprintf(kMixerCreateError, iDevice, iSpeakers));
}

// Hands back the same device and speaker pair that was acquired; the manager counts users per
// pair, so both values must stay unchanged for the life of the hold.
TBassMixer::~TBassMixer() {
    if (fChannel) fManager->ReleaseMixer(fDevice, fSpeakers);
}

// fChannel needs no check here or in GetSamplerate, since the constructor throws rather than leave
// it null.
int TBassMixer::GetChannelCount() {
    return fChannel->Format().Channels;
}
int TBassMixer::GetSamplerate() {
    return fChannel->Format().SampleRate;
}

TBassDeviceLocker::TBassDeviceLocker(const TRef<IInstanceData>& iInstance, uint32_t iExtraFlags, int iDevice)
    : fManager(GetBassManager(iInstance)), fDevice(iDevice) {
    fManager->AcquireDevice(iDevice, iExtraFlags);
    // Set only after AcquireDevice has returned, so the destructor gives back just what was really
    // taken.
    fLocked = true;
}

TBassDeviceLocker::~TBassDeviceLocker() {
    if (fLocked) fManager->ReleaseDevice(fDevice);
}

// ---- Devices --------------------------------------------------------------

void TBaseBassAudioDevice::Setup(int iDevice, int iSpeakers, std::string iName) {
    fDevice = iDevice;
    fSpeakers = iSpeakers;
    fName = std::move(iName);
}

TRef<IAudioSource> TBaseBassMixAudioDevice::BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                                            const std::string& iFilename) {
    return TBassMixCueableSource::Create(GetInstance(), iItem, GetStreamFlags(), 0, GetMixer(),
                                         {TSourceInput::siFile, iFilename, nullptr}, GetPitching());
}

// A network file uses the same cueable source as a local one, with the address as input, but
// pitching is always off, whatever GetPitching says.
TRef<IAudioSource> TBaseBassMixAudioDevice::BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                                                   const std::string& iURL) {
    return TBassMixCueableSource::Create(GetInstance(), iItem, GetStreamFlags(), 0, GetMixer(),
                                         {TSourceInput::siURL, iURL, nullptr}, false);
}

TRef<IAudioSource> TBaseBassMixAudioDevice::BuildURLSource(const TRef<IPlaylistItem>& iItem,
                                                           const std::string& iURL) {
    return TBassMixURLSource::Create(GetInstance(), iItem, iURL, GetMixer(), GetMixerSpeakers());
}

TRef<IAudioSource> TBaseBassMixAudioDevice::BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                                              const TRef<IKorvandiStream>& iStream) {
    return TBassMixCueableSource::Create(GetInstance(), iItem, GetStreamFlags(), 0, GetMixer(),
                                         {TSourceInput::siStream, {}, iStream}, GetPitching());
}

TRef<TBassNativeAudioDevice> TBassNativeAudioDevice::Create(const TRef<IInstanceData>& iInstance,
                                                            TRef<IBassManager> iManager, int iDevice,
                                                            int iSpeakers, std::string iCardName,
                                                            std::string iName) {
    // CreateObject takes only the instance, so the remaining state is filled in afterwards.
    // fManager must be set before the device is used, because every option query goes through it.
    TRef<TBassNativeAudioDevice> device = CreateObject<TBassNativeAudioDevice>(iInstance);
    device->Setup(iDevice, iSpeakers, std::move(iName));
    device->fManager = std::move(iManager);
    device->fCardName = std::move(iCardName);
    return device;
}

// Built from the card's name instead of its number, which is only a position in this run's list.
// The card "null" with speaker index 2 gives "BASS:null:2".
std::string TBassNativeAudioDevice::GetID() {
    return fmt::format("BASS:{}:{}", fCardName, GetSpeakers());
}

TBassNativeDeviceOptions TBassNativeAudioDevice::Options() {
    return fManager->GetDeviceOptions(GetDevice());
}
bool TBassNativeAudioDevice::UseMixer() {
    return Options().Contains(bdoSoftwareMixing);
}
// The counterpart of GetMixer: exactly one of the two carries the speaker index, the other gets 0.
// With index 2, multichannel mixing gives the source 2 and the mixer 0; without it the source gets
// 0 and the mixer 2. Change both together.
int TBassNativeAudioDevice::GetMixerSpeakers() {
    return Options().Contains(bdoMultichannelSoftwareMixing) ? GetSpeakers() : 0;
}
uint32_t TBassNativeAudioDevice::GetStreamFlags() {
    return BassDeviceOptionsToFlags(Options());
}
bool TBassNativeAudioDevice::GetPitching() {
    return Options().Contains(bdoPitching);
}

// Each call makes a new hold and so adds a user to the mixer until the last reference to that hold
// goes. Throws when software mixing is off, so callers ask UseMixer first.
TRef<IBassMixer> TBassNativeAudioDevice::GetMixer() {
    const TBassNativeDeviceOptions options = Options();
    if (!options.Contains(bdoSoftwareMixing)) throw Exception(kNoSoftwareMixing);
    const int speakers = options.Contains(bdoMultichannelSoftwareMixing) ? 0 : GetSpeakers();
    return MakeRef<TBassMixer>(fManager, GetDevice(), speakers);
}

// The shared path for files, network files and streams. The mixed source receives a mixer hold,
// the direct one the card's number and the plain speaker index.
TRef<IAudioSource> TBassNativeAudioDevice::Build(const TRef<IPlaylistItem>& iItem, const TSourceInput& iInput,
                                                 bool iPitching) {
    if (UseMixer())
        return TBassMixCueableSource::Create(GetInstance(), iItem, GetStreamFlags(), GetMixerSpeakers(),
                                             GetMixer(), iInput, iPitching);
    return TBassNativeCueableSource::Create(GetInstance(), iItem, GetStreamFlags(), GetSpeakers(),
                                            GetDevice(), iInput, iPitching);
}

TRef<IAudioSource> TBassNativeAudioDevice::BuildFileSource(const TRef<IPlaylistItem>& iItem,
                                                           const std::string& iFilename) {
    return Build(iItem, {TSourceInput::siFile, iFilename, nullptr}, GetPitching());
}

TRef<IAudioSource> TBassNativeAudioDevice::BuildNetworkFileSource(const TRef<IPlaylistItem>& iItem,
                                                                  const std::string& iURL) {
    return Build(iItem, {TSourceInput::siURL, iURL, nullptr}, false);
}

// Chooses between mixer and card as Build does, but stays separate because URL sources are other
// classes that take neither stream flags nor pitching.
TRef<IAudioSource> TBassNativeAudioDevice::BuildURLSource(const TRef<IPlaylistItem>& iItem,
                                                          const std::string& iURL) {
    if (UseMixer())
        return TBassMixURLSource::Create(GetInstance(), iItem, iURL, GetMixer(), GetMixerSpeakers());
    return TBassNativeURLSource::Create(GetInstance(), iItem, GetSpeakers(), GetDevice(), iURL);
}

TRef<IAudioSource> TBassNativeAudioDevice::BuildStreamSource(const TRef<IPlaylistItem>& iItem,
                                                             const TRef<IKorvandiStream>& iStream) {
    return Build(iItem, {TSourceInput::siStream, {}, iStream}, GetPitching());
}

} // namespace korvandi
