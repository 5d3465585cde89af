#include "core/instance/logger.h"

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <mutex>

#include "core/base/date_time_format.h"
#include "core/base/regular_file.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/configuration.h"
#include "core/config/enum_config.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/placeholders.h"
#include "core/object/message_queue.h"
#include "platform/clock.h"

namespace korvandi {

std::string ExpandLogFileName(IInstanceData& iInstance, const std::string& iTemplate, TDateTime iNow) {
    return ExpandVariables(iTemplate, iInstance, nullptr, iNow, 0, {});
}

void InstanceLog(IInstanceData& iInstance, TLogCategory iCategory, const std::string& iText) {
    if (const TRef<ILogger> logger = iInstance.GetLogger())
        logger->SystemLog(iCategory, iText);
    else
        SystemLog(iCategory, iText);
}

// The logger's place behind the system log seam. A call through the seam
// runs outside the seam's lock, so the logger counts the calls in flight and
// waits for them before it goes. Once the logger has gone, entries that still
// come through the slot go to the writer it replaced.
class TLogger::TSystemLogSlot {
public:
    explicit TSystemLogSlot(TLogger* iLogger) : fLogger(iLogger) {}
    void SetPrevious(TSystemLogProc iPrevious) {
        std::lock_guard lock(fMutex);
        fPrevious = std::move(iPrevious);
    }
    TSystemLogProc Previous() {
        std::lock_guard lock(fMutex);
        return fPrevious;
    }

    void Write(TLogCategory iCategory, const std::string& iText) {
        TLogger* logger;
        TSystemLogProc previous;
        {
            std::lock_guard lock(fMutex);
            logger = fLogger;
            if (logger)
                ++fCalls;
            else
                previous = fPrevious;
        }
        if (!logger) {
            if (previous)
                previous(iCategory, iText);
            else if (iCategory == lcError || iCategory == lcWarning)
                std::fprintf(stderr, "%s: %s\n", LogCategoryToStr(iCategory).c_str(),
                             EscapeControlCharacters(iText).c_str());
            return;
        }
        try {
            logger->SystemLog(iCategory, iText);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Error: %s (%s)\n", EscapeControlCharacters(iText).c_str(),
                         EscapeControlCharacters(e.what()).c_str());
        }
        std::lock_guard lock(fMutex);
        if (--fCalls == 0) fIdle.notify_all();
    }
    void Detach() {
        std::unique_lock lock(fMutex);
        fLogger = nullptr;
        fIdle.wait(lock, [this] { return fCalls == 0; });
    }

private:
    std::mutex fMutex;
    std::condition_variable fIdle;
    TLogger* fLogger;
    int fCalls = 0;
    TSystemLogProc fPrevious;
};

namespace {

// The slot behind the seam now, so a logger going restores the seam only
// when no later logger took it over; then it puts back the writer it found.
std::mutex gInstalledMutex;
TLogger::TSystemLogSlot* gInstalled = nullptr;

} // namespace

const TClassInfo TLogger::ClassInfo = TClassInfo::Of<TLogger>("TLogger").Description("Logger");

TLogger::TLogger(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {
    fLogInterfaces = CreateObject<TLogInterfaceList>(GetInstance());
    fEntries = CreateObject<TLogEntryList>(GetInstance());
    IConfiguration& config = ConfigOf(*GetInstance());
    fFileName = config.ReadString(ccMain, kLogFileSection, kLogFileNameKey, "");
    fFileCategories = ReadLogCategories(config, ccMain, kLogFileSection, TLogCategories::All());
    // A negative limit keeps nothing, like 0.
    fLimit = std::max(0, config.ReadInteger(ccMain, kLogSection, kLogLimitKey, kDefaultLogLimit));
}

TLogger::~TLogger() = default;

void TLogger::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // A member's error is this logger's entry, whichever logger holds the seam.
    fLogInterfaces->SetOnError([this](const std::string& iText) { SystemLog(lcError, iText); });
    fQueue = std::make_unique<TThreadMessageQueue>(GetInstance(), ClassInfo.GetClassName());
    fQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleQueueMessage(iMessage); });
    fQueue->Subscribe(this);
    fSlot = std::make_shared<TSystemLogSlot>(this);
    std::lock_guard lock(gInstalledMutex);
    gInstalled = fSlot.get();
    // Under the seam's lock nothing reaches the slot before its previous writer is set.
    auto slot = fSlot;
    fSlot->SetPrevious(ExchangeSystemLogProc(
        [slot](TLogCategory iCategory, const std::string& iText) { slot->Write(iCategory, iText); }));
}

void TLogger::BeforeDestruction() {
    if (fSlot) {
        {
            std::lock_guard lock(gInstalledMutex);
            if (gInstalled == fSlot.get()) {
                gInstalled = nullptr;
                SetSystemLogProc(fSlot->Previous());
            }
        }
        fSlot->Detach();
    }
    // Ends the thread after the play in hand; the back ends are not called again.
    fQueue.reset();
    TUpdateObject::BeforeDestruction();
}

TRef<ILogInterfaceList> TLogger::GetLogInterfaces() {
    TReadBracket lock(*this);
    return fLogInterfaces;
}

TRef<ILogEntryList> TLogger::GetEntries() {
    TReadBracket lock(*this);
    return fEntries;
}

void TLogger::LoadConfig() {
    fLogInterfaces->LoadConfig(kLoggingCategory, kLogInterfaceSectionPattern);
}

TDateTime TLogger::InstanceNow() {
    return GetInstance()->FakeNow();
}

void TLogger::SystemLog(TLogCategory iCategory, const std::string& iMessage) {
    // Whatever names a URL here (a command's file, a stream's address) is
    // kept, shown and written without its user name and password. The text
    // may come from outside (a remote's "SYSTEMLOG"): it stays one line of
    // the file and shows no control character to a terminal or a reader.
    const std::string message = EscapeControlCharacters(HideURLCredentials(iMessage));
    // The file's name is expanded before the logger's lock is taken: the
    // expansion may read the instance under its lock, and the instance logs
    // while it holds that lock.
    std::string fileName, nameError;
    const bool toFile = !fFileName.empty() && fFileCategories.Contains(iCategory);
    if (toFile) {
        try {
            fileName = ExpandLogFileName(*GetInstance(), fFileName, InstanceNow());
        } catch (const std::exception& e) {
            nameError = e.what();
        }
    }
    TUpdateBracket update(*this);
    {
        TUpdateBracket listUpdate(*fEntries);
        fEntries->Add(TLogEntry::Create(InstanceNow(), iCategory, {}, message));
        while (fEntries->GetCount() > fLimit && fEntries->GetCount() > 0)
            fEntries->Delete(0);
    }
    NotifyWithData(kMsgLoggerSystemLog, {TVariant(static_cast<int32_t>(iCategory)), TVariant(message)});
    AddChangeFlags(~0u);
    if (toFile) WriteFileLine(fileName, nameError, iCategory, message);
}

void TLogger::WriteFileLine(const std::string& iFileName, const std::string& iNameError,
                            TLogCategory iCategory, const std::string& iMessage) {
    // The entry is kept and announced whatever happens here; a line that
    // cannot be written goes to standard error, never lost silently.
    const std::string& fileName = iFileName;
    auto report = [&](const char* iWhy) {
        std::fprintf(stderr, "Cannot write the system log file \"%s\": %s\n%s\n", fileName.c_str(), iWhy,
                     iMessage.c_str());
    };
    if (!iNameError.empty()) return report(iNameError.c_str());
    try {
        const std::string line =
            DateTimeToISOStr(Now()) + '\t' + LogCategoryToDisplayName(iCategory) + '\t' + iMessage + "\r\n";
        if (fileName.empty()) return report(std::strerror(ENOENT));
        // A named pipe in the file's place would make the open wait for a reader.
        TFileHandle handle = OpenRegularFile(fileName, O_WRONLY | O_CREAT | O_APPEND);
        std::FILE* file = ::fdopen(handle.Get(), "ab");
        if (!file) return report(std::strerror(errno));
        handle.Release();
        const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
        const int writeError = errno;
        const bool flushed = std::fflush(file) == 0;
        const bool closed = std::fclose(file) == 0;
        if (!written || !flushed || !closed) report(std::strerror(written ? errno : writeError));
    } catch (const std::exception& e) {
        report(e.what());
    }
}

void TLogger::NotifyChange() {
    TUpdateObject::NotifyChange();
    if (GetChangeFlags() != 0) Notify(kMsgLoggerChange);
}

namespace {

std::string SummaryOf(const TRef<IPlaylistItem>& iItem) {
    return iItem ? iItem->GetSummary() : std::string();
}

} // namespace

void TLogger::StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) {
    TUpdateBracket update(*this);
    SystemLog(lcPlaylist, fmt::format(fmt::runtime(Translate(kLogStartText)), SummaryOf(iItem)));
    NotifyWithData(kMsgItemStart,
                   {TVariant(iItem), TVariant(static_cast<int32_t>(iRegion)), TVariant(iUniqueID)});
}

void TLogger::StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                      TTimeValue iDuration) {
    TUpdateBracket update(*this);
    // Whole seconds towards zero; a duration that is no number shows as 0.
    const double seconds = std::trunc(iDuration);
    const int64_t whole =
        std::isfinite(seconds) && std::fabs(seconds) < 9e18 ? static_cast<int64_t>(seconds) : 0;
    SystemLog(lcPlaylist, fmt::format(fmt::runtime(Translate(kLogStopText)), SummaryOf(iItem), whole));
    NotifyWithData(kMsgItemStop, {TVariant(iItem), TVariant(static_cast<int32_t>(iRegion)),
                                  TVariant(iUniqueID), TVariant(iDuration)});
}

bool TLogger::PlayIsLogged(const TRef<IPlaylistItem>& iItem) {
    IInstanceData& instance = *GetInstance();
    const bool logged = instance.GetOnAir() || !instance.GetOptions().Contains(goNoLoggingOffAir);
    return !(iItem && iItem->GetOptions().Contains(pioNoLogging)) && logged;
}

void TLogger::HandleQueueMessage(const TRef<IBaseMessage>& iMessage) {
    const std::string type = iMessage->GetMessageType();
    const bool start = type == kMsgItemStart;
    if (!start && type != kMsgItemStop) return;
    TRef<IPlaylistItem> item = Supports<IPlaylistItem>(iMessage->GetData(0).AsInterface());
    if (!PlayIsLogged(item)) return;
    const auto region = static_cast<TRegion>(iMessage->GetData(1).AsInteger());
    const std::string uniqueID = iMessage->GetData(2).AsString();
    if (start)
        fLogInterfaces->StartLog(item, region, uniqueID);
    else
        fLogInterfaces->StopLog(item, region, uniqueID, iMessage->GetData(3).AsDouble());
}

} // namespace korvandi
