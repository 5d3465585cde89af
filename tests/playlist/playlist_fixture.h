/*
 * Gives playlist tests a common start and end. The fixture installs a virtual clock set to nine
 * o'clock, registers the item kinds with the instance's factory and holds one empty list; its
 * helpers then make items and further lists on the same instance. Work that the list queues is run
 * by RunUntilIdle, so a test must call it, directly or through AddMinuteItems, before it reads
 * calculated results.
 */
#pragma once

// A playlist test bench: a fake instance whose factory knows a few item kinds
// (a cueable file, a break, a stream that plays without known length, a
// dummy that does not play) and the playlist model's makers, with the clock
// under the test's control.

#include <gtest/gtest.h>

#include "playlist/items/cueable_playlist_item.h"
#include "playlist/playlist.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/stub_file_item.h"

namespace korvandi::test {

class TTestFileItem final : public TStubFileItem<TCueablePlaylistItem> {
public:
    static const TClassInfo ClassInfo;
    using TStubFileItem::TStubFileItem;
};
// Defined inline because several test files include this header; a plain definition would be
// duplicated at link time.
inline const TClassInfo TTestFileItem::ClassInfo =
    PlaylistItemClassInfo<TTestFileItem>("TTestFileItem", "File", "File");

// Also answers the break interface, so code can recognise a break by interface and not just by its
// class ID.
class TTestBreakItem final : public TPlaylistItem, public virtual IBreakPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
};
inline const TClassInfo TTestBreakItem::ClassInfo =
    PlaylistItemClassInfo<TTestBreakItem>("TTestBreakItem", "Break", "Automation Break Point");

class TTestStreamItem final : public TPlayablePlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlayablePlaylistItem::TPlayablePlaylistItem;
};
inline const TClassInfo TTestStreamItem::ClassInfo =
    PlaylistItemClassInfo<TTestStreamItem>("TTestStreamItem", "Stream", "Stream");

class TTestDummyItem final : public TPlaylistItem {
public:
    static const TClassInfo ClassInfo;
    using TPlaylistItem::TPlaylistItem;
    // The title steers the result: an item titled "broken" fails the check, other titles pass.
    bool ErrorCheck() override { return GetTitle() != "broken"; }
};
inline const TClassInfo TTestDummyItem::ClassInfo =
    PlaylistItemClassInfo<TTestDummyItem>("TTestDummyItem", "Dummy", "Dummy");

// 2026-12-12 at the given time of day.
inline TDateTime Day(int iHour, int iMinute = 0, int iSecond = 0) {
    // 46368 counts the days from 1899-12-30 and the fraction is the time of day: Day(9) is 46368 +
    // 32400 / 86400 = 46368.375. Hours past 23 run into the next day, so Day(24) is 46369.
    return 46368.0 + (iHour * 3600 + iMinute * 60 + iSecond) / 86400.0;
}

class PlaylistFixture : public testing::Test {
protected:
    // The members already exist when this body runs, so fList is created before the virtual clock
    // is installed.
    PlaylistFixture() {
        SetClock(&fClock);
        fClock.SetNow(Day(9));
        IFactory& factory = *fInstance->GetFactory();
        factory.RegisterClass(IPlaylistItem::IID, TTestFileItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IPlaylistItem::IID, TTestBreakItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IPlaylistItem::IID, TTestStreamItem::ClassInfo.GetFactoryClass(), 0);
        factory.RegisterClass(IPlaylistItem::IID, TTestDummyItem::ClassInfo.GetFactoryClass(), 0);
    }
    // The order matters: the list goes first, its pending work still runs under the virtual clock,
    // and the clock pointer is cleared before fClock is destroyed.
    ~PlaylistFixture() override {
        fList.Reset();
        RunUntilIdle();
        SetClock(nullptr);
    }

    template <class T = TPlaylist> TRef<T> NewList() { return CreateObject<T>(fInstance); }
    // The duration is in seconds and the fix time is a date and time value, such as one from Day.
    TRef<TTestFileItem> File(const std::string& iTitle, TTimeValue iDuration, TTiming iTiming = timNormal,
                             TDateTime iFixTime = 0) {
        auto item = CreateObject<TTestFileItem>(fInstance);
        item->SetTitle(iTitle);
        item->SetDuration(iDuration);
        item->SetTiming(iTiming);
        item->SetFixTime(iFixTime);
        return item;
    }
    // iCount items of a minute each at the list's end, worked out.
    void AddMinuteItems(int iCount) {
        // The items are all added before the pending work runs once, after which the results may
        // be read.
        for (int i = 0; i < iCount; ++i)
            fList->Add(File("item", 60));
        RunUntilIdle();
    }
    template <class T> TRef<T> Make(const std::string& iTitle, TTimeValue iDuration = 0) {
        auto item = CreateObject<T>(fInstance);
        item->SetTitle(iTitle);
        item->SetDuration(iDuration);
        return item;
    }

    // fList is made through fInstance, so it must be declared after it; fClock comes first and
    // therefore outlives both.
    TVirtualClock fClock;
    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TPlaylist> fList = NewList();
};

} // namespace korvandi::test
