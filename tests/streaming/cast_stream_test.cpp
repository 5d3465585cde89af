#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <fstream>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "audio/tools/file_encoder_settings.h"
#include "streaming/aircheck_connection.h"
#include "streaming/cast_stream.h"
#include "streaming_fixture.h"
#include "support/real_time_wait.h"

namespace korvandi::test {
namespace {

std::string FileBytes(const std::string& iFile) {
    std::ifstream in(iFile, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Frame i of a stereo block: a value that differs from frame to frame.
float Sample(size_t iIndex) {
    return static_cast<float>(static_cast<int>(iIndex % 4001) - 2000) / 2048.0f;
}

// A program that takes nothing for a second, as lame on a loaded machine
// may, and then everything: each frame reaches it once, in order.
TEST(CastStream, AProgramThatStallsForASecondLosesNothing) {
    TTempFolder folder;
    const std::string out = folder.Path() + "received.raw";
    constexpr int kRate = 44100;
    constexpr int kBlock = 441;
    constexpr int kBlocks = 200;
    TCastStream stream;
    stream.StartEncoder({"sh", "-c", "sleep 1; exec cat > '" + out + "'"}, kRate);
    std::vector<float> block(2 * kBlock);
    std::string expected;
    // Two seconds of sound at the pace of the mix: a second of it, about
    // three times what the pipe holds, comes while the program sleeps.
    for (int b = 0; b < kBlocks; ++b) {
        for (size_t i = 0; i < block.size(); ++i) {
            block[i] = Sample(static_cast<size_t>(b) * block.size() + i);
            const auto v = static_cast<int16_t>(std::lrint(block[i] * 32767.0f));
            expected.append(reinterpret_cast<const char*>(&v), sizeof(v));
        }
        stream.Write(block.data(), kBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The queue goes out with the next blocks, here empty ones.
    EXPECT_TRUE(WaitFor([&] {
        stream.Write(block.data(), 0);
        return std::filesystem::exists(out) && std::filesystem::file_size(out) >= expected.size();
    }));
    stream.Stop();
    EXPECT_EQ(stream.DroppedFrames(), 0u);
    const std::string received = FileBytes(out);
    EXPECT_EQ(received.size(), expected.size());
    EXPECT_TRUE(received == expected) << "the program got other bytes than it was given";
}

// The program gets each sample clamped and rounded to the nearest 16-bit
// value (ties to even), a NaN as silence.
TEST(CastStream, SamplesAreClampedAndRoundedToTheNearestValue) {
    TTempFolder folder;
    const std::string out = folder.Path() + "received.raw";
    TCastStream stream;
    stream.StartEncoder({"sh", "-c", "exec cat > '" + out + "'"}, 44100);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Pairs of a sample and the value the program must get.
    const std::vector<std::pair<float, int16_t>> cases = {
        {0.0f, 0},          {1.0f, 32767},         {-1.0f, -32767},         {1.5f, 32767},
        {-7.0f, -32767},    {nan, 0},              {0.4f / 32767, 0},       {0.6f / 32767, 1},
        {-0.6f / 32767, -1}, {100.4f / 32767, 100}, {-100.6f / 32767, -101}, {0.5f, 16384},
    };
    std::vector<float> block;
    std::string expected;
    for (const auto& [sample, value] : cases) {
        block.push_back(sample);
        expected.append(reinterpret_cast<const char*>(&value), sizeof(value));
    }
    stream.Write(block.data(), static_cast<int>(block.size() / 2));
    EXPECT_TRUE(WaitFor([&] {
        stream.Write(block.data(), 0);
        return std::filesystem::exists(out) && std::filesystem::file_size(out) >= expected.size();
    }));
    stream.Stop();
    const std::string received = FileBytes(out);
    ASSERT_EQ(received.size(), expected.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        int16_t got = 0;
        std::memcpy(&got, received.data() + 2 * i, sizeof(got));
        EXPECT_EQ(got, cases[i].second) << "sample " << cases[i].first;
    }
}

// A program that never reads: the pipe and the queue fill, and only what
// comes after that is dropped.
TEST(CastStream, OnlyWhatTheFullQueueCannotTakeIsDropped) {
    constexpr int kRate = 1000;
    TCastStream stream;
    stream.StartEncoder({"sleep", "30"}, kRate);
    EXPECT_EQ(stream.QueueFrames(), static_cast<size_t>(TCastStream::kQueueSeconds * kRate));
    std::vector<float> block(2 * 100, 0.25f);
    constexpr uint64_t kTotal = 40'000;
    for (uint64_t done = 0; done < kTotal; done += 100)
        stream.Write(block.data(), 100);
    // The pipe holds up to 64 KiB of 4-byte frames, a little less as the
    // system packs the writes into its pages.
    const uint64_t heldByPipeAndQueue = kTotal - stream.DroppedFrames() - stream.QueueFrames();
    EXPECT_LE(heldByPipeAndQueue, 65536u / 4);
    EXPECT_GE(heldByPipeAndQueue, 60000u / 4);
    stream.Stop();
}

// What each descriptor a process has open refers to, by number.
std::map<int, std::string> OpenDescriptors(pid_t iPid) {
    std::map<int, std::string> targets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(iPid) + "/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error) targets[std::stoi(entry.path().filename().string())] = target;
    }
    return targets;
}

class CastStreamChild : public StreamingTest {};

// With an aircheck recording and a socket open in the program, an encoder
// program has only its standard input, output and error; and the program
// opened the aircheck file close-on-exec.
TEST_F(CastStreamChild, AnEncoderProgramGetsOnlyItsPipes) {
    StartEncoder();
    TRef<TAircheckEncoderConnection> aircheck = CreateObject<TAircheckEncoderConnection>(Instance());
    aircheck->SetDirectory(fFolder.Path() + "air");
    aircheck->SetFilenameFormat("Air");
    aircheck->GetEncoderSettings()->SetAudioFormat(effWAV16);
    fEncoder->GetConnections()->Add(TRef<IInterface>(static_cast<IEncoderConnection*>(aircheck.Get())));
    fEncoder->Connect(true);
    RunUntilIdle();
    const std::string file = aircheck->GetFileName();
    ASSERT_EQ(file, fFolder.Path() + "air/Air.wav");
    // Without close-on-exec, as a library may open one.
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);

    int aircheckDescriptor = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file)
            aircheckDescriptor = std::stoi(entry.path().filename().string());
    }
    ASSERT_GE(aircheckDescriptor, 0);
    EXPECT_TRUE(fcntl(aircheckDescriptor, F_GETFD) & FD_CLOEXEC);

    TCastStream stream;
    stream.StartEncoder({"sleep", "30"}, 1000);
    // Its input and output are pipes and its error goes nowhere; beyond
    // those it holds nothing the program has open. (A file the encoder opens
    // itself, as a program does while it loads its locale, is its own.)
    const std::map<int, std::string> program = OpenDescriptors(getpid());
    const std::map<int, std::string> child = OpenDescriptors(stream.ChildPid());
    ASSERT_TRUE(child.count(0) && child.count(1) && child.count(2));
    EXPECT_TRUE(child.at(0).starts_with("pipe:")) << child.at(0);
    EXPECT_TRUE(child.at(1).starts_with("pipe:")) << child.at(1);
    EXPECT_EQ(child.at(2), "/dev/null");
    for (const auto& [number, target] : child) {
        if (number > 2) {
            for (const auto& [ours, held] : program)
                EXPECT_NE(target, held) << "descriptor " << number << " is the program's " << ours;
        }
    }
    stream.Stop();
    close(socket);
    fEncoder->Disconnect();
    RunUntilIdle();
}

} // namespace
} // namespace korvandi::test
