/*
 * Offers two independent routes from interleaved float samples to a finished file. The FFmpeg
 * route converts the samples to the encoder's own format, feeds them frame by frame and drains
 * packets into the container as they appear. The LAME route splits them into two channel buffers
 * and encodes them in one call. Both must flush their encoder before they finish the file, and
 * both report the failures they check for as std::runtime_error.
 */
#pragma once

// Writes generated audio as a compressed file with FFmpeg's encoders (or
// with LAME itself), so the decoding tests need no checked-in audio. The codec
// follows the extension (".flac", ".mp3").

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace korvandi::test {

// iTags: (key, value) pairs written as the file's metadata (Vorbis comments
// in Ogg, ID3 in MP3).
inline void EncodeFile(const std::string& iFileName, int iSampleRate, int iChannels,
                       const std::vector<float>& iSamples,
                       const std::vector<std::pair<std::string, std::string>>& iTags = {}) {
    // FFmpeg reports failure as a negative result; this turns it into an exception that names the
    // step.
    auto check = [&](int iResult, const char* iStep) {
        if (iResult < 0) throw std::runtime_error(std::string("encoding the fixture failed at ") + iStep);
    };
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, nullptr, iFileName.c_str()), "format");
    const AVCodec* codec = avcodec_find_encoder(format->oformat->audio_codec);
    if (!codec) throw std::runtime_error("no encoder for " + iFileName);
    // Tags must be in place before avformat_write_header, which hands them to the muxer.
    for (const auto& [key, value] : iTags)
        av_dict_set(&format->metadata, key.c_str(), value.c_str(), 0);
    AVStream* stream = avformat_new_stream(format, nullptr);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = iSampleRate;
    av_channel_layout_default(&context->ch_layout, iChannels);
    // Takes the first sample format the encoder lists; the converter below bridges from
    // interleaved float to it.
    context->sample_fmt = codec->sample_fmts[0];
    // One tick is one sample frame, so a frame's timestamp is simply the number of frames sent
    // before it.
    context->time_base = {1, iSampleRate};
    context->bit_rate = 192000;
    // Some containers keep the codec's setup data in their own header. The encoder has to know
    // this before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(context, codec, nullptr), "codec");
    // Copied after opening, because the encoder fills in its setup data there.
    check(avcodec_parameters_from_context(stream->codecpar, context), "parameters");
    stream->time_base = context->time_base;
    check(avio_open(&format->pb, iFileName.c_str(), AVIO_FLAG_WRITE), "file");
    check(avformat_write_header(format, nullptr), "header");

    // Rate and layout are equal on both sides, so only the sample format changes. Each call
    // therefore returns as many frames as it takes and leaves no tail to flush.
    SwrContext* convert = nullptr;
    check(swr_alloc_set_opts2(&convert, &context->ch_layout, context->sample_fmt, iSampleRate,
                              &context->ch_layout, AV_SAMPLE_FMT_FLT, iSampleRate, 0, nullptr),
          "converter");
    check(swr_init(convert), "converter");

    // A frame size of 0 means the encoder accepts any length; 1024 is then used.
    const int frameSize = context->frame_size > 0 ? context->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Writes out the packets that are ready and stops when the encoder wants more input or has
    // been flushed.
    auto drain = [&] {
        while (avcodec_receive_packet(context, packet) == 0) {
            // avformat_write_header may have replaced the stream's time base, so timestamps are
            // converted from the encoder's.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "write");
        }
    };
    const int64_t total = static_cast<int64_t>(iSamples.size()) / iChannels;
    for (int64_t done = 0; done < total;) {
        const int frames = static_cast<int>(std::min<int64_t>(frameSize, total - done));
        // The encoder may still hold the previous buffer, so each round drops this reference and
        // gets a new one.
        av_frame_unref(frame);
        frame->nb_samples = frames;
        frame->format = context->sample_fmt;
        frame->sample_rate = iSampleRate;
        check(av_channel_layout_copy(&frame->ch_layout, &context->ch_layout), "layout");
        check(av_frame_get_buffer(frame, 0), "frame");
        const auto* in = reinterpret_cast<const uint8_t*>(iSamples.data() + done * iChannels);
        check(swr_convert(convert, frame->data, frames, &in, frames), "convert");
        frame->pts = done;
        check(avcodec_send_frame(context, frame), "encode");
        drain();
        done += frames;
    }
    // A null frame ends the input and releases the packets the encoder held back, which must be
    // written before the trailer.
    check(avcodec_send_frame(context, nullptr), "flush");
    drain();
    check(av_write_trailer(format), "trailer");
    av_packet_free(&packet);
    av_frame_free(&frame);
    swr_free(&convert);
    avcodec_free_context(&context);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

// An MP3 as the LAME library writes it, info tag with the encoder's delay and
// padding included; variable bit rate when iVBR.
inline void EncodeWithLame(const std::string& iFileName, int iSampleRate, int iChannels,
                           const std::vector<float>& iSamples, bool iVBR = false) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, iSampleRate);
    lame_set_num_channels(lame, iChannels);
    lame_set_mode(lame, iChannels == 1 ? MONO : JOINT_STEREO);
    if (iVBR) {
        lame_set_VBR(lame, vbr_default);
        lame_set_VBR_quality(lame, 4);
    } else {
        lame_set_brate(lame, 128);
    }
    // If LAME rejects the settings, no file is created. The file is opened for reading too, since
    // the tag is put in after the audio has been written.
    std::FILE* file = lame_init_params(lame) < 0 ? nullptr : std::fopen(iFileName.c_str(), "w+b");
    if (!file) {
        lame_close(lame);
        throw std::runtime_error("encoding the fixture failed: " + iFileName);
    }
    const int frames = static_cast<int>(iSamples.size()) / iChannels;
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        left[static_cast<size_t>(i)] = iSamples[static_cast<size_t>(i) * iChannels];
        // For mono the index offset is 0, so the right buffer repeats the left.
        right[static_cast<size_t>(i)] = iSamples[static_cast<size_t>(i) * iChannels + iChannels - 1];
    }
    // LAME's worst case of 1.25 bytes a sample plus 7200: 44100 frames need 62325 bytes.
    std::vector<unsigned char> out(static_cast<size_t>(frames) * 5 / 4 + 7200);
    int bytes = lame_encode_buffer_ieee_float(lame, left.data(), right.data(), frames, out.data(),
                                              static_cast<int>(out.size()));
    if (bytes > 0) std::fwrite(out.data(), 1, static_cast<size_t>(bytes), file);
    bytes = lame_encode_flush(lame, out.data(), static_cast<int>(out.size()));
    if (bytes > 0) std::fwrite(out.data(), 1, static_cast<size_t>(bytes), file);
    // Fills the frame reserved at the start of the file. The totals are known only after the
    // flush, and the file must still be open.
    lame_mp3_tags_fid(lame, file);
    std::fclose(file);
    lame_close(lame);
}

} // namespace korvandi::test
