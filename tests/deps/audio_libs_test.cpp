/*
 * Calls a cheap version query or constructor from a range of audio and streaming libraries, so
 * that a missing header, library or symbol breaks the build or this single test.
 */
#include <gtest/gtest.h>

extern "C" {
#include <FLAC/format.h>
#include <ebur128.h>
#include <jack/jack.h>
#include <lame/lame.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libswresample/swresample.h>
#include <lilv/lilv.h>
#include <portaudio.h>
#include <shout/shout.h>
#include <vorbis/vorbisenc.h>
}
#include <soundtouch/SoundTouch.h>
#include <taglib/taglib.h>

TEST(Dependencies, AudioLibrariesLink) {
    EXPECT_GT(avformat_version(), 0u);
    EXPECT_GT(avcodec_version(), 0u);
    EXPECT_GT(avutil_version(), 0u);
    EXPECT_GT(swresample_version(), 0u);
    EXPECT_GT(Pa_GetVersion(), 0);
    EXPECT_NE(jack_get_version_string(), nullptr);
    EXPECT_NE(get_lame_version(), nullptr);
    EXPECT_NE(FLAC__VERSION_STRING, nullptr);
    EXPECT_NE(vorbis_version_string(), nullptr);
    EXPECT_NE(shout_version(nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(soundtouch::SoundTouch::getVersionString(), nullptr);
    // This is a macro, so the line checks the TagLib headers at compile time and needs no symbol
    // from the library.
    EXPECT_GE(TAGLIB_MAJOR_VERSION, 1);
    int major = 0, minor = 0, patch = 0;
    ebur128_get_version(&major, &minor, &patch);
    EXPECT_GE(major, 1);
    LilvWorld* world = lilv_world_new();
    // A null world ends the test here, before the free below.
    ASSERT_NE(world, nullptr);
    lilv_world_free(world);
}
