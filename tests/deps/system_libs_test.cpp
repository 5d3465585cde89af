/*
 * Makes one light call into each GUI, sound and device library, without opening a window or a
 * display.
 */
#include <gtest/gtest.h>

#include <QtCore/QtGlobal>
#include <QtSql/QSqlDatabase>
#include <QtSvg/QSvgRenderer>
#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <alsa/asoundlib.h>
#include <hidapi/hidapi.h>
#include <jpeglib.h>
#include <rtmidi/RtMidi.h>

TEST(Dependencies, SystemAndGuiLibrariesLink) {
    EXPECT_NE(qVersion(), nullptr);
    EXPECT_TRUE(QSqlDatabase::isDriverAvailable("QSQLITE"));
    EXPECT_GE(SDL_GetTicks(), 0u);
    EXPECT_NE(snd_asoundlib_version(), nullptr);
    EXPECT_EQ(hid_init(), 0);
    hid_exit();
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // The error manager must be set before the create call, which reports its failures through it.
    info.err = jpeg_std_error(&error);
    jpeg_create_decompress(&info);
    jpeg_destroy_decompress(&info);
    EXPECT_FALSE(RtMidi::getVersion().empty());
    // Takes only the address, so Xlib must link but no X server is needed.
    EXPECT_NE(XOpenDisplay, nullptr);
}
