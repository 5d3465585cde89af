#pragma once

// Decodes audio files and caller-supplied byte streams into float frames at a
// chosen sample rate, on the calling thread (FFmpeg underneath, kept out of
// this header). Seeking is frame accurate: after Seek(f) the next frame read
// is frame f of the output. TDecodingStream runs one ahead on a thread of its
// own for playing; analysis uses a decoder directly.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "audio/sound/byte_reader.h"
#include "audio/sound/sound_types.h"

namespace korvandi {

// What an internet stream tells about itself: the station's name (from the
// ICY headers) and the title now playing (ICY StreamTitle, or the Vorbis
// comments of a new Ogg stream: "artist - title").
struct TStreamMetadata {
    std::string StationName;
    std::string Title;

    friend bool operator==(const TStreamMetadata&, const TStreamMetadata&) = default;
};

using TMetadataCallback = std::function<void(const TStreamMetadata&)>;

// Why a file or stream of no bytes is refused.
inline constexpr const char* kEmptyFileText = "the file is empty";

struct TDecoderOptions {
    // Output sample rate; 0 keeps the source's.
    int SampleRate = 0;
    // Output channel count; 0 keeps the source's (sources with more channels
    // than a mixer carries are mixed down to stereo).
    int Channels = 0;
    // URLs: how long connecting and opening may take, and how long a read may
    // wait for data, before the decoder gives up (milliseconds of the
    // platform clock).
    uint64_t ConnectTimeoutMs = 10000;
    uint64_t StallTimeoutMs = 10000;
    // URLs: the HTTP user agent; empty: "Korvandi".
    std::string UserAgent = {};
    // Once set (by any thread), a blocked open or read ends at once, as with
    // Abort: lets an owner that goes away stop a connection still being made.
    const std::atomic<bool>* Cancel = nullptr;
    // Called on the decoding thread when the stream's title changes, and once
    // after opening when it has a name or title.
    TMetadataCallback OnMetadata = nullptr;
};

class TDecoder {
public:
    // Raise ESoundError with a text naming the file and the cause when it
    // cannot be opened (the system's reason, or kNotARegularFile) or holds
    // no decodable audio (kEmptyFileText, corrupt, not audio).
    static std::unique_ptr<TDecoder> OpenFile(const std::string& iFileName, TDecoderOptions iOptions = {});
    // An http or https URL (a file behind it or a live stream with ICY
    // metadata). Raise ESoundError when it cannot be reached within the
    // connect time-out or holds no decodable audio.
    static std::unique_ptr<TDecoder> OpenUrl(const std::string& iUrl, TDecoderOptions iOptions = {});
    // iName only names the stream in error texts.
    static std::unique_ptr<TDecoder> OpenReader(std::shared_ptr<IByteReader> iReader,
                                                const std::string& iName, TDecoderOptions iOptions = {});
    // iFrames frames of silence in iFormat, generated rather than decoded: a
    // silence stream holds nothing but zeros, so converting its frames to
    // another rate would only cost time. iSourceFormat is what SourceFormat
    // tells; iName only names it.
    static std::unique_ptr<TDecoder> OpenSilence(TFrames iFrames, TAudioFormat iFormat,
                                                 TAudioFormat iSourceFormat, const std::string& iName);
    ~TDecoder();
    TDecoder(const TDecoder&) = delete;
    TDecoder& operator=(const TDecoder&) = delete;

    // The output format.
    TAudioFormat Format() const;
    // The source's own sample rate and channel count.
    TAudioFormat SourceFormat() const;
    // In output frames; kNoFrame when the source does not tell. Exact from
    // the start for lossless files and for MP3s with an encoder's info tag
    // (without its delay and padding); otherwise an estimate, corrected to the
    // frames really found once decoding reaches the end.
    TFrames Length() const;
    bool CanSeek() const;

    // Up to iFrames interleaved frames; fewer only at the end (or after a read
    // failure, see Error).
    int Read(float* oSamples, int iFrames);
    // False when the source cannot seek. A frame past the end leaves the
    // decoder at its end.
    bool Seek(TFrames iFrame);
    // The output frame the next Read starts at.
    TFrames Position() const;
    // Why decoding stopped early; empty when it did not. A stalled stream
    // reads as ended with an error that says so.
    std::string Error() const;
    const std::string& Name() const;
    // The latest metadata of an internet stream (empty for files).
    TStreamMetadata Metadata() const;
    // Any thread: ends a blocked open, read or seek at once; later reads end.
    void Abort();

private:
    struct TImpl;
    explicit TDecoder(std::unique_ptr<TImpl> iImpl);
    std::unique_ptr<TImpl> fImpl;
};

// What the decoders of internet streams of the process took from the network
// so far: connections begun, the bytes of the streams (without the ICY
// metadata between them), and connections the server refused or ended (or
// that failed), each once.
struct TNetworkReadCount {
    uint64_t Connections = 0;
    uint64_t Bytes = 0;
    uint64_t Ends = 0;
};
TNetworkReadCount NetworkReadCount();
// Waits in real time, woken by each change, until iDone holds for the count;
// false once iLimit has passed. For tests that talk to a real server: once
// the program has what the server sent, what it does with it is its own.
bool WaitForNetworkReads(const std::function<bool(const TNetworkReadCount&)>& iDone,
                         std::chrono::milliseconds iLimit);

} // namespace korvandi
