// The modes "layout" and "designer" of the korvandi binary, as a station
// starts them: the layout window comes up over the skin's background (which
// the automatic arrangement does not show), the designer's window beside it in
// its mode, and a close ends the program normally. The waits are on real
// time: the program is a real process on an X server of the test's own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/message_catalogue.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"
// Last: Xlib's macros.
#include "support/x_windows.h"
#include <X11/Xutil.h>

namespace korvandi {
namespace {

using namespace korvandi::test;
using namespace std::chrono_literals;

constexpr QRgb kBackground = 0xFF00FF; // magenta

// The colour of window iWindow's pixel (iX, iY), once the window shows it.
std::optional<unsigned long> Pixel(const std::string& iDisplay, Window iWindow, int iX, int iY) {
    ::Display* x = XOpenDisplay(iDisplay.c_str());
    if (!x) return std::nullopt;
    std::optional<unsigned long> pixel;
    if (XImage* image = XGetImage(x, iWindow, iX, iY, 1, 1, AllPlanes, ZPixmap)) {
        pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return pixel;
}

TEST(LayoutProcess, TheLayoutModesShowTheLayoutWindowAndEndOnClose) {
    TXvfb x;
    TXWindows windows(x.Display());
    for (const char* mode : {"layout", "designer"}) {
        SCOPED_TRACE(mode);
        TTempFolder folder;
        const std::string data = folder.Path() + "data/";
        const std::string runtime = folder.Path() + "run/";
        std::filesystem::create_directories(data + "config");
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        folder.WriteFile("data/config/devices.ini",
                         "[Player_0_0_0]\nPlayback=BASS:null:0\n[Player_0_1_0]\nPlayback=BASS:null:0\n");
        QImage background(1280, 800, QImage::Format_RGB32);
        background.fill(QColor::fromRgb(kBackground));
        ASSERT_TRUE(background.save(QString::fromStdString(folder.Path() + "back.png")));
        folder.WriteFile("data/config/skin.ini", "[MainWindow]\nBackground=" + folder.Path() + "back.png\n");
        // An empty layout file: the parts cascade from the top left corner
        // (without one they are arranged over the whole window).
        folder.WriteFile("data/config/layout.ini", "");

        pid_t child = -1;
        {
            const TScopedEnv platform("QT_QPA_PLATFORM", "xcb");
            const TScopedEnv display("DISPLAY", x.Display().c_str());
            const TScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
            ASSERT_EQ(Spawn({KORVANDI_BINARY, "-rootfolder", data, "-mode", mode}, &child), 0);
        }
        const std::optional<Window> main = windows.WaitForWindow("Korvandi - (untitled)");
        ASSERT_TRUE(main);
        // The background shows beside the parts (the cascade starts at the
        // top left corner) and beside the splash in the middle of the screen.
        std::optional<unsigned long> pixel;
        for (auto giveUp = std::chrono::steady_clock::now() + ScaledLimit(30s);
             pixel != kBackground && std::chrono::steady_clock::now() < giveUp; std::this_thread::sleep_for(100ms))
            pixel = Pixel(x.Display(), *main, 900, 500);
        EXPECT_EQ(pixel, kBackground);
        EXPECT_EQ(windows.WaitForWindow("Layout Designer", std::string(mode) == "designer" ? 30 : 1).has_value(),
                  std::string(mode) == "designer");

        windows.RequestClose(*main);
        const std::optional<int> status = WaitForExit(child, 30s);
        if (!status) {
            ADD_FAILURE() << "the program did not end";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
        // The layout window writes nothing into the layout file.
        EXPECT_EQ(ReadWholeFile(data + "config/layout.ini"), "");
    }
}

} // namespace
} // namespace korvandi
