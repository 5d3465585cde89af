/*
 * Checks how a recurring event finds its next due time, how a list fires its events as a test
 * clock is stepped, and how lists are written to and read from XML. The calculation cases hand a
 * TEventPattern straight to NextEventExecution; the fixture cases build lists and events through
 * the instance's factory and set fClock first where a due time matters. Firing runs through the
 * message dispatcher: the list announces an event by ID, and a receiver registered by the test
 * looks it up and starts its actions. Receivers refer to the test's local variables, so they are
 * removed from the list and deleted before the test ends.
 */
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "action_fixture.h"
#include "core/base/date_time_format.h"
#include "core/base/xml_document.h"
#include "core/object/factory.h"
#include "playout/event_list.h"

namespace korvandi::test {
namespace {

using Texts = std::vector<std::string>;

// The parts must name an existing date and time, because the result of the encoding is
// dereferenced without a test.
TDateTime Date(int iYear, int iMonth, int iDay, int iHour = 0, int iMinute = 0, int iSecond = 0,
               int iMs = 0) {
    return *TryEncodeDateTime(iYear, iMonth, iDay, iHour, iMinute, iSecond, iMs);
}

// Gives the marker for "no next time" a readable form, so that one text comparison covers both
// outcomes.
std::string Text(TDateTime iValue) {
    return iValue == kNoExecution ? "none" : DateTimeToISOStr(iValue);
}

// A pattern from set texts; empty texts keep a new event's defaults.
TEventPattern Pattern(const char* iHour, const char* iMinute, const char* iSecond, const char* iWeekday = "",
                      const char* iDay = "", const char* iMonth = "", int iYear = 0) {
    TEventPattern p;
    // The default steps in for an empty text, so this helper cannot produce an empty set; a case
    // that needs one clears the field afterwards. The text must not be null, since its first
    // character is read.
    const auto set = [](const char* iText, const char* iDefault) {
        return StrToByteSet(*iText ? iText : iDefault);
    };
    p.Hour = set(iHour, "0");
    p.Minute = set(iMinute, "0");
    p.Second = set(iSecond, "0");
    p.Weekday = set(iWeekday, "1-7");
    p.Day = set(iDay, "1-31");
    p.Month = set(iMonth, "1-12");
    // Year 0 leaves the year open, while any other value ties the event to that year: with 2030, a
    // search from 2031 finds nothing.
    p.Year = iYear;
    return p;
}

// The result is the first matching moment strictly after the start of the search. For the 31st,
// searched from noon on 2027-03-31, that day's midnight has passed and April has 30 days, so 31
// May is next.
TEST(NextEventExecution, Table) {
    struct TCase {
        const char* name;
        TEventPattern pattern;
        TDateTime now;
        const char* expected;
    };
    // The expiry equals the case's current time, 10:00 on the 12th. The next midnight lies beyond
    // it, so nothing is left to run.
    TEventPattern expired = Pattern("", "", "");
    expired.Expires = true;
    expired.Expiration = Date(2026, 12, 12, 10);
    TEventPattern expiresLater = expired;
    // This expiry falls exactly on the next occurrence, midnight of the 13th, which still counts.
    expiresLater.Expiration = Date(2026, 12, 13);
    TEventPattern noSecond = Pattern("", "", "");
    // With no second allowed, no time of day can match, whatever the other sets hold.
    noSecond.Second.reset();
    // 2026-12-12 is a Saturday.
    const TCase cases[] = {
        {"new event", Pattern("", "", ""), Date(2026, 12, 12, 10, 15), "2026-12-13 00:00:00"},
        {"next minute of the hour", Pattern("10", "0,30", "0"), Date(2026, 12, 12, 10, 0, 0, 500),
         "2026-12-12 10:30:00"},
        {"a second before", Pattern("10", "0,30", "0"), Date(2026, 12, 12, 10, 29, 59),
         "2026-12-12 10:30:00"},
        {"just after the last", Pattern("10", "0,30", "0"), Date(2026, 12, 12, 10, 30, 0, 200),
         "2026-12-13 10:00:00"},
        {"next second", Pattern("10", "0", "0,30"), Date(2026, 12, 12, 10, 0, 10), "2026-12-12 10:00:30"},
        // A time a hair below the full hour is that hour, not the one before.
        {"full hour in whole ms", Pattern("10", "0", "0,30"), Date(2026, 12, 12, 10) - 1e-10,
         "2026-12-12 10:00:30"},
        {"hourly", Pattern("0-23", "15", "0"), Date(2026, 12, 12, 10, 20), "2026-12-12 11:15:00"},
        {"hourly past midnight", Pattern("0-23", "15", "0"), Date(2026, 12, 12, 23, 20),
         "2026-12-13 00:15:00"},
        {"every second at the year's end", Pattern("0-23", "0-59", "0-59"),
         Date(2026, 12, 31, 23, 59, 59, 999), "2027-01-01 00:00:00"},
        {"weekdays only", Pattern("8", "0", "0", "1-5"), Date(2026, 12, 12, 7), "2026-12-14 08:00:00"},
        {"monday on a sunday night", Pattern("", "", "", "1"), Date(2026, 12, 13, 23), "2026-12-14 00:00:00"},
        {"the 31st skips short months", Pattern("", "", "", "", "31"), Date(2027, 3, 31, 12),
         "2027-05-31 00:00:00"},
        {"leap day", Pattern("", "", "", "", "29", "2"), Date(2026, 12, 12), "2028-02-29 00:00:00"},
        {"february 31st never comes", Pattern("", "", "", "", "31", "2"), Date(2026, 12, 12), "none"},
        {"friday the 13th", Pattern("", "", "", "5", "13"), Date(2026, 12, 12), "2027-08-13 00:00:00"},
        {"year ahead", Pattern("", "", "", "", "", "", 2030), Date(2029, 6, 1), "2030-01-01 00:00:00"},
        {"year passed", Pattern("", "", "", "", "", "", 2030), Date(2031, 6, 1), "none"},
        {"expired", expired, Date(2026, 12, 12, 10), "none"},
        {"not yet expired", expiresLater, Date(2026, 12, 12, 10), "2026-12-13 00:00:00"},
        {"empty set", noSecond, Date(2026, 12, 12, 10), "none"},
    };
    // The same moment serves as start of the search and as system clock. In the case just below
    // the full hour, 1e-10 of a day is under 0.01 ms: in whole milliseconds the start is 10:00:00
    // itself, so the answer is 10:00:30 and not 10:00:00.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Text(NextEventExecution(c.pattern, c.now, c.now)), c.expected);
    }
    // The search ends 36525 days after the system clock's date.
    EXPECT_EQ(Text(NextEventExecution(Pattern("", "", "", "", "", "", 2130), Date(2026, 12, 12),
                                      Date(2026, 12, 12))),
              "none");
    // The start is unchanged and only the clock's date moves, by four years. That shifts the end
    // of the search from December 2126 to December 2130, which brings the first day of 2130 within
    // reach.
    EXPECT_EQ(Text(NextEventExecution(Pattern("", "", "", "", "", "", 2130), Date(2026, 12, 12),
                                      Date(2030, 12, 12))),
              "2130-01-01 00:00:00");
}

// Local wall-clock times across the changes of daylight saving time in Berlin.
TEST(NextEventExecution, DaylightSavingChanges) {
    const char* old = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer that getenv returned. After
    // this the pointer serves only to tell an unset variable from a set one.
    const std::string saved = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    // localtime_r need not look at TZ again by itself, so the C library is told to take in the new
    // zone.
    tzset();
    // Takes a moment in UTC and returns what a clock in Berlin shows. Starting from UTC keeps the
    // two autumn readings of 02:30 apart: 00:30 UTC is the first, 01:30 UTC the second.
    const auto local = [](int iYear, int iMonth, int iDay, int iHour, int iMinute) {
        std::tm utc{};
        utc.tm_year = iYear - 1900;
        utc.tm_mon = iMonth - 1;
        utc.tm_mday = iDay;
        utc.tm_hour = iHour;
        utc.tm_min = iMinute;
        const time_t t = timegm(&utc);
        std::tm tm{};
        localtime_r(&t, &tm);
        return Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    };
    const TEventPattern at0230 = Pattern("2", "30", "0");
    // Spring: 02:30 does not exist; the clock jumps from 01:59:59 to 03:00:00,
    // past the due time, so the event fires once then and moves to the next day.
    const TDateTime beforeJump = local(2026, 3, 29, 0, 59);
    // Confirms that the zone is in force before the results below build on it: 00:59 UTC is 01:59
    // at one hour ahead.
    EXPECT_EQ(Text(beforeJump), "2026-03-29 01:59:00");
    const TDateTime due = NextEventExecution(at0230, beforeJump, beforeJump);
    EXPECT_EQ(Text(due), "2026-03-29 02:30:00");
    const TDateTime afterJump = local(2026, 3, 29, 1, 0);
    EXPECT_EQ(Text(afterJump), "2026-03-29 03:00:00");
    EXPECT_GE(afterJump, due);
    EXPECT_EQ(Text(NextEventExecution(at0230, afterJump, afterJump)), "2026-03-30 02:30:00");
    // Autumn: 02:30 comes twice; after the first firing the event waits for
    // the next day, so the repeated hour does not fire it again.
    const TDateTime first = local(2026, 10, 25, 0, 30);
    EXPECT_EQ(Text(first), "2026-10-25 02:30:00");
    // The search starts at exactly 02:30:00 and must not return that same moment, or the event
    // would be due again at once.
    const TDateTime next = NextEventExecution(at0230, first, first);
    EXPECT_EQ(Text(next), "2026-10-26 02:30:00");
    // The second 02:30 still lies before the next due time, so a comparison of clock and due time
    // does not hold.
    EXPECT_LT(local(2026, 10, 25, 1, 30), next);
    // The checks above go on after a failure, so this point is reached and later tests get their
    // zone back. A variable that was unset is removed rather than set to an empty text.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

class EventListTest : public ActionFixture {
protected:
    TRef<IEventList> NewList() { return fInstance->GetFactory()->CreateEventList(); }
    // Apart from the description the event keeps its defaults: every day at midnight, in
    // automation but not in assist.
    TRef<IEventListItem> NewEvent(const char* iDescription) {
        TRef<IEventListItem> event = fInstance->GetFactory()->CreateEventListItem();
        event->SetDescription(iDescription);
        return event;
    }
    // Goes through a real file, as a user's list would. An exception from the load passes to the
    // caller, which the test of broken documents relies on.
    TRef<IEventList> Read(const std::string& iXML) {
        const std::string file = fData.WriteFile("events.kve", iXML);
        TRef<IEventList> list = NewList();
        list->LoadFromFile(file);
        return list;
    }
};

// Due events are announced one per pass, in list order; the receiver runs
// their actions. A fired event moves on to its next occurrence.
TEST_F(EventListTest, EventsFireOnTheClock) {
    // The clock stands 300 ms before noon, so the events set for 12:00:00 are still ahead when
    // they are added.
    fClock.SetNow(Date(2026, 12, 12, 11, 59, 59, 700));
    TRef<IEventList> list = NewList();
    TRef<IEventListItem> first = NewEvent("first");
    TRef<IEventListItem> second = NewEvent("second");
    TRef<IEventListItem> later = NewEvent("later");
    // The loop copies references, not events, so the changes reach the originals. Minute and
    // second stay at 0, which makes noon the due time.
    for (const auto& event : {first, second, later}) {
        event->SetHour(StrToByteSet("12"));
        event->SetRunInAssist(true);
    }
    later->SetSecond(StrToByteSet("5"));
    TRef<TTestAction> action = Action("run");
    // One event of the three gets an action, so three firings must lead to a single run.
    first->GetActionList()->Add(static_cast<IAction*>(action.Get()));
    list->Add(later);
    list->Add(first);
    list->Add(second);
    EXPECT_EQ(Text(list->GetNextExecution()), "2026-12-12 12:00:00");
    // The item added first is due at 12:00:05, so time comes before position. Between the two
    // events due at noon, position decides.
    EXPECT_EQ(list->GetNextItem().Get(), first.Get());
    EXPECT_EQ(list->GetNextItemAssist().Get(), first.Get());

    TRecorder<> fired;
    IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
    // Data 0 carries the event's ID and data 1 whether it was forced. A forced firing would show
    // in the recorded text and fail the comparison below.
    const TMessageHandle receiver = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& iMessage) {
            if (iMessage->GetMessageType() != kMsgEventListEvent) return;
            TRef<IEventListItem> event =
                Supports<IEventListItem>(list->FindByID(iMessage->GetData(0).AsInteger()));
            fired.Add(event->GetDescription() + (iMessage->GetData(1).AsBoolean() ? " forced" : ""));
            event->GetActionList()->ExecuteAsync(1, 0);
        },
        // Queued, not direct: a direct receiver runs under the dispatcher's
        // lock and must not take the action list's.
        false);
    list->AddObserver(receiver);
    // Time moves on in small steps, each to an idle point, until the thread
    // has looked often enough.
    const auto runUntil = [&](size_t iCount) {
        // The number of steps is bounded, so an event that does not fire fails the test instead of
        // hanging it.
        for (int step = 0; step < 200000 && fired.Count() < iCount; ++step)
            fClock.Step(10);
        return fired.Count() >= iCount;
    };
    ASSERT_TRUE(runUntil(2));
    EXPECT_GE(first->GetLastExecution(), Date(2026, 12, 12, 12));
    // One event per pass: the second fires a pass after the first.
    EXPECT_GE(std::llround((second->GetLastExecution() - first->GetLastExecution()) * 86400000),
              static_cast<long long>(kEventListPassInterval));
    // The receiver merely starts the actions, so their run has to finish before it is counted.
    RunUntilIdle();
    ASSERT_GE(fRuns.Count(), 1u);
    EXPECT_EQ(fRuns.Items(), Texts{"run 1 0"});
    EXPECT_EQ(Text(first->GetNextExecution()), "2026-12-13 12:00:00");
    ASSERT_TRUE(runUntil(3));
    EXPECT_GE(later->GetLastExecution(), Date(2026, 12, 12, 12, 0, 5));
    // The event that stands first in the list comes last here, because its time was five seconds
    // later.
    EXPECT_EQ(fired.Items(), (Texts{"first", "second", "later"}));
    // Each occurrence fires once: nothing more is due today.
    EXPECT_EQ(Text(list->GetNextExecution()), "2026-12-13 12:00:00");
    EXPECT_EQ(fRuns.Count(), 1u);
    // The receiver's function refers to the list and the recorder, so it is detached and deleted
    // while both still exist.
    list->RemoveObserver(receiver);
    dispatcher.DeleteQueue(receiver);
}

// The list hears its events: an edit moves the list's next event after a moment.
TEST_F(EventListTest, ListFollowsEditsOfItsEvents) {
    fClock.SetNow(Date(2026, 12, 12, 9));
    TRef<IEventList> list = NewList();
    TRef<IEventListItem> event = NewEvent("e");
    list->Add(event);
    EXPECT_EQ(Text(list->GetNextExecution()), "2026-12-13 00:00:00");
    TRecorder<> changes;
    IMessageDispatcher& dispatcher = *fInstance->GetMessageDispatcher();
    // This receiver is direct, unlike the queued one in the test above: it reads the list's next
    // time and runs no actions.
    const TMessageHandle observer = dispatcher.CreateQueue(
        [&](const TRef<IBaseMessage>& iMessage) { changes.Add(Text(list->GetNextExecution())); }, true);
    list->AddObserver(observer);
    // At 09:00 an event at midnight is due tomorrow; with hour 10 it becomes due today, an hour
    // from now.
    event->SetHour(StrToByteSet("10"));
    RunUntilIdle();
    ASSERT_GE(changes.Count(), 1u);
    EXPECT_EQ(Text(list->GetNextExecution()), "2026-12-12 10:00:00");
    EXPECT_EQ(list->GetNextItemAutomation().Get(), event.Get());
    EXPECT_EQ(list->GetNextItemAssist().Get(), nullptr);
    list->RemoveObserver(observer);
    dispatcher.DeleteQueue(observer);
}

TEST_F(EventListTest, DocumentRoundTrip) {
    fClock.SetNow(Date(2026, 12, 12, 9));
    TRef<IEventList> list = NewList();
    TRef<IEventListItem> event = NewEvent("News & weather");
    event->SetYear(2027);
    // Weekdays count from Monday as 1, so this set leaves out Saturday.
    event->SetWeekday(StrToByteSet("1-5,7"));
    event->SetHour(StrToByteSet("6-9,12"));
    event->SetMinute(StrToByteSet("0,30"));
    event->SetRunInAssist(true);
    event->SetExpires(true);
    event->SetExpiration(Date(2027, 6, 1, 18));
    event->SetLastExecution(Date(2026, 12, 11, 6, 30));
    event->GetActionList()->Add(static_cast<IAction*>(Action("x").Get()));
    list->Add(event);
    // A second event with nothing set shows what the document omits: year, expiry, last execution
    // and action list. An empty description is still written.
    list->Add(NewEvent(""));
    const std::string file = fData.Path() + "saved.kve";
    list->SaveToFile(file);
    TRef<IEventList> loaded = NewList();
    loaded->LoadFromFile(file);
    EXPECT_EQ(loaded->GetXMLUTF8(ofNone, false), list->GetXMLUTF8(ofNone, false));
    // Comparing the two lists alone would miss a change made alike in writing and reading, so the
    // text itself is pinned too. Expiring has no flag of its own: the Expiration element stands
    // for it.
    EXPECT_EQ(list->GetXMLUTF8(ofNone, false),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><EventList><Event><Description>News &amp; weather"
              "</Description><Year>2027</Year><Month>1-12</Month><Day>1-31</Day><Weekday>1-5, 7</Weekday>"
              "<Hour>6-9, 12</Hour><Minute>0, 30</Minute><Second>0</Second><RunInAutomation/><RunInAssist/>"
              "<Expiration>2027-06-01 18:00:00</Expiration><LastExecution>2026-12-11 06:30:00</LastExecution>"
              "<ActionList><Action Class=\"Test\"><Text>x</Text></Action></ActionList></Event><Event>"
              "<Description/><Month>1-12</Month><Day>1-31</Day><Weekday>1-7</Weekday><Hour>0</Hour>"
              "<Minute>0</Minute><Second>0</Second><RunInAutomation/></Event></EventList>");
    // The year set moves the search from December 2026 to 1 January 2027, a Friday and so an
    // allowed weekday; 06:00 is the first allowed time.
    EXPECT_EQ(Text(loaded->GetItem(0)->GetNextExecution()), "2027-01-01 06:00:00");
}

TEST_F(EventListTest, ReadingIsLenientWhereItMayBe) {
    // No flags: both off. Sets are cut to their range; an unreadable expiry is none.
    TRef<IEventList> list = Read(
        "<Root><EventList><Event/><Event/></EventList><Other/><EventList><Event><Description>d</Description>"
        "<Month>0-13</Month><Expiration>tomorrow</Expiration><Unknown/></Event></EventList></Root>");
    // The lists need not be the document's root. Of the two present the last one stands, and the
    // two events of the first are gone.
    ASSERT_EQ(list->GetCount(), 1);
    TRef<IEventListItem> event = list->GetItem(0);
    EXPECT_EQ(event->GetDescription(), "d");
    // A flag is on when its element is present. A missing one therefore reads as off, although a
    // newly created event runs in automation.
    EXPECT_FALSE(event->GetRunInAutomation());
    EXPECT_FALSE(event->GetRunInAssist());
    EXPECT_FALSE(event->GetExpires());
    EXPECT_EQ(ByteSetToStr(event->GetMonth()), "1-12");
    // Setters keep only valid values.
    event->SetSecond(StrToByteSet("60-70"));
    // All of 60 to 70 lies outside the range of seconds, so nothing remains of the set, and an
    // event without a second has no next time.
    EXPECT_TRUE(event->GetSecond().none());
    EXPECT_EQ(event->GetNextExecution(), kNoExecution);
}

TEST_F(EventListTest, BrokenDocumentsFailTheLoad) {
    struct TCase {
        const char* xml;
        const char* error;
    };
    // Unlike an unreadable expiry, which is dropped, an unreadable set, year or last execution
    // ends the load, as does an action of an unknown class.
    const TCase cases[] = {
        {"<EventList><Event><Hour>x</Hour></Event></EventList>", "Invalid ByteSet Format"},
        {"<EventList><Event><Year>1.5</Year></Event></EventList>", "1.5"},
        {"<EventList><Event><LastExecution>yesterday</LastExecution></Event></EventList>", "yesterday"},
        {"<EventList><Event><ActionList><Action Class=\"Play\"/></ActionList></Event></EventList>",
         "Unknown class: Play"},
        {"<EventList><Event>", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.xml);
        try {
            Read(c.xml);
            // Reached when the load did not throw. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            // Looks for the expected words anywhere in the message, so the text around them may
            // change.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace korvandi::test
