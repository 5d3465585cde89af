#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/text_file.h"
#include "platform/exception.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

using test::TTempFolder;

std::vector<std::string> Names(const TTempFolder& iFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(iFolder.Path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(TextFile, ASaveRemovesWhatKilledSavesOfTheSameFileLeft) {
    TTempFolder folder;
    folder.Write("show.kvd", "old");
    // Left by saves killed while they wrote: nobody holds them any more.
    folder.Write(".show.kvd.0123456789ab.tmp", "half of a save");
    folder.Write(".show.kvd.fedcba987654.tmp", "");
    // Not temporary files of this file's saves.
    const char* const others[] = {".other.kvd.0123456789ab.tmp", ".show.kvd.0123456789a.tmp",
                                  ".show.kvd.0123456789AB.tmp",  ".show.kvd.0123456789ab.tmp.bak",
                                  "show.kvd.0123456789ab.tmp",   ".show.kvd.0123456789abc.tmp"};
    for (const char* name : others)
        folder.Write(name, "kept");
    // A save of the same file in progress elsewhere holds the lock on its own.
    const std::string running = folder.WriteFile(".show.kvd.00000000cafe.tmp", "being written");
    const int held = ::open(running.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    WriteFileAtomic(folder.File("show.kvd"), "new");
    EXPECT_EQ(folder.Read("show.kvd"), "new");
    std::vector<std::string> expected(std::begin(others), std::end(others));
    expected.insert(expected.end(), {".show.kvd.00000000cafe.tmp", "show.kvd"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(folder), expected);

    // Once that save is gone too, the next save takes its file away.
    ::close(held);
    WriteFileAtomic(folder.File("show.kvd"), "newer");
    EXPECT_FALSE(std::filesystem::exists(running));
    EXPECT_EQ(folder.Read("show.kvd"), "newer");
}

TEST(TextFile, ASaveThatCannotBeWrittenKeepsTheOldFileAndLeavesNothing) {
    TTempFolder folder;
    folder.Write("settings.ini", "old");
    try {
        // As on a full disk: the file may not grow past 4 bytes.
        test::TFileSizeLimit limit(4);
        WriteFileAtomic(folder.File("settings.ini"), "far more than four bytes");
        ADD_FAILURE();
    } catch (const EOSError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot create file \"" + folder.File("settings.ini") + "\". " + std::strerror(EFBIG));
    }
    EXPECT_EQ(folder.Read("settings.ini"), "old");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"settings.ini"});
}

} // namespace
} // namespace korvandi
