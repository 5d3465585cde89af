#pragma once

// What every device and source over our sound layer shares: the device base,
// the per-device options with their texts and keys, the speaker pairs, the
// exception of layer failures and the device manager that opens and closes
// sound cards and the mixers of their outputs, counting their users.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/enum_set.h"
#include "core/contracts/audio_contracts.h"
#include "core/object/update_object.h"
#include "platform/exception.h"

namespace korvandi {

class IStrings;
class ISampleSource;
class TMixer;

// A failure of the sound layer (a file that cannot be decoded, a card that
// cannot be opened), with the layer's own text for the cause and, when it
// comes from the layer's table of causes, the cause's code.
class EBassAudio : public Exception {
public:
    explicit EBassAudio(const std::string& iText, int iErrorCode = -1)
        : Exception(iText), fErrorCode(iErrorCode) {}
    int ErrorCode() const { return fErrorCode; }

private:
    int fErrorCode;
};

// The text of a cause of the sound layer's failures (TSoundErrorCode,
// audio/sound/sound_error.h): "can't open the file (BASS error 2)", or
// "BASS error %d" for a code without a text. Not translated.
std::string BassErrorToText(int iCode);
// The cause of a failure: the sound layer's own (ESoundError), the one an
// EBassAudio carries, memory for std::bad_alloc; iDefault, the cause of the
// step that failed, for any other or an unknown one.
int BassErrorCode(const std::exception& iError, int iDefault);
// The text of that cause.
std::string BassErrorText(const std::exception& iError, int iDefault);
// An EBassAudio with the text and the code of the cause.
EBassAudio BassError(const std::exception& iError, int iDefault);
// For a file or stream that cannot be opened: the text of the cause followed
// by the failure's own, which names the file and says why ("can't open the
// file (BASS error 2): Cannot open "/music/a.mp3": Permission denied"); an
// EBassAudio's own text as it is.
std::string BassOpenErrorText(const std::exception& iError, int iDefault);
// An EBassAudio with that text and the cause's code.
EBassAudio BassOpenError(const std::exception& iError, int iDefault);

inline constexpr const char* kNotSupported = "Not supported.";
inline constexpr const char* kBassManagerNotFound = "BassManager module not found";

enum TBassDeviceOption : uint8_t {
    bdoForceMultichannel,
    bdoIgnoreSpeakers,
    bdoSampleSoftware,
    bdoSoftwareMixing,
    bdoMultichannelSoftwareMixing,
    bdoSampleFloat,
    bdoStreamPrescan,
    bdoPitching,
    bdoKeepOpen,
};
template <> inline constexpr int EnumCount<TBassDeviceOption> = bdoKeepOpen + 1;
using TBassNativeDeviceOptions = TSet<TBassDeviceOption, 16>;

// The stream flags of a device's options (software, float, prescan samples).
uint32_t BassDeviceOptionsToFlags(TBassNativeDeviceOptions iOptions);
// The display text, translated.
std::string BassDeviceOptionText(TBassDeviceOption iOption);
// The configuration key: the value's name without "bdo".
std::string BassDeviceOptionKey(TBassDeviceOption iOption);

// Opens and closes sound cards and the mixers of their outputs for the
// sources and devices that use them, counting users. Device numbers are this
// run's positions in the card list; device 0 is the null output.
class IBassManager : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{2805BD70-D4BC-4089-8FD3-8B3365C55DC7}");
    // One entry per output device made at start-up: display name, object device × 65536 + pair.
    virtual TRef<IStrings> GetDeviceList() = 0;
    virtual TBassNativeDeviceOptions GetDeviceOptions(int iDevice) = 0;
    virtual int GetDeviceSamplerate(int iDevice) = 0;
    virtual int GetDeviceBufferSize(int iDevice) = 0;
    virtual void AcquireDevice(int iDevice, uint32_t iExtraFlags) = 0;
    virtual void ReleaseDevice(int iDevice) = 0;
    virtual void AcquireRecordDevice(int iDevice) = 0;
    virtual void ReleaseRecordDevice(int iDevice) = 0;
    // The mixer of one speaker pair of a card, playing on the card; pair 0's
    // has all the card's channels (one mixer for the whole output).
    virtual std::shared_ptr<TMixer> AcquireMixer(int iDevice, int iSpeakers) = 0;
    virtual void ReleaseMixer(int iDevice, int iSpeakers) = 0;
    // The mixer the card itself plays, while the card is acquired; raises otherwise.
    virtual std::shared_ptr<TMixer> GetDeviceMixer(int iDevice) = 0;
    // The capture of a recording device, running while the device is
    // acquired (one reader takes what arrives); raises otherwise.
    virtual std::shared_ptr<ISampleSource> GetRecordInput(int iDevice) = 0;
};

// A module's probe of its devices, run once on their first need: not before
// Open (Initialize), not after Close (Finalize), which waits for one under
// way. The thread that probes may call back into its module meanwhile: Run
// then returns at once.
class TDeviceProbe {
public:
    void Run(const std::function<void()>& iProbe);
    void Open();
    void Close();

private:
    // Held while the probe runs; taken before the module's own lock.
    std::recursive_mutex fMutex;
    bool fRunning = false;
    bool fOpen = false;
    std::atomic<bool> fDone{false};
};

// The first client of the instance that is a device manager.
TRef<IBassManager> GetBassManager(const TRef<IInstanceData>& iInstance);

// What holds for the whole sound layer, as the audio module reads it from the
// "General" section of the "bass" configuration at start-up. A value that is
// not there keeps the layer's own default.
struct TBassLibraryConfig {
    // Internet streams: milliseconds decoded ahead (and queued for each
    // listener), the part of that in percent gathered after connecting before
    // listeners hear it, and how long connecting and a read may take.
    std::optional<int> NetworkBuffer;
    std::optional<int> NetworkPreBuffer;
    std::optional<int> NetworkConnectionTimeout;
    std::optional<int> NetworkReadTimeout;
    // Milliseconds between two renderings of a sound card's mixer.
    std::optional<int> UpdatePeriod;
    // Read and kept; rendering and decoding run on threads of their own per
    // card and per stream, so there is no pool whose size it could set.
    std::optional<int> UpdateThreads;
    // Sent with every HTTP request of the layer; empty: the decoder's own.
    std::string UserAgent;
};
TBassLibraryConfig BassLibraryConfig();
void SetBassLibraryConfig(TBassLibraryConfig iConfig);

class TBaseAudioDevice : public TUpdateObject, public virtual IAudioDevice {
public:
    TAudioDeviceCapabilities GetCapabilities() override { return {}; }
    // Devices that play containers override this; the base raises kNotSupported.
    TRef<IMultiAudioSource> BuildMultiSource(const TRef<IPlaylistItem>& iItem,
                                             const TRef<IMultiPlaylist>& iItems, const TRegions& iRegions,
                                             bool iFailsafe) override;
    TRef<IMultiAudioSource> BuildMultiRegionSource(const TRef<IPlaylistItem>& iItem,
                                                   const TRef<IMultiPlaylist>& iItems,
                                                   bool iFailsafe) override;

protected:
    using TUpdateObject::TUpdateObject;
};

} // namespace korvandi
