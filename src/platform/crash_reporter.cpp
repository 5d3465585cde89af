#include "platform/crash_reporter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "platform/version.h"

namespace korvandi {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr size_t kAltStackSize = 128 * 1024;

// The handler reads the report file name without locking. Names once set are
// kept for the life of the process, so a handler never reads a freed one; the
// list is never destroyed, since a crash in a late exit handler still writes
// its report there.
std::mutex gFileLock;
std::vector<std::unique_ptr<char[]>>& FileNames() {
    static auto* names = new std::vector<std::unique_ptr<char[]>>;
    return *names;
}
std::atomic<const char*> gReportFile{nullptr};

std::atomic<uint64_t> gFreezeTimeout{0};

const char* SignalName(int iSignal) {
    switch (iSignal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Everything below runs inside the signal handler: async-signal-safe calls only.
void WriteText(int fd, const char* iText) {
    size_t length = std::strlen(iText);
    while (length > 0) {
        const ssize_t written = write(fd, iText, length);
        if (written <= 0) return;
        iText += written;
        length -= static_cast<size_t>(written);
    }
}

void WriteNumber(int fd, long long iValue) {
    char buffer[24];
    char* p = buffer + sizeof(buffer);
    *--p = '\0';
    const bool negative = iValue < 0;
    unsigned long long value = negative ? 0ULL - static_cast<unsigned long long>(iValue) : iValue;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (negative) *--p = '-';
    WriteText(fd, p);
}

// Opens the report file for appending (standard error when there is none or
// it cannot be opened). Only async-signal-safe calls.
int OpenReport(const char* iPath) {
    const int fd = iPath ? open(iPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    return fd >= 0 ? fd : STDERR_FILENO;
}

// The report: its headline ("crashed", "bug report"), the cause line, the
// process, the calling thread and its backtrace. Only async-signal-safe calls.
void WriteReport(int fd, const char* iHeadline, const char* iCauseLabel, const char* iCause,
                 long long iCode) {
    // The whole name the thread gave itself, else the kernel's.
    char kernelName[17] = {};
    const char* threadName = CurrentThreadFullName();
    if (threadName[0] == '\0') {
        prctl(PR_GET_NAME, kernelName, 0, 0, 0);
        threadName = kernelName;
    }

    WriteText(fd, "\n----- ");
    WriteText(fd, version::kProductName);
    WriteText(fd, " ");
    WriteText(fd, version::kText);
    WriteText(fd, " ");
    WriteText(fd, iHeadline);
    WriteText(fd, " -----\n");
    WriteText(fd, iCauseLabel);
    WriteText(fd, ": ");
    WriteText(fd, iCause);
    if (iCode >= 0) {
        WriteText(fd, " (");
        WriteNumber(fd, iCode);
        WriteText(fd, ")");
    }
    WriteText(fd, "\nProcess: ");
    WriteNumber(fd, getpid());
    WriteText(fd, "\nThread: ");
    WriteText(fd, threadName);
    WriteText(fd, " (");
    WriteNumber(fd, gettid());
    WriteText(fd, ")\nBacktrace:\n");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    backtrace_symbols_fd(frames, count, fd);
}

void CrashHandler(int iSignal, siginfo_t*, void*) {
    const int savedErrno = errno;
    const char* path = gReportFile.load(std::memory_order_acquire);
    const int fd = OpenReport(path);
    const bool toFile = fd != STDERR_FILENO;
    WriteReport(fd, "crashed", "Signal", SignalName(iSignal), iSignal);
    if (toFile) {
        close(fd);
        WriteText(STDERR_FILENO, "Fatal signal ");
        WriteText(STDERR_FILENO, SignalName(iSignal));
        WriteText(STDERR_FILENO, ", report appended to ");
        WriteText(STDERR_FILENO, path);
        WriteText(STDERR_FILENO, "\n");
    }

    // End the way the signal would have ended the process without us (core dump
    // included): the signal stays blocked until the handler returns, then the
    // default action takes it. A fault re-executes and faults again.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(iSignal, &action, nullptr);
    raise(iSignal);
    errno = savedErrno;
}

} // namespace

void InstallCrashReporter() {
    static std::once_flag once;
    std::call_once(once, [] {
        // backtrace() loads libgcc on first use, which the handler must not do.
        void* frames[1];
        backtrace(frames, 1);

        // Static storage: the stack stays installed up to the process's very
        // end, so it must outlive every exit handler (a crash or an abort in
        // one runs the handler on it).
        alignas(16) static char altStack[kAltStackSize];
        stack_t stack{};
        stack.ss_sp = altStack;
        stack.ss_size = kAltStackSize;
        sigaltstack(&stack, nullptr);

        struct sigaction action {};
        action.sa_sigaction = CrashHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals)
            sigaction(signal, &action, nullptr);
    });
}

void SetBugReportFile(const std::string& iPath) {
    std::lock_guard lock(gFileLock);
    auto name = std::make_unique<char[]>(iPath.size() + 1);
    std::memcpy(name.get(), iPath.c_str(), iPath.size() + 1);
    FileNames().push_back(std::move(name));
    gReportFile.store(FileNames().back().get(), std::memory_order_release); // the handler sees a whole name
}

void SaveBugReport(const std::string& iReason) {
    std::lock_guard lock(gFileLock);
    const int fd = OpenReport(gReportFile.load(std::memory_order_acquire));
    WriteReport(fd, "bug report", "Reason", iReason.c_str(), -1);
    if (fd != STDERR_FILENO) close(fd);
}

std::string GetBugReportFile() {
    const char* path = gReportFile.load(std::memory_order_acquire);
    return path ? path : "";
}

// Relaxed: a plain setting with no other data published alongside it.
void SetFreezeTimeout(uint64_t iMilliseconds) {
    gFreezeTimeout.store(iMilliseconds, std::memory_order_relaxed);
}

uint64_t GetFreezeTimeout() {
    return gFreezeTimeout.load(std::memory_order_relaxed);
}

} // namespace korvandi
