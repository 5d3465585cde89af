#include <gtest/gtest.h>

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
    TRef<TAircheckEncoderConnection> AddAircheck(const std::string& iFolder, const std::string& iTemplate,
                                                 int iSplit) {
        TRef<TAircheckEncoderConnection> connection = CreateObject<TAircheckEncoderConnection>(Instance());
        connection->SetDirectory(fFolder.Path() + iFolder);
        connection->SetFilenameFormat(iTemplate);
        connection->SetSplitDuration(iSplit);
        connection->GetEncoderSettings()->SetAudioFormat(effWAV32);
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

TEST_F(Aircheck, AnEncoderThatFailsWithinASecondIsDeadAndLogsOneError) {
    StartEncoder();
    TLogCapture errors;
    // A file that takes no data: the disk is full from the first write on.
    std::filesystem::create_directories(fFolder.Path() + "full");
    std::filesystem::create_symlink("/dev/full", fFolder.Path() + "full/Air.wav");
    TRef<TAircheckEncoderConnection> connection = AddAircheck("full", "Air", 0);
    auto tone = PlayInRegion(0, 20'000, [](TFrames i, int) { return static_cast<float>(i % 100) / 200.0f; });
    fEncoder->Connect(true);
    RunUntilIdle();
    fClock.Step(10'000);
    RunUntilIdle();
    EXPECT_EQ(errors.fEntries.Items(), std::vector<std::string>{"Aircheck: Encoder process died"});
    EXPECT_EQ(connection->GetState(), ecsConnected);
    EXPECT_EQ(connection->GetFileName(), "");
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

} // namespace
} // namespace korvandi::test
