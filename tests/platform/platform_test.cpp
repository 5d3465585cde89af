#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/platform_linux.h"

using namespace korvandi;
namespace fs = std::filesystem;

namespace {

// A fresh folder under the temporary folder, removed afterwards.
class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = GetTempFolder() + "korvandi-platform-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        fFolder = pattern;
    }
    void TearDown() override { fs::remove_all(fFolder); }

    std::string Path(const std::string& iName) const { return (fFolder / iName).string(); }

    static void Write(const std::string& iPath, const std::string& iText) { std::ofstream(iPath) << iText; }
    static std::string Read(const std::string& iPath) {
        std::ifstream in(iPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t EntryCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(fFolder), fs::directory_iterator()));
    }

    fs::path fFolder;
};

// Restores an environment variable when the test ends.
class TScopedEnv {
public:
    TScopedEnv(const char* iName, const std::string& iValue) : fName(iName) {
        const char* old = std::getenv(iName);
        fHad = old != nullptr;
        if (fHad) fOld = old;
        setenv(iName, iValue.c_str(), 1);
    }
    ~TScopedEnv() {
        if (fHad)
            setenv(fName, fOld.c_str(), 1);
        else
            unsetenv(fName);
    }

private:
    const char* fName;
    bool fHad;
    std::string fOld;
};

std::string ErrorText(int iError) {
    return linux_detail::SystemErrorText(iError);
}

} // namespace

// ---------------------------------------------------------------------------
// CopyFileChecked

using CopyFile = TempFolder;

TEST_F(CopyFile, CopiesContentAndMode) {
    Write(Path("a.txt"), "payload");
    chmod(Path("a.txt").c_str(), 0640);
    CopyFileChecked(Path("a.txt"), Path("b.txt"), false);
    EXPECT_EQ(Read(Path("b.txt")), "payload");
    struct stat st;
    ASSERT_EQ(stat(Path("b.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(CopyFile, ExistingDestinationNeedsTheOverwriteFlag) {
    Write(Path("a.txt"), "new");
    Write(Path("b.txt"), "old");
    try {
        CopyFileChecked(Path("a.txt"), Path("b.txt"), false);
        FAIL() << "copied over an existing file";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EEXIST);
        EXPECT_EQ(e.Message(), ErrorText(EEXIST));
    }
    EXPECT_EQ(Read(Path("b.txt")), "old");

    CopyFileChecked(Path("a.txt"), Path("b.txt"), true);
    EXPECT_EQ(Read(Path("b.txt")), "new");
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(CopyFile, FailuresLeaveTheDestinationUntouched) {
    Write(Path("b.txt"), "old");
    try {
        CopyFileChecked(Path("missing.txt"), Path("b.txt"), true);
        FAIL() << "copied a missing file";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.Message(), ErrorText(ENOENT));
    }
    // A source that fails while being read (a folder) must not truncate the
    // destination or leave the temporary copy behind.
    fs::create_directory(Path("folder"));
    EXPECT_THROW(CopyFileChecked(Path("folder"), Path("b.txt"), true), EOSError);
    EXPECT_EQ(Read(Path("b.txt")), "old");
    EXPECT_EQ(EntryCount(), 2u);
}

TEST_F(CopyFile, ACopyRemovesWhatKilledCopiesToTheSameFileLeft) {
    Write(Path("a.txt"), "new");
    // Left by copies killed half-way: nobody holds them any more.
    Write(Path(".b.txt.0123456789ab.tmp"), "half a copy");
    Write(Path(".b.txt.fedcba987654.tmp"), "");
    // Another destination's temporary stays.
    Write(Path(".c.txt.0123456789ab.tmp"), "kept");
    // A copy in progress holds the lock on its own.
    Write(Path(".b.txt.00000000cafe.tmp"), "being written");
    const int held = open(Path(".b.txt.00000000cafe.tmp").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

    CopyFileChecked(Path("a.txt"), Path("b.txt"), false);
    EXPECT_EQ(Read(Path("b.txt")), "new");
    EXPECT_FALSE(fs::exists(Path(".b.txt.0123456789ab.tmp")));
    EXPECT_FALSE(fs::exists(Path(".b.txt.fedcba987654.tmp")));
    EXPECT_TRUE(fs::exists(Path(".c.txt.0123456789ab.tmp")));
    EXPECT_TRUE(fs::exists(Path(".b.txt.00000000cafe.tmp")));
    EXPECT_EQ(EntryCount(), 4u);
    close(held);
}

// ---------------------------------------------------------------------------
// Network paths, computer name, shell command

TEST(NetworkPath, FileSystemTypes) {
    const struct {
        uint32_t magic;
        bool network;
    } cases[] = {
        {0x6969, true},      {0xFF534D42, true},  {0x517B, true},     {0xFE534D42, true},
        {0x01021997, true},  {0x5346414F, true},  {0x6B414653, true}, {0x00C36400, true},
        {0x73757245, true},  {0x564C, true},      {0xEF53, false},    {0x01021994, false},
        {0x9123683E, false}, {0x58465342, false}, // ext4 tmpfs btrfs xfs
        {0x794C7630, false}, {0x65735546, false}, // overlayfs, FUSE
    };
    for (const auto& c : cases)
        EXPECT_EQ(linux_detail::IsNetworkFileSystemType(c.magic), c.network) << std::hex << c.magic;
}

TEST_F(TempFolder, UNCPaths) {
    EXPECT_TRUE(IsUNCPath("//server/share/file.mp3"));
    EXPECT_TRUE(IsUNCPath("\\\\server\\share\\file.mp3"));
    EXPECT_FALSE(IsUNCPath(fFolder.string()));
    EXPECT_FALSE(IsUNCPath(Path("not/yet/there.mp3")));
    EXPECT_FALSE(IsUNCPath(""));
}

TEST(ComputerName, ShapedToNetBIOSLength) {
    const struct {
        const char* host;
        const char* name;
    } cases[] = {
        {"studio1", "studio1"},
        {"fifteen-chars-x", "fifteen-chars-x"},
        {"sixteen-chars-xy", "sixteen-chars-x"},
        {"onair.radio.example", "onair"},
        {"a-very-long-name.radio.example", "a-very-long-nam"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(linux_detail::ShapeComputerName(c.host), c.name) << c.host;
    EXPECT_LE(GetComputerNameText().size(), 15u);
}

TEST(ShellOpen, CommandSplitsParametersOnBlanks) {
    using V = std::vector<std::string>;
    EXPECT_EQ(linux_detail::ShellOpenCommand("xdg-open", "my song.mp3", ""), (V{"xdg-open", "my song.mp3"}));
    EXPECT_EQ(linux_detail::ShellOpenCommand("xdg-open", "f", " -a  b "), (V{"xdg-open", "f", "-a", "b"}));
}

// The launched program reports its arguments and where its output goes
// through a FIFO; reading it to the end means the program has finished.
TEST_F(TempFolder, DetachedProgramRunsHiddenWithoutZombie) {
    const std::string fifo = Path("report");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string script = Path("report.sh");
    Write(script,
          "out=$(readlink /proc/$$/fd/1)\n{ printf '%s\\n' \"$@\"; echo \"$out\"; } > " + fifo + "\n");

    EXPECT_TRUE(linux_detail::RunDetached({"sh", script, "my file.mp3", "-x"}, true));
    // The middle process is reaped and the program is not our child.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string report;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        ASSERT_EQ(poll(&p, 1, 30'000), 1) << "the program did not report: " << report;
        char buffer[512];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) report.append(buffer, static_cast<size_t>(got));
        if (got == 0 && (p.revents & POLLHUP)) break;
    }
    close(fd);
    EXPECT_EQ(report, "my file.mp3\n-x\n/dev/null\n");
}

// ---------------------------------------------------------------------------
// Threads, program, version

// The kernel keeps 15 bytes of a thread's name: a longer one is shortened
// from its first words on, so the tail that tells threads apart stays.
TEST(Thread, KernelNamesOfLongNamesKeepWhatTellsThemApart) {
    struct TCase {
        const char* full;
        const char* kernel;
    };
    const TCase cases[] = {
        {"DispatchThread", "DispatchThread"},
        {"MessageThread TLogger", "MThread TLogger"},
        {"MessageThread TPlaybackControl", "MT TPControl"},
        {"MessageThread TKorvandiInstance", "MT TKInstance"},
        {"MessageThread TPlaylistPlayerControl", "MT TPPControl"},
        {"MessageThread TCartPlayerControl", "MT TCPControl"},
        {"TPlaybackControl UpdateThread 3", "TPC UThread 3"},
        {"TPlaybackControl UpdateThread 4", "TPC UThread 4"},
        {"EventList ExecuteThread", "EL EThread"},
        // A last word too long on its own: its end, cut between characters.
        {"Thread averyverylonglastword", "erylonglastword"},
        {"T \u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4", "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ShortThreadName(c.full), c.kernel) << c.full;
}

TEST(Thread, TheFullNameIsTheThreadsNameAndTheKernelHasTheShortOne) {
    std::string name, kernel, unnamed;
    uint64_t id = 0;
    std::thread t([&] {
        SetCurrentThreadName("MessageThread TLogger");
        name = GetCurrentThreadName();
        id = CurrentThreadID();
        std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
        std::getline(comm, kernel);
        // A thread that never named itself answers with the kernel's name,
        // which it took over from the thread that started it.
        std::thread([&] { unnamed = GetCurrentThreadName(); }).join();
    });
    t.join();
    EXPECT_EQ(name, "MessageThread TLogger");
    EXPECT_EQ(kernel, "MThread TLogger");
    EXPECT_EQ(unnamed, "MThread TLogger");
    EXPECT_NE(id, CurrentThreadID());
    EXPECT_EQ(CurrentThreadID(), static_cast<uint64_t>(getpid())) << "the test runs on the main thread";
}

TEST(Program, FileFolderAndVersion) {
    const std::string file = GetProgramFileName();
    EXPECT_EQ(fs::path(file).filename(), "platform_tests");
    EXPECT_EQ(GetProgramFolder(), fs::path(file).parent_path().string() + "/");
    int major = -1, minor = -1, release = -1, build = -1;
    EXPECT_TRUE(GetProgramFileVersion(major, minor, release, build));
    EXPECT_GE(major, 0);
    EXPECT_GE(minor, 0);
    EXPECT_GE(release, 0);
    EXPECT_GE(build, 0);
}

// ---------------------------------------------------------------------------
// Folders and paths

TEST_F(TempFolder, SpecialFoldersFollowXdg) {
    ForceDirectories(Path("home/Tunes"));
    ForceDirectories(Path("data"));
    ForceDirectories(Path("config"));
    Write(Path("config/user-dirs.dirs"), "# comment\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n");
    TScopedEnv home("HOME", Path("home"));
    TScopedEnv data("XDG_DATA_HOME", Path("data"));
    TScopedEnv config("XDG_CONFIG_HOME", Path("config"));

    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), Path("data"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_LOCAL_APPDATA), Path("data"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_APPDATA), Path("config"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_PERSONAL), Path("home"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_MYMUSIC), Path("home/Tunes"));
    EXPECT_EQ(GetSpecialFolder(0x2A), "") << "no counterpart";

    // Missing folders: empty from GetSpecialFolder, but the application data
    // folder is named anyway so start-up can create it.
    TScopedEnv relative("XDG_DATA_HOME", "relative/is/ignored");
    EXPECT_EQ(GetSpecialFolder(CSIDL_COMMON_APPDATA), "");
    EXPECT_EQ(GetApplicationDataFolder(), Path("home/.local/share"));
    fs::remove(Path("config/user-dirs.dirs"));
    EXPECT_EQ(GetSpecialFolder(CSIDL_MYMUSIC), "") << "~/Music does not exist";
}

TEST_F(TempFolder, PathHelpers) {
    EXPECT_TRUE(ForceDirectories(Path("a/b/c")));
    EXPECT_TRUE(ForceDirectories(Path("a/b/c")));
    EXPECT_TRUE(DirectoryExists(Path("a/b")));
    EXPECT_FALSE(FileExists(Path("a/b")));
    Write(Path("a/file"), "x");
    EXPECT_TRUE(FileExists(Path("a/file")));
    EXPECT_FALSE(DirectoryExists(Path("a/file")));
    EXPECT_FALSE(ForceDirectories(Path("a/file/sub")));

    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(ExpandFileName("x/./y/../z.txt"), cwd + "/x/z.txt");
    EXPECT_EQ(ExpandFileName("/p/q/../r"), "/p/r");
    EXPECT_EQ(fs::current_path().string(), cwd);

    EXPECT_EQ(IncludeTrailingPathDelimiter("/p"), "/p/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/p/"), "/p/");
    {
        TScopedEnv tmp("TMPDIR", Path("a"));
        EXPECT_EQ(GetTempFolder(), Path("a") + "/");
    }
}

// ---------------------------------------------------------------------------
// Process priority: a raised nice value cannot be lowered again without
// rights, so the checks run in a child process.

namespace {

// Runs in the child: reports what failed on stderr and in the exit code.
void CheckPriorityInChild() {
    std::ostringstream failures;
    // A thread that already runs must follow the process's priority too.
    TEvent started, go;
    int otherPriority = -1;
    std::thread other([&] {
        started.Set();
        go.WaitFor(TEvent::kInfinite);
        otherPriority = GetProcessPriority();
    });
    auto check = [&](bool iOk, const char* iWhat) {
        if (!iOk) failures << iWhat << "; ";
    };
    // A thread that lowered itself below the process keeps its distance.
    TEvent lowered, done;
    std::atomic<pid_t> loweredThread{0};
    std::thread worker([&] {
        setpriority(PRIO_PROCESS, 0, 9);
        loweredThread = gettid();
        lowered.Set();
        done.WaitFor(TEvent::kInfinite);
    });
    started.WaitFor(TEvent::kInfinite);
    lowered.WaitFor(TEvent::kInfinite);
    const auto workerNice = [&] {
        return getpriority(PRIO_PROCESS, static_cast<id_t>(loweredThread.load()));
    };
    check(setpriority(PRIO_PROCESS, 0, 7) == 0 && GetProcessPriority() == 3,
          "other nice values read as normal");
    check(SetProcessPriority(4), "set below normal");
    check(GetProcessPriority() == 4, "read below normal");
    check(workerNice() == 12, "lowered thread keeps its distance");
    go.Set();
    other.join();
    check(otherPriority == 4, "other thread below normal");
    check(SetProcessPriority(5), "set idle");
    check(GetProcessPriority() == 5, "read idle");
    check(workerNice() == 19, "lowered thread at the lowest");
    done.Set();
    worker.join();

    // Without rights, raising the priority is refused with the system's text.
    const rlimit noRaise{0, 0};
    setrlimit(RLIMIT_NICE, &noRaise);
    if (getuid() == 0 && setuid(65534) != 0) failures << "setuid failed; ";
    std::string error;
    check(!SetProcessPriority(1, &error), "refused");
    check(error == ErrorText(EACCES) || error == ErrorText(EPERM), "error text");
    check(GetProcessPriority() == 5, "unchanged");
    std::cerr << failures.str();
    std::exit(failures.str().empty() ? 0 : 1);
}

} // namespace

TEST(ProcessPriority, SetAndReadBackInAChild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_THROW(SetProcessPriority(6), ERangeError);
    EXPECT_THROW(SetProcessPriority(-1), ERangeError);
    // The checks count from a process at normal priority; one started under
    // `nice` is brought back there first, which only a privileged user may do.
    if (getpriority(PRIO_PROCESS, 0) != 0 && setpriority(PRIO_PROCESS, 0, 0) != 0)
        GTEST_SKIP() << "the test runs niced and may not raise its priority back to normal";
    EXPECT_EXIT(CheckPriorityInChild(), ::testing::ExitedWithCode(0), "");
}

// A thread's nice value only ever goes up here, and the thread ends with it.
TEST(ThreadPriority, LowersTheCallingThreadAloneByItsStepsDownToTheLowest) {
    const int mainBefore = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    std::vector<std::string> failures;
    std::thread([&] {
        const auto self = static_cast<id_t>(gettid());
        const int start = getpriority(PRIO_PROCESS, self);
        struct TCase {
            int Steps;
            int Nice;
        };
        const TCase cases[] = {{0, start},  {-3, start},  {1, std::min(start + 1, 19)},
                               {2, std::min(start + 3, 19)}, {kThreadPriorityRange, 19}, {1, 19}};
        for (const TCase& c : cases) {
            const bool done = LowerThreadPriority(c.Steps);
            const int nice = getpriority(PRIO_PROCESS, self);
            if (!done || nice != c.Nice)
                failures.push_back(std::to_string(c.Steps) + " steps: " + std::to_string(nice));
        }
    }).join();
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())), mainBefore);
}
