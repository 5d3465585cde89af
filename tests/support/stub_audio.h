/*
 * Gives both audio interfaces a complete set of bodies, so a derived test class overrides only the
 * calls it watches. Builders return null, getters return zero, false or empty values, and setters
 * and transport calls drop their arguments. Nothing links the two classes: the device never makes
 * a source, and the source never names an item. The only state declared here is the device's fID.
 */
#pragma once

// An output device and a source that answer every call with nothing, for
// tests of the code that only hands devices and sources around. Tests
// derive from them and override the calls they watch.

#include <string>

#include "core/contracts/audio_contracts.h"
#include "core/object/update_object.h"

namespace korvandi::test {

class TStubAudioDevice : public TUpdateObject, public virtual IAudioDevice {
public:
    explicit TStubAudioDevice(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    // Reads fID without a lock, which is why the field must not change once other threads can
    // reach the device. ID and display name are the same text, so two devices left at the default
    // both answer "stub".
    std::string GetID() override { return fID; }
    std::string GetDisplayName() override { return fID; }
    TAudioDeviceCapabilities GetCapabilities() override { return {}; }
    // Null means no source in all six builders; a test whose code goes on to use the result
    // overrides the builder it reaches.
    TRef<IAudioSource> BuildFileSource(const TRef<IPlaylistItem>&, const std::string&) override {
        return nullptr;
    }
    TRef<IAudioSource> BuildNetworkFileSource(const TRef<IPlaylistItem>&, const std::string&) override {
        return nullptr;
    }
    TRef<IAudioSource> BuildURLSource(const TRef<IPlaylistItem>&, const std::string&) override {
        return nullptr;
    }
    TRef<IAudioSource> BuildStreamSource(const TRef<IPlaylistItem>&, const TRef<IKorvandiStream>&) override {
        return nullptr;
    }
    TRef<IMultiAudioSource> BuildMultiSource(const TRef<IPlaylistItem>&, const TRef<IMultiPlaylist>&,
                                             const TRegions&, bool) override {
        return nullptr;
    }
    TRef<IMultiAudioSource> BuildMultiRegionSource(const TRef<IPlaylistItem>&, const TRef<IMultiPlaylist>&,
                                                   bool) override {
        return nullptr;
    }
    // Set before the device is shared.
    std::string fID = "stub";
};

class TStubAudioSource : public TUpdateObject, public virtual IAudioSource {
public:
    explicit TStubAudioSource(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    TRef<IPlaylistItem> GetItem() override { return nullptr; }
    TRegion GetRegion() override { return 0; }
    void SetRegion(TRegion) override {}
    TAudioSourceCapabilities GetCapabilities() override { return {}; }
    TAudioSourceOptions GetOptions() override { return {}; }
    void SetOptions(TAudioSourceOptions) override {}
    float GetAmplification() override { return 0; }
    void SetAmplification(float) override {}
    float GetVolume() override { return 0; }
    void SetVolume(float) override {}
    // Start does not turn this true, so code that waits for playback to begin needs an override
    // with state of its own.
    bool GetIsPlaying() override { return false; }
    void Start() override {}
    void Pause() override {}
    void Stop() override {}
    void FadeOut(TTimeValue) override {}
    void Reset(bool) override {}
    bool CanChangeDevice(const TRef<IAudioDevice>&, const TRef<IAudioDeviceList>&) override { return false; }
    void ChangeDevice(const TRef<IAudioDevice>&, const TRef<IAudioDeviceList>&) override {}
    void SetCueData(const TRef<ICueData>&) override {}
    TTimeValue GetDuration() override { return 0; }
    TTimeValue GetPosition() override { return 0; }
    // The value is dropped: after SetPosition(500), GetPosition still answers 0.
    void SetPosition(TTimeValue) override {}
    float GetPitch() override { return 0; }
    void SetPitch(float) override {}
    float GetTempo() override { return 0; }
    void SetTempo(float) override {}
    void SetVolumeEnvelope(const TRef<IEnvelope>&) override {}
    std::string GetDynamicTitle() override { return {}; }
    bool IsCueable() override { return false; }
    void CueModeOn(TTimeValue) override {}
    void CueModeOff() override {}
};

} // namespace korvandi::test
