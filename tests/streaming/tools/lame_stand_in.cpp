// A stand-in for the lame program in the streaming tests, where lame itself
// is not installed: it takes lame's raw-input command line ("-m <mode> -r -s
// <rate> -b <kbit/s> ... -"), encodes 16-bit stereo PCM from standard input
// with the LAME library into MP3 on standard output, and writes its
// arguments, one a line, to the file named by the variable LAME_ARGS_FILE.

#include <lame/lame.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (const char* file = std::getenv("LAME_ARGS_FILE")) {
        if (FILE* out = std::fopen(file, "w")) {
            for (int i = 1; i < argc; ++i)
                std::fprintf(out, "%s\n", argv[i]);
            std::fclose(out);
        }
    }
    int rate = 44100;
    int bitrate = 128;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0) rate = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "-b") == 0) bitrate = std::atoi(argv[i + 1]);
    }
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, bitrate);
    if (lame_init_params(lame) < 0) return 2;
    std::vector<short> pcm(2 * 1152);
    std::vector<unsigned char> mp3(8192 + 2 * 1152);
    size_t have = 0;
    for (;;) {
        const ssize_t got = read(0, reinterpret_cast<char*>(pcm.data()) + have, pcm.size() * 2 - have);
        if (got <= 0) break;
        have += static_cast<size_t>(got);
        const int frames = static_cast<int>(have / 4);
        const int bytes = lame_encode_buffer_interleaved(lame, pcm.data(), frames, mp3.data(),
                                                         static_cast<int>(mp3.size()));
        if (bytes > 0 && write(1, mp3.data(), static_cast<size_t>(bytes)) < 0) break;
        const size_t used = static_cast<size_t>(frames) * 4;
        std::memmove(pcm.data(), reinterpret_cast<char*>(pcm.data()) + used, have - used);
        have -= used;
    }
    const int bytes = lame_encode_flush(lame, mp3.data(), static_cast<int>(mp3.size()));
    if (bytes > 0) (void)!write(1, mp3.data(), static_cast<size_t>(bytes));
    lame_close(lame);
    return 0;
}
