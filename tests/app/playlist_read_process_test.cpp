// A service manager's stop while the on-air program reads a large playlist
// file: the program, a real process playing on its null output, is sent
// APPEND, LOAD or INSERT of a 10,000-row file (M3U, DigAS show, single
// playlist) through its REST remote and SIGTERM at a random moment of the read. Every
// time it cancels the read, ends cleanly (exit status 0, no crash report)
// and within the time a stop takes without a read. The waits are on real
// time: the program is a real process.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/startup.h"
#include "audio/sound/wave_writer.h"
#include "playlist/items/file_playlist_item.h"
#include "playout/playback_engine.h"
#include "support/headless_engine.h"
#include "support/program_process.h"
#include "support/real_time_wait.h"
#include "support/sanitizer_time.h"

namespace korvandi {
namespace {

using namespace korvandi::test;
using namespace std::chrono_literals;

constexpr int kRows = 10000;

// A station with a desktop of one 60 s tone, and the three playlist files of
// kRows rows (see Row).
class TReadingStation : public TProgramStation {
public:
    TReadingStation() {
        SaveHeadlessDesktop(Desktop(), [&](THeadlessInstance& iMaker, TPlaybackEngine& iEngine) {
            TWaveWriter writer(Tone(), TAudioFormat{44100, 2}, TWaveSampleFormat::Int16);
            std::vector<float> samples(static_cast<size_t>(44100 * 2 * 60), 0.25f);
            writer.Write(samples.data(), static_cast<int>(samples.size() / 2));
            writer.Close();
            TWaveWriter row(RowTone(), TAudioFormat{44100, 2}, TWaveSampleFormat::Int16);
            row.Write(samples.data(), 4410);
            row.Close();
            TRef<IFilePlaylistItem> item = iMaker.GetFactory()->CreateFilePlaylistItem(Tone(), {});
            item->SetDuration(60);
            TRef<IPlaybackControl> control = iEngine.GetPlaybackControl(0);
            control->Add(item);
        });
        std::ofstream m3u(File("m3u"));
        std::ofstream show(File("xml"));
        std::ofstream single(File("kvp"));
        show << "<SHOW>";
        single << "<Playlist>";
        for (int row = 0; row < kRows; ++row) {
            const std::string name = Row(row);
            m3u << name << "\n";
            show << "<ITEM><AUDIO><FILENAME>" << name << "</FILENAME></AUDIO><TITLE>Row " << row
                 << "</TITLE></ITEM>";
            single << "<PlaylistItem Class=\"File\"><Title>Row " << row << "</Title><Filename>" << name
                   << "</Filename></PlaylistItem>";
        }
        show << "</SHOW>\n";
        single << "</Playlist>\n";
    }
    std::string Desktop() const { return fFolder.Path() + "show.kvd"; }
    std::string Tone() const { return fFolder.Path() + "tone.wav"; }
    std::string RowTone() const { return fFolder.Path() + "row.wav"; }
    // Every tenth row names the short tone, the others files that are not
    // there: each row makes its item through the factory, and a tenth of
    // them open and look through their sound, so that ten of these tests
    // side by side on a loaded machine still read within CTest's limit.
    std::string Row(int iRow) const {
        return iRow % 10 == 0 ? RowTone() : fFolder.Path() + "missing" + std::to_string(iRow) + ".wav";
    }
    std::string File(const std::string& iExtension) const { return fFolder.Path() + "rows." + iExtension; }
    bool CrashReported() const { return std::filesystem::exists(DataFolder() + kBugReportFileName); }
    // How often the log says the tone started.
    size_t Starts() const {
        const std::string log = Log();
        const std::string line = "Start: " + Tone();
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1))
            ++count;
        return count;
    }
};

// The program on the station, playing its desktop in automation.
class TReadingProgram : public TProgramProcess {
public:
    explicit TReadingProgram(const TReadingStation& iStation)
        : TProgramProcess(iStation.Start("", {"-o", iStation.Desktop()})), fStation(iStation),
          fStartsBefore(iStation.Starts()) {}
    // True once the log says the tone started once more than before this
    // program: the desktop is open and plays. The remote answers before the
    // window has opened the desktop, so the commands go again every 2 s
    // until then.
    bool Play() {
        const auto started = [&] { return fStation.Starts() > fStartsBefore; };
        for (int attempt = 0; attempt < 30; ++attempt) {
            Execute("AUTOMATION 1 ON");
            Execute("AUTOMATION 1 PLAY");
            if (WaitForFile(fStation.LogFile(), started, 2s)) return true;
        }
        return false;
    }
    // SIGTERM, then the seconds until the program ended with status 0; -1
    // when it did not end so within the limit, and Why says how it ended or
    // where its threads stood (when gdb is there to ask).
    double Stop() {
        const auto sent = std::chrono::steady_clock::now();
        Signal(SIGTERM);
        const int status = WaitForExit(std::chrono::seconds(60));
        if (status == 0) return std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        if (!Running()) {
            fWhy = "the program ended with status " + std::to_string(status) + " (-1: by a signal)";
        } else {
            fWhy = "the program still ran after SIGTERM; its threads:\n";
            const std::string command =
                "gdb -p " + std::to_string(Pid()) + " -batch -ex 'thread apply all bt 25' 2>&1";
            if (FILE* gdb = popen(command.c_str(), "r")) {
                char buffer[4096];
                for (size_t read; (read = fread(buffer, 1, sizeof buffer, gdb)) > 0;)
                    fWhy.append(buffer, read);
                pclose(gdb);
            }
        }
        return -1;
    }
    const std::string& Why() const { return fWhy; }

private:
    const TReadingStation& fStation;
    const size_t fStartsBefore;
    std::string fWhy;
};

// One command and format, and one random moment of its read: four commands
// and formats, five moments each, twenty SIGTERMs in all. Each test measures
// the read and a stop without one first, and stops once, so that the test
// stays within CTest's limit on a machine that reads ten times slower.
struct TReadCommand {
    const char* Word;
    const char* Extension;
    // What the log says once the rows have joined.
    const char* Done;
};

void PrintTo(const TReadCommand& iCommand, std::ostream* oStream) {
    *oStream << iCommand.Word << " ." << iCommand.Extension;
}

class PlaylistReadProcess : public ::testing::TestWithParam<std::tuple<TReadCommand, int>> {};

TEST_P(PlaylistReadProcess, ASigtermDuringAReadEndsTheProgramCleanly) {
    const auto& [command, moment] = GetParam();
    const std::string line = std::string("PLAYLIST 1 ") + command.Word + " ";
    TReadingStation station;
    const std::string file = station.File(command.Extension);
    // How long a stop takes without a read, and how long a read takes.
    double usualStop = 0;
    double readSeconds = 0;
    {
        TReadingProgram program(station);
        ASSERT_TRUE(program.WaitForRemote());
        ASSERT_TRUE(program.Play()) << station.Log();
        const size_t logged = station.Log().size();
        const auto sent = std::chrono::steady_clock::now();
        program.Execute(line + file);
        ASSERT_TRUE(WaitForFile(
            station.LogFile(),
            [&] { return station.Log().find(command.Done + (" " + file), logged) != std::string::npos; },
            ScaledLimit(120s)))
            << station.Log();
        readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        ASSERT_EQ(station.Log().find(" " + file + ": ", logged), std::string::npos) << station.Log();
        usualStop = program.Stop();
        ASSERT_GE(usualStop, 0) << program.Why() << station.Log();
    }

    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(line + command.Extension)) + moment);
    const double delay = std::uniform_real_distribution<double>(0, readSeconds)(random);
    TReadingProgram program(station);
    ASSERT_TRUE(program.WaitForRemote());
    ASSERT_TRUE(program.Play()) << station.Log();
    program.Execute(line + file);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    const double stop = program.Stop();
    ASSERT_GE(stop, 0) << program.Why() << station.Log();
    EXPECT_FALSE(station.CrashReported());
    // Within the time of a stop without a read, give or take the load of the machine.
    EXPECT_LT(stop, usualStop + std::chrono::duration<double>(ScaledLimit(5s)).count());
    std::printf("%s of %d rows (.%s): read in %.2f s, a stop without a read %.2f s; SIGTERM after %.2f s: "
                "ended in %.2f s\n",
                command.Word, kRows, command.Extension, readSeconds, usualStop, delay, stop);
}

INSTANTIATE_TEST_SUITE_P(Commands, PlaylistReadProcess,
                         ::testing::Combine(::testing::Values(TReadCommand{"APPEND", "m3u", "Appended"},
                                                              TReadCommand{"LOAD", "xml", "Loaded"},
                                                              TReadCommand{"INSERT", "kvp", "Inserted"},
                                                              TReadCommand{"LOAD", "m3u", "Loaded"}),
                                            ::testing::Range(0, 5)),
                         [](const ::testing::TestParamInfo<std::tuple<TReadCommand, int>>& iInfo) {
                             const TReadCommand& command = std::get<0>(iInfo.param);
                             return std::string(command.Word) + "_" + command.Extension + "_" +
                                    std::to_string(std::get<1>(iInfo.param));
                         });

} // namespace
} // namespace korvandi
