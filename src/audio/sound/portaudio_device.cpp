#include "audio/sound/portaudio_device.h"

#include <map>

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <cstdio>

#include "audio/sound/portaudio_session.h"
#include "audio/sound/render_time.h"
#include "audio/sound/sound_error.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

constexpr const char* kPrefix = "PortAudio:";

std::string ErrorText(PaError iError) {
    return Pa_GetErrorText(iError);
}

// PortAudio's error, and its cause as the audio layer tells causes.
ESoundError PortAudioError(const std::string& iWhat, PaError iError) {
    return ESoundError(iWhat + ErrorText(iError), PortAudioCause(iError));
}

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}
void JackToStandardError(const char* iMessage) {
    std::fprintf(stderr, "%s\n", iMessage);
}

// Probing the host APIs makes ALSA and JACK report every card and server
// they cannot reach on standard error; on a machine without them that is
// dozens of lines at every start. Probing failures show in the device list
// instead, so their reports are dropped while probing, and only then.
class TQuietProbing {
public:
    TQuietProbing() {
        snd_lib_error_set_handler(QuietAlsa);
        jack_set_error_function(QuietJack);
        jack_set_info_function(QuietJack);
    }
    ~TQuietProbing() {
        snd_lib_error_set_handler(nullptr);
        jack_set_error_function(JackToStandardError);
        jack_set_info_function(QuietJack);
    }
};

} // namespace

TSoundErrorCode PortAudioCause(int iError) {
    switch (iError) {
    case paInsufficientMemory:
        return secMemory;
    case paInvalidDevice:
        return secDevice;
    case paInvalidSampleRate:
        return secFrequency;
    case paInvalidChannelCount:
        return secSpeaker;
    case paSampleFormatNotSupported:
        return secFormat;
    case paNotInitialized:
        return secInit;
    default:
        return secDriver;
    }
}

TPortAudioSession::TPortAudioSession() {
    TQuietProbing quiet;
    if (PaError error = Pa_Initialize(); error != paNoError)
        throw PortAudioError("Cannot start PortAudio: ", error);
}

TPortAudioSession::~TPortAudioSession() {
    Pa_Terminate();
}

std::vector<std::pair<TOutputDeviceInfo, int>> TPortAudioSession::Devices(bool iInputs) const {
    std::vector<std::pair<TOutputDeviceInfo, int>> devices;
    std::map<std::string, int> seen;
    const PaDeviceIndex count = Pa_GetDeviceCount();
    const PaDeviceIndex standard = iInputs ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    for (PaDeviceIndex i = 0; i < count; ++i) {
        const PaDeviceInfo* device = Pa_GetDeviceInfo(i);
        const int channels = !device ? 0 : iInputs ? device->maxInputChannels : device->maxOutputChannels;
        if (channels <= 0) continue;
        const PaHostApiInfo* api = Pa_GetHostApiInfo(device->hostApi);
        std::string name = std::string(kPrefix) + (api ? api->name : "?") + ":" + device->name;
        if (const int n = ++seen[name]; n > 1) name += " #" + std::to_string(n);
        devices.push_back({{name, channels, static_cast<int>(device->defaultSampleRate), i == standard}, i});
    }
    return devices;
}

int TPortAudioSession::Find(const std::string& iName, bool iInputs) const {
    for (auto& [info, index] : Devices(iInputs))
        if (info.Name == iName) return index;
    throw ESoundError("Audio device \"" + iName + "\" not found", secDevice);
}

void TPortAudioSession::Start(void* iStream, const std::string& iName) {
    if (Pa_IsStreamActive(iStream) == 1) return;
    if (PaError error = Pa_StartStream(iStream); error != paNoError)
        throw PortAudioError("Cannot start \"" + iName + "\": ", error);
}

void TPortAudioSession::Stop(void* iStream) {
    if (Pa_IsStreamStopped(iStream) == 0) Pa_StopStream(iStream);
}

bool TPortAudioSession::IsRunning(void* iStream) {
    return Pa_IsStreamActive(iStream) == 1;
}

// PortAudio counts its initialisations; each session is one of them.
struct TPortAudioDevice::TSession : TPortAudioSession {};

struct TPortAudioDevice::TStream {
    PaStream* Stream = nullptr;
    ~TStream() {
        if (Stream) Pa_CloseStream(Stream);
    }

    // PortAudio's real-time thread: render, nothing else.
    static int Callback(const void*, void* oOutput, unsigned long iFrames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* iMixer) {
        // The block is dated by the process clock (the system clock's
        // CLOCK_MONOTONIC, which does not lock), not by PortAudio's own
        // stream time, so schedulers share its time base.
        render::TReadTimeScope time(MicroTickCount());
        static_cast<TMixer*>(iMixer)->Render(static_cast<float*>(oOutput), static_cast<int>(iFrames));
        return paContinue;
    }
};

std::vector<TOutputDeviceInfo> TPortAudioDevice::List() {
    TSession session;
    std::vector<TOutputDeviceInfo> list;
    for (auto& [info, index] : session.Devices(false))
        list.push_back(info);
    return list;
}

TOutputDeviceFacts TPortAudioDevice::Describe(const std::string& iName) {
    TSession session;
    const PaDeviceIndex index = session.Find(iName, false);
    const PaDeviceInfo* device = Pa_GetDeviceInfo(index);
    TOutputDeviceFacts facts;
    if (!device) return facts;
    if (const PaHostApiInfo* api = Pa_GetHostApiInfo(device->hostApi)) facts.HostApi = api->name;
    facts.Channels = device->maxOutputChannels;
    facts.DefaultSampleRate = static_cast<int>(device->defaultSampleRate);
    facts.LowLatency = device->defaultLowOutputLatency;
    facts.HighLatency = device->defaultHighOutputLatency;
    facts.Default = index == Pa_GetDefaultOutputDevice();
    return facts;
}

TPortAudioDevice::TPortAudioDevice(const std::string& iName, TAudioFormat iFormat, int iBufferFrames)
    : fName(iName), fSession(std::make_unique<TSession>()), fFormat(iFormat),
      fStream(std::make_unique<TStream>()) {
    const PaDeviceIndex index = fSession->Find(iName, false);
    const PaDeviceInfo* device = Pa_GetDeviceInfo(index);

    PaStreamParameters output{};
    output.device = index;
    output.channelCount = iFormat.Channels;
    output.sampleFormat = paFloat32;
    output.suggestedLatency = device->defaultLowOutputLatency;
    // A device that does not take the rate asked for plays at its own: a
    // JACK server's clients all run at the server's rate, and a card may
    // know only a few. The mixer then runs at that rate, and the sources
    // played in it decode (and resample) to it.
    const int own = static_cast<int>(device->defaultSampleRate);
    if (own > 0 && own != fFormat.SampleRate &&
        Pa_IsFormatSupported(nullptr, &output, fFormat.SampleRate) != paFormatIsSupported &&
        Pa_IsFormatSupported(nullptr, &output, own) == paFormatIsSupported)
        fFormat.SampleRate = own;
    fMixer = TMixer::Create(fFormat);

    const PaError error = Pa_OpenStream(&fStream->Stream, nullptr, &output, fFormat.SampleRate,
                                        iBufferFrames > 0 ? static_cast<unsigned long>(iBufferFrames)
                                                          : paFramesPerBufferUnspecified,
                                        paNoFlag, &TStream::Callback, fMixer.get());
    if (error != paNoError) {
        fStream->Stream = nullptr;
        throw PortAudioError("Cannot open \"" + iName + "\": ", error);
    }
    if (const PaStreamInfo* info = Pa_GetStreamInfo(fStream->Stream))
        fLatency = SecondsToFrames(info->outputLatency, fFormat.SampleRate);
    fMixer->SetLatency(fLatency);
}

TPortAudioDevice::~TPortAudioDevice() {
    Stop();
    fStream.reset(); // closed before the session ends
}

void TPortAudioDevice::Start() {
    TPortAudioSession::Start(fStream->Stream, fName);
}

void TPortAudioDevice::Stop() {
    TPortAudioSession::Stop(fStream->Stream);
}

bool TPortAudioDevice::IsRunning() const {
    return TPortAudioSession::IsRunning(fStream->Stream);
}

} // namespace korvandi
