/*
 * Captures from a named PortAudio input and offers the sound as a source. The real-time callback
 * pushes samples into a ring and Read pops them on the reader's side, so neither waits for the
 * other. Both move whole frames only, which keeps the interleaved channels aligned. The
 * constructor opens the stream without starting it; samples flow once Start is called.
 */
#include "audio/sound/portaudio_input.h"

#include <algorithm>

#include <portaudio.h>

#include "audio/sound/portaudio_session.h"
#include "audio/sound/sound_error.h"

namespace korvandi {

struct TPortAudioInput::TSession : TPortAudioSession {};

struct TPortAudioInput::TStream {
    PaStream* Stream = nullptr;
    ~TStream() {
        if (Stream) Pa_CloseStream(Stream);
    }

    // PortAudio's real-time thread: copy, nothing else.
    static int Callback(const void* iInput, void*, unsigned long iFrames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* iSelf) {
        auto* self = static_cast<TPortAudioInput*>(iSelf);
        // Without input data the block is skipped: nothing is queued and nothing counts as
        // dropped.
        if (!iInput) return paContinue;
        const size_t channels = static_cast<size_t>(self->fFormat.Channels);
        const size_t samples = static_cast<size_t>(iFrames) * channels;
        // Rounded down to whole frames: a stereo block of 512 frames holds 1024 samples, and with
        // 1001 free, 1000 go in and 12 frames are dropped.
        const size_t fits = std::min(samples, self->fRing.Free() / channels * channels);
        self->fRing.PushSome(static_cast<const float*>(iInput), fits);
        // Relaxed: a statistic.
        if (fits < samples)
            self->fDropped.fetch_add(static_cast<TFrames>((samples - fits) / channels),
                                     std::memory_order_relaxed);
        return paContinue;
    }
};

std::vector<TOutputDeviceInfo> TPortAudioInput::List() {
    TPortAudioSession session;
    std::vector<TOutputDeviceInfo> list;
    for (auto& [info, index] : session.Devices(true))
        list.push_back(info);
    return list;
}

TPortAudioInput::TPortAudioInput(const std::string& iName, TAudioFormat iFormat, int iBufferFrames,
                                 TFrames iCapacity)
    : fName(iName), fFormat(iFormat),
      fRing(static_cast<size_t>(iCapacity > 0 ? iCapacity : std::max(iFormat.SampleRate, 1)) *
            static_cast<size_t>(std::clamp(iFormat.Channels, 1, kMaxChannels))),
      fSession(std::make_unique<TSession>()), fStream(std::make_unique<TStream>()) {
    // The initialiser list has sized the ring by now, so it clamps rate and channels itself; only
    // here are bad values refused. At 48000 Hz stereo a capacity of 0 gives 96000 samples.
    if (iFormat.SampleRate <= 0 || iFormat.Channels < 1 || iFormat.Channels > kMaxChannels)
        throw ESoundError("Invalid input format for \"" + iName + "\"", secFormat);
    const PaDeviceIndex index = fSession->Find(iName, true);
    PaStreamParameters input{};
    input.device = index;
    input.channelCount = iFormat.Channels;
    input.sampleFormat = paFloat32;
    input.suggestedLatency = Pa_GetDeviceInfo(index)->defaultLowInputLatency;
    const PaError error = Pa_OpenStream(&fStream->Stream, &input, nullptr, iFormat.SampleRate,
                                        iBufferFrames > 0 ? static_cast<unsigned long>(iBufferFrames)
                                                          : paFramesPerBufferUnspecified,
                                        paNoFlag, &TStream::Callback, this);
    if (error != paNoError) {
        // The throw destroys fStream, whose destructor closes any non-null stream; null keeps it
        // from closing one that never opened.
        fStream->Stream = nullptr;
        throw ESoundError("Cannot open \"" + iName + "\": " + Pa_GetErrorText(error), PortAudioCause(error));
    }
    if (const PaStreamInfo* info = Pa_GetStreamInfo(fStream->Stream))
        fLatency = SecondsToFrames(info->inputLatency, iFormat.SampleRate);
}

TPortAudioInput::~TPortAudioInput() {
    Stop();
    fStream.reset(); // closed before the session ends
}

void TPortAudioInput::Start() {
    TPortAudioSession::Start(fStream->Stream, fName);
}

void TPortAudioInput::Stop() {
    TPortAudioSession::Stop(fStream->Stream);
}

bool TPortAudioInput::IsRunning() const {
    return TPortAudioSession::IsRunning(fStream->Stream);
}

TReadResult TPortAudioInput::Read(float* oSamples, int iFrames) {
    const size_t channels = static_cast<size_t>(fFormat.Channels);
    const size_t frames = std::min(static_cast<size_t>(iFrames), fRing.Available() / channels);
    fRing.PopSome(oSamples, frames * channels);
    // Ended stays false even for 0 frames: an empty ring means nothing has arrived yet, not that
    // the input is over.
    return {static_cast<int>(frames), false};
}

} // namespace korvandi
