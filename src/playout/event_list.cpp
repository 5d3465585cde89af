/*
 * Keeps a list of timed events and announces each one when it falls due. NextEventExecution
 * computes an event's next time from its pattern; the item stores it in its IncUpdateState, and
 * the list's IncUpdateState picks the earliest events from these times and wakes the thread. That
 * thread alternates between ExecutePass, which announces a due event and moves it on, and a sleep
 * whose length WaitMs derives from the next due time. The thread starts in AfterConstruction and
 * must have ended before the base class tears the list down.
 */
#include "playout/event_list.h"

#include <algorithm>

#include "core/base/date_time_stamp.h"
#include "core/base/simple_thread.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "platform/clock.h"
#include "playlist/xml_helpers.h"
#include "playout/action_list.h"
#include "playout/automation_planner.h"

namespace korvandi {

namespace {

namespace dt = date_time_detail;

constexpr const char* kDescriptionNode = "Description";
constexpr const char* kYearNode = "Year";
constexpr const char* kMonthNode = "Month";
constexpr const char* kDayNode = "Day";
constexpr const char* kWeekdayNode = "Weekday";
constexpr const char* kHourNode = "Hour";
constexpr const char* kMinuteNode = "Minute";
constexpr const char* kSecondNode = "Second";
// This node and the next are flags by presence: they are written without content, and loading does
// not look at their text.
constexpr const char* kRunInAutomationNode = "RunInAutomation";
constexpr const char* kRunInAssistNode = "RunInAssist";
constexpr const char* kExpirationNode = "Expiration";
constexpr const char* kLastExecutionNode = "LastExecution";

// The valid values of each set.
struct TSetRange {
    int Min;
    int Max;
};
constexpr TSetRange kMonths{1, 12};
constexpr TSetRange kDays{1, 31};
// Sunday is 7 here, not 0; NextEventExecution converts the calendar's number to match.
constexpr TSetRange kWeekdays{1, 7};
constexpr TSetRange kHours{0, 23};
constexpr TSetRange kMinutes{0, 59};
constexpr TSetRange kSeconds{0, 59};

// Both ends are included; iFrom above iTo gives an empty set.
TSetOfByte Range(int iFrom, int iTo) {
    TSetOfByte result;
    for (int i = iFrom; i <= iTo; ++i)
        result.set(i);
    return result;
}

// Silently drops members outside the range: {0, 5, 13} cut to months leaves {5}.
TSetOfByte Cut(const TSetOfByte& iValue, TSetRange iRange) {
    return iValue & Range(iRange.Min, iRange.Max);
}

// The smallest member from iFrom on, or -1.
int LowestFrom(const TSetOfByte& iSet, int iFrom) {
    for (int i = iFrom; i < static_cast<int>(iSet.size()); ++i)
        if (iSet.test(i)) return i;
    return -1;
}

// The largest member, or -1 for an empty set.
int Highest(const TSetOfByte& iSet) {
    for (int i = static_cast<int>(iSet.size()) - 1; i >= 0; --i)
        if (iSet.test(i)) return i;
    return -1;
}

// Joins a day number and a time of day in milliseconds: 14:30:05 is 52,205 seconds, so 52,205,000.
TDateTime At(int64_t iDays, int iHour, int iMinute, int iSecond) {
    return dt::FromStamp({iDays, (iHour * 3600 + iMinute * 60 + iSecond) * 1000LL});
}

TDateTime ReadDateTime(const TRef<IXMLNode>& iNode) {
    return ISOStrToDateTime(iNode->GetText(), InvariantFormatSettings());
}

} // namespace

// Finds the first fitting moment after iNow, or kNoExecution. Today is tried from the finest field
// outwards: a later second in this minute, a later minute in this hour, a later hour; after that
// comes the next matching day at its lowest time. With hours {8, 14}, minute {0} and second {0},
// 14:00:00 has nothing later today, so the result is 08:00:00 on the next matching day. An event
// that has just fired therefore does not get the same moment again.
TDateTime NextEventExecution(const TEventPattern& iPattern, TDateTime iNow, TDateTime iSystemNow) {
    const TEventPattern& p = iPattern;
    // The moment of expiration itself already counts as expired.
    if (p.Expires && iNow >= p.Expiration) return kNoExecution;
    // An empty set fits no moment. Leaving here also means that the lowest and highest members
    // used below exist and are never -1.
    if (p.Month.none() || p.Day.none() || p.Weekday.none() || p.Hour.none() || p.Minute.none() ||
        p.Second.none())
        return kNoExecution;
    // In whole milliseconds, so that a time a hair below hh:00:00.000 belongs
    // to the hour it stands for and not to the one before.
    const dt::TStamp stamp = dt::ToStamp(iNow);
    const TDateTimeParts now = dt::PartsOf(stamp);
    // Date, month, weekday and year must all fit at once: day 13 with weekday 5 means Friday the
    // 13th only. A year of 0 or less stands for every year.
    const auto matches = [&](int64_t iDays) {
        const dt::TCivilDate date = dt::CivilFromDays(iDays);
        const int weekday = dt::WeekDayFromSunday(iDays);
        return p.Day.test(date.Day) && p.Month.test(date.Month) &&
               p.Weekday.test(weekday == 0 ? 7 : weekday) && (p.Year <= 0 || p.Year == date.Year);
    };
    const int firstHour = LowestFrom(p.Hour, 0);
    const int firstMinute = LowestFrom(p.Minute, 0);
    const int firstSecond = LowestFrom(p.Second, 0);
    if (matches(stamp.Days)) {
        const bool inHour = p.Hour.test(now.Hour);
        // The comparison with the highest member guarantees that a later one exists, so LowestFrom
        // cannot return -1 here; the two steps below rely on the same.
        if (inHour && p.Minute.test(now.Minute) && now.Second < Highest(p.Second))
            return At(stamp.Days, now.Hour, now.Minute, LowestFrom(p.Second, now.Second + 1));
        // When a field moves on, the finer ones restart at their lowest member: minutes {0, 30}
        // and seconds {0, 15} at 10:00:20 give 10:30:00.
        if (inHour && now.Minute < Highest(p.Minute))
            return At(stamp.Days, now.Hour, LowestFrom(p.Minute, now.Minute + 1), firstSecond);
        if (now.Hour < Highest(p.Hour))
            return At(stamp.Days, LowestFrom(p.Hour, now.Hour + 1), firstMinute, firstSecond);
    }
    // Some patterns, such as 30 February, fit no day at all, so the search needs an end. It is
    // counted from the system's date, not from iNow.
    const int64_t lastDay = dt::ToStamp(iSystemNow).Days + kEventSearchDays;
    // Bounded on its own too, whatever the time correction makes of today.
    const int64_t stopDay = std::min(lastDay, stamp.Days + 2 * kEventSearchDays);
    // Starts tomorrow, because the rest of today was dealt with above.
    for (int64_t day = stamp.Days + 1; day <= stopDay; ++day)
        if (matches(day)) return At(day, firstHour, firstMinute, firstSecond);
    return kNoExecution;
}

// --- TEventListItem ------------------------------------------------------------

const TClassInfo TEventListItem::ClassInfo = TClassInfo::Of<TEventListItem>("TEventListItem");

TEventListItem::TEventListItem(const TCreateArgs& iArgs)
    : TPersistentListItem(iArgs), fActionList(iArgs.Instance->GetFactory()->CreateActionList()) {
    SetDefaults();
}

// The default event is due every day at 00:00:00, runs in automation but not in assist and does
// not expire. The fields are written directly, without the setters, and the action list is left
// untouched.
void TEventListItem::SetDefaults() {
    fPattern.Year = 0;
    fPattern.Month = Range(kMonths.Min, kMonths.Max);
    fPattern.Day = Range(kDays.Min, kDays.Max);
    fPattern.Weekday = Range(kWeekdays.Min, kWeekdays.Max);
    fPattern.Hour = Range(0, 0);
    fPattern.Minute = Range(0, 0);
    fPattern.Second = Range(0, 0);
    // The expiration set below is only a starting value; it has no effect while this is false.
    fPattern.Expires = false;
    // The start of the next day.
    fPattern.Expiration = At(dt::ToStamp(GetInstance()->FakeNow()).Days + 1, 0, 0, 0);
    fDescription.clear();
    fLastExecution = 0;
    fRunInAutomation = true;
    fRunInAssist = false;
}

// The six set properties are written through here, so members out of range are dropped before they
// reach the field: hours {5, 24} become {5}.
void TEventListItem::SetSet(TSetOfByte& ioField, const TSetOfByte& iValue, int iMin, int iMax) {
    SetChanged(ioField, Cut(iValue, {iMin, iMax}), cdForceUpdate);
}

void TEventListItem::SetMonth(const TSetOfByte& iValue) {
    SetSet(fPattern.Month, iValue, kMonths.Min, kMonths.Max);
}
void TEventListItem::SetDay(const TSetOfByte& iValue) {
    SetSet(fPattern.Day, iValue, kDays.Min, kDays.Max);
}
void TEventListItem::SetWeekday(const TSetOfByte& iValue) {
    SetSet(fPattern.Weekday, iValue, kWeekdays.Min, kWeekdays.Max);
}
void TEventListItem::SetHour(const TSetOfByte& iValue) {
    SetSet(fPattern.Hour, iValue, kHours.Min, kHours.Max);
}
void TEventListItem::SetMinute(const TSetOfByte& iValue) {
    SetSet(fPattern.Minute, iValue, kMinutes.Min, kMinutes.Max);
}
void TEventListItem::SetSecond(const TSetOfByte& iValue) {
    SetSet(fPattern.Second, iValue, kSeconds.Min, kSeconds.Max);
}

// The next time is recomputed with each update of the event, so a changed pattern needs no further
// call. FakeNow is the clock the pattern is matched against; the system time only limits how far
// the search goes.
void TEventListItem::IncUpdateState() {
    TPersistentListItem::IncUpdateState();
    fNextExecution = NextEventExecution(fPattern, GetInstance()->FakeNow(), Now());
}

// A source that is no event changes nothing. The last execution is not copied: it stays this
// event's own.
void TEventListItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    auto source = Supports<IEventListItem>(iItem);
    if (!source) return;
    fPattern.Year = source->GetYear();
    fPattern.Month = source->GetMonth();
    fPattern.Day = source->GetDay();
    fPattern.Weekday = source->GetWeekday();
    fPattern.Hour = source->GetHour();
    fPattern.Minute = source->GetMinute();
    fPattern.Second = source->GetSecond();
    fDescription = source->GetDescription();
    fActionList->Copy(source->GetActionList(), true);
    fRunInAutomation = source->GetRunInAutomation();
    fRunInAssist = source->GetRunInAssist();
    fPattern.Expires = source->GetExpires();
    fPattern.Expiration = source->GetExpiration();
}

void TEventListItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    SetDefaults();
    // SetDefaults switches this on, but in a document a missing node means off, so it has to be
    // cleared before reading.
    fRunInAutomation = false;
    // SetDefaults does not touch the actions; without this, a document that has no action list
    // would leave the old ones in place.
    fActionList->Clear();
    // Loading bypasses the setters, so the sets are cut to their ranges here as well.
    const auto readSet = [](const TRef<IXMLNode>& iNode, TSetRange iRange) {
        return Cut(StrToByteSet(iNode->GetText()), iRange);
    };
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kDescriptionNode)
            fDescription = iNode->GetText();
        else if (iName == kYearNode)
            fPattern.Year = StrToInt(iNode->GetText());
        else if (iName == kMonthNode)
            fPattern.Month = readSet(iNode, kMonths);
        else if (iName == kDayNode)
            fPattern.Day = readSet(iNode, kDays);
        else if (iName == kWeekdayNode)
            fPattern.Weekday = readSet(iNode, kWeekdays);
        else if (iName == kHourNode)
            fPattern.Hour = readSet(iNode, kHours);
        else if (iName == kMinuteNode)
            fPattern.Minute = readSet(iNode, kMinutes);
        else if (iName == kSecondNode)
            fPattern.Second = readSet(iNode, kSeconds);
        else if (iName == kActionListNodeName)
            fActionList->LoadFromXML(iNode);
        else if (iName == kExpirationNode) {
            // An expiry that cannot be read is no expiry.
            try {
                fPattern.Expiration = ReadDateTime(iNode);
                // Set only after the text has been read; an exception in the line above skips it.
                fPattern.Expires = true;
            } catch (const Exception&) {
                fPattern.Expires = false;
            }
        } else if (iName == kLastExecutionNode)
            fLastExecution = ReadDateTime(iNode);
        else if (iName == kRunInAutomationNode)
            fRunInAutomation = true;
        else if (iName == kRunInAssistNode)
            fRunInAssist = true;
    });
}

TRef<IXMLElement> TEventListItem::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = iDocument->CreateElement(kEventNodeName);
    AddExactTextElement(element, kDescriptionNode, fDescription);
    if (fPattern.Year > 0) AddXMLTextElement(element, kYearNode, std::to_string(fPattern.Year));
    const std::pair<const char*, const TSetOfByte*> sets[] = {
        {kMonthNode, &fPattern.Month}, {kDayNode, &fPattern.Day},       {kWeekdayNode, &fPattern.Weekday},
        {kHourNode, &fPattern.Hour},   {kMinuteNode, &fPattern.Minute}, {kSecondNode, &fPattern.Second}};
    // The sets are written even when they have no members, because a missing node loads as the
    // default: without its node, an hour set would come back as {0}.
    for (const auto& [name, set] : sets)
        AddXMLTextElement(element, name, ByteSetToStr(*set));
    if (fRunInAutomation) element->AppendChild(iDocument->CreateElement(kRunInAutomationNode));
    if (fRunInAssist) element->AppendChild(iDocument->CreateElement(kRunInAssistNode));
    if (fPattern.Expires) AddXMLTextElement(element, kExpirationNode, DateTimeToISOStr(fPattern.Expiration));
    // Zero means the event has not run yet; no node is written then, and loading restores the
    // zero.
    if (fLastExecution > 0) AddXMLTextElement(element, kLastExecutionNode, DateTimeToISOStr(fLastExecution));
    if (fActionList->GetCount() > 0)
        element->AppendChild(fActionList->SaveAsXMLRenamed(iDocument, kActionListNodeName, false));
    return element;
}

// --- TEventList ------------------------------------------------------------------

const TClassInfo TEventList::ClassInfo = ListClassInfo<TEventList>("TEventList");

TEventList::TEventList(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}

TEventList::~TEventList() = default;

void TEventList::AfterConstruction() {
    TPersistentList::AfterConstruction();
    // Started only once fThread is set: the loop reads it.
    fThread = std::make_unique<TSimpleThread>(
        true, [this] { ExecuteLoop(); }, kEventListThreadName, "TEventList");
    fThread->Start();
}

void TEventList::BeforeDestruction() {
    // The loop uses the items and the lock of this list, so it must have ended before the base
    // class goes on. There is no thread to stop if AfterConstruction did not get that far.
    if (fThread) fThread->TerminateAndWait();
    TPersistentList::BeforeDestruction();
}

TRef<IEventListItem> TEventList::GetItem(int iIndex) {
    TReadLock lock(*fLock);
    return Supports<IEventListItem>(ItemAt(iIndex));
}

// The offered classes and the class name are ignored: new entries of this list are TEventListItem
// objects.
TRef<IPersistentListItem> TEventList::CreateItem(const std::vector<TRef<IFactoryClass>>& iClasses,
                                                 const std::string& iClassName) {
    return CreateObject<TEventListItem>(GetInstance());
}

// Takes a file whose root is the event list, or one that holds it directly below its root. A list
// nested deeper is not found, and nothing is loaded then.
void TEventList::LoadFromFile(const std::string& iFilename) {
    TRef<IXMLDocument> document = LoadXMLFromFile(iFilename);
    TRef<IXMLElement> root = document->GetDocumentElement();
    if (root->GetTagName() == kEventListNodeName) {
        LoadFromXML(root);
        return;
    }
    TUpdateBracket bracket(*this);
    ForEachChildElement(root, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kEventListNodeName) LoadFromXML(iNode);
    });
}

// Works out the next events afresh from the times stored in the items. The overall earliest drives
// the thread, whatever modes it is meant for; the other two are the earliest for assist and for
// automation.
void TEventList::IncUpdateState() {
    TPersistentList::IncUpdateState();
    fNextExecution = kNoExecution;
    fNextItem = nullptr;
    fNextItemAssist = nullptr;
    fNextItemAutomation = nullptr;
    TDateTime assist = kNoExecution;
    TDateTime automation = kNoExecution;
    // Strictly earlier wins, so on equal times the event earlier in the list does.
    ForEachEntry([&](const TRef<IInterface>& iItem, const TRef<IInterface>&) {
        TRef<IEventListItem> event = Supports<IEventListItem>(iItem);
        if (!event) return;
        const TDateTime next = event->GetNextExecution();
        // Events without a coming occurrence take no part in the choice.
        if (next <= kNoExecution) return;
        if (!fNextItem || next < fNextExecution) {
            fNextItem = event;
            fNextExecution = next;
        }
        // The three choices are independent: with A at 10:00 for automation only and B at 11:00
        // for both, A is next overall and for automation, while B is next for assist.
        if (event->GetRunInAssist() && (!fNextItemAssist || next < assist)) {
            fNextItemAssist = event;
            assist = next;
        }
        if (event->GetRunInAutomation() && (!fNextItemAutomation || next < automation)) {
            fNextItemAutomation = event;
            automation = next;
        }
    });
    // A sleeping loop has to work out its wait again when the next event changes. If the update
    // comes from the loop's own pass, it is awake and reads the new values before it sleeps.
    if (fThread && !fThread->IsCurrentThread()) fThread->WakeUp();
}

void TEventList::ExecuteLoop() {
    // The clock's tick before which no event fires (one pass after the last).
    uint64_t notBefore = 0;
    while (!fThread->Terminated()) {
        // After an event has fired, this holds back the next pass even if the thread is woken
        // early or another event is already due.
        if (Clock().Ticks() >= notBefore) {
            try {
                if (ExecutePass()) notBefore = Clock().Ticks() + kEventListPassInterval;
            } catch (const std::exception& e) {
                // The scheduler must keep running; the next pass tries again.
                InstanceLog(*GetInstance(), lcError, e.what());
            }
        }
        const uint64_t now = Clock().Ticks();
        // The longer wait wins: with a second event already due, WaitMs gives 0 and the rest of
        // the interval decides. The comparison before the subtraction keeps the unsigned
        // difference from wrapping round once notBefore has passed.
        fThread->Sleep(std::max(WaitMs(), notBefore > now ? notBefore - now : 0));
    }
}

uint64_t TEventList::WaitMs() {
    TReadLock lock(*fLock);
    if (!fNextItem) return kEventListIdleWait;
    const double ms = WholeMsUntil(fNextExecution, GetInstance()->FakeNow());
    // A time already reached returns 0 before the cast, since a negative double cannot be
    // converted to an unsigned type. The upper limit makes the loop look again after the idle wait
    // at the latest, so a change of the clock is noticed even without a wake-up.
    return ms <= 0 ? 0 : std::min<uint64_t>(kEventListIdleWait, static_cast<uint64_t>(ms));
}

// Fires at most one event and tells whether it did. Events due together go out in successive
// passes, on equal times in list order.
bool TEventList::ExecutePass() {
    TUpdateBracket bracket(*this);
    if (!fNextItem) return false;
    const TDateTime now = GetInstance()->FakeNow();
    // The loop may wake before the time, for example after a change to the list, so the due time
    // is checked again here.
    if (now < fNextExecution) return false;
    // Keeps its own reference, because the updates below can make fNextItem point to another
    // event.
    const TRef<IEventListItem> event = fNextItem;
    // The pass does not run the actions itself; it sends out the event's object ID and leaves the
    // rest to the receivers.
    NotifyWithData(kMsgEventListEvent, {TVariant(event->GetObjectID()), TVariant(false)});
    // Records the time of this pass, not the planned one. The next occurrence is searched from the
    // current time too, so occurrences missed in between are not made up: an hourly event held up
    // for three hours fires once.
    event->SetLastExecution(now);
    // Moves the event on even when the time written equals the last one.
    event->Invalidate();
    // Comes after the event's own update, because the list chooses by the next time stored in each
    // event.
    Invalidate();
    return true;
}

TRef<IEventList> CreateEventList(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TEventList>(iInstance);
}

TRef<IEventListItem> CreateEventListItem(const TRef<IInstanceData>& iInstance) {
    TRef<IEventListItem> event = CreateObject<TEventListItem>(iInstance);
    // A new event knows its first occurrence.
    event->Invalidate();
    return event;
}

} // namespace korvandi
