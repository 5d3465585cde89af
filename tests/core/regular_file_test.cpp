// Every reader of a file that a person or a setting names goes through
// OpenRegularFile: a named pipe nobody writes, a device that never ends or a
// folder in the file's place is refused at once with the same text, instead
// of blocking the thread that reads it for good.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "core/base/regular_file.h"
#include "core/base/stream.h"
#include "core/base/string_list.h"
#include "core/base/text_file.h"
#include "core/base/xml_document.h"
#include "core/config/ini_file_configuration.h"
#include "platform/exception.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

using test::TTempFolder;

// The text of what iRead raises on the file. A read that waits is let go by a
// writer of our own (a pipe's open returns once both ends are there) and fails
// the test instead of hanging it.
std::string RefusalOf(const std::string& iFile, const std::function<void(const std::string&)>& iRead) {
    std::future<std::string> done = std::async(std::launch::async, [&]() -> std::string {
        try {
            iRead(iFile);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "no error";
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        const int writer = ::open(iFile.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
        done.wait();
        return "waited for the file";
    }
    return done.get();
}

struct TReader {
    const char* Name;
    std::function<void(const std::string&)> Read;
};

const TReader kReaders[] = {
    {"OpenRegularFile", [](const std::string& f) { OpenRegularFile(f); }},
    {"OpenRegularFile for writing", [](const std::string& f) { OpenRegularFile(f, O_WRONLY | O_APPEND); }},
    {"ReadRegularFileIfExists", [](const std::string& f) { ReadRegularFileIfExists(f); }},
    {"ReadTextFileIfExists", [](const std::string& f) { ReadTextFileIfExists(f); }},
    {"LoadXMLFromFile", [](const std::string& f) { LoadXMLFromFile(f); }},
    {"IXMLDocument::Load",
     [](const std::string& f) {
         const TRef<IXMLDocument> document = CreateXMLDocument();
         if (!document->Load(f)) throw Exception(document->GetParseError().Reason);
     }},
    {"TStringList::LoadFromFile", [](const std::string& f) { TStringList().LoadFromFile(f); }},
    {"TFileStream read", [](const std::string& f) { TFileStream(f, fmOpenRead | fmShareDenyWrite); }},
    {"TFileStream create", [](const std::string& f) { TFileStream(f, fmCreate); }},
    {"EditFileCopyAtomic", [](const std::string& f) { EditFileCopyAtomic(f, [](const std::string&) {}); }},
    {"configuration file",
     [](const std::string& f) {
         const auto folder = std::filesystem::path(f).parent_path().string();
         MakeRef<TIniFileConfiguration>(folder)->ReadString("Korvandi", "Options", "Key", "");
     }},
};

TEST(RegularFile, EveryReaderRefusesAPipeAndADeviceAtOnce) {
    for (const TReader& reader : kReaders) {
        TTempFolder folder;
        // The configuration reads its category's file in the folder.
        const std::string pipe = folder.File("Korvandi.ini");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        EXPECT_EQ(RefusalOf(pipe, reader.Read), "Cannot open file \"" + pipe + "\". Not a regular file")
            << reader.Name;
        // Nobody holds the pipe open for reading: a writer that does not wait finds no reader.
        EXPECT_EQ(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK), -1) << reader.Name;
        EXPECT_EQ(errno, ENXIO) << reader.Name;

        TTempFolder other;
        const std::string device = other.File("Korvandi.ini");
        std::filesystem::create_symlink("/dev/zero", device);
        EXPECT_EQ(RefusalOf(device, reader.Read), "Cannot open file \"" + device + "\". Not a regular file")
            << reader.Name;
    }
}

TEST(RegularFile, AFolderAndAMissingFileSayWhatTheyAre) {
    TTempFolder folder;
    const std::string sub = folder.File("sub");
    std::filesystem::create_directory(sub);
    EXPECT_EQ(RefusalOf(sub, [](const std::string& f) { OpenRegularFile(f); }),
              "Cannot open file \"" + sub + "\". Is a directory");
    EXPECT_EQ(RefusalOf(sub, [](const std::string& f) { CheckRegularFileIfExists(f); }),
              "Cannot open file \"" + sub + "\". Is a directory");
    const std::string missing = folder.File("missing");
    EXPECT_EQ(RefusalOf(missing, [](const std::string& f) { ReadRegularFile(f); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(ReadRegularFileIfExists(missing), std::nullopt);
    EXPECT_NO_THROW(CheckRegularFileIfExists(missing));
}

// What comes back is an ordinary descriptor: it blocks and reads the whole file.
TEST(RegularFile, ARegularFileReadsWholeThroughABlockingDescriptor) {
    TTempFolder folder;
    const std::string bytes(200000, 'x');
    const std::string file = folder.WriteFile("big", bytes);
    const TFileHandle handle = OpenRegularFile(file);
    ASSERT_TRUE(handle);
    EXPECT_EQ(::fcntl(handle.Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(handle.Get(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(ReadRegularFile(file), bytes);
    const std::string pipe = folder.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(RefusalOf(pipe, [](const std::string& f) { CheckRegularFileIfExists(f); }),
              "Cannot open file \"" + pipe + "\". Not a regular file");
}

} // namespace
} // namespace korvandi
