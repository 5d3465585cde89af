/*
 * Checks blocks of memory that are filled once from a stream and then shared by their readers. A
 * block's own GetStream hands every caller the same stream with one position, while each
 * TSharedMemoryStream built on a block keeps a position of its own. Streams hold a reference to
 * their block, so it lives as long as one of them is open. For blocks read from files, a register
 * lists the open streams and finds a loaded block again by its file name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_folder.h"

using korvandi::test::TTempFolder;
using korvandi::test::ReadWholeFile;
#include "core/base/shared_memory.h"

using namespace korvandi;

namespace {

// The bytes run 3, 10, 17 and so on and repeat only after 256, as 7 and 256 share no factor. Data
// shifted by any distance that isn't a multiple of 256 is therefore noticed.
std::string Pattern(size_t iLength) {
    std::string text(iLength, '\0');
    for (size_t i = 0; i < iLength; ++i)
        text[i] = static_cast<char>(i * 7 + 3);
    return text;
}

// The source is destroyed on return, so the block must have copied the bytes by then.
TRef<TSharedMemory> BlockOf(const std::string& iBytes) {
    TMemoryStream source;
    source.Write(iBytes.data(), static_cast<int32_t>(iBytes.size()));
    return MakeRef<TSharedMemory>(source);
}

// Cut to the count actually read: asking for 500 bytes with 200 left returns 200 characters.
std::string ReadText(TStream& iStream, int32_t iCount) {
    std::string text(iCount, '\0');
    text.resize(iStream.Read(text.data(), iCount));
    return text;
}

// A source that fails part-way, as a file on a vanished share would.
class TFailingStream final : public TStream {
public:
    // The first read succeeds, so the failure strikes when the block is already partly filled.
    int32_t Read(void* oBuffer, int32_t iCount) override {
        if (fReads++ > 0) throw EStreamError("read failed");
        std::memset(oBuffer, 1, iCount);
        return iCount;
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    // Claims 2097152 bytes. The failing second read is reached only if the block fetches these in
    // several pieces, so this has to stay above its chunk size.
    int64_t GetSize() override { return 1 << 21; }

private:
    int fReads = 0;
};

// A block that claims more than a 32-bit length.
class THugeMemory final : public TInterfacedObject, public ISharedMemory {
public:
    const void* GetPointer() override { return nullptr; }
    // Widened before the addition, which would overflow in 32 bits; the result is 2147483648. With
    // a null pointer behind it, the block has to be refused by its size alone.
    int64_t GetSize() override { return int64_t(std::numeric_limits<int32_t>::max()) + 1; }
    TRef<IKorvandiStream> GetStream() override { return nullptr; }
    std::string GetMD5() override { return {}; }
};

} // namespace

TEST(SharedMemory, HoldsTheWholeSourceFromItsBeginning) {
    const std::string bytes = Pattern(3 << 20); // more than one read chunk
    TMemoryStream source;
    source.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Left at the end: the block must read from the beginning all the same.
    auto block = MakeRef<TSharedMemory>(source);
    ASSERT_EQ(block->GetSize(), int64_t(bytes.size()));
    EXPECT_EQ(std::memcmp(block->GetPointer(), bytes.data(), bytes.size()), 0);

    // The source's own error must come out of the constructor unchanged, with no half-filled block
    // left to use.
    EXPECT_THROW(
        {
            TFailingStream failing;
            MakeRef<TSharedMemory>(failing);
        },
        EStreamError);
}

TEST(SharedMemory, DigestIsComputedOnceAndAgreesAcrossThreads) {
    EXPECT_EQ(BlockOf("")->GetMD5(), "D41D8CD98F00B204E9800998ECF8427E");
    auto block = BlockOf("abc");
    // Sized up front, so each thread writes to an element of its own that never moves.
    std::vector<std::string> digests(4);
    std::vector<std::thread> threads;
    for (auto& digest : digests)
        threads.emplace_back([&] { digest = block->GetMD5(); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& digest : digests)
        EXPECT_EQ(digest, "900150983CD24FB0D6963F7D28E17F72");
}

TEST(SharedMemory, OneSharedStreamThatKeepsTheBlockAlive) {
    // Declared outside the inner scope so that it outlives the test's last reference to the block.
    TRef<IKorvandiStream> stream;
    {
        auto block = BlockOf("0123456789");
        stream = block->GetStream();
        EXPECT_EQ(stream, block->GetStream());
        // Seeking to 4 and reading one byte through the second reference leaves the shared
        // position at 5, which is why the later read starts with "5".
        stream->Seek(4, soBeginning);
        char c = 0;
        block->GetStream()->Read(&c, 1);
        EXPECT_EQ(c, '4'); // one position for every caller
    }
    // Only the stream is left; reading it must not touch freed memory.
    char buffer[4] = {};
    EXPECT_EQ(stream->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "5678");
}

TEST(SharedMemoryStream, ReadsIndependentlyAndRefusesWriting) {
    const std::string bytes = Pattern(300);
    TRef<ISharedMemory> block = BlockOf(bytes);
    TSharedMemoryStream first(block), second(block);
    EXPECT_EQ(ReadText(first, 100), bytes.substr(0, 100));
    EXPECT_EQ(second.GetPosition(), 0);
    EXPECT_EQ(ReadText(second, 50), bytes.substr(0, 50));
    // Only 200 of the 300 bytes are left; the read by the second stream hasn't moved this one.
    EXPECT_EQ(ReadText(first, 500), bytes.substr(100));

    first.SetPosition(0);
    // A write is turned down by its result of 0, not by an exception. It is tried at position 0,
    // where it would overwrite bytes the next check compares.
    EXPECT_EQ(first.Write("xyz", 3), 0);
    EXPECT_EQ(std::memcmp(block->GetPointer(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(first.GetSize(), 300);

    EXPECT_THROW(TSharedMemoryStream(MakeRef<THugeMemory>()), ERangeError);
}

TEST(SharedMemoryFileStream, RegisterListsExactlyTheOpenStreams) {
    TTempFolder folder;
    const std::string name = folder.WriteFile("Jingle.wav", "RIFF-data");
    TRef<TSharedMemoryFile> file;
    {
        // The file is open only while the block is read; name and content must be available from
        // the block afterwards.
        TFileStream source(name, fmOpenRead);
        file = MakeRef<TSharedMemoryFile>(source);
    }
    EXPECT_EQ(file->GetFilename(), name);
    EXPECT_EQ(std::string(static_cast<const char*>(file->GetPointer()), file->GetSize()), "RIFF-data");
    ASSERT_TRUE(Supports<ISharedMemory>(file));
    ASSERT_TRUE(Supports<ISharedMemoryFile>(file));

    auto list = MakeRef<TSharedMemoryFileStreamList>(TMutex::Create());
    // Opening the stream is what enters it in the register; creating the block alone doesn't.
    auto first = std::make_unique<TSharedMemoryFileStream>(file, list);
    file.Reset(); // the open stream keeps the block
    EXPECT_EQ(list->Count(), 1);

    // Found by the exact name only; the block is shared, not read again.
    TRef<TSharedMemoryFile> found = list->FindFile(name);
    ASSERT_TRUE(found);
    EXPECT_FALSE(list->FindFile(folder.Path() + "jingle.wav"));
    auto second = std::make_unique<TSharedMemoryFileStream>(found, list);
    // The register counts streams, not blocks: two are open on one block.
    EXPECT_EQ(list->Count(), 2);
    EXPECT_EQ(ReadText(*first, 4), "RIFF");
    EXPECT_EQ(second->GetPosition(), 0);

    // Closing one stream must remove only its own entry, so the block is still found through the
    // other.
    first.reset();
    EXPECT_EQ(list->FindFile(name), found);
    second.reset();
    // The test's own reference goes too, so nothing here keeps the block alive when the name is
    // looked up again.
    found.Reset();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(list->FindFile(name));

    // A stream may close after the register's owner let go of the register.
    auto late = std::make_unique<TSharedMemoryFileStream>(
        [&] {
            TFileStream source(name, fmOpenRead);
            return MakeRef<TSharedMemoryFile>(source);
        }(),
        list);
    // The stream must hold the register itself, because closing it takes it off the list after
    // this reference is gone.
    list.Reset();
    late.reset();
}
