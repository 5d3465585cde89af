// A stand-in for the oggenc program in the streaming tests, where oggenc
// itself is not installed: it takes oggenc's raw-input command line ("-r -R
// <rate> -b <kbit/s> -m <kbit/s> [--downmix] ... -"), encodes 16-bit stereo
// PCM from standard input with libvorbisenc into Ogg Vorbis on standard
// output, and writes its arguments, one a line, to the file named by the
// variable OGGENC_ARGS_FILE.

#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// An Ogg page lies in two separate buffers, and the header has to reach the output before the
// body. If the header cannot be written, the body is not tried.
bool Put(const ogg_page& iPage) {
    return write(1, iPage.header, static_cast<size_t>(iPage.header_len)) >= 0 &&
           write(1, iPage.body, static_cast<size_t>(iPage.body_len)) >= 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const char* file = std::getenv("OGGENC_ARGS_FILE")) {
        if (FILE* out = std::fopen(file, "w")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(out, "%s\n", argv[i]);
            std::fclose(out);
        }
    }
    long rate = 44100;
    long bitrate = 128;
    bool mono = false;
    // The loop runs to the last argument because --downmix takes no value. The options that do
    // take one check for themselves that an argument follows.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-R") == 0 && i + 1 < argc) rate = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "-b") == 0 && i + 1 < argc) bitrate = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--downmix") == 0) mono = true;
    }
    const int channels = mono ? 1 : 2;
    vorbis_info info;
    vorbis_info_init(&info);
    // The rate arrives in kbit/s and the library wants bit/s, so 128 becomes 128000. The -1 on
    // either side leaves the maximum and minimum bitrates unset.
    if (vorbis_encode_init(&info, channels, rate, -1, bitrate * 1000, -1) != 0) return 2;
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // The serial number identifies the logical stream, so it is varied from run to run.
    ogg_stream_init(&stream, std::rand());
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    // Vorbis fixes this order: identification, comment and codebook headers, all ahead of the
    // audio.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    // Flushing forces out pages that are not yet full, so that the audio begins on a page of its
    // own, as Ogg Vorbis requires.
    while (ogg_stream_flush(&stream, &page) != 0)
        if (!Put(page)) return 1;

    std::vector<short> pcm(2 * 1024);
    // Counts the bytes at the front of pcm that are still to be encoded. A read may end inside a
    // 4-byte stereo frame: 10 bytes give 2 frames, 8 bytes are used, and the last 2 move to the
    // front for the next read.
    size_t have = 0;
    bool end = false;
    while (!end) {
        const ssize_t got = read(0, reinterpret_cast<char*>(pcm.data()) + have, pcm.size() * 2 - have);
        if (got <= 0)
            end = true;
        else
            have += static_cast<size_t>(got);
        const int frames = static_cast<int>(have / 4);
        if (frames > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, frames);
            for (int i = 0; i < frames; ++i) {
                const float left = pcm[2 * i] / 32768.0f;
                const float right = pcm[2 * i + 1] / 32768.0f;
                if (mono) {
                    buffer[0][i] = (left + right) / 2;
                } else {
                    buffer[0][i] = left;
                    buffer[1][i] = right;
                }
            }
            vorbis_analysis_wrote(&dsp, frames);
            const size_t used = static_cast<size_t>(frames) * 4;
            std::memmove(pcm.data(), reinterpret_cast<char*>(pcm.data()) + used, have - used);
            have -= used;
        }
        // Writing zero samples tells the library that the input has ended, so the loop below also
        // gets the remaining blocks and the last packet is marked as the end of the stream.
        if (end) vorbis_analysis_wrote(&dsp, 0);
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    if (!Put(page)) return 1;
            }
        }
    }
    // The order is the reverse of the setup; the info structure goes last because the encoder
    // state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return 0;
}
