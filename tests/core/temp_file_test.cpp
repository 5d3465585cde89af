#include <gtest/gtest.h>

#include <barrier>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "support/temp_folder.h"

using korvandi::test::TTempFolder;
using korvandi::test::ReadWholeFile;
#include "core/base/temp_file.h"
#include "platform/platform.h"
#include "support/test_signal.h"

using namespace korvandi;

namespace {

// Every wait goes through a clock that only moves when a test says so, so a
// wait that is not woken shows up as a hang of the test, not as a pass.
class TempFileTest : public testing::Test {
protected:
    TVirtualClock fClock;
    TScopedClock fScoped{fClock};
    TTempFolder fFolder;
};

// Creates the file of a key as its writer; the test is its one writer.
TRef<ITempFile> NewTempFile(const std::string& iKey, const std::string& iFolder,
                            const std::string& iExt = "") {
    TRef<ITempFile> file;
    EXPECT_FALSE(GetOrCreateTempFile(iKey, iFolder, iExt, file));
    return file;
}

// Opens a stream on a file and returns the text of what it raised, or "".
std::string OpenError(const TRef<ITempFile>& iFile) {
    try {
        TTempFileStream stream(iFile, fmOpenRead | fmShareDenyNone);
        return "";
    } catch (const Exception& e) {
        return e.Message();
    }
}

} // namespace

TEST_F(TempFileTest, NameIsTheFolderKorvandiThirtyTwoDigitsAndTheExtension) {
    const std::string cache = fFolder.Path() + "cache";
    struct TCase {
        std::string Folder, Extension, ExpectedFolder;
    } cases[] = {
        {cache, ".mp3", cache + "/"},
        {cache + "/", "", cache + "/"},
        {"", ".wav", GetTempFolder()},
    };
    for (const TCase& c : cases) {
        auto file = NewTempFile("key", c.Folder, c.Extension);
        const std::string name = file->GetFilename();
        ASSERT_TRUE(name.starts_with(c.ExpectedFolder)) << name;
        EXPECT_TRUE(std::regex_match(
            name.substr(c.ExpectedFolder.size()),
            std::regex("Korvandi-[0-9A-F]{32}" + std::regex_replace(c.Extension, std::regex("\\."), "\\."))))
            << name;
        EXPECT_EQ(file->GetState(), tfsPending);
        EXPECT_FALSE(FileExists(name)); // made by its writer, not by the register
    }
}

TEST_F(TempFileTest, OneFilePerKeyWhileItLivesThenGoneFromRegisterAndDisk) {
    const std::string key = "http://Radio.example/News.mp3";
    auto writer = NewTempFile(key, fFolder.Path(), ".mp3");
    const std::string name = writer->GetFilename();
    fFolder.WriteFile(name.substr(fFolder.Path().size()), "audio");

    TRef<ITempFile> reader;
    EXPECT_TRUE(GetOrCreateTempFile("HTTP://radio.example/news.MP3", "", "", reader));
    EXPECT_EQ(reader, writer);
    EXPECT_EQ(FindTempFile(key), writer);

    writer.Reset();
    EXPECT_TRUE(FileExists(name)); // the reader still holds it
    reader.Reset();
    EXPECT_FALSE(FindTempFile(key));
    EXPECT_FALSE(FileExists(name));

    auto again = NewTempFile(key, fFolder.Path(), ".mp3");
    EXPECT_NE(again->GetFilename(), name);
}

namespace {
std::string gHookKey;
std::optional<bool> gFoundDuringRelease;
TRef<ITempFile> gReplacement;

void LookUpWhileGoing(TTempFile& iGoing) {
    if (iGoing.GetKey() != gHookKey || gFoundDuringRelease) return;
    gFoundDuringRelease = bool(FindTempFile(gHookKey));
    EXPECT_FALSE(GetOrCreateTempFile(gHookKey, "", "", gReplacement));
}
} // namespace

// The window between the last release and the file leaving the register: a
// look-up there must neither return the going file nor lose the new one.
TEST_F(TempFileTest, LookupDuringTheLastReleaseFindsNothingAndCreatesAnew) {
    gHookKey = "//server/share/jingle.wav";
    TTempFile::SetReleaseHook(LookUpWhileGoing);
    auto file = NewTempFile(gHookKey, fFolder.Path());
    const std::string name = file->GetFilename();
    file.Reset();
    TTempFile::SetReleaseHook(nullptr);

    ASSERT_TRUE(gFoundDuringRelease.has_value());
    EXPECT_FALSE(*gFoundDuringRelease);
    ASSERT_TRUE(gReplacement);
    EXPECT_NE(gReplacement->GetFilename(), name);
    EXPECT_EQ(FindTempFile(gHookKey), gReplacement); // the going file left the new entry alone
    gReplacement.Reset();
    EXPECT_FALSE(FindTempFile(gHookKey));
}

// Run under ThreadSanitizer and AddressSanitizer: a dying file handed out
// shows as a use after free or a race on its destruction.
TEST_F(TempFileTest, LookupsRacingWithTheLastReleaseNeverReturnADyingFile) {
    const std::string key = "http://example/race";
    std::barrier sync(2);
    int rounds = 5000, reused = 0;
    std::thread releaser([&] {
        for (int i = 0; i < rounds; ++i) {
            TRef<ITempFile> file;
            GetOrCreateTempFile(key, fFolder.Path(), "", file);
            sync.arrive_and_wait();
            file.Reset();
            sync.arrive_and_wait();
        }
    });
    for (int i = 0; i < rounds; ++i) {
        sync.arrive_and_wait();
        TRef<ITempFile> file;
        if (GetOrCreateTempFile(key, fFolder.Path(), "", file)) ++reused;
        EXPECT_EQ(file->GetKey(), key);
        file->SetState(tfsReady);
        file.Reset();
        sync.arrive_and_wait();
    }
    releaser.join();
    EXPECT_FALSE(FindTempFile(key));
    RecordProperty("reused", reused);
}

TEST_F(TempFileTest, StreamOpensWhenTheWriterFinishesAndFailsWhenItFails) {
    for (TTempFileState final : {tfsReady, tfsFailed}) {
        auto writer = NewTempFile("http://example/show.mp3", fFolder.Path(), ".mp3");
        const std::string name = writer->GetFilename();
        std::unique_ptr<TTempFileStream> stream;
        std::string error;
        EXPECT_TRUE(korvandi::test::WaitsForRelease(
            [&] {
                try {
                    stream = std::make_unique<TTempFileStream>(writer, fmOpenRead | fmShareDenyNone);
                } catch (const ETempFileError& e) {
                    error = e.Message();
                }
            },
            [&] {
                fFolder.WriteFile(name.substr(fFolder.Path().size()), "complete");
                writer->SetState(final);
            }));
        writer.Reset();
        if (final == tfsFailed) {
            EXPECT_EQ(error, "Temp file error");
            EXPECT_FALSE(FileExists(name));
            continue;
        }
        ASSERT_TRUE(stream);
        char buffer[16] = {};
        EXPECT_EQ(std::string(buffer, stream->Read(buffer, sizeof buffer)), "complete");
        // The stream is the last holder: closing it deletes the file.
        EXPECT_TRUE(FileExists(name));
        stream.reset();
        EXPECT_FALSE(FileExists(name));
    }
}

TEST_F(TempFileTest, ReaderGivesUpOnAWriterThatNeverFinishes) {
    auto writer = NewTempFile("http://example/stalled", fFolder.Path());
    const uint64_t start = fClock.Ticks();
    std::string error;
    std::thread reader = StartRegisteredThread(std::make_shared<TThreadRecord>("Reader", "Test"),
                                               [&, file = writer] { error = OpenError(file); });
    writer.Reset(); // the writer vanishes without a final state
    fClock.Step(kTempFileWaitLimitMs);
    reader.join();
    EXPECT_EQ(error, kTempFileTimeout);
    EXPECT_EQ(fClock.Ticks() - start, kTempFileWaitLimitMs);
    EXPECT_FALSE(FindTempFile("http://example/stalled"));
}

TEST_F(TempFileTest, ReadyFileDeletedFromDiskGivesTheSystemsError) {
    auto writer = NewTempFile("http://example/deleted", fFolder.Path());
    writer->SetState(tfsReady); // but nothing on disk (removed by someone else)
    EXPECT_NE(OpenError(writer).find("No such file"), std::string::npos);
}
