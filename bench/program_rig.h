#pragma once

// The on-air program as a station runs it, for the benchmarks that measure the
// real executable: an X server of its own (Xvfb), a data folder with the
// program's configuration and a desktop of items, the `korvandi` process on
// both, reached through its REST remote, and its CPU time from /proc.

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/http_client_settings.h"
#include "core/config/ini_file_configuration.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_engine.h"
#include "remote/rest/rest_server.h"
#include "support/child_process.h"
#include "support/free_port.h"
#include "streaming/icecast_server.h"
#include "support/headless_engine.h"
#include "support/temp_folder.h"
#include "support/xvfb.h"

namespace korvandi::bench {

using test::FreePort;
using test::TXvfb;

// A JACK client of the benchmark with one input port ("in"), active from its
// making until its end, whose process callback is iProcess with iSelf. Its
// owner holds it as its last member, so that the callback stops before the
// rest of the owner goes, and starts once the rest is made.
class TJackInput {
public:
    TJackInput(const char* iName, JackProcessCallback iProcess, void* iSelf) {
        fClient = jack_client_open(iName, JackNoStartServer, nullptr);
        if (!fClient) throw std::runtime_error("cannot open the listening JACK client");
        fPort = jack_port_register(fClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(fClient, iProcess, iSelf);
        jack_activate(fClient);
    }
    ~TJackInput() {
        jack_deactivate(fClient);
        jack_client_close(fClient);
    }
    TJackInput(const TJackInput&) = delete;
    TJackInput& operator=(const TJackInput&) = delete;
    // Connects the program's first output port once it is there.
    bool Connect() {
        const char** ports = jack_get_ports(fClient, "^Korvandi:", nullptr, JackPortIsOutput);
        if (!ports) return false;
        const bool connected = ports[0] && jack_connect(fClient, ports[0], jack_port_name(fPort)) == 0;
        jack_free(ports);
        return connected;
    }
    // The port's samples of this cycle; in the process callback only.
    const float* Samples(jack_nframes_t iFrames) const {
        return static_cast<const float*>(jack_port_get_buffer(fPort, iFrames));
    }

private:
    jack_client_t* fClient = nullptr;
    jack_port_t* fPort = nullptr;
};

// User and system time in a stat file of /proc (a process's or a thread's), in seconds.
inline double StatCpuSeconds(const std::string& iStatFile) {
    std::ifstream stat(iStatFile);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3, utime 14 and stime 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// User and system time of a process so far, in seconds (0 once it is gone).
inline double ProcessCpuSeconds(pid_t iPid) {
    return StatCpuSeconds("/proc/" + std::to_string(iPid) + "/stat");
}

// The children of a process (one level), from /proc.
inline std::vector<pid_t> ChildrenOf(pid_t iPid) {
    std::vector<pid_t> children;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(iPid) + "/task")) {
        std::ifstream file(task.path() / "children");
        for (pid_t child; file >> child;)
            children.push_back(child);
    }
    return children;
}

struct TItemSpec {
    std::string File;
    double Seconds = 0;
    double StartNext = 0;
};

// The shape of the program's data folder.
struct TProgramSetup {
    int Playlists = 4;
    int PlayersPerPlaylist = 4;
    // The output of every player ("BASSASIO:0:0", "Encoder"); empty: the
    // program's default output (the null output on a machine without a card).
    std::string PlayerDevice;
    // The items of each playlist, saved as the desktop the program opens.
    std::vector<std::vector<TItemSpec>> Items;
    // Writes further configuration into the folder's config folder.
    std::function<void(const std::string& iConfigFolder)> Configure;
    // The stack of the first cart, saved with the desktop.
    std::vector<TItemSpec> Cart = {};
};

// The program's first encoder connection in the config folder iConfig: MP3
// at 128 kbit/s (iMode: the channel mode, empty for the encoder's own) to the
// Icecast on loopback at iPort, mount iMount, tried again every second.
inline void WriteIcecastEncoder(const std::string& iConfig, int iPort, const std::string& iMount,
                                const std::string& iMode = "") {
    const TRef<TIniFileConfiguration> store = MakeRef<TIniFileConfiguration>(iConfig);
    const char* section = "Connection0";
    store->WriteString("encoder", section, "Type", "Icecast");
    store->WriteString("encoder", section, "Hostname", "127.0.0.1");
    store->WriteInteger("encoder", section, "Port", iPort);
    store->WritePassword("encoder", section, "Password", test::TIcecastServer::kSourcePassword);
    store->WriteString("encoder", section, "Mount", iMount);
    store->WriteString("encoder", section, "Format", "mp3");
    store->WriteInteger("encoder", section, "Bitrate", 128);
    if (!iMode.empty()) store->WriteString("encoder", section, "Mode", iMode);
    store->WriteInteger("encoder", section, "ConnectDelay", 1);
    store->Flush();
}

// A data folder for the program: its configuration (playlists, players, the
// REST remote) and a desktop with the items.
class TProgramFolder {
public:
    TProgramFolder(int iPort, const TProgramSetup& iSetup) {
        const std::string config = fFolder.Path() + "config/";
        std::filesystem::create_directories(config);
        std::ofstream main(config + "Korvandi.ini");
        main << "[General]\nPlaylistCount=" << iSetup.Playlists << "\n";
        for (int p = 0; p < iSetup.Playlists; ++p)
            main << "[Playlist" << p << "]\nPlayerCount=" << iSetup.PlayersPerPlaylist << "\n";
        main.close();
        if (!iSetup.PlayerDevice.empty()) {
            std::ofstream devices(config + "devices.ini");
            for (int p = 0; p < iSetup.Playlists; ++p)
                for (int i = 0; i < iSetup.PlayersPerPlaylist; ++i)
                    devices << "[Player_" << p << "_" << i << "_0]\nPlayback=" << iSetup.PlayerDevice << "\n";
        }
        std::ofstream remote(config + "remote.ini");
        remote << "[Remote0]\nType=REST\nPort=" << iPort << "\nUser0=bench\nPassword0="
               << RESTPasswordHash("bench", "pw") << "\n";
        remote.close();
        if (iSetup.Configure) iSetup.Configure(config);

        // The desktop, saved by an engine of our own with the same shape.
        test::SaveHeadlessDesktop(
            Desktop(),
            [&](test::THeadlessInstance& iInstance, TPlaybackEngine& iEngine) {
                for (size_t p = 0; p < iSetup.Items.size(); ++p) {
                    TRef<IPlaybackControl> control = iEngine.GetPlaybackControl(static_cast<int>(p));
                    TUpdateBracket bracket(*control);
                    for (const TItemSpec& spec : iSetup.Items[p]) {
                        TRef<IFilePlaylistItem> item =
                            iInstance.GetFactory()->CreateFilePlaylistItem(spec.File, {});
                        item->SetDuration(spec.Seconds);
                        if (spec.StartNext > 0) item->SetCuePosition(ptStartNext, spec.StartNext);
                        control->Add(item);
                    }
                }
                if (!iSetup.Cart.empty()) {
                    TRef<ICartWallControl> wall = iEngine.GetCartwallControl();
                    TCartwallControlOptions options = wall->GetOptions();
                    options.Include(cwcoSaveWithDesktop);
                    wall->SetOptions(options);
                    TRef<IPlaylist> stack = wall->GetPlayer(0)->GetStack();
                    TUpdateBracket bracket(*stack);
                    for (const TItemSpec& spec : iSetup.Cart) {
                        TRef<IFilePlaylistItem> item =
                            iInstance.GetFactory()->CreateFilePlaylistItem(spec.File, {});
                        item->SetDuration(spec.Seconds);
                        stack->Add(item);
                    }
                }
            },
            [&](IConfiguration& iConfig) { iConfig.WriteInteger(ccMain, "General", "PlaylistCount", iSetup.Playlists); });
    }
    std::string Path() const { return fFolder.Path(); }
    std::string Desktop() const { return fFolder.Path() + "bench.kvd"; }

private:
    test::TTempFolder fFolder;
};

// The executable the benchmarks run: the one built beside them, or another
// named by KORVANDI_BENCH_PROGRAM (an older build, for figures before a change).
inline std::string ProgramBinary() {
    const char* other = std::getenv("KORVANDI_BENCH_PROGRAM");
    return other && *other ? other : KORVANDI_BINARY;
}

// The program running on the folder, on the X server, until it is killed.
class TProgram {
public:
    TProgram(const TProgramFolder& iFolder, const TXvfb& iX, int iPort)
        : fBase("http://127.0.0.1:" + std::to_string(iPort)) {
        setenv("DISPLAY", iX.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (test::Spawn({ProgramBinary(), "-rootfolder", iFolder.Path(), "-o", iFolder.Desktop()}, &fChild) != 0)
            throw std::runtime_error("cannot start " + ProgramBinary());
        fClient.SetUserName("bench");
        fClient.SetPassword("pw");
        // Until the remote answers: the window is up and the engine runs (a
        // minute at most, for a loaded machine).
        for (int i = 0; i < 600; ++i) {
            try {
                fClient.Get(fBase + "/status/onair");
                return;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        throw std::runtime_error("the program's REST remote never answered");
    }
    ~TProgram() {
        if (fChild < 0) return;
        kill(fChild, SIGKILL);
        waitpid(fChild, nullptr, 0);
    }
    // Sends SIGTERM: the seconds until the program ended, or -1 when it was
    // still running after iLimit and was killed.
    double Terminate(std::chrono::milliseconds iLimit) {
        const auto start = std::chrono::steady_clock::now();
        kill(fChild, SIGTERM);
        const std::optional<int> status = test::WaitForExit(fChild, iLimit);
        fChild = -1;
        return status ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
    }
    std::string Get(const std::string& iPath) { return fClient.Get(fBase + iPath); }
    void Execute(const std::string& iCommand) {
        std::string encoded;
        for (char c : iCommand)
            encoded += c == ' ' ? std::string("%20") : std::string(1, c);
        fClient.Post(fBase + "/execute", "command=" + encoded, "application/x-www-form-urlencoded");
    }
    pid_t Pid() const { return fChild; }
    // User and system time of the process so far, in seconds.
    double CpuSeconds() const { return ProcessCpuSeconds(fChild); }

private:
    std::string fBase;
    pid_t fChild = -1;
    TIdHTTPEx fClient;
};

} // namespace korvandi::bench
