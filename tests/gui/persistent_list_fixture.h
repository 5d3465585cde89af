/*
 * Gives each test its own instance, whose factory learns the item, filter and action classes
 * before the test body builds anything. Dummy, File, Playlist and Actions make the test data
 * through that instance, and Titles turns a playlist back into text for comparison. Time comes
 * from a virtual clock held by the fixture, while the clipboard is shared with the rest of the
 * program and so has to be emptied around each test.
 */
#pragma once

// A bench for the clipboard and the persistent list views: an instance with
// the system's playlist item kinds and filters and the test actions, a
// playlist and an action list of named items, and the system clipboard
// emptied before and after.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <string>
#include <vector>

#include "core/contracts/playlist_contracts.h"
#include "platform/clock.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/storage_fixture.h"
#include "playout/action_list.h"
#include "support/gui_idle.h"
#include "support/test_action.h"

namespace korvandi::test {

class PersistentListFixture : public testing::Test {
protected:
    PersistentListFixture() {
        IFactory& factory = *fInstance->GetFactory();
        RegisterPlaylistItemClasses(factory);
        RegisterFilePlaylistItemClass(factory);
        RegisterPlaylistFilters(factory);
        RegisterTestActions(factory);
        QGuiApplication::clipboard()->clear();
    }
    ~PersistentListFixture() override {
        QGuiApplication::clipboard()->clear();
        // Events caused by emptying the clipboard are handled now, while the clock and the
        // instance still exist; the members are destroyed after this body.
        RunGuiUntilIdle();
    }

    TRef<IPlaylistItem> Dummy(const std::string& iTitle) {
        auto item = CreateObject<TDummyPlaylistItem>(fInstance);
        item->SetTitle(iTitle);
        return item;
    }
    TRef<IPlaylistItem> File(const std::string& iTitle, const std::string& iFilename) {
        auto item = CreateObject<TFilePlaylistItem>(fInstance);
        item->SetTitle(iTitle);
        item->SetFilename(iFilename);
        return item;
    }
    TRef<IPlaylist> Playlist(const std::vector<std::string>& iTitles) {
        TRef<IPlaylist> list = fInstance->GetFactory()->CreatePlaylist();
        for (const std::string& title : iTitles)
            list->Add(Dummy(title));
        return list;
    }
    TRef<IActionList> Actions(const std::vector<std::string>& iTexts) {
        TRef<IActionList> list = CreateActionList(fInstance);
        for (const std::string& text : iTexts) {
            auto action = CreateObject<TTestAction>(fInstance);
            action->SetText(text);
            // The list takes plain IInterface references, and the cast settles that the action is
            // handed over through its IAction base.
            list->Add(TRef<IInterface>(static_cast<IAction*>(action.Get())));
        }
        return list;
    }
    // Titles are joined with single spaces, so a playlist made from {"A", "B"} reads "A B" and an
    // empty one gives an empty string.
    static std::string Titles(const TRef<IPlaylist>& iList) {
        std::string result;
        for (int i = 0; i < iList->GetCount(); ++i)
            result += (result.empty() ? "" : " ") + iList->GetItem(i)->GetTitle();
        return result;
    }
    // Data another program put on the clipboard.
    static void PutForeignData(const QString& iFormat, const QByteArray& iData) {
        // The clipboard takes ownership of the data in setMimeData, so it is allocated with new
        // and not deleted here.
        auto* data = new QMimeData;
        data->setData(iFormat, iData);
        QGuiApplication::clipboard()->setMimeData(data);
    }

    // The order of these members matters: the clock exists before the scope that refers to it, and
    // both before the instance. Destruction runs the other way, so the fixture lets go of its
    // instance while the virtual clock is still in place.
    TVirtualClock fClock;
    TScopedClock fScopedClock{fClock};
    TRef<TStorageInstance> fInstance = MakeRef<TStorageInstance>();
};

} // namespace korvandi::test
