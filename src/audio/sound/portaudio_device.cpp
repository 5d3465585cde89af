#include "audio/sound/portaudio_device.h"

#include <map>

#include <portaudio.h>

#include "audio/sound/sound_error.h"

namespace korvandi {

namespace {

constexpr const char* kPrefix = "PortAudio:";

std::string ErrorText(PaError iError) {
    return Pa_GetErrorText(iError);
}

} // namespace

// PortAudio counts its initialisations; each session is one of them.
struct TPortAudioDevice::TSession {
    TSession() {
        if (PaError error = Pa_Initialize(); error != paNoError)
            throw ESoundError("Cannot start PortAudio: " + ErrorText(error));
    }
    ~TSession() { Pa_Terminate(); }
    TSession(const TSession&) = delete;
    TSession& operator=(const TSession&) = delete;

    // Stable names of the outputs with PortAudio's present indexes. Equal
    // names within one host API are told apart by a count.
    std::vector<std::pair<TOutputDeviceInfo, PaDeviceIndex>> Outputs() const {
        std::vector<std::pair<TOutputDeviceInfo, PaDeviceIndex>> outputs;
        std::map<std::string, int> seen;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* device = Pa_GetDeviceInfo(i);
            if (!device || device->maxOutputChannels <= 0) continue;
            const PaHostApiInfo* api = Pa_GetHostApiInfo(device->hostApi);
            std::string name = std::string(kPrefix) + (api ? api->name : "?") + ":" + device->name;
            if (const int n = ++seen[name]; n > 1) name += " #" + std::to_string(n);
            outputs.push_back(
                {{name, device->maxOutputChannels, static_cast<int>(device->defaultSampleRate)}, i});
        }
        return outputs;
    }
};

struct TPortAudioDevice::TStream {
    PaStream* Stream = nullptr;
    ~TStream() {
        if (Stream) Pa_CloseStream(Stream);
    }

    // PortAudio's real-time thread: render, nothing else.
    static int Callback(const void*, void* oOutput, unsigned long iFrames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* iMixer) {
        static_cast<TMixer*>(iMixer)->Render(static_cast<float*>(oOutput), static_cast<int>(iFrames));
        return paContinue;
    }
};

std::vector<TOutputDeviceInfo> TPortAudioDevice::List() {
    TSession session;
    std::vector<TOutputDeviceInfo> list;
    for (auto& [info, index] : session.Outputs())
        list.push_back(info);
    return list;
}

TPortAudioDevice::TPortAudioDevice(const std::string& iName, TAudioFormat iFormat, int iBufferFrames)
    : fName(iName), fFormat(iFormat), fMixer(TMixer::Create(iFormat)), fSession(std::make_unique<TSession>()),
      fStream(std::make_unique<TStream>()) {
    PaDeviceIndex index = paNoDevice;
    for (auto& [info, i] : fSession->Outputs())
        if (info.Name == iName) index = i;
    if (index == paNoDevice) throw ESoundError("Audio device \"" + iName + "\" not found");

    PaStreamParameters output{};
    output.device = index;
    output.channelCount = iFormat.Channels;
    output.sampleFormat = paFloat32;
    output.suggestedLatency = Pa_GetDeviceInfo(index)->defaultLowOutputLatency;
    const PaError error = Pa_OpenStream(&fStream->Stream, nullptr, &output, iFormat.SampleRate,
                                        iBufferFrames > 0 ? static_cast<unsigned long>(iBufferFrames)
                                                          : paFramesPerBufferUnspecified,
                                        paNoFlag, &TStream::Callback, fMixer.get());
    if (error != paNoError) {
        fStream->Stream = nullptr;
        throw ESoundError("Cannot open \"" + iName + "\": " + ErrorText(error));
    }
    if (const PaStreamInfo* info = Pa_GetStreamInfo(fStream->Stream))
        fLatency = SecondsToFrames(info->outputLatency, iFormat.SampleRate);
    fMixer->SetLatency(fLatency);
}

TPortAudioDevice::~TPortAudioDevice() {
    Stop();
    fStream.reset(); // closed before the session ends
}

void TPortAudioDevice::Start() {
    if (Pa_IsStreamActive(fStream->Stream) == 1) return;
    if (PaError error = Pa_StartStream(fStream->Stream); error != paNoError)
        throw ESoundError("Cannot start \"" + fName + "\": " + ErrorText(error));
}

void TPortAudioDevice::Stop() {
    if (Pa_IsStreamStopped(fStream->Stream) == 0) Pa_StopStream(fStream->Stream);
}

bool TPortAudioDevice::IsRunning() const {
    return Pa_IsStreamActive(fStream->Stream) == 1;
}

} // namespace korvandi
