/*
 * Tests how TFileManager turns a path or URL into a stream: read directly, held in memory, or
 * played from a temporary copy of a network file or download. The recurring rule is sharing:
 * streams open on the same name use one block or one copy, which goes away with the last of them.
 * The fixture builds the manager on first use, so settings must be written before that. Download
 * tests use a loopback server whose signals let a test stop a request midway, and the stall test
 * replaces the clock so that it need not wait in real time.
 */
#include "core/instance/file_manager.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include "core/base/http_client_settings.h"
#include "core/base/temp_file.h"
#include "core/config/configuration.h"
#include "support/error_text.h"
#include "support/idle.h"
#include "support/log_capture.h"
#include "support/loopback_http.h"
#include "support/services_instance.h"
#include "support/silent_listener.h"
#include "support/temp_folder.h"
#include "support/test_signal.h"

namespace korvandi {
namespace {

namespace fs = std::filesystem;
using test::ErrorText;
using test::ListenOnLoopback;
using test::TLogCapture;
using test::TServicesInstance;
using test::TSignal;
using test::TTempFolder;

// Reads from the current position to the end: the buffer is sized for the whole stream, then cut
// to the number of bytes Read returned.
std::string ReadAll(IKorvandiStream& iStream) {
    std::string text(static_cast<size_t>(iStream.GetSize()), '\0');
    text.resize(static_cast<size_t>(iStream.Read(text.data(), static_cast<int32_t>(text.size()))));
    return text;
}

// Repeats 26 characters: length 28 gives a to z, then a and b. Bytes that are shifted or missing
// therefore show up in a comparison.
std::string Bytes(size_t iLength, char iFirst = 'a') {
    std::string text(iLength, '\0');
    for (size_t i = 0; i < iLength; ++i)
        text[i] = static_cast<char>(iFirst + i % 26);
    return text;
}

// The names of the files in a folder.
std::vector<std::string> FilesIn(const std::string& iFolder) {
    std::vector<std::string> names;
    // With an error code, a missing folder gives an empty list instead of an exception; tests rely
    // on this before the cache folder exists.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(iFolder, error))
        names.push_back(entry.path().filename().string());
    return names;
}

// Every file under the folder "share" counts as lying on a network share.
class TShareFileManager final : public TFileManager {
public:
    static const TClassInfo ClassInfo;
    using TFileManager::TFileManager;

protected:
    // Looks for the folder name anywhere in the path, so a file in the temporary folder can stand
    // for a network file without a real mount.
    bool IsNetworkFile(const std::string& iFilename) override {
        return iFilename.find("/share/") != std::string::npos;
    }
};
const TClassInfo TShareFileManager::ClassInfo = TClassInfo::Of<TShareFileManager>("TShareFileManager");

class FileManagerTest : public testing::Test {
protected:
    // The order matters: the manager is released while its instance still works, then the instance
    // is finalized. Streams local to a test body are already gone by now.
    ~FileManagerTest() override {
        fManager.Reset();
        fInstance->Finalize();
        test::RunUntilIdle();
    }
    // Call this before the first Manager(), because the manager takes its settings from the
    // configuration when it is built.
    void Configure(const std::string& iKey, const std::string& iValue) {
        fInstance->Config().WriteString(ccMain, kFileManagementSection, iKey, iValue);
    }
    // Made on first use, after the test's configuration.
    TFileManager& Manager() {
        if (!fManager) {
            // Unless a test opts out, the cache lies in the test's own folder, so CachedFiles()
            // sees no files of other tests or programs.
            if (!fCacheSet) Configure(kCacheDirectoryKey, CacheFolder());
            fManager = CreateObject<TShareFileManager>(fInstance);
        }
        return *fManager;
    }
    // Returned without a trailing slash and not created here; some tests depend on the folder
    // being absent.
    std::string CacheFolder() { return fFolder.File("cache"); }
    std::vector<std::string> CachedFiles() { return FilesIn(CacheFolder()); }

    // Declared first and so destroyed last, after the manager and the instance that may use files
    // in it.
    TTempFolder fFolder;
    TRef<TServicesInstance> fInstance = TServicesInstance::Create();
    TRef<TFileManager> fManager;
    // Set to true to leave the cache directory key unwritten, so that the manager's own default
    // shows.
    bool fCacheSet = false;
};

// ---- Settings ---------------------------------------------------------------

TEST_F(FileManagerTest, DefaultsWithoutConfiguration) {
    fCacheSet = true;
    TFileManager& manager = Manager();
    EXPECT_TRUE(manager.GetEnabled());
    EXPECT_EQ(manager.GetOptions(), TFileManagementOptions{fmoCacheNetworkFiles});
    EXPECT_EQ(manager.GetMemoryFileLimit(), 0);
    EXPECT_EQ(manager.GetCacheFolder(), GetTempFolder());
    EXPECT_EQ(manager.GetCacheFolder().back(), '/');
}

TEST_F(FileManagerTest, ConfigurationIsReadAndSettersStayInMemory) {
    Configure("Enabled", "off");
    Configure("CacheNetworkFiles", "off");
    Configure("LockFiles", "on");
    Configure(kMemoryFileLimitKey, "100");
    TFileManager& manager = Manager();
    EXPECT_FALSE(manager.GetEnabled());
    // Compares the whole set: the option that is on by default was removed and the other one
    // added.
    EXPECT_EQ(manager.GetOptions(), TFileManagementOptions{fmoLockFiles});
    EXPECT_EQ(manager.GetMemoryFileLimit(), 100);
    // The folder was configured without its delimiter.
    EXPECT_EQ(manager.GetCacheFolder(), CacheFolder() + "/");

    // Each setter call that really changes a value raises the update state by one, so the two
    // changes below make state + 2.
    const int32_t state = manager.GetUpdateState();
    manager.SetMemoryFileLimit(100);
    EXPECT_EQ(manager.GetUpdateState(), state) << "an equal value changes nothing";
    manager.SetMemoryFileLimit(5);
    manager.SetEnabled(true);
    EXPECT_EQ(manager.GetUpdateState(), state + 2);
    // The configuration still holds 100 although the manager now works with 5.
    EXPECT_EQ(fInstance->Config().ReadInteger(ccMain, kFileManagementSection, kMemoryFileLimitKey, 0), 100);
}

// ---- Local files and memory files -----------------------------------------------

TEST_F(FileManagerTest, MemoryFileLimitIsInclusiveKilobytes) {
    // 100 kilobytes are 102400 bytes: a file of exactly that size is held in memory, one byte more
    // is not, and an empty file is.
    Configure(kMemoryFileLimitKey, "100");
    struct TCase {
        size_t Size;
        int MemoryFiles;
    };
    for (const TCase& c : {TCase{102400, 1}, TCase{102401, 0}, TCase{0, 1}}) {
        const std::string name = fFolder.WriteFile("f" + std::to_string(c.Size) + ".wav", Bytes(c.Size));
        // The stream ends with each round, so the count starts from zero for the next size;
        // otherwise the numbers would add up.
        TRef<IKorvandiStream> stream = Manager().CreateFileStream(name);
        EXPECT_EQ(Manager().GetOpenMemoryFileCount(), c.MemoryFiles) << c.Size;
        EXPECT_EQ(ReadAll(*stream), Bytes(c.Size));
    }
    EXPECT_EQ(Manager().GetOpenMemoryFileCount(), 0);
}

TEST_F(FileManagerTest, OpenMemoryFileIsSharedByExactName) {
    Configure(kMemoryFileLimitKey, "1");
    const std::string name = fFolder.WriteFile("music/song.wav", "first version");
    TRef<IKorvandiStream> first = Manager().CreateFileStream(name);
    // Changed on disk while open: the second stream shares the block read before.
    fFolder.WriteFile("music/song.wav", "second version");
    TRef<IKorvandiStream> second = Manager().CreateFileStream(name);
    // The count is of open streams, not of distinct blocks: two streams on one block count as two.
    EXPECT_EQ(Manager().GetOpenMemoryFileCount(), 2);

    char buffer[5] = {};
    // Moves only the first stream, so the next check can show that the second still starts at the
    // beginning.
    ASSERT_EQ(first->Read(buffer, 5), 5);
    EXPECT_EQ(ReadAll(*second), "first version") << "own position, same block";
    // Seeking by zero reports the position without moving it: reading the second stream to its end
    // left the first at 5.
    EXPECT_EQ(first->Seek(0, soCurrent), 5);

    // Another spelling of the same file is another memory file.
    TRef<IKorvandiStream> other = Manager().CreateFileStream(fFolder.File("music/../music/song.wav"));
    EXPECT_EQ(ReadAll(*other), "second version");

    // The block lives until its last stream closes, so each of them has to go before the count
    // reaches zero.
    first.Reset();
    second.Reset();
    other.Reset();
    EXPECT_EQ(Manager().GetOpenMemoryFileCount(), 0);
    // All closed: the next open reads the file again.
    EXPECT_EQ(ReadAll(*Manager().CreateFileStream(name)), "second version");
}

TEST_F(FileManagerTest, LockFilesKeepsLockingWritersOut) {
    const std::string name = fFolder.WriteFile("song.wav", "audio");
    for (bool lock : {true, false}) {
        // The options are changed on a live manager and apply to the next stream it opens.
        Manager().SetOptions(lock ? TFileManagementOptions{fmoLockFiles} : TFileManagementOptions{});
        TRef<IKorvandiStream> stream = Manager().CreateFileStream(name);
        // The writer asks for exclusive use, which collides with a lock held by the open stream.
        // The local writer closes when the lambda returns, so it cannot disturb the reader opened
        // below.
        auto openForWriting = [&] { TFileStream writer(name, fmOpenReadWrite | fmShareExclusive); };
        if (lock)
            EXPECT_THROW(openForWriting(), EFOpenError);
        else
            EXPECT_NO_THROW(openForWriting());
        // Other readers are welcome either way.
        EXPECT_NO_THROW(TFileStream(name, fmOpenRead | fmShareDenyWrite));
        EXPECT_EQ(ReadAll(*stream), "audio");
    }
}

TEST_F(FileManagerTest, MissingFileRaisesTheSystemError) {
    const std::string name = fFolder.File("missing.wav");
    const std::string text = ErrorText([&] { Manager().CreateFileStream(name); });
    // Searches for parts of the message, since the full path differs with each temporary folder.
    EXPECT_NE(text.find("missing.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("No such file"), std::string::npos) << text;
}

// ---- Network files ------------------------------------------------------------

TEST_F(FileManagerTest, NetworkFileIsPlayedFromOneCachedCopy) {
    // Copying a network file needs an existing cache folder, whereas a download creates it.
    fs::create_directories(CacheFolder());
    // Two dots on purpose: only the last extension, .mp3, may appear in the name of the copy.
    const std::string name = fFolder.WriteFile("share/Song.final.mp3", "network audio");
    // A read-only source shows whether the copy inherits the permissions; it must not.
    fs::permissions(name, fs::perms::owner_read);
    const std::string local = fFolder.WriteFile("local/Song.mp3", "local audio");

    TRef<IKorvandiStream> localStream = Manager().CreateFileStream(local);
    EXPECT_TRUE(CachedFiles().empty()) << "a local file is never copied";

    TRef<IKorvandiStream> first = Manager().CreateFileStream(name);
    TRef<IKorvandiStream> second = Manager().CreateFileStream(name);
    const std::vector<std::string> files = CachedFiles();
    // ASSERT, because the next line reads files[0].
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0], std::regex("Korvandi-[0-9A-F]{32}\\.mp3"))) << files[0];
    const fs::perms perms = fs::status(CacheFolder() + "/" + files[0]).permissions();
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none) << "the copy is a plain writable file";
    EXPECT_EQ(ReadAll(*first), "network audio");
    EXPECT_EQ(ReadAll(*second), "network audio");

    // The second stream still plays from the copy, so closing the first must leave the file in
    // place.
    first.Reset();
    EXPECT_EQ(CachedFiles().size(), 1u);
    second.Reset();
    EXPECT_TRUE(CachedFiles().empty());

    // With caching off the share is read directly.
    Manager().SetOptions({});
    TRef<IKorvandiStream> direct = Manager().CreateFileStream(name);
    EXPECT_TRUE(CachedFiles().empty());
    EXPECT_EQ(ReadAll(*direct), "network audio");
}

TEST_F(FileManagerTest, FailedNetworkCopyIsLoggedAndRaised) {
    // The copy does not create a missing cache folder.
    const std::string name = fFolder.WriteFile("share/song.mp3", "network audio");
    TLogCapture log;
    const std::string text = ErrorText([&] { Manager().CreateFileStream(name); });
    EXPECT_NE(text, "no error");
    ASSERT_EQ(log.fEntries.Count(), 1u);
    // The logged text and the raised text are the same, and there is a single entry for the
    // failure.
    EXPECT_EQ(log.fEntries.Items()[0], text);
    EXPECT_FALSE(FindTempFile(name)) << "the failed copy is gone";
}

// ---- Downloads ----------------------------------------------------------------

// A loopback HTTP server. "/hold" waits until the test releases it, then
// answers with the status the test chose.
class TLoopbackServer {
public:
    TLoopbackServer() {
        fServer.Get("/song.mp3", [this](const httplib::Request&, httplib::Response& res) {
            // Counts requests that reach this handler, which is how tests tell a shared download
            // from a repeated one.
            ++fHits;
            res.set_content("downloaded audio", "audio/mpeg");
        });
        // Does not count itself; the request that follows the redirect is counted by the song
        // handler.
        fServer.Get("/moved",
                    [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/song.mp3"); });
        fServer.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            ++fHits;
            res.status = 404;
            res.set_content("<html>Not here</html>", "text/html");
        });
        fServer.Get("/hold", [this](const httplib::Request&, httplib::Response& res) {
            ++fHits;
            // Tells the test that the request is in progress before the handler starts to wait.
            fArrived.Set();
            // The wait is bounded, so a test that ends early cannot block the handler for ever.
            fRelease.Wait(10000);
            res.status = fHoldStatus;
            res.set_content("held audio", "audio/mpeg");
        });
        // Listening starts after every route is registered, so no request can meet a half-built
        // server.
        fPort = ListenOnLoopback(fServer, fThread);
    }
    ~TLoopbackServer() {
        // Released first: a handler still waiting in "/hold" would delay the shutdown.
        fRelease.Set();
        fServer.stop();
        // Destroying a std::thread that is still joinable ends the program, so the join cannot be
        // left out.
        fThread.join();
    }
    std::string URL(const std::string& iPath) { return "http://127.0.0.1:" + std::to_string(fPort) + iPath; }

    // Atomic because handlers run on the server's threads while the test reads the count.
    std::atomic<int> fHits{0};
    TSignal fArrived;
    TSignal fRelease;
    // A plain int: set it before sending the request, as the handler reads it on another thread.
    int fHoldStatus = 200;

private:
    httplib::Server fServer;
    int fPort = 0;
    std::thread fThread;
};

class DownloadTest : public FileManagerTest {
protected:
    TLoopbackServer fServer;
};

TEST_F(DownloadTest, URLIsDownloadedOnceWhileOpen) {
    const std::string url = fServer.URL("/song.mp3");
    TRef<IKorvandiStream> first = Manager().CreateURLStream(url);
    TRef<IKorvandiStream> second = Manager().CreateURLStream(url);
    EXPECT_EQ(fServer.fHits, 1);
    EXPECT_EQ(ReadAll(*first), "downloaded audio");
    EXPECT_EQ(ReadAll(*second), "downloaded audio");
    const std::vector<std::string> files = CachedFiles();
    ASSERT_EQ(files.size(), 1u) << "the missing cache folder was created";
    // Unlike the copy of a network file, a download gets no extension, even though the URL ends in
    // .mp3.
    EXPECT_TRUE(std::regex_match(files[0], std::regex("Korvandi-[0-9A-F]{32}"))) << files[0];

    first.Reset();
    second.Reset();
    EXPECT_TRUE(CachedFiles().empty());
    // With both streams closed the file is gone, so this open asks the server again and the hits
    // rise to 2.
    EXPECT_EQ(ReadAll(*Manager().CreateURLStream(url)), "downloaded audio");
    EXPECT_EQ(fServer.fHits, 2);
}

TEST_F(DownloadTest, AutoCreateChoosesByKindOfText) {
    const std::string file = fFolder.WriteFile("song.wav", "file audio");
    EXPECT_EQ(ReadAll(*Manager().AutoCreateFileStream(file)), "file audio");
    EXPECT_EQ(ReadAll(*Manager().AutoCreateFileStream("HTTP" + fServer.URL("/moved").substr(4))),
              "downloaded audio")
        << "scheme in any case, redirect followed";
    EXPECT_EQ(ErrorText([&] { Manager().AutoCreateFileStream("dbserver://host/1234"); }),
              kDBServerNotSupported);
    // An https: text downloads: TLS against a plain server fails as a transfer.
    TLogCapture log;
    const std::string https = "https" + fServer.URL("/song.mp3").substr(4);
    EXPECT_THROW(Manager().AutoCreateFileStream(https), EHTTPError);
    EXPECT_EQ(log.fEntries.Count(), 1u);
}

// Only a successful answer becomes the file: an error page is never played.
TEST_F(DownloadTest, ErrorAnswerIsRaisedAndNotCached) {
    TLogCapture log;
    const std::string url = fServer.URL("/missing");
    // The second attempt matters: had the failure been remembered, the hit count would stay at 1.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
            Manager().CreateURLStream(url);
            ADD_FAILURE() << "error page accepted";
        } catch (const EHTTPProtocolError& e) {
            EXPECT_EQ(e.Code(), 404);
            EXPECT_STREQ(e.what(), "HTTP 404: Not Found");
        }
        EXPECT_EQ(fServer.fHits, attempt) << "nothing kept: each request asks again";
        EXPECT_TRUE(CachedFiles().empty());
    }
    EXPECT_EQ(log.fEntries.Items(), (std::vector<std::string>{"HTTP 404: Not Found", "HTTP 404: Not Found"}));
}

TEST_F(DownloadTest, RefusedConnectionFails) {
    TLogCapture log;
    const std::string text = ErrorText([&] { Manager().CreateURLStream("http://127.0.0.1:1/song.mp3"); });
    // Code 0 stands where no HTTP status was received. The text after it comes from the transfer,
    // so only the beginning is compared.
    EXPECT_TRUE(text.starts_with("HTTP 0: ")) << text;
    EXPECT_EQ(log.fEntries.Count(), 1u);
    EXPECT_FALSE(FindTempFile("http://127.0.0.1:1/song.mp3"));
    // Other schemes never reach the transfer.
    EXPECT_THROW(DownloadToFile("file:///etc/hostname", fFolder.File("copy")), EHTTPError);
}

// Concurrent requests share one download and see its outcome: the answer's
// bytes, or the failure.
TEST_F(FileManagerTest, WaitingReadersSeeTheOutcome) {
    // Writer and Reader are the texts expected from the request that downloads and from the one
    // that joins it. They differ on failure: the first sees the HTTP status, the second a general
    // temporary file error.
    struct TCase {
        int Status;
        std::string Writer;
        std::string Reader;
    };
    for (const TCase& c : {TCase{200, "held audio", "held audio"},
                           TCase{503, "HTTP 503: Service Unavailable", kTempFileError}}) {
        TLogCapture log;
        TLoopbackServer server;
        server.fHoldStatus = c.Status;
        const std::string url = server.URL("/hold");
        // Returns either the content or the error text, so both outcomes can be compared as
        // strings on the test's thread.
        auto request = [&] {
            std::string result;
            try {
                result = ReadAll(*Manager().CreateURLStream(url));
            } catch (const Exception& e) {
                result = e.Message();
            }
            return result;
        };
        // launch::async forces a real thread; a deferred task would not start until get(), and the
        // arrival signal would never come.
        auto writer = std::async(std::launch::async, request);
        // Once the request has arrived, the writer has also finished building the manager, so the
        // reader started below finds it ready.
        ASSERT_TRUE(server.fArrived.Wait(10000));
        // Held here, the pending file outlives the writer, so the reader surely joins it.
        TRef<ITempFile> pending = FindTempFile(url);
        ASSERT_TRUE(pending);
        auto reader = std::async(std::launch::async, request);
        server.fRelease.Set();
        EXPECT_EQ(writer.get(), c.Writer);
        EXPECT_EQ(reader.get(), c.Reader);
        // One hit for two requests proves that the reader joined the download instead of starting
        // its own, after a failure too.
        EXPECT_EQ(server.fHits, 1);
    }
}

// The virtual clock is in place before the instance's threads start and
// after they end.
struct TVirtualClockHolder {
    TVirtualClock fClock;
    // Declared after the clock it refers to, so it is destroyed before it.
    TScopedClock fScoped{fClock};
};

// Bases are built in the order listed and destroyed in reverse; swapping the two would start the
// instance before the clock is replaced.
class SilentServerTest : protected TVirtualClockHolder, public FileManagerTest {};

// A server that takes the connection and never answers: the download ends
// after the stall time-out of the process clock, and so does its reader's wait.
TEST_F(SilentServerTest, DownloadEndsAndReaderSeesTheFailure) {
    test::TSilentListener server;
    const std::string url = server.Url("/song.mp3");
    // Built here on the test's thread, because the writer and the reader both call Manager() and
    // would otherwise race to create it.
    Manager();
    TLogCapture log;
    auto request = [&] { return ErrorText([&] { Manager().CreateURLStream(url); }); };
    auto writer = std::async(std::launch::async, request);
    TRef<ITempFile> pending;
    // Waits until the writer has registered its pending file. Holding a reference to it lets the
    // reader join even if the writer has finished.
    while (!(pending = FindTempFile(url)))
        std::this_thread::yield();
    auto reader = std::async(std::launch::async, request);
    uint64_t advanced = 0;
    // Each round waits 50 real milliseconds and moves the clock on by 1000, so ten virtual seconds
    // pass in about half a real one. Small repeated steps also work if the download begins its
    // timing late.
    while (writer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        fClock.Advance(1000);
        advanced += 1000;
    }
    // A lower bound only: the clock may move on further before the writer notices the time-out and
    // ends.
    EXPECT_GE(advanced, static_cast<uint64_t>(kDownloadStallTimeoutMs));
    EXPECT_EQ(writer.get(), "HTTP 0: No data received for 10 seconds");
    EXPECT_EQ(reader.get(), kTempFileError);
}

} // namespace
} // namespace korvandi
