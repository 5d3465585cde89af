// A playlist file of 10^6 rows read while the station is on air: the
// `korvandi` executable on an X server (Xvfb) and on JACK's dummy driver
// (48 kHz, 256-frame periods, both started here), one playlist of two
// players playing in automation, back to back, items of 2 s of tone (a
// cosine of 441 Hz at 0.25 and one of 551 Hz at 0.5 by turns: no two frames
// in a row the program plays are silent, and an MP3 encoder keeps them, where
// it would take away a constant value).
// A JACK client of the benchmark listens to the program's first output port
// and notes, without allocating or locking, every run of silent frames.
//
// BM_PlaylistRead_Gap/<format>: APPEND of a file of kRows rows through the
// REST remote; the run ends when the system log says it was appended (or
// why not). Reported: the longest silence heard from the command until
// then (goal: under 20 ms), the seconds until the rows joined the playlist,
// and the memory the program took for them: its peak resident set above
// what it held before the command, and what it still holds after; then how
// long SIGTERM takes to end the program with all those items (-1: it still
// ran after 5 minutes).
// Formats: M3U (each row the path of an audio file, read as the file import
// reads it), single playlist (.kvp), desktop (.kvd), playlist with its files
// (.kvpe, names relative to the file), Powergold (.ptm) and MusicGen log
// lines; the last two name rows of a music database, a SQLite library of the
// program's own with 5,000 items of the two tones, at times of day that follow
// the running order (each hour's first row starts the hour, hard-timed).
// BM_PlaylistRead_IcecastGap/<format>: the same with the players on the
// program's encoder, which streams MP3 (128 kbit/s) to a real Icecast on
// loopback (no JACK): the listener is ffmpeg taking the stream, whose
// silencedetect notes every stretch of 20 ms or more below -50 dB in what it
// decoded from 5 s before the command on. Reported: the longest such silence,
// whether one was still going at the end, and the stream time decoded.
// KORVANDI_PLAYLIST_READ_ROWS=<n> sets another number of rows;
// KORVANDI_PLAYLIST_READ_AFTER=<s> listens that much longer after the join;
// KORVANDI_PLAYLIST_READ_PRIORITY=<class> runs the program at that process
// priority (the Options' PriorityClass: 0 realtime .. 3 normal .. 5 idle).

#include <benchmark/benchmark.h>

#include <jack/jack.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound/wave_writer.h"
#include "database/sql_connection.h"
#include "program_rig.h"
#include "streaming/icecast_server.h"
#include "support/child_process.h"
#include "support/jack_server.h"
#include "support/music_database.h"
#include "support/real_time_wait.h"

namespace {

using namespace korvandi;
using namespace korvandi::bench;
using namespace korvandi::test;

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr double kItemSeconds = 2;

int Rows() {
    const char* rows = std::getenv("KORVANDI_PLAYLIST_READ_ROWS");
    return rows && *rows ? std::atoi(rows) : 1000000;
}

// KORVANDI_PLAYLIST_READ_AFTER=<s>: seconds more to listen once the rows joined.
std::chrono::seconds ListenAfter() {
    const char* after = std::getenv("KORVANDI_PLAYLIST_READ_AFTER");
    return std::chrono::seconds(after && *after ? std::atoi(after) : 0);
}

// Listens to one port and notes every run of silent frames (its last frame
// and its length), from the first frame that sounded on.
class TGapListener {
public:
    bool Connect() { return fInput.Connect(); }
    bool Sounding() const { return fSounded.load(std::memory_order_acquire); }
    int64_t Frame() const { return fFrameNow.load(std::memory_order_acquire); }
    // Each silence of iMinFrames or more that overlaps [iFrom, iTo], to
    // stderr: where it began (seconds after iFrom) and how long it was.
    void PrintGaps(int64_t iFrom, int64_t iTo, int64_t iMinFrames) const {
        const size_t n = fCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < n; ++i) {
            const int64_t end = fGaps[i].first;
            const int64_t start = end - fGaps[i].second;
            if (end >= iFrom && start <= iTo && fGaps[i].second >= iMinFrames)
                std::fprintf(stderr, "silence at %.3f s for %.3f s\n", double(start - iFrom) / kRate,
                             double(fGaps[i].second) / kRate);
        }
    }
    // The longest silence, in frames, that overlaps [iFrom, iTo]; a silence
    // still going on counts up to now.
    int64_t LongestGap(int64_t iFrom, int64_t iTo) const {
        int64_t longest = 0;
        const size_t n = fCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < n; ++i) {
            const int64_t end = fGaps[i].first;
            const int64_t start = end - fGaps[i].second;
            if (end >= iFrom && start <= iTo) longest = std::max(longest, fGaps[i].second);
        }
        const int64_t open = fOpen.load(std::memory_order_acquire);
        longest = std::max(longest, open);
        return longest;
    }

private:
    static int Process(jack_nframes_t iFrames, void* iSelf) {
        auto& self = *static_cast<TGapListener*>(iSelf);
        const float* samples = self.fInput.Samples(iFrames);
        for (jack_nframes_t i = 0; i < iFrames; ++i) {
            const bool silent = samples[i] > -1e-6f && samples[i] < 1e-6f;
            if (!silent) {
                if (self.fRun > 0 && self.fSounded.load(std::memory_order_relaxed)) {
                    const size_t n = self.fCount.load(std::memory_order_relaxed);
                    if (n < self.fGaps.size()) {
                        self.fGaps[n] = {self.fFrame + i, self.fRun};
                        self.fCount.store(n + 1, std::memory_order_release);
                    }
                }
                self.fRun = 0;
                self.fSounded.store(true, std::memory_order_release);
            } else {
                ++self.fRun;
            }
        }
        self.fFrame += iFrames;
        self.fOpen.store(self.fSounded.load(std::memory_order_relaxed) ? self.fRun : 0, std::memory_order_release);
        self.fFrameNow.store(self.fFrame, std::memory_order_release);
        return 0;
    }

    std::array<std::pair<int64_t, int64_t>, 1 << 16> fGaps{};
    std::atomic<size_t> fCount{0};
    std::atomic<bool> fSounded{false};
    std::atomic<int64_t> fOpen{0};
    std::atomic<int64_t> fFrameNow{0};
    int64_t fFrame = 0;
    int64_t fRun = 0;
    TJackInput fInput{"KorvandiGapListener", &Process, this};
};

// A line of /proc/<pid>/status in kB (VmRSS, VmHWM), or -1.
long StatusKB(pid_t iPid, const char* iField) {
    std::ifstream status("/proc/" + std::to_string(iPid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(iField, 0) == 0) return std::strtol(line.c_str() + std::string(iField).size(), nullptr, 10);
    return -1;
}

// What ffmpeg's silencedetect wrote: the longest silence in seconds (one that
// began before the part read counts whole), whether one had begun and not
// ended, and the stream time decoded at the end.
struct TStreamSilence {
    double Longest = 0;
    bool Open = false;
    double Heard = 0;
};

std::string FileText(const std::string& iFile) {
    std::ifstream in(iFile);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream time of ffmpeg's progress line ("time=hh:mm:ss.cc") that starts
// at iAt of iText; 0 when there is none.
double ProgressTime(const std::string& iText, size_t iAt) {
    int h = 0, m = 0;
    double sec = 0;
    if (iAt == std::string::npos || std::sscanf(iText.c_str() + iAt + 5, "%d:%d:%lf", &h, &m, &sec) != 3) return 0;
    return h * 3600 + m * 60 + sec;
}

// What ffmpeg wrote after the first iFrom bytes of its log.
TStreamSilence ReadSilenceDetect(const std::string& iLog, size_t iFrom) {
    TStreamSilence result;
    const std::string all = FileText(iLog);
    const std::string text = all.substr(std::min(iFrom, all.size()));
    int starts = 0, ends = 0;
    for (size_t at = 0; (at = text.find("silence_start:", at)) != std::string::npos; ++at)
        ++starts;
    // Each ended silence ("silence_end: <t> | silence_duration: <s>"); those
    // of 100 ms or more to stderr, against the stream time decoded when the
    // part read began.
    const double at0 = ProgressTime(all, all.rfind("time=", std::min(iFrom, all.size())));
    for (size_t at = 0; (at = text.find("silence_end:", at)) != std::string::npos; ++at) {
        const size_t d = text.find("silence_duration:", at);
        if (d == std::string::npos) break;
        ++ends;
        const double end = std::strtod(text.c_str() + at + 12, nullptr);
        const double length = std::strtod(text.c_str() + d + 17, nullptr);
        result.Longest = std::max(result.Longest, length);
        if (length >= 0.1)
            std::fprintf(stderr, "stream silence at %.3f s for %.3f s\n", end - length - at0, length);
    }
    result.Open = starts > ends;
    result.Heard = ProgressTime(text, text.rfind("time="));
    return result;
}

// The listener of the stream: ffmpeg taking the mount from the Icecast on
// loopback, with silencedetect (-50 dB, 20 ms) and its progress lines in a
// log file.
class TStreamListener {
public:
    TStreamListener(std::string iLog, int iPort, const std::string& iMount)
        : fLog(std::move(iLog)), fURL("http://127.0.0.1:" + std::to_string(iPort) + "/" + iMount) {}
    ~TStreamListener() { End(); }
    TStreamListener(const TStreamListener&) = delete;
    TStreamListener& operator=(const TStreamListener&) = delete;

    // Starts ffmpeg again once it has ended (it does while the mount is not there yet).
    void Retry() {
        if (fPid > 0 && waitpid(fPid, nullptr, WNOHANG) == fPid) fPid = -1;
        if (fPid < 0)
            fPid = SpawnDyingWithCaller({"ffmpeg", "-nostdin", "-hide_banner", "-stats", "-probesize", "16384",
                                         "-analyzeduration", "0", "-i", fURL, "-af", "silencedetect=n=-50dB:d=0.02",
                                         "-f", "null", "-"},
                                        fLog);
    }
    // Some of the stream was decoded.
    bool Heard() const { return FileText(fLog).find("time=") != std::string::npos; }
    // Where what comes from now on begins in the log.
    size_t Mark() const { return FileText(fLog).size(); }
    // Stops ffmpeg; what it noted after iMark.
    TStreamSilence Stop(size_t iMark) {
        End();
        return ReadSilenceDetect(fLog, iMark);
    }

private:
    void End() {
        if (fPid <= 0) return;
        kill(fPid, SIGINT);
        waitpid(fPid, nullptr, 0);
        fPid = -1;
    }

    const std::string fLog;
    const std::string fURL;
    pid_t fPid = -1;
};

enum TFormat { fmM3U, fmKVP, fmKVD, fmKVPE, fmPTM, fmLog, fmCount };
const char* const kFormatNames[] = {"m3u", "kvp", "kvd", "kvpe", "ptm", "log"};

// The rows of the library: ids kFirstID.. of file items of the two tones by turns.
constexpr int kFirstID = 1000;
constexpr int kLibraryItems = 5000;

// A music library of the current schema in iFile, with its rows.
void WriteLibrary(const std::string& iFile, const std::string& iToneA, const std::string& iToneB) {
    test::CreateMusicDatabaseFile(iFile);
    TRef<ISQLStatement> statement = SQLConnect("zdbc:sqlite-3:" + iFile)->CreateStatement();
    const std::string ids = "WITH RECURSIVE n(i) AS (SELECT " + std::to_string(kFirstID) +
                            " UNION ALL SELECT i + 1 FROM n WHERE i < " +
                            std::to_string(kFirstID + kLibraryItems - 1) + ") ";
    statement->Execute("INSERT INTO items (idx, title, type, totalduration, xmltype) " + ids +
                       "SELECT i, 'Song ' || i, 'Music', 2, 'File' FROM n");
    statement->Execute("INSERT INTO item_filenames (item, storage, filename) " + ids +
                       "SELECT i, NULL, CASE i % 2 WHEN 0 THEN '" + iToneA + "' ELSE '" + iToneB + "' END FROM n");
}

// Writes the rows file of a format in iFolder, each row naming iTone.
std::string WriteRows(TFormat iFormat, const std::string& iFolder, const std::string& iTone, int iRows) {
    const std::string name = iFolder + "rows." + kFormatNames[iFormat];
    std::ofstream out(name);
    const std::string tone = iFormat == fmKVPE ? iTone.substr(iTone.rfind('/') + 1) : iTone;
    if (iFormat == fmKVD) out << "<Korvandi><PlaybackControl>";
    if (iFormat == fmKVP || iFormat == fmKVD || iFormat == fmKVPE) out << "<Playlist>";
    // The times of .ptm and log rows follow the running order, from an hour
    // ahead of the local time on (past the items on air before the rows):
    // no row is due before the list comes to it, so no hard-timed hour start
    // makes the program jump while the rows are read and join.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int first = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + 3600;
    char clock[16];
    for (int row = 0; row < iRows; ++row) {
        const int at = (first + row * static_cast<int>(kItemSeconds)) % 86400;
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", at / 3600, at / 60 % 60, at % 60);
        switch (iFormat) {
        case fmM3U:
            out << tone << '\n';
            break;
        case fmKVP:
        case fmKVD:
        case fmKVPE:
            out << "<PlaylistItem Class=\"File\"><Title>Row " << row << "</Title><Duration>2</Duration><Filename>"
                << tone << "</Filename></PlaylistItem>\n";
            break;
        case fmPTM:
            out << clock << ' ' << kFirstID + row % kLibraryItems << '\n';
            break;
        case fmLog:
            out << kFirstID + row % kLibraryItems << ' ' << clock << " Row " << row << '\n';
            break;
        default:
            break;
        }
    }
    if (iFormat == fmKVP || iFormat == fmKVD || iFormat == fmKVPE) out << "</Playlist>";
    if (iFormat == fmKVD) out << "</PlaybackControl></Korvandi>";
    out << '\n';
    return name;
}

// The run of one format, heard on JACK or, with iStream, only through Icecast.
void ReadWhileOnAir(benchmark::State& state, bool iStream) {
    const auto format = static_cast<TFormat>(state.range(0));
    const int rows = Rows();
    for (auto _ : state) {
        TTempFolder files;
        auto tone = [&](const std::string& iName, double iFrequency, float iAmplitude) {
            const std::string name = files.Path() + iName;
            TWaveWriter writer(name, TAudioFormat{kRate, 2}, TWaveSampleFormat::Float32);
            const auto frames = static_cast<size_t>(kRate * kItemSeconds);
            std::vector<float> samples(frames * 2);
            for (size_t i = 0; i < frames; ++i)
                samples[2 * i] = samples[2 * i + 1] =
                    iAmplitude * static_cast<float>(std::cos(2 * M_PI * iFrequency * double(i) / kRate));
            writer.Write(samples.data(), static_cast<int>(frames));
            writer.Close();
            return name;
        };
        const std::string a = tone("a.wav", 441, 0.25f), b = tone("b.wav", 551, 0.5f);
        const std::string file = WriteRows(format, files.Path(), a, rows);
        const bool library = format == fmPTM || format == fmLog;
        if (library) WriteLibrary(files.Path() + "music.db", a, b);

        std::optional<TJackServer> jack;
        if (!iStream) {
            jack.emplace(2, kPeriod, kRate);
            if (!jack->Ready()) throw std::runtime_error("jackd -d dummy did not start");
        }
        TXvfb x;
        const int port = FreePort();
        std::unique_ptr<TIcecastServer> icecast;
        if (iStream) {
            // The server drops root for its own user, who has to reach its folder.
            std::filesystem::permissions(files.Path(), std::filesystem::perms::all);
            for (int attempt = 0; attempt < 5 && !icecast; ++attempt) {
                icecast = std::make_unique<TIcecastServer>(files.Path() + "icecast", FreePort());
                if (!icecast->Start()) icecast.reset();
            }
            if (!icecast) {
                state.SkipWithError("Icecast did not start");
                return;
            }
        }
        // Enough items for a read of half an hour.
        std::vector<std::vector<TItemSpec>> playlists(1);
        for (int i = 0; i < 900; ++i)
            playlists[0].push_back({i % 2 ? b : a, kItemSeconds, 0});
        const std::string log = files.Path() + "system.log";
        const auto configure = [&](const std::string& iConfig) {
            std::ofstream(iConfig + "Korvandi.ini", std::ios::app) << "[SystemLogFile]\nFilename=" << log << "\n";
            if (const char* priority = std::getenv("KORVANDI_PLAYLIST_READ_PRIORITY"); priority && *priority)
                std::ofstream(iConfig + "Korvandi.ini", std::ios::app) << "[Options]\nPriorityClass=" << priority << "\n";
            if (iStream) WriteIcecastEncoder(iConfig, icecast->Port(), "read");
            if (library)
                std::ofstream(iConfig + "database.ini")
                    << "[Database0]\nType=KorvandiDBLite\nFilename=" << files.Path()
                    << "music.db\nDatabaseID=" << test::kMusicDatabaseID << "\nEnabled=on\n";
        };
        TProgramFolder folder(port, {1, 2, iStream ? "Encoder" : "BASSASIO:0:0", playlists, configure});
        TProgram program(folder, x, port);
        std::optional<TGapListener> listener;
        if (!iStream) listener.emplace();
        std::optional<TStreamListener> stream;
        if (iStream) stream.emplace(files.Path() + "silencedetect.log", icecast->Port(), "read");
        // Until the program is heard, then a few items on (past the start's
        // own work). The remote answers before the window has opened the
        // desktop: the commands go again every 2 s until then. The stream's
        // listener tries again until the mount is there.
        const auto heard = [&] {
            return iStream ? stream->Heard() : listener->Sounding();
        };
        bool connected = false;
        for (int i = 0; i < 1200 && !heard(); ++i) {
            if (i % 40 == 0) {
                program.Execute("AUTOMATION 1 ON");
                program.Execute("AUTOMATION 1 PLAY");
                if (iStream) {
                    program.Execute("ENCODER CONNECT");
                    stream->Retry();
                }
            }
            if (!iStream && !connected) connected = listener->Connect();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!heard()) {
            state.SkipWithError("the program was never heard");
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const int64_t before = iStream ? 0 : listener->LongestGap(0, listener->Frame());
        const size_t streamFrom = iStream ? stream->Mark() : 0;

        const long rss0 = StatusKB(program.Pid(), "VmRSS:");
        const int64_t from = iStream ? 0 : listener->Frame();
        const auto wall0 = std::chrono::steady_clock::now();
        program.Execute("PLAYLIST 1 APPEND " + file);
        const bool done = WaitForFile(
            log,
            [&] {
                const std::string text = FileText(log);
                return text.find("Appended " + file) != std::string::npos ||
                       text.find("Error appending " + file) != std::string::npos;
            },
            std::chrono::minutes(30));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        // Two items more (and the stream's few seconds behind): what follows
        // the join is heard too.
        std::this_thread::sleep_for(std::chrono::seconds(iStream ? 8 : 4) + ListenAfter());
        const int64_t to = iStream ? 0 : listener->Frame();
        const long peak = StatusKB(program.Pid(), "VmHWM:");
        const long rss1 = StatusKB(program.Pid(), "VmRSS:");
        const TStreamSilence silence = iStream ? stream->Stop(streamFrom) : TStreamSilence{};
        if (!done) {
            state.SkipWithError("the append did not end within 30 minutes");
            return;
        }
        const std::string text = FileText(log);
        const size_t error = text.find("Error appending " + file);
        if (error != std::string::npos)
            std::fprintf(stderr, "%s: %s\n", kFormatNames[format], text.substr(error, text.find('\n', error) - error).c_str());
        if (!iStream) listener->PrintGaps(from, to, kRate / 50);
        std::fprintf(stderr, "appended after %.3f s\n", seconds);
        state.counters["rows"] = rows;
        state.counters["appended"] = error == std::string::npos ? 1 : 0;
        state.counters["read_s"] = seconds;
        if (iStream) {
            state.counters["gap_ms"] = 1000.0 * silence.Longest;
            state.counters["open_silence"] = silence.Open ? 1 : 0;
            state.counters["stream_s"] = silence.Heard;
        } else {
            state.counters["gap_ms"] = 1000.0 * static_cast<double>(listener->LongestGap(from, to)) / kRate;
            state.counters["gap_before_ms"] = 1000.0 * static_cast<double>(before) / kRate;
        }
        state.counters["peak_mb"] = static_cast<double>(peak - rss0) / 1024.0;
        state.counters["held_mb"] = static_cast<double>(rss1 - rss0) / 1024.0;
        state.counters["held_bytes_per_row"] = 1024.0 * static_cast<double>(rss1 - rss0) / rows;
        // Last: the listener hears the end as silence.
        state.counters["stop_s"] = program.Terminate(std::chrono::minutes(5));
    }
}

void BM_PlaylistRead_Gap(benchmark::State& state) {
    ReadWhileOnAir(state, false);
}

void BM_PlaylistRead_IcecastGap(benchmark::State& state) {
    ReadWhileOnAir(state, true);
}

BENCHMARK(BM_PlaylistRead_Gap)
    ->DenseRange(0, fmCount - 1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_PlaylistRead_IcecastGap)
    ->DenseRange(0, fmCount - 1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
