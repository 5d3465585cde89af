#include "audio/sound/decoder.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <numeric>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/sound/audio_file_header.h"
#include "audio/sound/sound_error.h"
#include "audio/sound/stream_title.h"
#include "core/base/regular_file.h"
#include "core/base/text.h"
#include "platform/clock.h"

namespace korvandi {

namespace {

constexpr int kIOBufferSize = 64 * 1024;
constexpr int kMaxInputPlanes = 64;

std::string AvErrorText(int iCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(iCode, text, sizeof(text));
    return text;
}

// The containers of the audio files and streams we play. Others are refused:
// playlists and concatenations (hls, concat...) would make FFmpeg open further
// files or URLs named inside a file.
constexpr const char* kFormats = "wav,w64,mp3,ogg,flac,mov,mp4,m4a,3gp,3g2,mj2,aac,asf,aiff,matroska,webm,"
                                 "wv,ape,mpc,mpc8,ac3,eac3,caf,au,dts,truehd,amr,tta";
// The protocols an internet stream may use; files only the file protocol.
constexpr const char* kNetworkProtocols = "http,https,tcp,tls";
constexpr const char* kFileProtocols = "file";

// The largest single block FFmpeg may allocate. Its demuxers allocate what a
// header claims before they read it (a RIFF INFO text, a tag, an index); no
// audio file we play needs a block this large, the index of a day-long MP4
// about 100 MB.
constexpr size_t kMaxFFmpegAllocation = size_t{256} << 20;

// FFmpeg would write its own complaints to standard error; ours are the
// exceptions and the decoder's error text. Its allocations are bounded.
void SetUpFFmpeg() {
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxFFmpegAllocation);
    });
}

// What the decoders of internet streams took from the network, for tests
// that wait until the program has what a server sent.
struct TNetworkReads {
    std::mutex Mutex;
    std::condition_variable Changed;
    TNetworkReadCount Count;

    void Add(uint64_t TNetworkReadCount::*iField, uint64_t iAmount) {
        std::lock_guard lock(Mutex);
        Count.*iField += iAmount;
        Changed.notify_all();
    }
};

TNetworkReads& NetworkReads() {
    // Never destroyed: decoders may read while the process ends.
    static TNetworkReads* reads = new TNetworkReads;
    return *reads;
}

} // namespace

TNetworkReadCount NetworkReadCount() {
    TNetworkReads& reads = NetworkReads();
    std::lock_guard lock(reads.Mutex);
    return reads.Count;
}

bool WaitForNetworkReads(const std::function<bool(const TNetworkReadCount&)>& iDone,
                         std::chrono::milliseconds iLimit) {
    TNetworkReads& reads = NetworkReads();
    std::unique_lock lock(reads.Mutex);
    return reads.Changed.wait_for(lock, iLimit, [&] { return iDone(reads.Count); });
}

struct TDecoder::TImpl {
    std::string Name;
    std::shared_ptr<IByteReader> Reader;
    int64_t ReaderPosition = 0;

    AVFormatContext* Format = nullptr;
    AVIOContext* IO = nullptr;
    AVCodecContext* Codec = nullptr;
    SwrContext* Resampler = nullptr;
    AVPacket* Packet = nullptr;
    AVFrame* Frame = nullptr;
    AVStream* Stream = nullptr;
    TAudioFormat Out;
    TAudioFormat Source;
    TFrames LengthFrames = kNoFrame;
    int64_t SeekPreroll = 0; // input frames
    // Silence made here (OpenSilence): nothing to decode.
    bool Generated = false;

    // Converted frames not read yet; PendingStart counts frames already taken.
    std::vector<float> Pending;
    size_t PendingStart = 0;
    // Output frame index of the first pending frame.
    TFrames PendingPosition = 0;
    // Frames of silence to give before the pending ones (a seek that landed
    // after its target).
    TFrames Silence = 0;
    TFrames Position = 0;
    // After a seek: the aligned input frame decoding restarts from, whether the
    // first decoded frame has yet to tell its time, and input frames to drop.
    int64_t SeekInput = 0;
    bool NeedTimestamp = false;
    int64_t InputSkip = 0;
    // Input frames fed to the resampler since it (re)started, and the frames
    // it gave for them.
    int64_t ResampledIn = 0;
    int64_t ResampledOut = 0;
    bool DemuxEnded = false;
    bool Exhausted = false;
    // Damaged frames skipped one after another; past the limit the data ends.
    static constexpr int kMaxInvalidInARow = 8;
    // The sample format the resampler takes.
    int InputFormat = AV_SAMPLE_FMT_NONE;
    int InvalidInARow = 0;
    std::string Error;

    // Interruption: Abort, and the deadline of the present open or read
    // (0: none), in ticks of the platform clock.
    std::atomic<bool> Aborted{false};
    const std::atomic<bool>* Cancel = nullptr;
    uint64_t Deadline = 0;
    bool TimedOut = false;
    // Internet streams: the connection (FFmpeg's, read through IO), and
    // whether the server ended it or a read failed.
    bool Network = false;
    AVIOContext* Connection = nullptr;
    bool ConnectionEnded = false;
    uint64_t StallTimeoutMs = 0;
    TMetadataCallback OnMetadata;
    TStreamMetadata Metadata;
    std::string IcyPacket; // the last ICY metadata packet seen

    bool IsAborted() const {
        // Relaxed: flags on their own.
        return Aborted.load(std::memory_order_relaxed) || (Cancel && Cancel->load(std::memory_order_relaxed));
    }

    static int Interrupt(void* iOpaque) {
        auto* self = static_cast<TImpl*>(iOpaque);
        // Relaxed: a flag on its own.
        if (self->IsAborted()) return 1;
        if (self->Deadline != 0 && Clock().Ticks() >= self->Deadline) {
            self->TimedOut = true;
            return 1;
        }
        return 0;
    }

    // Reads the next packet within the stall time-out.
    int ReadPacket() {
        if (Network) Deadline = Clock().Ticks() + StallTimeoutMs;
        const int ret = av_read_frame(Format, Packet);
        Deadline = 0;
        if (Network && ret >= 0) CheckMetadata();
        return ret;
    }

    std::string ReadIcy(const char* iOption) const {
        uint8_t* value = nullptr;
        if (!Connection || av_opt_get(Connection, iOption, AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value)
            return {};
        std::string text(reinterpret_cast<const char*>(value));
        av_free(value);
        return text;
    }

    void ReadStationName() {
        const std::string headers = ReadIcy("icy_metadata_headers");
        for (size_t at = 0; at < headers.size();) {
            size_t end = headers.find('\n', at);
            if (end == std::string::npos) end = headers.size();
            std::string_view line(headers.data() + at, end - at);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            constexpr std::string_view kName = "icy-name:";
            if (line.size() >= kName.size() && StartsTextIgnoreCase(line, kName)) {
                line.remove_prefix(kName.size());
                while (!line.empty() && line.front() == ' ')
                    line.remove_prefix(1);
                Metadata.StationName = IcyText(line);
            }
            at = end + 1;
        }
    }

    // A new ICY packet, or new Vorbis comments of a chained Ogg stream.
    void CheckMetadata() {
        bool changed = false;
        std::string packet = ReadIcy("icy_metadata_packet");
        if (packet != IcyPacket) {
            IcyPacket = std::move(packet);
            std::string title;
            if (ParseStreamTitle(IcyPacket, title) && title != Metadata.Title) {
                Metadata.Title = std::move(title);
                changed = true;
            }
        }
        if ((Stream->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED) ||
            (Format->event_flags & AVFMT_EVENT_FLAG_METADATA_UPDATED)) {
            Stream->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
            Format->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
            if (std::string title = CommentTitle(); !title.empty() && title != Metadata.Title) {
                Metadata.Title = std::move(title);
                changed = true;
            }
        }
        if (changed) Notify();
    }

    std::string CommentTitle() const {
        auto tag = [this](const char* iKey) -> std::string {
            const AVDictionaryEntry* entry = av_dict_get(Stream->metadata, iKey, nullptr, 0);
            if (!entry) entry = av_dict_get(Format->metadata, iKey, nullptr, 0);
            return entry ? entry->value : "";
        };
        const std::string title = tag("title");
        const std::string artist = tag("artist");
        if (artist.empty()) return title;
        return title.empty() ? artist : artist + " - " + title;
    }

    void Notify() {
        if (!OnMetadata) return;
        try {
            OnMetadata(Metadata);
        } catch (...) {
            // A listener's failure is its own; decoding goes on.
        }
    }

    std::string InterruptedText() const {
        if (IsAborted()) return "aborted";
        return TimedOut ? "timed out" : "";
    }

    ~TImpl() {
        av_frame_free(&Frame);
        av_packet_free(&Packet);
        swr_free(&Resampler);
        avcodec_free_context(&Codec);
        avformat_close_input(&Format);
        if (IO) {
            av_freep(&IO->buffer);
            avio_context_free(&IO);
        }
        avio_closep(&Connection);
    }

    // The cause of FFmpeg's error code; iDefault for one that does not tell.
    TSoundErrorCode Cause(int iCode, TSoundErrorCode iDefault) const {
        switch (iCode) {
        case AVERROR(ENOMEM):
            return secMemory;
        case AVERROR(ENOENT):
        case AVERROR(EACCES):
        case AVERROR(EPERM):
        case AVERROR(EISDIR):
        case AVERROR_PROTOCOL_NOT_FOUND:
        // A server that answers with an error.
        case AVERROR_HTTP_BAD_REQUEST:
        case AVERROR_HTTP_UNAUTHORIZED:
        case AVERROR_HTTP_FORBIDDEN:
        case AVERROR_HTTP_NOT_FOUND:
        case AVERROR_HTTP_OTHER_4XX:
        case AVERROR_HTTP_SERVER_ERROR:
            return secFileOpen;
        case AVERROR(ETIMEDOUT):
            return secTimeout;
        case AVERROR_INVALIDDATA:
        case AVERROR_DEMUXER_NOT_FOUND:
        case AVERROR_EOF:
        case AVERROR(EINVAL): // nothing in the file to tell its format
            return secFileFormat;
        case AVERROR_DECODER_NOT_FOUND:
            return secCodec;
        default:
            // A server that refuses or cannot be reached.
            return Network ? secNoInternet : iDefault;
        }
    }

    [[noreturn]] void Fail(const std::string& iWhat, int iCode, TSoundErrorCode iDefault) {
        throw ESoundError(iWhat + " \"" + Name + "\": " + AvErrorText(iCode), Cause(iCode, iDefault));
    }

    // An open or read cut short by Abort or a time-out.
    [[noreturn]] void FailInterrupted(const std::string& iWhat, const std::string& iWhy) {
        throw ESoundError(iWhat + " \"" + Name + "\": " + iWhy,
                          TimedOut && !IsAborted() ? secTimeout : secNotAvailable);
    }

    static int ReadPacket(void* iOpaque, uint8_t* oBuffer, int iSize) {
        auto* self = static_cast<TImpl*>(iOpaque);
        try {
            const int64_t got = self->Reader->Read(oBuffer, iSize);
            if (got < 0) return AVERROR(EIO);
            if (got == 0) return AVERROR_EOF;
            self->ReaderPosition += got;
            return static_cast<int>(got);
        } catch (...) {
            return AVERROR(EIO); // nothing may unwind through FFmpeg's C frames
        }
    }

    // The reads of an internet stream: the thread waits for the server
    // outside the program until the read returns, or until the present
    // deadline, at which FFmpeg's look at the clock ends it.
    static int ReadConnection(void* iOpaque, uint8_t* oBuffer, int iSize) {
        auto* self = static_cast<TImpl*>(iOpaque);
        int got;
        {
            TTimedOutsideWait wait(self->Deadline != 0 ? self->Deadline : kNoDeadline);
            got = avio_read_partial(self->Connection, oBuffer, iSize);
        }
        self->Counted(got);
        return got;
    }

    static int64_t SeekConnection(void* iOpaque, int64_t iOffset, int iWhence) {
        auto* self = static_cast<TImpl*>(iOpaque);
        if (iWhence & AVSEEK_SIZE) return avio_size(self->Connection);
        // A seek over HTTP is a new request.
        TTimedOutsideWait wait(self->Deadline != 0 ? self->Deadline : kNoDeadline);
        return avio_seek(self->Connection, iOffset, iWhence & ~AVSEEK_FORCE);
    }

    // The statistic of a read, or of a connection the server refused: an end
    // counts once, and only when the server ended it, not a deadline or Abort.
    void Counted(int iResult) {
        if (iResult > 0) {
            NetworkReads().Add(&TNetworkReadCount::Bytes, static_cast<uint64_t>(iResult));
        } else if (!ConnectionEnded && iResult != AVERROR_EXIT) {
            ConnectionEnded = true;
            NetworkReads().Add(&TNetworkReadCount::Ends, 1);
        }
    }

    // Connects within the deadline and reads the stream through IO.
    int Connect(const char* iUrl, const TDecoderOptions& iOptions) {
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", kNetworkProtocols, 0);
        av_dict_set(&options, "icy", "1", 0);
        av_dict_set(&options, "user_agent",
                    iOptions.UserAgent.empty() ? "Korvandi" : iOptions.UserAgent.c_str(), 0);
        NetworkReads().Add(&TNetworkReadCount::Connections, 1);
        int ret;
        {
            TTimedOutsideWait wait(Deadline);
            ret = avio_open2(&Connection, iUrl, AVIO_FLAG_READ, &Format->interrupt_callback, &options);
        }
        av_dict_free(&options);
        if (ret < 0) {
            Counted(ret);
            return ret;
        }
        auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
        if (!buffer) throw std::bad_alloc();
        IO = avio_alloc_context(buffer, kIOBufferSize, 0, this, &TImpl::ReadConnection, nullptr,
                                &TImpl::SeekConnection);
        if (!IO) {
            av_free(buffer);
            throw std::bad_alloc();
        }
        IO->seekable = Connection->seekable;
        Format->pb = IO;
        Format->flags |= AVFMT_FLAG_CUSTOM_IO;
        return 0;
    }

    static int64_t SeekPacket(void* iOpaque, int64_t iOffset, int iWhence) {
        auto* self = static_cast<TImpl*>(iOpaque);
        try {
            const int64_t size = self->Reader->Size();
            if (iWhence & AVSEEK_SIZE) return size >= 0 ? size : AVERROR(ENOSYS);
            int64_t target;
            switch (iWhence & ~AVSEEK_FORCE) {
            case SEEK_SET:
                target = iOffset;
                break;
            case SEEK_CUR:
                target = self->ReaderPosition + iOffset;
                break;
            case SEEK_END:
                if (size < 0) return AVERROR(ENOSYS);
                target = size + iOffset;
                break;
            default:
                return AVERROR(EINVAL);
            }
            if (target < 0 || !self->Reader->Seek(target)) return AVERROR(EIO);
            self->ReaderPosition = target;
            return target;
        } catch (...) {
            return AVERROR(EIO);
        }
    }

    // Refuses a file whose header claims more than the file holds before the
    // demuxer allocates from the claim. A file or reader whose size is not
    // known is bounded by FFmpeg's allocation limit alone.
    void CheckChunkSizes(const char* iFileName) {
        std::string why;
        if (iFileName) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(iFileName, error)) return; // never a FIFO's open
            std::ifstream file(iFileName, std::ios::binary);
            const auto size = static_cast<int64_t>(std::filesystem::file_size(iFileName, error));
            if (!file || error) return; // FFmpeg's open tells why
            if (size == 0) throw ESoundError("Cannot open \"" + Name + "\": " + kEmptyFileText, secFileFormat);
            why = OversizedChunk(
                [&](int64_t iOffset, uint8_t* oBuffer, size_t iCount) {
                    file.seekg(iOffset);
                    return static_cast<bool>(file.read(reinterpret_cast<char*>(oBuffer), iCount));
                },
                size);
        } else if (Reader && Reader->Size() >= 0) {
            if (Reader->Size() == 0)
                throw ESoundError("Cannot open \"" + Name + "\": " + kEmptyFileText, secFileFormat);
            why = OversizedChunk(
                [&](int64_t iOffset, uint8_t* oBuffer, size_t iCount) {
                    try {
                        if (!Reader->Seek(iOffset)) return false;
                        for (size_t got = 0; got < iCount;) {
                            const int64_t read = Reader->Read(oBuffer + got, static_cast<int64_t>(iCount - got));
                            if (read <= 0) return false;
                            got += static_cast<size_t>(read);
                        }
                        return true;
                    } catch (...) {
                        return false;
                    }
                },
                Reader->Size());
            if (!Reader->Seek(0)) throw ESoundError("Cannot open \"" + Name + "\": cannot seek", secFileOpen);
            ReaderPosition = 0;
        }
        if (!why.empty()) throw ESoundError("Cannot open \"" + Name + "\": " + why, secFileFormat);
    }

    void Open(const char* iUrl, const TDecoderOptions& iOptions) {
        SetUpFFmpeg();
        if (!Network) CheckChunkSizes(iUrl);
        if (!Format && !(Format = avformat_alloc_context())) throw std::bad_alloc();
        Format->interrupt_callback = {&TImpl::Interrupt, this};
        Cancel = iOptions.Cancel;
        OnMetadata = iOptions.OnMetadata;
        StallTimeoutMs = iOptions.StallTimeoutMs;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", kFormats, 0);
        if (Network) {
            // A live stream starts playing after a second of analysis, not five.
            av_dict_set(&options, "analyzeduration", "1000000", 0);
        } else if (iUrl) {
            av_dict_set(&options, "protocol_whitelist", kFileProtocols, 0);
        }
        Deadline = Network ? Clock().Ticks() + iOptions.ConnectTimeoutMs : 0;
        int ret = 0;
        try {
            if (Network) ret = Connect(iUrl, iOptions);
        } catch (...) {
            av_dict_free(&options);
            throw;
        }
        const bool connected = ret >= 0;
        if (connected) ret = avformat_open_input(&Format, iUrl, nullptr, &options);
        av_dict_free(&options);
        if (ret < 0) {
            if (connected) Format = nullptr; // freed by FFmpeg on failure
            if (const std::string why = InterruptedText(); !why.empty()) FailInterrupted("Cannot open", why);
            Fail("Cannot open", ret, secFileOpen);
        }
        ret = avformat_find_stream_info(Format, nullptr);
        Deadline = 0;
        if (ret < 0) {
            if (const std::string why = InterruptedText(); !why.empty()) FailInterrupted("Cannot read", why);
            Fail("Cannot read", ret, secFileFormat);
        }
        const int index = av_find_best_stream(Format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (index < 0) throw ESoundError("No audio in \"" + Name + "\"", secFileFormat);
        Stream = Format->streams[index];
        const AVCodec* decoder = avcodec_find_decoder(Stream->codecpar->codec_id);
        if (!decoder) throw ESoundError("No decoder for the audio of \"" + Name + "\"", secCodec);
        Codec = avcodec_alloc_context3(decoder);
        if (!Codec) throw std::bad_alloc();
        if ((ret = avcodec_parameters_to_context(Codec, Stream->codecpar)) < 0)
            Fail("Cannot decode", ret, secCodec);
        Codec->pkt_timebase = Stream->time_base;
        if ((ret = avcodec_open2(Codec, decoder, nullptr)) < 0) Fail("Cannot decode", ret, secCodec);
        if (Codec->sample_rate <= 0 || Codec->ch_layout.nb_channels <= 0)
            throw ESoundError("Cannot decode \"" + Name + "\": no sample rate or channel count", secFormat);

        Source = {Codec->sample_rate, Codec->ch_layout.nb_channels};
        // Codecs whose frames overlap (MP3, AAC, Vorbis...) decode the first
        // frames after a jump wrongly, and a resampler needs its filter's
        // history: 200 ms decoded and dropped before a seek target cover both.
        // Only plain PCM at the output rate starts right at the target.
        const bool pcm =
            Codec->codec_id >= AV_CODEC_ID_FIRST_AUDIO && Codec->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
        Out.SampleRate = iOptions.SampleRate > 0 ? iOptions.SampleRate : Source.SampleRate;
        Out.Channels = iOptions.Channels > 0 ? iOptions.Channels : Source.Channels;
        if (Out.Channels > kMaxChannels) Out.Channels = 2;
        SeekPreroll = pcm && Out.SampleRate == Source.SampleRate
                          ? 0
                          : std::max<int64_t>(Source.SampleRate / 5, Stream->codecpar->seek_preroll);
        OpenResampler();

        Packet = av_packet_alloc();
        Frame = av_frame_alloc();
        if (!Packet || !Frame) throw std::bad_alloc();

        if (Network) {
            ReadStationName();
            IcyPacket = ReadIcy("icy_metadata_packet");
            ParseStreamTitle(IcyPacket, Metadata.Title);
            if (Metadata.Title.empty()) Metadata.Title = CommentTitle();
            Stream->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
            Format->event_flags &= ~AVFMT_EVENT_FLAG_METADATA_UPDATED;
            if (!Metadata.StationName.empty() || !Metadata.Title.empty()) Notify();
        }
        if (Stream->duration != AV_NOPTS_VALUE && Stream->duration > 0)
            LengthFrames = av_rescale_q(Stream->duration, Stream->time_base, {1, Out.SampleRate});
        else if (Format->duration != AV_NOPTS_VALUE && Format->duration > 0)
            LengthFrames = av_rescale_q(Format->duration, {1, AV_TIME_BASE}, {1, Out.SampleRate});
        if (Codec->codec_id == AV_CODEC_ID_MP3 && Format->pb &&
            (Format->pb->seekable & AVIO_SEEKABLE_NORMAL)) {
            if (Network) Deadline = Clock().Ticks() + StallTimeoutMs;
            const std::vector<uint8_t> head = Mp3Head(Format->pb);
            Deadline = 0;
            if (const int64_t samples = Mp3GaplessSamples(head.data(), head.size()); samples > 0)
                LengthFrames = av_rescale_rnd(samples, Out.SampleRate, Source.SampleRate, AV_ROUND_NEAR_INF);
        }
    }

    void OpenResampler() {
        AVChannelLayout in{};
        if (Codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, Codec->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&in, &Codec->ch_layout);
        AVChannelLayout out{};
        if (Out.Channels == Source.Channels)
            av_channel_layout_copy(&out, &in); // the same channels, not remixed
        else
            av_channel_layout_default(&out, Out.Channels);
        InputFormat = Codec->sample_fmt;
        int ret = swr_alloc_set_opts2(&Resampler, &out, AV_SAMPLE_FMT_FLT, Out.SampleRate, &in,
                                      Codec->sample_fmt, Codec->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        // Mono spread over more channels keeps its level on each, as the mixer
        // does with a mono channel (FFmpeg would lower it by 3 dB).
        if (ret >= 0 && Source.Channels == 1 && Out.Channels > 1) {
            const std::vector<double> matrix(static_cast<size_t>(Out.Channels), 1.0);
            ret = swr_set_matrix(Resampler, matrix.data(), 1);
        }
        if (ret < 0 || (ret = swr_init(Resampler)) < 0) Fail("Cannot convert the audio of", ret, secFormat);
    }

    TFrames PendingFrames() const {
        return static_cast<TFrames>(Pending.size() / Out.Channels - PendingStart);
    }

    void DropPending(TFrames iFrames) {
        PendingStart += static_cast<size_t>(iFrames);
        PendingPosition += iFrames;
        if (PendingStart * Out.Channels == Pending.size()) {
            Pending.clear();
            PendingStart = 0;
        }
    }

    // Input and output frames line up every InputPeriod input frames
    // (OutputPeriod output frames); a resampler started on such a frame
    // produces output on the same timeline as one that ran from the start.
    int64_t InputPeriod() const { return Source.SampleRate / std::gcd(Source.SampleRate, Out.SampleRate); }
    int64_t OutputPeriod() const { return Out.SampleRate / std::gcd(Source.SampleRate, Out.SampleRate); }

    // After a seek: the first decoded frame tells where the input stands; the
    // input is cut to the aligned frame the seek aimed at (or the next one).
    void PlaceFirstFrame(const AVFrame* iFrame) {
        NeedTimestamp = false;
        int64_t first = SeekInput;
        if (iFrame->best_effort_timestamp != AV_NOPTS_VALUE) {
            const int64_t start = Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time : 0;
            first = av_rescale_q(iFrame->best_effort_timestamp - start, Stream->time_base,
                                 {1, Source.SampleRate});
        }
        const int64_t period = InputPeriod();
        const int64_t aligned = first <= SeekInput ? SeekInput : (first + period - 1) / period * period;
        InputSkip = aligned - first;
        PendingPosition = aligned / period * OutputPeriod();
    }

    // Converts a decoded frame (or, without one, what the resampler still
    // holds) and appends it to the pending frames.
    void Convert(const AVFrame* iFrame) {
        if (PendingStart > 0) {
            Pending.erase(Pending.begin(),
                          Pending.begin() + static_cast<std::ptrdiff_t>(PendingStart * Out.Channels));
            PendingStart = 0;
        }
        const uint8_t* input[kMaxInputPlanes] = {};
        int inputFrames = 0;
        if (iFrame) {
            if (NeedTimestamp) PlaceFirstFrame(iFrame);
            const int skip = static_cast<int>(std::min<int64_t>(InputSkip, iFrame->nb_samples));
            InputSkip -= skip;
            inputFrames = iFrame->nb_samples - skip;
            if (inputFrames == 0) return;
            const int bytes = av_get_bytes_per_sample(static_cast<AVSampleFormat>(iFrame->format));
            const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(iFrame->format));
            const int frameChannels = iFrame->ch_layout.nb_channels;
            // The resampler was made for the stream's first format. A frame in
            // another sample format or rate, or one without channels, cannot go
            // in (a damaged or spliced MPEG stream switches them): it is left
            // out. A planar frame with another channel count goes in with its
            // channels, the last one repeated for channels it lacks.
            if (iFrame->format != InputFormat || iFrame->sample_rate != Source.SampleRate || frameChannels <= 0 ||
                (!planar && frameChannels != Source.Channels)) {
                return;
            }
            const int planes = planar ? std::min(Source.Channels, kMaxInputPlanes) : 1;
            for (int p = 0; p < planes; ++p)
                input[p] = iFrame->extended_data[std::min(p, frameChannels - 1)] +
                           static_cast<size_t>(skip) * bytes * (planar ? 1 : Source.Channels);
        }
        // The input always goes in, even when it makes no output yet (a short
        // frame that the filter's delay swallows); flushing takes out what
        // the filter holds until nothing comes.
        int converted = 0;
        for (;;) {
            const int capacity = std::max(swr_get_out_samples(Resampler, inputFrames), 0) +
                                 static_cast<int>(swr_get_delay(Resampler, Out.SampleRate)) + 64;
            const size_t had = Pending.size();
            Pending.resize(had + static_cast<size_t>(capacity) * Out.Channels);
            auto* out = reinterpret_cast<uint8_t*>(Pending.data() + had);
            converted = swr_convert(Resampler, &out, capacity, iFrame ? input : nullptr, inputFrames);
            Pending.resize(had + static_cast<size_t>(std::max(converted, 0)) * Out.Channels);
            if (converted < 0)
                Error = "Cannot convert the audio of \"" + Name + "\": " + AvErrorText(converted);
            ResampledIn += inputFrames;
            inputFrames = 0;
            ResampledOut += std::max(converted, 0);
            if (iFrame) return;
            if (converted <= 0) break;
        }
        // Input shorter than the resampler's filter (a few milliseconds
        // going to a much lower rate) gives nothing back, flushed or not:
        // what is missing of its length comes as silence. A frame the filter
        // gives beyond that length (its rounding) is dropped: the output is
        // as long as the length told before decoding.
        if (converted >= 0 && Source.SampleRate != Out.SampleRate) {
            const int64_t expected =
                av_rescale_rnd(ResampledIn, Out.SampleRate, Source.SampleRate, AV_ROUND_NEAR_INF);
            if (ResampledOut < expected) {
                Pending.resize(Pending.size() + static_cast<size_t>(expected - ResampledOut) * Out.Channels);
                ResampledOut = expected;
            } else if (const int64_t excess = std::min<int64_t>(ResampledOut - expected, PendingFrames());
                       excess > 0) {
                Pending.resize(Pending.size() - static_cast<size_t>(excess) * Out.Channels);
                ResampledOut -= excess;
            }
        }
    }

    // Adds at least one pending frame; false once nothing more comes.
    bool DecodeMore() {
        while (!Exhausted) {
            const size_t had = Pending.size();
            int ret = avcodec_receive_frame(Codec, Frame);
            if (ret == 0) {
                InvalidInARow = 0;
                Convert(Frame);
                av_frame_unref(Frame);
                if (Pending.size() > had) return true;
                continue;
            }
            if (ret == AVERROR_EOF) {
                Convert(nullptr); // the resampler's last frames
                Exhausted = true;
                return Pending.size() > had;
            }
            // A damaged frame (a partial one at the end of the data among
            // them) is skipped as a damaged packet is; the rest still plays.
            if (ret == AVERROR_INVALIDDATA && ++InvalidInARow <= kMaxInvalidInARow) continue;
            if (ret != AVERROR(EAGAIN)) {
                Error = "Cannot decode \"" + Name + "\": " + AvErrorText(ret);
                // What the resampler holds still belongs to the output.
                Convert(nullptr);
                Exhausted = true;
                return Pending.size() > had;
            }
            if (DemuxEnded) {
                avcodec_send_packet(Codec, nullptr); // drain the decoder
                continue;
            }
            ret = ReadPacket();
            if (ret < 0) {
                if (const std::string why = InterruptedText(); !why.empty())
                    Error = "Cannot read \"" + Name + "\": " + why;
                else if (ret != AVERROR_EOF)
                    Error = "Cannot read \"" + Name + "\": " + AvErrorText(ret);
                DemuxEnded = true;
                continue;
            }
            if (Packet->stream_index == Stream->index) {
                ret = avcodec_send_packet(Codec, Packet);
                // A damaged packet is skipped; the rest of the file still plays.
                if (ret < 0 && ret != AVERROR_INVALIDDATA && ret != AVERROR(EAGAIN)) {
                    Error = "Cannot decode \"" + Name + "\": " + AvErrorText(ret);
                    DemuxEnded = true;
                }
            }
            av_packet_unref(Packet);
        }
        return false;
    }

    // At the end of the data the true length is known, unless the data ended
    // before a seek target was reached (then all of it was skipped).
    void NoteEnd() {
        if (!NeedTimestamp && InputSkip == 0) LengthFrames = PendingPosition;
    }

    int Read(float* oSamples, int iFrames) {
        if (Generated) {
            const int frames = static_cast<int>(std::clamp<TFrames>(LengthFrames - Position, 0, iFrames));
            std::memset(oSamples, 0, sizeof(float) * static_cast<size_t>(frames) * Out.Channels);
            Position += frames;
            return frames;
        }
        int done = 0;
        while (done < iFrames) {
            if (Silence > 0) {
                const int frames = static_cast<int>(std::min<TFrames>(Silence, iFrames - done));
                std::memset(oSamples + static_cast<size_t>(done) * Out.Channels, 0,
                            sizeof(float) * static_cast<size_t>(frames) * Out.Channels);
                Silence -= frames;
                done += frames;
                continue;
            }
            if (PendingFrames() == 0 && !DecodeMore()) {
                NoteEnd();
                break;
            }
            const int frames = static_cast<int>(std::min<TFrames>(PendingFrames(), iFrames - done));
            std::memcpy(oSamples + static_cast<size_t>(done) * Out.Channels,
                        Pending.data() + PendingStart * Out.Channels,
                        sizeof(float) * static_cast<size_t>(frames) * Out.Channels);
            DropPending(frames);
            done += frames;
        }
        Position += done;
        return done;
    }

    bool CanSeek() const {
        return Generated || (Format->pb && (Format->pb->seekable & AVIO_SEEKABLE_NORMAL));
    }

    bool Seek(TFrames iFrame) {
        if (Generated) {
            Position = std::clamp<TFrames>(iFrame, 0, LengthFrames);
            return true;
        }
        if (!CanSeek()) return false;
        iFrame = std::max<TFrames>(iFrame, 0);
        // Restart on an aligned input frame, far enough ahead of the target
        // that decoder and resampler have their history by then.
        const int64_t wanted = av_rescale(iFrame, Source.SampleRate, Out.SampleRate);
        const int64_t preroll = SeekPreroll;
        SeekInput = std::max<int64_t>(wanted - preroll, 0) / InputPeriod() * InputPeriod();
        const int64_t start = Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time : 0;
        const int64_t timestamp = av_rescale_q(SeekInput, {1, Source.SampleRate}, Stream->time_base) + start;
        if (Network) Deadline = Clock().Ticks() + StallTimeoutMs; // a seek over HTTP reads too
        const bool sought = av_seek_frame(Format, Stream->index, timestamp, AVSEEK_FLAG_BACKWARD) >= 0 ||
                            avformat_seek_file(Format, Stream->index, std::numeric_limits<int64_t>::min(),
                                               timestamp, timestamp, 0) >= 0 ||
                            av_seek_frame(Format, Stream->index, start, AVSEEK_FLAG_BACKWARD) >=
                                0; // from the start, then skip
        Deadline = 0;
        if (!sought) return false;
        avcodec_flush_buffers(Codec);
        swr_close(Resampler);
        if (int ret = swr_init(Resampler); ret < 0) {
            Error = "Cannot convert the audio of \"" + Name + "\": " + AvErrorText(ret);
            Exhausted = true;
        } else {
            Exhausted = false;
        }
        InvalidInARow = 0;
        Pending.clear();
        PendingStart = 0;
        PendingPosition = iFrame; // until the first frame tells its time
        InputSkip = 0;
        ResampledIn = 0;
        ResampledOut = 0;
        Silence = 0;
        DemuxEnded = false;
        NeedTimestamp = true;

        // Decode up to the frame asked for and drop what comes before it.
        for (;;) {
            if (PendingFrames() == 0 && !DecodeMore()) {
                NoteEnd();
                break;
            }
            const TFrames pending = PendingFrames();
            if (PendingPosition + pending <= iFrame) {
                DropPending(pending);
                continue;
            }
            if (PendingPosition <= iFrame)
                DropPending(iFrame - PendingPosition);
            else
                Silence = PendingPosition - iFrame; // the source starts later than asked
            break;
        }
        Position = iFrame;
        return true;
    }
};

TDecoder::TDecoder(std::unique_ptr<TImpl> iImpl) : fImpl(std::move(iImpl)) {}

TDecoder::~TDecoder() = default;

std::unique_ptr<TDecoder> TDecoder::OpenFile(const std::string& iFileName, TDecoderOptions iOptions) {
    // FFmpeg opens the file by its name with a blocking open: a named pipe or
    // a device in its place is refused first, so no player waits on it.
    try {
        CheckRegularFileIfExists(iFileName);
    } catch (const EOSError& e) {
        throw ESoundError(e.Message(), secFileOpen);
    }
    auto impl = std::make_unique<TImpl>();
    impl->Name = iFileName;
    impl->Open(iFileName.c_str(), iOptions);
    return std::unique_ptr<TDecoder>(new TDecoder(std::move(impl)));
}

std::unique_ptr<TDecoder> TDecoder::OpenUrl(const std::string& iUrl, TDecoderOptions iOptions) {
    if (!StartsTextIgnoreCase(iUrl, "http://") && !StartsTextIgnoreCase(iUrl, "https://"))
        throw ESoundError("Cannot open \"" + iUrl + "\": not an http or https URL", secFileOpen);
    auto impl = std::make_unique<TImpl>();
    impl->Name = iUrl;
    impl->Network = true;
    impl->Open(iUrl.c_str(), iOptions);
    return std::unique_ptr<TDecoder>(new TDecoder(std::move(impl)));
}

std::unique_ptr<TDecoder> TDecoder::OpenSilence(TFrames iFrames, TAudioFormat iFormat,
                                                TAudioFormat iSourceFormat, const std::string& iName) {
    if (iFrames < 0 || iFormat.SampleRate <= 0 || iFormat.Channels <= 0)
        throw ESoundError("Cannot open \"" + iName + "\": invalid silence", secIllegalParam);
    auto impl = std::make_unique<TImpl>();
    impl->Name = iName;
    impl->Generated = true;
    impl->Out = iFormat;
    impl->Source = iSourceFormat;
    impl->LengthFrames = iFrames;
    return std::unique_ptr<TDecoder>(new TDecoder(std::move(impl)));
}

std::unique_ptr<TDecoder> TDecoder::OpenReader(std::shared_ptr<IByteReader> iReader, const std::string& iName,
                                               TDecoderOptions iOptions) {
    auto impl = std::make_unique<TImpl>();
    impl->Name = iName;
    impl->Reader = std::move(iReader);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    if (!buffer) throw std::bad_alloc();
    impl->IO = avio_alloc_context(buffer, kIOBufferSize, 0, impl.get(), &TImpl::ReadPacket, nullptr,
                                  &TImpl::SeekPacket);
    if (!impl->IO) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    impl->IO->seekable = impl->Reader->Size() >= 0 ? AVIO_SEEKABLE_NORMAL : 0;
    impl->Format = avformat_alloc_context();
    if (!impl->Format) throw std::bad_alloc();
    impl->Format->pb = impl->IO;
    impl->Format->flags |= AVFMT_FLAG_CUSTOM_IO;
    impl->Open(nullptr, iOptions);
    return std::unique_ptr<TDecoder>(new TDecoder(std::move(impl)));
}

TAudioFormat TDecoder::Format() const {
    return fImpl->Out;
}

TAudioFormat TDecoder::SourceFormat() const {
    return fImpl->Source;
}

TFrames TDecoder::Length() const {
    return fImpl->LengthFrames;
}

bool TDecoder::CanSeek() const {
    return fImpl->CanSeek();
}

int TDecoder::Read(float* oSamples, int iFrames) {
    return fImpl->Read(oSamples, iFrames);
}

bool TDecoder::Seek(TFrames iFrame) {
    return fImpl->Seek(iFrame);
}

TFrames TDecoder::Position() const {
    return fImpl->Position;
}

std::string TDecoder::Error() const {
    return fImpl->Error;
}

const std::string& TDecoder::Name() const {
    return fImpl->Name;
}

TStreamMetadata TDecoder::Metadata() const {
    return fImpl->Metadata;
}

void TDecoder::Abort() {
    // Relaxed: a flag on its own, polled by FFmpeg's interrupt callback.
    fImpl->Aborted.store(true, std::memory_order_relaxed);
}

} // namespace korvandi
