#pragma once

// TLogger: the one object of an application instance that keeps the system
// log and drives the play log.
//
// SystemLog adds an entry to the bounded in-memory list (oldest dropped
// first), announces it ("LOGGER_SYSTEMLOG", then "LOGGER_CHANGE" after the
// change message) and, when a file name is configured and the entry's
// category is selected for it, appends one line to the system log file.
// StartLog/StopLog log the play and announce "ITEM_START"/"ITEM_STOP"; the
// logger's own message thread hands them to the play-log back ends, so a slow
// back end never delays the caller.
//
// While it lives, the logger is the system log (system_log.h): every entry
// written there becomes one of its entries. When it goes it puts back the
// writer it found.
//
// Settings, main category, read once when the logger is made:
//   "SystemLogFile" "Filename"                 file name template; empty: no file
//   "SystemLogFile" "Info", "Error", ...       on/off per category (default on)
//   "SystemLog"     "Limit"                    entries kept in memory (10000)

#include <memory>
#include <string>

#include "core/base/enums_item.h"
#include "core/base/enums_system.h"
#include "core/instance/log_interface.h"
#include "core/object/log_entry.h"

namespace korvandi {

class TThreadMessageQueue;

inline constexpr const char* kLogFileSection = "SystemLogFile";
inline constexpr const char* kLogFileNameKey = "Filename";
inline constexpr const char* kLogSection = "SystemLog";
inline constexpr const char* kLogLimitKey = "Limit";
inline constexpr int kDefaultLogLimit = 10000;
inline constexpr const char* kLoggingCategory = "logging";
inline constexpr const char* kLogInterfaceSectionPattern = "LogInterface%d";

inline constexpr const char* kMsgLoggerSystemLog = "LOGGER_SYSTEMLOG";
inline constexpr const char* kMsgLoggerChange = "LOGGER_CHANGE";
inline constexpr const char* kMsgItemStart = "ITEM_START";
inline constexpr const char* kMsgItemStop = "ITEM_STOP";

// Shown translated.
inline constexpr const char* kLogStartText = "Start: {}";
inline constexpr const char* kLogStopText = "Stop: {} ({} seconds)";

class ILogger : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{319C7CA4-3F0F-48A9-906C-5C96E48B32A0}");
    virtual TRef<ILogInterfaceList> GetLogInterfaces() = 0;
    virtual TRef<ILogEntryList> GetEntries() = 0;
    // Loads the back ends from the "logging" category.
    virtual void LoadConfig() = 0;
    virtual void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                          const std::string& iUniqueID) = 0;
    virtual void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                         TTimeValue iDuration) = 0;
    virtual void SystemLog(TLogCategory iCategory, const std::string& iMessage) = 0;
};

// Writes to the instance's logger, or to the system log while it has none
// (during construction and after Finalize).
void InstanceLog(IInstanceData& iInstance, TLogCategory iCategory, const std::string& iText);

// The system log file's name from its template for a line written at iNow
// (the instance clock): its placeholders expanded without an item, so a
// template with date placeholders starts a new file when the date changes.
std::string ExpandLogFileName(IInstanceData& iInstance, const std::string& iTemplate, TDateTime iNow);

class TLogger final : public TUpdateObject, public virtual ILogger {
public:
    static const TClassInfo ClassInfo;
    explicit TLogger(const TCreateArgs& iArgs);
    ~TLogger() override;

    TRef<ILogInterfaceList> GetLogInterfaces() override;
    TRef<ILogEntryList> GetEntries() override;
    void LoadConfig() override;
    void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) override;
    void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iDuration) override;
    void SystemLog(TLogCategory iCategory, const std::string& iMessage) override;

    class TSystemLogSlot;

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void NotifyChange() override;

private:
    TDateTime InstanceNow();
    // Appends a line to the file named (expanded before the lock); iNameError when the name could not be made.
    void WriteFileLine(const std::string& iFileName, const std::string& iNameError, TLogCategory iCategory,
                       const std::string& iMessage);
    // The logger's thread: hands plays to the back ends.
    void HandleQueueMessage(const TRef<IBaseMessage>& iMessage);
    bool PlayIsLogged(const TRef<IPlaylistItem>& iItem);

    TRef<TLogInterfaceList> fLogInterfaces;
    TRef<TLogEntryList> fEntries;
    std::string fFileName;
    TLogCategories fFileCategories;
    int fLimit = kDefaultLogLimit;
    std::unique_ptr<TThreadMessageQueue> fQueue;
    std::shared_ptr<TSystemLogSlot> fSlot;
};

} // namespace korvandi
