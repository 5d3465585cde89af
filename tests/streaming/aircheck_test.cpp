#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "audio/sound/decoder.h"
#include "audio/tools/file_encoder_settings.h"
#include "streaming/aircheck_connection.h"
#include "streaming_fixture.h"

namespace korvandi::test {
namespace {

// The bytes of a WAVE file's data chunk.
std::string WaveData(const std::string& iFile) {
    std::ifstream in(iFile, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, size);
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << iFile << " has no data chunk";
    return {};
}

std::vector<std::string> FilesIn(const std::string& iFolder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(iFolder)) return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(iFolder))
        if (entry.is_regular_file())
            names.push_back(std::filesystem::relative(entry.path(), iFolder).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

class Aircheck : public StreamingTest {
protected:
    explicit Aircheck(int iRate = kRate) : StreamingTest(true, iRate) {}

    TRef<TAircheckEncoderConnection> AddAircheck(const std::string& iFolder, const std::string& iTemplate,
                                                 int iSplit, TEncoderFileFormat iFormat = effWAV32) {
        TRef<TAircheckEncoderConnection> connection = CreateObject<TAircheckEncoderConnection>(Instance());
        connection->SetDirectory(fFolder.Path() + iFolder);
        connection->SetFilenameFormat(iTemplate);
        connection->SetSplitDuration(iSplit);
        connection->GetEncoderSettings()->SetAudioFormat(iFormat);
        fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(connection.Get())));
        return connection;
    }
};

TEST_F(Aircheck, SplitEveryMinuteNamedByTheTemplateAndTheFilesJoinToTheWholeRecording) {
    StartEncoder();
    TLogCapture errors;
    TRef<TAircheckEncoderConnection> split = AddAircheck("split", "%Y\\%M-%D\\Air-%h-%m-%s", 1);
    TRef<TAircheckEncoderConnection> whole = AddAircheck("whole", "Whole", 0);
    // A tone that differs from frame to frame over the whole run.
    auto tone = PlayInRegion(0, 200'000, [](TFrames i, int c) {
        return static_cast<float>((i * 7 + c * 3) % 1999) / 2048.0f - 0.45f;
    });
    RunUntilIdle();
    fEncoder->Connect(true);
    RunUntilIdle();
    EXPECT_EQ(split->GetState(), ecsConnected);
    fClock.Step(3 * 60'000 + 30'000);
    RunUntilIdle();
    fEncoder->Disconnect();
    RunUntilIdle();

    // The virtual clock starts at noon of its start day.
    const std::string day = FilesIn(fFolder.Path() + "split").front().substr(0, 10);
    EXPECT_EQ(FilesIn(fFolder.Path() + "split"),
              (std::vector<std::string>{day + "/Air-12-00-00.wav", day + "/Air-12-01-00.wav",
                                        day + "/Air-12-02-00.wav", day + "/Air-12-03-00.wav"}));
    EXPECT_EQ(FilesIn(fFolder.Path() + "whole"), std::vector<std::string>{"Whole.wav"});
    std::string joined;
    for (const std::string& name : FilesIn(fFolder.Path() + "split")) {
        const std::string data = WaveData(fFolder.Path() + "split/" + name);
        if (name != day + "/Air-12-03-00.wav") {
            EXPECT_EQ(data.size(), 60'000u * 2 * 4) << name;
        }
        joined += data;
    }
    const std::string reference = WaveData(fFolder.Path() + "whole/Whole.wav");
    EXPECT_EQ(reference.size(), 210'000u * 2 * 4);
    EXPECT_TRUE(joined == reference) << "the split files differ from the whole recording";
    EXPECT_TRUE(errors.fEntries.Items().empty());
}

TEST_F(Aircheck, AFolderThatCannotBeMadePutsTheConnectionIntoErrorUntilItIsStartedAgain) {
    StartEncoder();
    TLogCapture errors;
    std::ofstream(fFolder.Path() + "blocker") << "a file where a folder should be";
    TRef<TAircheckEncoderConnection> connection = AddAircheck("blocker/sub", "Air", 0);
    fEncoder->Connect(true);
    RunUntilIdle();
    EXPECT_EQ(connection->GetState(), ecsError);
    EXPECT_EQ(errors.fEntries.Items().size(), 1u);
    fClock.Step(5'000);
    EXPECT_EQ(errors.fEntries.Items().size(), 1u);
    connection->SetDirectory(fFolder.Path() + "fine");
    RunUntilIdle();
    EXPECT_EQ(connection->GetState(), ecsConnected);
    EXPECT_EQ(connection->GetFileName(), fFolder.Path() + "fine/Air.wav");
}

TEST_F(Aircheck, OneAddedWhileTheEncoderRunsStartsRecordingAtOnce) {
    StartEncoder();
    fEncoder->Connect(true);
    RunUntilIdle();
    TLogCapture errors;
    TRef<TAircheckEncoderConnection> connection = AddAircheck("late", "Late", 0);
    RunUntilIdle();
    EXPECT_EQ(connection->GetState(), ecsConnected);
    EXPECT_EQ(connection->GetFileName(), fFolder.Path() + "late/Late.wav");
    EXPECT_TRUE(errors.fEntries.Items().empty());
}

// The system log's info and error entries, in order, as "I: ..." and "E: ...".
class TAircheckLog {
public:
    TAircheckLog() {
        SetSystemLogProc([this](TLogCategory iCategory, const std::string& iText) {
            if (iCategory == lcInfo || iCategory == lcError)
                fEntries.Add((iCategory == lcInfo ? "I: " : "E: ") + iText);
        });
    }
    ~TAircheckLog() { SetSystemLogProc(nullptr); }
    // The entries that mention iPart.
    std::vector<std::string> About(const std::string& iPart) {
        std::vector<std::string> found;
        for (const std::string& entry : fEntries.Items())
            if (entry.find(iPart) != std::string::npos) found.push_back(entry);
        return found;
    }
    TRecorder<> fEntries;
};

// A disk of a few hundred kilobytes of its own (a tmpfs) that a test fills
// and frees; only where the process may mount one.
class TSmallDisk {
public:
    TSmallDisk(const std::string& iFolder, int iKilobytes) : fFolder(iFolder) {
        std::filesystem::create_directories(iFolder);
        const std::string options = "size=" + std::to_string(iKilobytes) + "k,mode=0700";
        fMounted = mount("tmpfs", iFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~TSmallDisk() {
        // Lazily: files the program still holds open do not keep it.
        if (fMounted) umount2(fFolder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return fMounted; }
    // Writes a file until the disk takes no more.
    void Fill() {
        const int file = open((fFolder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        const std::vector<char> block(4096, 'x');
        while (write(file, block.data(), block.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(file);
    }
    void Free() { std::filesystem::remove(fFolder + "/filler"); }

private:
    std::string fFolder;
    bool fMounted = false;
};

// A file that takes no data (/dev/full behind its name): the reason is
// logged once, the connection is in error while a file is tried once a
// second without a word more, and once the name is free again the recording
// goes on in a plain file there.
TEST_F(Aircheck, AFileThatCannotBeWrittenIsLoggedWithItsReasonAndRetriedEverySecondUntilItWorks) {
    StartEncoder();
    TAircheckLog log;
    std::filesystem::create_directories(fFolder.Path() + "full");
    const std::string file = fFolder.Path() + "full/Air.wav";
    std::filesystem::create_symlink("/dev/full", file);
    TRef<TAircheckEncoderConnection> connection = AddAircheck("full", "Air", 0);
    auto tone = PlayInRegion(0, 40'000, [](TFrames i, int) { return static_cast<float>(i % 100) / 200.0f; });
    fEncoder->Connect(true);
    RunUntilIdle();
    fClock.Step(10'000);
    RunUntilIdle();
    const std::string encoding = "I: Encoding into " + file;
    const std::string full = "E: Cannot write \"" + file + "\": No space left on device";
    EXPECT_EQ(log.fEntries.Items(), (std::vector<std::string>{encoding, full}));
    EXPECT_EQ(connection->GetState(), ecsError);

    // The link taken away leaves the file being tried without its name.
    std::filesystem::remove(file);
    fClock.Step(3'000);
    RunUntilIdle();
    const std::string gone = "E: The recording file \"" + file + "\" was removed or moved away";
    EXPECT_EQ(log.fEntries.Items(), (std::vector<std::string>{encoding, full, gone, encoding}));
    EXPECT_EQ(connection->GetState(), ecsConnected);
    EXPECT_EQ(connection->GetFileName(), file);
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
    EXPECT_GE(WaveData(file).size(), 1'000u * 8);
}

// Two recorders on a disk that fills up and is freed again: each logs why
// its file ended, once, and is in error meanwhile; nothing is left of the
// files tried meanwhile;
// both go on by themselves in a new file once there is room, and the mix
// they record from never stops.
TEST_F(Aircheck, BothRecordersGoOnByThemselvesWhenAFullDiskHasRoomAgain) {
    TSmallDisk disk(fFolder.Path() + "disk", 512);
    if (!disk.Mounted()) GTEST_SKIP() << "this process may not mount a tmpfs";
    StartEncoder();
    TAircheckLog log;
    TRef<TTestConnection> onAir = AddTestConnection({0});
    TRef<TAircheckEncoderConnection> first = AddAircheck("disk/a", "Air-%h-%m-%s", 0);
    TRef<TAircheckEncoderConnection> second = AddAircheck("disk/b", "Air-%h-%m-%s", 0);
    auto tone = PlayInRegion(0, 40'000, [](TFrames i, int c) {
        return static_cast<float>((i * 7 + c * 3) % 1999) / 2048.0f - 0.45f;
    });
    fEncoder->Connect(true);
    RunUntilIdle();
    fClock.Step(3'000);
    RunUntilIdle();
    disk.Fill();
    fClock.Step(5'000);
    RunUntilIdle();
    for (const std::string folder : {"a", "b"}) {
        const std::string path = fFolder.Path() + "disk/" + folder + "/";
        EXPECT_EQ(log.About(path), (std::vector<std::string>{
                                       "I: Encoding into " + path + "Air-12-00-00.wav",
                                       "E: Cannot write \"" + path + "Air-12-00-00.wav\": No space left on device"}))
            << folder;
    }
    EXPECT_EQ(first->GetState(), ecsError);
    EXPECT_EQ(second->GetState(), ecsError);

    disk.Free();
    fClock.Step(4'000);
    RunUntilIdle();
    for (const TRef<TAircheckEncoderConnection>& connection : {first, second}) {
        const std::string path = connection->GetDirectory() + "/";
        const std::string resumed = connection->GetFileName();
        ASSERT_EQ(resumed.substr(0, path.size()), path);
        const std::vector<std::string> entries = log.About(path);
        ASSERT_EQ(entries.size(), 3u) << path;
        EXPECT_EQ(entries[2], "I: Encoding into " + resumed);
        const std::string name = resumed.substr(path.size());
        // The recording before the disk filled, and the one after it had room.
        EXPECT_EQ(FilesIn(path), (std::vector<std::string>{"Air-12-00-00.wav", name}));
        // The file last tried while the disk was full: its first data came
        // to the disk only once there was room.
        EXPECT_EQ(name, "Air-12-00-07.wav");
        EXPECT_GE(WaveData(resumed).size(), 3'000u * 8) << resumed;
        EXPECT_EQ(connection->GetState(), ecsConnected) << path;
    }
    // The mix went on to the frame meanwhile.
    EXPECT_EQ(onAir->fSink->Samples().size(), 2u * 12'000);
    fEncoder->Disconnect();
    RunUntilIdle();
}

// A program killed while it records leaves a WAVE file whose header gives
// the sizes of all but its last second: read while the recording runs, as
// after a crash, the header and the file agree and a decoder plays it.
TEST_F(Aircheck, AWaveRecordingKeepsItsHeaderUpToDateWhileItGrows) {
    StartEncoder();
    TRef<TAircheckEncoderConnection> connection = AddAircheck("grow", "Grow", 0);
    auto tone = PlayInRegion(0, 20'000, [](TFrames i, int) { return static_cast<float>(i % 100) / 200.0f; });
    fEncoder->Connect(true);
    RunUntilIdle();
    const std::string file = connection->GetFileName();
    const auto riffSize = [&] {
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        uint32_t riff = 0;
        std::memcpy(&riff, bytes.data() + 4, 4);
        return riff;
    };
    for (const int seconds : {3, 7}) {
        fClock.Step(seconds == 3 ? 3'000 : 4'000);
        RunUntilIdle();
        std::ifstream in(file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 100u);
        uint32_t riff = 0;
        std::memcpy(&riff, bytes.data() + 4, 4);
        const std::string data = WaveData(file);
        // 8 bytes a frame (two 32-bit samples) at 1000 frames a second.
        EXPECT_GE(data.size(), static_cast<size_t>(seconds - 1) * 8'000) << seconds;
        EXPECT_EQ(data.size() % 8, 0u);
        EXPECT_EQ(riff, bytes.find("data") + 8 + data.size() - 8) << seconds;
        std::unique_ptr<TDecoder> decoder = TDecoder::OpenFile(file);
        std::vector<float> block(2 * 1000);
        TFrames decoded = 0;
        for (int got; (got = decoder->Read(block.data(), 1000)) > 0;)
            decoded += got;
        EXPECT_EQ(decoded, static_cast<TFrames>(data.size() / 8)) << seconds;
    }
    // An orderly stop completes the file to its last frame.
    const size_t before = WaveData(file).size();
    fEncoder->Disconnect();
    RunUntilIdle();
    const size_t all = WaveData(file).size();
    EXPECT_GE(all, 7'000u * 8);
    EXPECT_GE(all, before);
    EXPECT_EQ(riffSize(), std::filesystem::file_size(file) - 8);
}

// The frames a decoder reads from a file, to its end.
TFrames DecodedFrames(const std::string& iFile, int iRate) {
    std::unique_ptr<TDecoder> decoder = TDecoder::OpenFile(iFile);
    EXPECT_EQ(decoder->Format().SampleRate, iRate);
    std::vector<float> block(2 * 4096);
    TFrames frames = 0;
    for (int got; (got = decoder->Read(block.data(), 4096)) > 0;)
        frames += got;
    return frames;
}

// A recorder under test in "rec" and one that records the same mix whole
// into "whole/Whole.wav", at a rate the MP3 encoder takes. The mix pulls
// every 100 ms of the virtual clock, so the recorders get 1600 frames a time.
class AircheckLoss : public Aircheck {
protected:
    static constexpr int kLossRate = 16000;
    AircheckLoss() : Aircheck(kLossRate) {}

    // Both recording for 3 s; the clock stands at 12:00:03.
    void Start(TEncoderFileFormat iFormat, int iSplit) {
        StartEncoder();
        fWhole = AddAircheck("whole", "Whole", 0);
        fRecorder = AddAircheck("rec", "Air-%h-%m-%s", iSplit, iFormat);
        fTone = PlayInRegion(0, 20 * kLossRate, [](TFrames i, int c) {
            return static_cast<float>((i * 7 + c * 3) % 1999) / 2048.0f - 0.45f;
        });
        fEncoder->Connect(true);
        RunUntilIdle();
        Advance(3'000);
        ASSERT_EQ(fRecorder->GetFileName(), Rec() + "Air-12-00-00" + Extension(iFormat));
    }
    void Advance(uint64_t iMs) {
        fClock.Step(iMs);
        RunUntilIdle();
    }
    void Stop() {
        fEncoder->Disconnect();
        RunUntilIdle();
    }
    std::string Rec() const { return fFolder.Path() + "rec/"; }
    static std::string Extension(TEncoderFileFormat iFormat) { return iFormat == effMP3 ? ".mp3" : ".wav"; }
    static std::string Gone(const std::string& iFile) {
        return "E: The recording file \"" + iFile + "\" was removed or moved away";
    }
    // The data bytes of the whole recording (32-bit stereo) from iMs on.
    std::string WholeFrom(size_t iMs) {
        return WaveData(fFolder.Path() + "whole/Whole.wav").substr(iMs * kLossRate / 1000 * 8);
    }

    TAircheckLog fLog;
    TRef<TAircheckEncoderConnection> fWhole;
    TRef<TAircheckEncoderConnection> fRecorder;
    std::shared_ptr<TChannel> fTone;
};

struct TRemovedCase {
    const char* Name;
    TEncoderFileFormat Format;
    int Split;
};

class AircheckFolderRemoved : public AircheckLoss, public testing::WithParamInterface<TRemovedCase> {};

// The folder removed while recording: noticed before the next block of
// sound is written (at most a tenth of a second of it later), logged as an
// error with the connection in error, and the sound from that block on goes
// into a new file in the folder made anew, which the connection shows
// connected once its sound is seen on the disk.
TEST_P(AircheckFolderRemoved, IsLoggedAtTheNextBlockAndTheRecordingGoesOnInANewFileWithNothingLost) {
    const TRemovedCase& c = GetParam();
    Start(c.Format, c.Split);
    const std::string first = Rec() + "Air-12-00-00" + Extension(c.Format);
    const std::string second = Rec() + "Air-12-00-03" + Extension(c.Format);
    std::filesystem::remove_all(fFolder.Path() + "rec");
    Advance(100);
    EXPECT_EQ(fLog.About(Rec()), (std::vector<std::string>{"I: Encoding into " + first, Gone(first)}));
    EXPECT_EQ(fRecorder->GetState(), ecsError);
    EXPECT_EQ(fRecorder->GetFileName(), second);
    EXPECT_EQ(FilesIn(Rec()), std::vector<std::string>{"Air-12-00-03" + Extension(c.Format)});
    Advance(1'000);
    EXPECT_EQ(fLog.About(Rec()),
              (std::vector<std::string>{"I: Encoding into " + first, Gone(first), "I: Encoding into " + second}));
    EXPECT_EQ(fRecorder->GetState(), ecsConnected);
    Advance(1'900);
    Stop();
    // Every frame from the removal on: the 3 s the mix ran since.
    if (c.Format == effMP3) {
        EXPECT_EQ(DecodedFrames(second, kLossRate), 3 * kLossRate);
    } else {
        EXPECT_EQ(WaveData(second).size(), 3u * kLossRate * 8);
        EXPECT_TRUE(WaveData(second) == WholeFrom(3'000)) << "the new file differs from the whole recording";
    }
    EXPECT_EQ(fWhole->GetState(), ecsDisconnected);
    EXPECT_EQ(fLog.About("whole").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, AircheckFolderRemoved,
                         testing::Values(TRemovedCase{"Wave", effWAV32, 0}, TRemovedCase{"MP3", effMP3, 0},
                                         TRemovedCase{"WaveSplit", effWAV32, 1},
                                         TRemovedCase{"MP3Split", effMP3, 1}),
                         [](const testing::TestParamInfo<TRemovedCase>& iInfo) { return iInfo.param.Name; });

struct TMovedCase {
    const char* Name;
    // Done to the recorder's folder (without its trailing "/") and file.
    void (*Change)(const std::string& iFolder, const std::string& iFile);
    // Where the first 3 s are afterwards, in the test's folder; empty: nowhere.
    const char* Kept;
};

class AircheckNameLost : public AircheckLoss, public testing::WithParamInterface<TMovedCase> {};

// Every way the name stops leading to the file is a loss: the file moved
// away, its folder moved away or replaced, the file replaced by another of
// the same name. A file moved away is completed where it went: it and the
// new file join to the whole recording. Another file put at the name stays
// as it was.
TEST_P(AircheckNameLost, IsALossAndTheFileMovedAwayAndTheNewOneJoinToTheWholeRecording) {
    const TMovedCase& c = GetParam();
    Start(effWAV32, 0);
    const std::string first = Rec() + "Air-12-00-00.wav";
    const std::string second = Rec() + "Air-12-00-03.wav";
    c.Change(fFolder.Path() + "rec", first);
    Advance(100);
    EXPECT_EQ(fLog.About(Rec()), (std::vector<std::string>{"I: Encoding into " + first, Gone(first)}));
    EXPECT_EQ(fRecorder->GetFileName(), second);
    Advance(2'900);
    Stop();
    EXPECT_TRUE(WaveData(second) == WholeFrom(3'000)) << "the new file differs from the whole recording";
    if (*c.Kept != 0) {
        const std::string kept = WaveData(fFolder.Path() + c.Kept);
        EXPECT_EQ(kept.size(), 3u * kLossRate * 8);
        EXPECT_TRUE(kept + WholeFrom(3'000) == WholeFrom(0)) << "the two files do not join";
    }
    if (std::string(c.Name) == "FileReplaced") {
        std::ifstream in(first);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone else's");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, AircheckNameLost,
    testing::Values(
        TMovedCase{"FileMoved",
                   [](const std::string&, const std::string& iFile) {
                       std::filesystem::rename(iFile, iFile + ".old");
                   },
                   "rec/Air-12-00-00.wav.old"},
        TMovedCase{"FolderMoved",
                   [](const std::string& iFolder, const std::string&) {
                       std::filesystem::rename(iFolder, iFolder + "-old");
                   },
                   "rec-old/Air-12-00-00.wav"},
        TMovedCase{"FolderReplaced",
                   [](const std::string& iFolder, const std::string&) {
                       std::filesystem::remove_all(iFolder);
                       std::filesystem::create_directory(iFolder);
                   },
                   ""},
        TMovedCase{"FileReplaced",
                   [](const std::string&, const std::string& iFile) {
                       std::filesystem::remove(iFile);
                       std::ofstream(iFile) << "someone else's";
                   },
                   ""}),
    [](const testing::TestParamInfo<TMovedCase>& iInfo) { return iInfo.param.Name; });

// A second loss within a second of the first: the next file waits until a
// second after the last one started, and what the mix gave meanwhile waits
// with it, so the third file starts with the block after the second loss.
TEST_F(AircheckLoss, ALossRightAfterALossKeepsTheSoundForTheFileThatFollowsASecondLater) {
    Start(effWAV32, 0);
    const std::string first = Rec() + "Air-12-00-00.wav";
    const std::string second = Rec() + "Air-12-00-03.wav";
    const std::string third = Rec() + "Air-12-00-04.wav";
    std::filesystem::remove_all(fFolder.Path() + "rec");
    Advance(300);
    std::filesystem::remove_all(fFolder.Path() + "rec");
    Advance(100);
    EXPECT_EQ(fLog.About(Rec()), (std::vector<std::string>{"I: Encoding into " + first, Gone(first), Gone(second)}));
    EXPECT_EQ(fRecorder->GetState(), ecsError);
    EXPECT_EQ(FilesIn(Rec()), std::vector<std::string>{});
    Advance(700);
    EXPECT_EQ(fRecorder->GetFileName(), third);
    Advance(1'000);
    EXPECT_EQ(fLog.About(Rec()), (std::vector<std::string>{"I: Encoding into " + first, Gone(first),
                                                           Gone(second), "I: Encoding into " + third}));
    EXPECT_EQ(fRecorder->GetState(), ecsConnected);
    Stop();
    EXPECT_EQ(WaveData(third).size(), (5'100u - 3'300u) * kLossRate / 1000 * 8);
    EXPECT_TRUE(WaveData(third) == WholeFrom(3'300)) << "the third file differs from the whole recording";
}

// A file where the folder was: the loss and the folder that cannot be made
// are logged once each, the connection stays in error and tries once a
// second without a word more; once the folder can be made the recording
// goes on by itself.
TEST_F(AircheckLoss, AFolderThatCannotBeMadeAgainIsTriedEverySecondUntilItCan) {
    Start(effWAV32, 0);
    const std::string first = Rec() + "Air-12-00-00.wav";
    std::filesystem::remove_all(fFolder.Path() + "rec");
    std::ofstream(fFolder.Path() + "rec") << "in the way";
    Advance(100);
    // The folder's error names it without a trailing "/".
    const std::string about = fFolder.Path() + "rec";
    std::vector<std::string> entries = fLog.About(about);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1], Gone(first));
    EXPECT_EQ(entries[2].substr(0, 3), "E: ");
    EXPECT_EQ(fRecorder->GetState(), ecsError);
    Advance(5'000);
    EXPECT_EQ(fLog.About(about), entries);
    EXPECT_EQ(fRecorder->GetState(), ecsError);

    // The clock stands at 12:00:08.1; the next try is at 12:00:09.1.
    std::filesystem::remove(fFolder.Path() + "rec");
    Advance(1'000);
    const std::string resumed = Rec() + "Air-12-00-09.wav";
    EXPECT_EQ(fRecorder->GetFileName(), resumed);
    Advance(1'000);
    entries.push_back("I: Encoding into " + resumed);
    EXPECT_EQ(fLog.About(about), entries);
    EXPECT_EQ(fRecorder->GetState(), ecsConnected);
    Stop();
    // The try at 12:00:09.1 comes before that moment's block, which it takes.
    const std::string data = WaveData(resumed);
    EXPECT_EQ(data.size(), 1'100u * kLossRate / 1000 * 8);
    EXPECT_TRUE(data == WholeFrom(9'000)) << "the resumed file differs from the whole recording";
}

} // namespace
} // namespace korvandi::test
