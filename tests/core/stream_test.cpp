/*
 * Exercises streams directly and through the adapter that presents one as an IKorvandiStream. One
 * table of seeks runs over a file and a memory stream holding the same ten bytes, so a difference
 * between the two shows up as a failure. Further tests cover growth of a memory stream, errors and
 * share modes when opening files, and the adapter's ownership and locking. ReadAll turns a read
 * into a string, and TProbeStream reports its destruction through a flag in the test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "support/temp_folder.h"

using korvandi::test::TTempFolder;
using korvandi::test::ReadWholeFile;
#include "core/base/korvandi_stream.h"
#include "core/base/stream.h"
#include "support/test_signal.h"

using namespace korvandi;

namespace {

const std::string kTen = "0123456789";

// Returns just the bytes Read reported, so a short read gives a shorter string. A negative count
// reaches Read unchanged; only the buffer size and a negative result are clamped to 0.
std::string ReadAll(TStream& iStream, int32_t iCount) {
    std::string text(std::max(iCount, 0), '\0');
    text.resize(std::max(iStream.Read(text.data(), iCount), 0));
    return text;
}

// A stream that records its destruction.
class TProbeStream final : public TStream {
public:
    explicit TProbeStream(bool& oDestroyed) : fDestroyed(oDestroyed) {}
    ~TProbeStream() override { fDestroyed = true; }
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int64_t GetSize() override { return 0; }

private:
    // Refers to a variable of the test, which must outlive the probe because the destructor writes
    // to it.
    bool& fDestroyed;
};

} // namespace

// Files and memory must answer seeks and reads alike: the decoders read both.
TEST(Stream, FileAndMemoryAnswerSeeksAndReadsAlike) {
    TTempFolder folder;
    const std::string name = folder.WriteFile("ten.bin", kTen);
    TFileStream file(name, fmOpenRead);
    TMemoryStream memory;
    ASSERT_EQ(memory.Write(kTen.data(), 10), 10);

    struct TCase {
        int64_t From;
        int64_t Offset;
        TSeekOrigin Origin;
        int64_t Result;   // -1: refused
        int64_t Position; // afterwards
        std::string Read; // reading 4 bytes there
    };
    // From position 5 of 10 bytes: -3 from the end is 7, and 20 from the beginning is accepted
    // although nothing can be read there. A target below 0 (5 - 6 or 10 - 11, both -1) or beyond
    // int64_t (5 + INT64_MAX) is refused and must leave position 5, which reading "5678" confirms.
    const TCase cases[] = {
        {5, 2, soBeginning, 2, 2, "2345"},
        {5, 2, soCurrent, 7, 7, "789"},
        {5, -3, soEnd, 7, 7, "789"},
        {5, 0, soEnd, 10, 10, ""},
        {5, 20, soBeginning, 20, 20, ""},
        {5, -1, soBeginning, -1, 5, "5678"},
        {5, -6, soCurrent, -1, 5, "5678"},
        {5, -11, soEnd, -1, 5, "5678"},
        {5, INT64_MAX, soCurrent, -1, 5, "5678"},
    };
    for (TStream* stream : {static_cast<TStream*>(&file), static_cast<TStream*>(&memory)}) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "offset " << c.Offset << " origin " << int(c.Origin));
            stream->SetPosition(c.From);
            EXPECT_EQ(stream->Seek(c.Offset, c.Origin), c.Result);
            EXPECT_EQ(stream->GetPosition(), c.Position);
            EXPECT_EQ(ReadAll(*stream, 4), c.Read);
        }
        EXPECT_EQ(stream->GetSize(), 10);
        stream->SetPosition(8);
        // Counts of 0 and -5 must not move the position from 8, or the read after them would not
        // give "89".
        EXPECT_EQ(ReadAll(*stream, 0), "");
        EXPECT_EQ(ReadAll(*stream, -5), "");
        EXPECT_EQ(ReadAll(*stream, 100), "89");
        EXPECT_EQ(ReadAll(*stream, 100), "");
    }
}

TEST(Stream, MemoryWritePastTheEndGrowsWithZeros) {
    TMemoryStream memory;
    // Position 3 lies past the end of the empty stream, so the write has to fill bytes 0 to 2 with
    // zeros: 3 + 2 = 5 bytes.
    memory.SetPosition(3);
    ASSERT_EQ(memory.Write("ab", 2), 2);
    EXPECT_EQ(memory.GetSize(), 5);
    memory.SetPosition(0);
    // The length is given because the literal begins with a NUL, where a plain C string would
    // already end.
    EXPECT_EQ(ReadAll(memory, 10), std::string("\0\0\0ab", 5));
}

TEST(Stream, FileErrorsNameTheFileAndTheSystemsReason) {
    TTempFolder folder;
    try {
        TFileStream missing(folder.Path() + "missing.mp3", fmOpenRead);
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("missing.mp3"), std::string::npos);
        EXPECT_NE(e.Message().find("No such file"), std::string::npos);
    }

    // Write protection during playback: a reader that denies writing keeps an
    // exclusive opener out, while other such readers share the file.
    const std::string name = folder.WriteFile("song.mp3", kTen);
    TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_NO_THROW(TFileStream(name, fmOpenRead | fmShareDenyWrite));
    EXPECT_THROW(TFileStream(name, fmOpenReadWrite | fmShareExclusive), EFOpenError);
}

TEST(Stream, FileCreateWritesAndEmpties) {
    TTempFolder folder;
    const std::string name = folder.WriteFile("old.bin", "old contents");
    {
        // fmCreate must cut the existing 12 bytes to 0. The inner scope closes the stream before
        // the file is read back.
        TFileStream file(name, fmCreate);
        EXPECT_EQ(file.GetSize(), 0);
        EXPECT_EQ(file.Write("new", 3), 3);
    }
    EXPECT_EQ(ReadWholeFile(name), "new");
}

TEST(KorvandiStreamAdapter, DeletesTheStreamOnlyWhenItOwnsIt) {
    for (bool owns : {true, false}) {
        bool destroyed = false;
        auto* probe = new TProbeStream(destroyed);
        // This reference is the adapter's only one, so Reset destroys the adapter at once and the
        // flag shows whether the probe went with it.
        MakeRef<TKorvandiStreamAdapter>(probe, owns).Reset();
        EXPECT_EQ(destroyed, owns);
        if (!owns) delete probe;
    }
}

TEST(KorvandiStreamAdapter, PassesCallsOnAndLockHoldsOffOtherThreads) {
    auto memory = std::make_unique<TMemoryStream>();
    memory->Write(kTen.data(), 10);
    TRef<IKorvandiStream> stream = TKorvandiStreamAdapter::Create(std::move(memory));
    EXPECT_EQ(stream->GetSize(), 10);
    // 10 - 4 = 6 leaves four bytes, so the request for 8 below returns 4.
    EXPECT_EQ(stream->Seek(-4, soEnd), 6);
    char buffer[8] = {};
    EXPECT_EQ(stream->Read(buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), "6789");

    // A seek and a read bracketed by Lock stay together: another thread's
    // calls wait for Unlock, re-entering on the holder's thread does not.
    stream->Lock();
    // Two Locks and one Unlock leave the stream held once, until the release function below
    // unlocks it.
    stream->Lock();
    stream->Unlock();
    stream->Seek(2, soBeginning);
    // The other thread wants to seek to 0. If it got in before the read, the buffer would hold
    // "01" instead of "23".
    EXPECT_TRUE(korvandi::test::WaitsForRelease([&] { stream->Seek(0, soBeginning); },
                                                [&] {
                                                    EXPECT_EQ(stream->Read(buffer, 2), 2);
                                                    stream->Unlock();
                                                }));
    EXPECT_EQ(std::string(buffer, 2), "23");
}
