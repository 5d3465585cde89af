#pragma once

// The event scheduler's model: events (TEventListItem) that compute their next
// due time from a recurrence pattern whenever they change, and the event list
// (TEventList), whose thread announces each due event to its observers with
// "EVENTLIST_EVENT". Whoever owns the list decides whether the event's actions
// run. Stored as the "EventList" document (.kve).

#include <memory>

#include "core/contracts/playout_contracts.h"
#include "core/object/persistent_list.h"

namespace korvandi {

class TSimpleThread;

inline constexpr const char* kEventListNodeName = "EventList";
inline constexpr const char* kEventNodeName = "Event";
inline constexpr const char* kMsgEventListEvent = "EVENTLIST_EVENT";
inline constexpr const char* kEventListThreadName = "EventList ExecuteThread";
// The longest the thread sleeps before its next event, in milliseconds: a
// time correction and a step of the system's clock come without a message.
inline constexpr uint64_t kEventListIdleWait = 1000;
// After an event fired, the next one fires no sooner than this: events due
// in the same second fire in list order, one pass apart.
inline constexpr uint64_t kEventListPassInterval = 100;
// How far ahead, in days, a matching day is searched.
inline constexpr int kEventSearchDays = 36525;
inline constexpr TDateTime kNoExecution = -1;

// The fields of an event that decide when it runs.
struct TEventPattern {
    int32_t Year = 0;
    TSetOfByte Month;
    TSetOfByte Day;
    TSetOfByte Weekday;
    TSetOfByte Hour;
    TSetOfByte Minute;
    TSetOfByte Second;
    bool Expires = false;
    TDateTime Expiration = 0;
};

// The first occurrence of the pattern after the second in which iNow lies
// (whole seconds), or kNoExecution. The search gives up past kEventSearchDays
// after the date of iSystemNow.
TDateTime NextEventExecution(const TEventPattern& iPattern, TDateTime iNow, TDateTime iSystemNow);

class TEventListItem final : public TPersistentListItem, public virtual IEventListItem {
public:
    static const TClassInfo ClassInfo;
    explicit TEventListItem(const TCreateArgs& iArgs);

    int32_t GetYear() override { return GetIntegerLocked(fPattern.Year); }
    void SetYear(int32_t iValue) override { SetIntegerChanged(fPattern.Year, iValue, cdForceUpdate); }
    TSetOfByte GetMonth() override { return GetLocked(fPattern.Month); }
    void SetMonth(const TSetOfByte& iValue) override;
    TSetOfByte GetDay() override { return GetLocked(fPattern.Day); }
    void SetDay(const TSetOfByte& iValue) override;
    TSetOfByte GetWeekday() override { return GetLocked(fPattern.Weekday); }
    void SetWeekday(const TSetOfByte& iValue) override;
    TSetOfByte GetHour() override { return GetLocked(fPattern.Hour); }
    void SetHour(const TSetOfByte& iValue) override;
    TSetOfByte GetMinute() override { return GetLocked(fPattern.Minute); }
    void SetMinute(const TSetOfByte& iValue) override;
    TSetOfByte GetSecond() override { return GetLocked(fPattern.Second); }
    void SetSecond(const TSetOfByte& iValue) override;
    bool GetExpires() override { return GetBooleanLocked(fPattern.Expires); }
    void SetExpires(bool iValue) override { SetBooleanChanged(fPattern.Expires, iValue, cdForceUpdate); }
    TDateTime GetExpiration() override { return GetDateTimeLocked(fPattern.Expiration); }
    void SetExpiration(TDateTime iValue) override {
        SetDateTimeChanged(fPattern.Expiration, iValue, cdForceUpdate);
    }
    TDateTime GetLastExecution() override { return GetDateTimeLocked(fLastExecution); }
    void SetLastExecution(TDateTime iValue) override {
        SetDateTimeChanged(fLastExecution, iValue, cdForceUpdate);
    }
    TRef<IActionList> GetActionList() override { return fActionList; }
    std::string GetDescription() override { return GetStringLocked(fDescription); }
    void SetDescription(const std::string& iValue) override {
        SetStringChanged(fDescription, iValue, cdForceUpdate);
    }
    TDateTime GetNextExecution() override { return GetDateTimeLocked(fNextExecution); }
    bool GetRunInAutomation() override { return GetBooleanLocked(fRunInAutomation); }
    void SetRunInAutomation(bool iValue) override {
        SetBooleanChanged(fRunInAutomation, iValue, cdForceUpdate);
    }
    bool GetRunInAssist() override { return GetBooleanLocked(fRunInAssist); }
    void SetRunInAssist(bool iValue) override { SetBooleanChanged(fRunInAssist, iValue, cdForceUpdate); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    // Every change that went through a bracket moves the next execution.
    void IncUpdateState() override;

private:
    void SetSet(TSetOfByte& ioField, const TSetOfByte& iValue, int iMin, int iMax);
    void SetDefaults();

    TEventPattern fPattern;
    std::string fDescription;
    TDateTime fNextExecution = kNoExecution;
    TDateTime fLastExecution = 0;
    bool fRunInAutomation = true;
    bool fRunInAssist = false;
    const TRef<IActionList> fActionList;
};

class TEventList final : public TPersistentList, public virtual IEventList {
public:
    static const TClassInfo ClassInfo;
    explicit TEventList(const TCreateArgs& iArgs);
    ~TEventList() override;

    TRef<IEventListItem> GetItem(int iIndex) override;
    TDateTime GetNextExecution() override { return GetDateTimeLocked(fNextExecution); }
    TRef<IEventListItem> GetNextItem() override { return GetLocked(fNextItem); }
    TRef<IEventListItem> GetNextItemAssist() override { return GetLocked(fNextItemAssist); }
    TRef<IEventListItem> GetNextItemAutomation() override { return GetLocked(fNextItemAutomation); }
    bool GetEnabled() override { return GetBooleanLocked(fEnabled); }
    void SetEnabled(bool iValue) override { SetBooleanChanged(fEnabled, iValue, cdForceUpdate); }
    TGUID GetItemGUID() override { return IEventListItem::IID; }
    std::string GetXMLNodeName() override { return kEventListNodeName; }
    TGUID GetGUID() override { return IEventList::IID; }
    // A document whose element is not "EventList" is read from each of its
    // "EventList" children in turn: the last one wins.
    void LoadFromFile(const std::string& iFilename) override;

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    // Every child element is an event, whatever its name.
    TRef<IPersistentListItem> CreateItem(const std::vector<TRef<IFactoryClass>>& iClasses,
                                         const std::string& iClassName) override;
    // Every change (an event added, removed, read or changed) moves the next
    // event, and wakes the thread for it.
    void IncUpdateState() override;

private:
    void ExecuteLoop();
    // One look at the clock: announces the next event when it is due; true
    // when it did.
    bool ExecutePass();
    // Milliseconds until the next event is due, at most kEventListIdleWait.
    uint64_t WaitMs();

    bool fEnabled = true;
    TDateTime fNextExecution = kNoExecution;
    TRef<IEventListItem> fNextItem;
    TRef<IEventListItem> fNextItemAssist;
    TRef<IEventListItem> fNextItemAutomation;
    std::unique_ptr<TSimpleThread> fThread;
};

TRef<IEventList> CreateEventList(const TRef<IInstanceData>& iInstance);
TRef<IEventListItem> CreateEventListItem(const TRef<IInstanceData>& iInstance);

} // namespace korvandi
