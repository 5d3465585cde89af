#include "audio/tools/file_encoders.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "audio/sound/wave_writer.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

[[noreturn]] void Unsupported(const std::string& iOption) {
    throw Exception("unsupported option \"" + iOption + "\"");
}

// The numeric value after an option, or a clear error.
double OptionValue(const std::vector<std::string>& iOptions, size_t& ioIndex, double iMin, double iMax) {
    const std::string& name = iOptions[ioIndex];
    if (ioIndex + 1 >= iOptions.size()) throw Exception("option \"" + name + "\" needs a value");
    const std::string& text = iOptions[++ioIndex];
    size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || value < iMin || value > iMax)
        throw Exception("invalid value \"" + text + "\" for option \"" + name + "\"");
    return value;
}

// Readable as well: LAME reads its first frame back to fill in the info tag.
std::FILE* CreateFile(const std::string& iFileName) {
    std::FILE* file = std::fopen(iFileName.c_str(), "w+b");
    if (!file) throw Exception(std::strerror(errno));
    return file;
}

// Counts the frames against the limit and leaves encoding to the format.
class TBaseFileEncoder : public TFileEncoder {
public:
    explicit TBaseFileEncoder(const TEncoderSetup& iSetup)
        : fFileName(iSetup.FileName), fChannels(iSetup.Stream.Channels), fFramesLeft(iSetup.FrameLimit),
          fLimited(iSetup.FrameLimit > 0), fByteLimit(iSetup.ByteLimit) {}

    void Write(const float* iSamples, int iFrames) final {
        if (fStopped) throw Exception("Cannot write \"" + fFileName + "\": the encoder has stopped");
        if (fLimited) {
            iFrames = static_cast<int>(std::min<TFrames>(iFrames, fFramesLeft));
            fFramesLeft -= iFrames;
        }
        if (iFrames > 0) DoWrite(iSamples, iFrames);
    }
    void Stop() final {
        if (fStopped) return;
        fStopped = true;
        DoStop();
    }
    uint64_t GetByteLimit() const final { return fByteLimit; }
    const std::string& GetFileName() const final { return fFileName; }

protected:
    virtual void DoWrite(const float* iSamples, int iFrames) = 0;
    virtual void DoStop() = 0;
    // For destructors: a file that was not stopped is still completed.
    void StopQuietly() {
        try {
            Stop();
        } catch (const std::exception&) {
        }
    }
    void Put(std::FILE* iFile, const void* iData, size_t iBytes) {
        if (iBytes > 0 && std::fwrite(iData, 1, iBytes, iFile) != iBytes)
            throw Exception("Cannot write \"" + fFileName + "\": " + std::strerror(errno));
    }

    std::string fFileName;
    int fChannels;

private:
    TFrames fFramesLeft;
    bool fLimited;
    uint64_t fByteLimit;
    bool fStopped = false;
};

// ---- MP3 -----------------------------------------------------------------

class TMP3Encoder final : public TBaseFileEncoder {
public:
    explicit TMP3Encoder(const TEncoderSetup& iSetup) : TBaseFileEncoder(iSetup) {
        if (fChannels > 2) throw Exception("MP3 takes one or two channels");
        fLame = lame_init();
        if (!fLame) throw std::bad_alloc();
        try {
            Configure(iSetup);
            fFile = CreateFile(fFileName);
        } catch (...) {
            lame_close(fLame);
            throw;
        }
    }
    ~TMP3Encoder() override {
        StopQuietly();
        if (fFile) std::fclose(fFile);
        lame_close(fLame);
    }

private:
    void Configure(const TEncoderSetup& iSetup) {
        lame_set_in_samplerate(fLame, iSetup.Stream.SampleRate);
        lame_set_num_channels(fLame, fChannels);
        lame_set_brate(fLame, iSetup.Bitrate);
        switch (iSetup.Mode) {
        case esmMono:
            lame_set_mode(fLame, MONO); // stereo input is mixed down
            break;
        case esmLRStereo: // forced mid/side
            lame_set_mode(fLame, JOINT_STEREO);
            lame_set_force_ms(fLame, 1);
            break;
        case esmMSStereo: // left/right
            lame_set_mode(fLame, STEREO);
            break;
        case esmDualMono:
            lame_set_mode(fLame, DUAL_CHANNEL);
            break;
        default:
            lame_set_mode(fLame, JOINT_STEREO);
            break;
        }
        const std::vector<std::string>& options = iSetup.Options;
        for (size_t i = 0; i < options.size(); ++i) {
            if (options[i] == "-q")
                lame_set_quality(fLame, static_cast<int>(OptionValue(options, i, 0, 9)));
            else if (options[i] == "-h")
                lame_set_quality(fLame, 2);
            else if (options[i] == "-f")
                lame_set_quality(fLame, 7);
            else
                Unsupported(options[i]);
        }
        if (lame_init_params(fLame) < 0) throw Exception("the MP3 encoder does not take these settings");
    }

    void DoWrite(const float* iSamples, int iFrames) override {
        const size_t count = static_cast<size_t>(iFrames) * fChannels;
        // What reaches the encoder is clipped as 16-bit samples would be.
        fClipped.resize(count);
        std::transform(iSamples, iSamples + count, fClipped.begin(),
                       [](float x) { return std::clamp(x, -1.0f, 1.0f); });
        fOut.resize(static_cast<size_t>(iFrames) * 5 / 4 + 7200);
        const int bytes =
            fChannels == 2 ? lame_encode_buffer_interleaved_ieee_float(
                                 fLame, fClipped.data(), iFrames, fOut.data(), static_cast<int>(fOut.size()))
                           : lame_encode_buffer_ieee_float(fLame, fClipped.data(), fClipped.data(), iFrames,
                                                           fOut.data(), static_cast<int>(fOut.size()));
        if (bytes < 0) throw Exception("Cannot encode \"" + fFileName + "\"");
        Put(fFile, fOut.data(), static_cast<size_t>(bytes));
    }

    void DoStop() override {
        fOut.resize(7200);
        const int bytes = lame_encode_flush(fLame, fOut.data(), static_cast<int>(fOut.size()));
        if (bytes > 0) Put(fFile, fOut.data(), static_cast<size_t>(bytes));
        // The info frame at the start tells players the exact length.
        lame_mp3_tags_fid(fLame, fFile);
        std::FILE* file = fFile;
        fFile = nullptr;
        if (std::fclose(file) != 0)
            throw Exception("Cannot write \"" + fFileName + "\": " + std::strerror(errno));
    }

    lame_global_flags* fLame = nullptr;
    std::FILE* fFile = nullptr;
    std::vector<float> fClipped;
    std::vector<unsigned char> fOut;
};

// ---- Ogg Vorbis ----------------------------------------------------------

class TOggVorbisEncoder final : public TBaseFileEncoder {
public:
    explicit TOggVorbisEncoder(const TEncoderSetup& iSetup)
        : TBaseFileEncoder(iSetup), fDownmix(iSetup.Mode == esmMono && iSetup.Stream.Channels > 1) {
        vorbis_info_init(&fInfo);
        try {
            Configure(iSetup);
        } catch (...) {
            vorbis_info_clear(&fInfo);
            throw;
        }
        vorbis_comment_init(&fComment);
        vorbis_analysis_init(&fState, &fInfo);
        vorbis_block_init(&fState, &fBlock);
        ogg_stream_init(&fStream, static_cast<int>(std::random_device()() & 0x7fffffff));
        try {
            fFile = CreateFile(fFileName);
            ogg_packet header, comments, codebooks;
            vorbis_analysis_headerout(&fState, &fComment, &header, &comments, &codebooks);
            ogg_stream_packetin(&fStream, &header);
            ogg_stream_packetin(&fStream, &comments);
            ogg_stream_packetin(&fStream, &codebooks);
            // The headers stand in pages of their own before any audio.
            ogg_page page;
            while (ogg_stream_flush(&fStream, &page) != 0)
                WritePage(page);
        } catch (...) {
            Clear();
            throw;
        }
    }
    ~TOggVorbisEncoder() override {
        StopQuietly();
        Clear();
    }

private:
    void Configure(const TEncoderSetup& iSetup) {
        const int channels = fDownmix ? 1 : fChannels;
        double quality = -2;
        const std::vector<std::string>& options = iSetup.Options;
        for (size_t i = 0; i < options.size(); ++i) {
            if (options[i] == "-q")
                quality = OptionValue(options, i, -1, 10);
            else
                Unsupported(options[i]);
        }
        const int result = quality >= -1 ? vorbis_encode_init_vbr(&fInfo, channels, iSetup.Stream.SampleRate,
                                                                  static_cast<float>(quality / 10))
                                         : vorbis_encode_init(&fInfo, channels, iSetup.Stream.SampleRate, -1,
                                                              iSetup.Bitrate * 1000L, -1);
        if (result != 0) throw Exception("the Ogg Vorbis encoder does not take these settings");
    }

    void Clear() {
        if (fFile) std::fclose(fFile);
        fFile = nullptr;
        ogg_stream_clear(&fStream);
        vorbis_block_clear(&fBlock);
        vorbis_dsp_clear(&fState);
        vorbis_comment_clear(&fComment);
        vorbis_info_clear(&fInfo);
    }

    void WritePage(const ogg_page& iPage) {
        Put(fFile, iPage.header, static_cast<size_t>(iPage.header_len));
        Put(fFile, iPage.body, static_cast<size_t>(iPage.body_len));
    }

    void DoWrite(const float* iSamples, int iFrames) override {
        float** buffer = vorbis_analysis_buffer(&fState, iFrames);
        if (fDownmix) {
            const float scale = 1.0f / static_cast<float>(fChannels);
            for (int f = 0; f < iFrames; ++f) {
                float sum = 0;
                for (int c = 0; c < fChannels; ++c)
                    sum += iSamples[static_cast<size_t>(f) * fChannels + c];
                buffer[0][f] = std::clamp(sum * scale, -1.0f, 1.0f);
            }
        } else {
            for (int f = 0; f < iFrames; ++f)
                for (int c = 0; c < fChannels; ++c)
                    buffer[c][f] = std::clamp(iSamples[static_cast<size_t>(f) * fChannels + c], -1.0f, 1.0f);
        }
        vorbis_analysis_wrote(&fState, iFrames);
        Drain();
    }

    void Drain() {
        ogg_packet packet;
        ogg_page page;
        while (vorbis_analysis_blockout(&fState, &fBlock) == 1) {
            vorbis_analysis(&fBlock, nullptr);
            vorbis_bitrate_addblock(&fBlock);
            while (vorbis_bitrate_flushpacket(&fState, &packet) == 1) {
                ogg_stream_packetin(&fStream, &packet);
                while (ogg_stream_pageout(&fStream, &page) != 0)
                    WritePage(page);
            }
        }
    }

    void DoStop() override {
        vorbis_analysis_wrote(&fState, 0);
        Drain();
        ogg_page page;
        while (ogg_stream_flush(&fStream, &page) != 0)
            WritePage(page);
        std::FILE* file = fFile;
        fFile = nullptr;
        if (std::fclose(file) != 0)
            throw Exception("Cannot write \"" + fFileName + "\": " + std::strerror(errno));
    }

    const bool fDownmix;
    vorbis_info fInfo{};
    vorbis_comment fComment{};
    vorbis_dsp_state fState{};
    vorbis_block fBlock{};
    ogg_stream_state fStream{};
    std::FILE* fFile = nullptr;
};

// ---- WAV -----------------------------------------------------------------

class TWaveEncoder final : public TBaseFileEncoder {
public:
    // WAV takes no options; stored ones from another format are ignored.
    TWaveEncoder(const TEncoderSetup& iSetup, int iBits)
        : TBaseFileEncoder(iSetup),
          fWriter(iSetup.FileName, iSetup.Stream,
                  iBits == 16 ? TWaveSampleFormat::Int16 : TWaveSampleFormat::Int32, true) {}
    ~TWaveEncoder() override { StopQuietly(); }

private:
    void DoWrite(const float* iSamples, int iFrames) override { fWriter.Write(iSamples, iFrames); }
    void DoStop() override { fWriter.Close(); }

    TWaveWriter fWriter;
};

} // namespace

std::unique_ptr<TFileEncoder> CreateMP3Encoder(const TEncoderSetup& iSetup) {
    return std::make_unique<TMP3Encoder>(iSetup);
}

std::unique_ptr<TFileEncoder> CreateOggVorbisEncoder(const TEncoderSetup& iSetup) {
    return std::make_unique<TOggVorbisEncoder>(iSetup);
}

std::unique_ptr<TFileEncoder> CreateWaveEncoder(const TEncoderSetup& iSetup, int iBits) {
    return std::make_unique<TWaveEncoder>(iSetup, iBits);
}

} // namespace korvandi
