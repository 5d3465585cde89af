/*
 * Checks the observable list: items stored with metadata of the list's own, hooks that can refuse
 * a change, copying and syncing between lists, and the messages that reach observers. TTestList
 * overrides the hooks so that tests can refuse additions or removals and count removals. The
 * fixture attaches an observer to one list, and tests compare contents by object identity and
 * check what was announced. Changes between BeginUpdate and EndUpdate are announced when the
 * bracket closes. Some calls come from other threads, to show that a failed call leaves no lock
 * behind and that reading works beside writing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>

#include "core/base/errors.h"
#include "core/object/observable_list.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/test_observer.h"
#include "support/test_signal.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

class IMarker : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{5C0E3A52-7B7E-4D0A-9D55-0A4B2C1D0E01}");
};

class TTestItem : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TTestItem(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    void SetValue(int32_t iValue, uint32_t iFlags) { SetIntegerChanged(fValue, iValue, iFlags); }

private:
    int32_t fValue = 0;
};
const TClassInfo TTestItem::ClassInfo = TClassInfo::Of<TTestItem>("TTestItem");

class TMarkedItem final : public TTestItem, public IMarker {
public:
    static const TClassInfo ClassInfo;
    explicit TMarkedItem(const TCreateArgs& iArgs) : TTestItem(iArgs) {}
};
const TClassInfo TMarkedItem::ClassInfo = TClassInfo::Of<TMarkedItem>("TMarkedItem");

class TTestMetadata final : public TUpdateObject {
public:
    static const TClassInfo ClassInfo;
    explicit TTestMetadata(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    // Stays 0 in metadata the list made afresh, so another value shows that it was copied.
    int Value = 0;
};
const TClassInfo TTestMetadata::ClassInfo = TClassInfo::Of<TTestMetadata>("TTestMetadata");

// Refuses the removal of the items in `busy` and, when asked, every addition.
class TTestList final : public TObservableList {
public:
    static const TClassInfo ClassInfo;
    explicit TTestList(const TCreateArgs& iArgs) : TObservableList(iArgs) {}
    // Raw pointers that keep nothing alive; the tests hold the items themselves.
    std::set<IInterface*> busy;
    bool refuseAdding = false;
    // Points outside the list so that the count can still be read after the list is destroyed.
    // Null means no counting.
    std::atomic<int>* removedCalls = nullptr;

protected:
    void ItemAdding(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override {
        if (refuseAdding) throw EMessage("Item not accepted");
    }
    void ItemRemoving(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                      bool iClearing, bool& oAccept) override {
        // For items that may go, oAccept is left as the caller preset it; the hook sets it to
        // false but not to true.
        if (busy.count(iItem.Get())) oAccept = false;
    }
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override {
        TObservableList::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
        if (removedCalls) ++*removedCalls;
    }
    TRef<IInterface> CreateMetadata(const TRef<IInterface>& iItem) override {
        return CreateObject<TTestMetadata>(GetInstance());
    }
    void AssignMetadata(const TRef<IInterface>& iSource, const TRef<IInterface>& iTarget) override {
        auto* source = dynamic_cast<TTestMetadata*>(iSource.Get());
        auto* target = dynamic_cast<TTestMetadata*>(iTarget.Get());
        if (source && target) target->Value = source->Value;
    }
};
const TClassInfo TTestList::ClassInfo = ListClassInfo<TTestList>("TTestList");

TTestMetadata* MetadataOf(IBaseList& iList, int iIndex) {
    return dynamic_cast<TTestMetadata*>(iList.GetListItemMetadata(iIndex).Get());
}

class BaseListTest : public testing::Test {
protected:
    void SetUp() override { fList->AddObserver(fObserver.Handle()); }
    void TearDown() override {
        fList.Reset();
        fItems.clear();
        RunUntilIdle();
    }
    TRef<TTestItem> NewItem() {
        // fItems keeps a second reference, so an item outlives its removal from a list and its
        // address is not reused during the test.
        fItems.push_back(CreateObject<TTestItem>(fInstance));
        return fItems.back();
    }
    TRef<TTestList> NewList() { return CreateObject<TTestList>(fInstance); }
    static std::vector<IInterface*> Contents(IBaseList& iList) {
        std::vector<IInterface*> result;
        for (int i = 0; i < iList.GetCount(); ++i)
            result.push_back(iList.GetListItem(i).Get());
        return result;
    }
    static TRef<IBaseMessage> Message(const char* iType, TObjectID iSender, uint32_t iFlags) {
        return TBaseMessage::CreateWithData(iType, {TVariant(iFlags)}, iSender);
    }

    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TTestList> fList = NewList();
    TTestObserver fObserver{*fInstance->GetMessageDispatcher()};
    std::vector<TRef<TTestItem>> fItems;
};

const std::string kListChange = std::string(kMsgListChange) + " 1";

} // namespace

TEST_F(BaseListTest, AddingStoresTheListsOwnMetadataAndAnnouncesOnce) {
    auto given = CreateObject<TTestMetadata>(fInstance);
    given->Value = 7;
    auto a = NewItem(), b = NewItem();
    EXPECT_EQ(fList->Add(a), 0);
    EXPECT_EQ(fObserver.Got(), std::vector<std::string>{kListChange});

    // Both additions fall into one bracket and yield one message, taking the count from 1 to 2.
    // AddWithMetadata returns index 1, but the insertion at 0 then moves that entry to 2.
    fList->BeginUpdate();
    EXPECT_EQ(fList->AddWithMetadata(b, given), 1);
    fList->Insert(0, b);
    fList->EndUpdate();
    EXPECT_EQ(fObserver.Got().size(), 2u);
    EXPECT_EQ(Contents(*fList), (std::vector<IInterface*>{b.Get(), a.Get(), b.Get()}));
    // The given object is copied through AssignMetadata, not stored, so the caller does not share
    // metadata with the list.
    EXPECT_NE(MetadataOf(*fList, 2), given.Get());
    EXPECT_EQ(MetadataOf(*fList, 2)->Value, 7);
    EXPECT_EQ(MetadataOf(*fList, 0)->Value, 0);
    EXPECT_EQ(fList->IndexOf(b), 0);
    EXPECT_EQ(fList->IndexOf(NewItem()), -1);
}

TEST_F(BaseListTest, RefusedAdditionStoresNothingAndClosesTheBracket) {
    fList->refuseAdding = true;
    EXPECT_THROW(fList->Add(NewItem()), EMessage);
    EXPECT_EQ(fList->GetCount(), 0);
    EXPECT_TRUE(fObserver.Got().empty());
    // Asked from another thread because this one might pass a lock it still holds, whereas another
    // would hang on it.
    std::thread([&] { fList->GetCount(); }).join(); // the lock is free
}

TEST_F(BaseListTest, BadIndexesRaiseTheListIndexErrorAndLeaveTheListUsable) {
    fList->Add(NewItem());
    // With one item, 1 is past the end for reading, deleting and moving but still a valid place to
    // insert, so Insert has to use 2 to fail.
    const std::vector<std::function<void()>> calls = {
        [&] { fList->GetListItem(1); },
        [&] { fList->GetListItemMetadata(-1); },
        [&] { fList->Delete(1); },
        [&] { fList->Insert(2, NewItem()); },
        [&] { fList->Move(0, 1); },
        [&] { fList->Move(-1, 0); },
        [&] { fList->InsertWithMetadata(-1, NewItem(), nullptr); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message().rfind("List index out of bounds (", 0), 0u) << e.Message();
        }
    }
    std::thread([&] { fList->Add(NewItem()); }).join();
    EXPECT_EQ(fList->GetCount(), 2);
}

// The list starts as a, busy, c, busy, a. Remove(a) leaves busy, c, busy, and Clear then takes c
// alone. Remove must step past an occurrence that refuses, or it would find the same one again
// without end.
TEST_F(BaseListTest, RefusedRemovalsKeepTheirItems) {
    auto a = NewItem(), busy = NewItem(), c = NewItem();
    fList->busy.insert(busy.Get());
    for (auto& item : {a, busy, c, busy, a})
        fList->Add(item);
    const size_t before = fObserver.Got().size();

    EXPECT_FALSE(fList->Delete(1));
    EXPECT_EQ(fObserver.Got().size(), before + 1); // still announced
    fList->Remove(busy);                           // ends, keeping both occurrences
    fList->Remove(a);                              // both occurrences go
    EXPECT_EQ(Contents(*fList), (std::vector<IInterface*>{busy.Get(), c.Get(), busy.Get()}));
    fList->Clear();
    EXPECT_EQ(Contents(*fList), (std::vector<IInterface*>{busy.Get(), busy.Get()}));

    fList->busy.clear();
    fList->Clear();
    const size_t afterClear = fObserver.Got().size();
    fList->Clear(); // empty: nothing to announce
    EXPECT_EQ(fObserver.Got().size(), afterClear);
}

TEST_F(BaseListTest, MoveCarriesTheMetadataAlong) {
    auto a = NewItem(), b = NewItem(), c = NewItem();
    for (auto& item : {a, b, c})
        fList->Add(item);
    TTestMetadata* metadataOfA = MetadataOf(*fList, 0);
    // The second index is the place the item has afterwards, not one counted before it is taken
    // out: a, b, c becomes b, c, a.
    fList->Move(0, 2);
    EXPECT_EQ(Contents(*fList), (std::vector<IInterface*>{b.Get(), c.Get(), a.Get()}));
    EXPECT_EQ(MetadataOf(*fList, 2), metadataOfA);
}

TEST_F(BaseListTest, CopyingWithAndWithoutMetadata) {
    auto source = NewList();
    auto a = NewItem(), b = NewItem(), x = NewItem();
    source->Add(a);
    source->Add(b);
    MetadataOf(*source, 0)->Value = 5;

    fList->Add(x);
    fList->InsertList(1, source, false); // at the count: appended
    EXPECT_EQ(Contents(*fList), (std::vector<IInterface*>{x.Get(), a.Get(), b.Get()}));
    EXPECT_EQ(MetadataOf(*fList, 1)->Value, 0);
    fList->InsertList(0, source, true);
    EXPECT_EQ(Contents(*fList), (std::vector<IInterface*>{a.Get(), b.Get(), x.Get(), a.Get(), b.Get()}));
    EXPECT_EQ(MetadataOf(*fList, 0)->Value, 5);

    fList->Assign(source);
    EXPECT_EQ(Contents(*fList), Contents(*source));
    EXPECT_EQ(MetadataOf(*fList, 0)->Value, 5);
    fList->Assign(fList); // a list assigned to itself keeps its items
    EXPECT_EQ(Contents(*fList), Contents(*source));
    // Source and target are the same list, so the copy has to stop at the two items there at the
    // start, giving 4.
    fList->Append(fList, true);
    EXPECT_EQ(fList->GetCount(), 4);

    auto empty = fList->CreateEmpty();
    EXPECT_EQ(empty->GetCount(), 0);
    EXPECT_NE(dynamic_cast<TTestList*>(empty.Get()), nullptr);
}

// Turning a, b into b, a can leave one item in place. Here that is b, which keeps its metadata
// object, while a is taken out and added again.
TEST_F(BaseListTest, SyncKeepsCommonItemsWithTheirMetadata) {
    auto a = NewItem(), b = NewItem();
    fList->Add(a);
    fList->Add(b);
    TTestMetadata* metadataOfB = MetadataOf(*fList, 1);
    auto target = NewList();
    target->Add(b);
    target->Add(a);
    fList->Sync(target, false);
    EXPECT_EQ(Contents(*fList), Contents(*target));
    EXPECT_EQ(MetadataOf(*fList, 0), metadataOfB);

    const size_t before = fObserver.Got().size();
    fList->Sync(target, true); // identical: nothing happens
    EXPECT_EQ(fObserver.Got().size(), before);
}

// Compares Sync with a result worked out independently. Random lists of 0 to 8 items from a pool
// of 6 bring in empty lists and duplicates. Metadata tells what stayed: an entry that Sync left in
// place still has its old metadata object, while one that was deleted and added again has a new
// one.
TEST_F(BaseListTest, SyncMakesAnyListEqualWithFewestChanges) {
    std::vector<TRef<TTestItem>> pool;
    for (int i = 0; i < 6; ++i)
        pool.push_back(NewItem());
    std::mt19937 random(42);
    for (int round = 0; round < 200; ++round) {
        auto list = NewList(), target = NewList();
        std::atomic<int> removed{0};
        list->removedCalls = &removed;
        for (int n = random() % 9; n > 0; --n)
            list->Add(pool[random() % pool.size()]);
        for (int n = random() % 9; n > 0; --n)
            target->Add(pool[random() % pool.size()]);
        // Held, so that no new metadata object takes the address of a deleted one.
        std::vector<TRef<IInterface>> metadataBefore;
        for (int i = 0; i < list->GetCount(); ++i)
            metadataBefore.push_back(list->GetListItemMetadata(i));
        const std::vector<IInterface*> a = Contents(*list), b = Contents(*target);

        list->Sync(target, false);
        ASSERT_EQ(Contents(*list), b);
        int kept = 0;
        for (int i = 0; i < list->GetCount(); ++i)
            for (const auto& m : metadataBefore)
                kept += m == list->GetListItemMetadata(i);
        // A longest common subsequence stayed in place; all else was deleted once.
        std::vector<std::vector<int>> lcs(a.size() + 1, std::vector<int>(b.size() + 1, 0));
        // lcs[i][j] is the length for the first i items of a and the first j of b; row and column
        // 0 stay 0 for the empty prefixes. For a = p, q and b = q, p it ends at 1, so one item is
        // kept and one removed.
        for (size_t i = 1; i <= a.size(); ++i)
            for (size_t j = 1; j <= b.size(); ++j)
                lcs[i][j] =
                    a[i - 1] == b[j - 1] ? lcs[i - 1][j - 1] + 1 : std::max(lcs[i - 1][j], lcs[i][j - 1]);
        EXPECT_EQ(kept, lcs[a.size()][b.size()]);
        EXPECT_EQ(removed, static_cast<int>(a.size()) - kept);
    }
}

TEST_F(BaseListTest, SyncPassesOverAnItemThatRefusesToGo) {
    auto a = NewItem(), busy = NewItem(), b = NewItem(), c = NewItem();
    for (auto& item : {a, busy, b})
        fList->Add(item);
    fList->busy.insert(busy.Get());
    auto target = NewList();
    for (auto& item : {c, b, a})
        target->Add(item);
    fList->Sync(target, false);
    std::vector<IInterface*> contents = Contents(*fList);
    // Checked before the erase, which would hide a lost or doubled busy item. Where busy ends up
    // is left open.
    ASSERT_EQ(std::count(contents.begin(), contents.end(), busy.Get()), 1);
    std::erase(contents, busy.Get());
    EXPECT_EQ(contents, Contents(*target));
}

TEST_F(BaseListTest, FindItemByGUIDCountsOnlyItemsWithTheInterface) {
    RegisterInterface<IMarker>();
    auto marked = CreateObject<TMarkedItem>(fInstance);
    fList->Add(NewItem());
    fList->Add(marked);
    // The index counts matching items: marked is at 1 in the list but is number 0 of those with
    // the interface.
    EXPECT_EQ(FindItemByGUID<IMarker>(*fList, 0).Get(), static_cast<IMarker*>(marked.Get()));
    try {
        FindItemByGUID<IMarker>(*fList, 1);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), kNoSuchItem);
    }
    fList->Clear();
}

TEST_F(BaseListTest, ChangesInOneBracketBecomeOneMessagePerItemInOrderOfLatestChange) {
    auto a = NewItem(), b = NewItem(), stranger = NewItem();
    fList->Add(a);
    fList->Add(b);
    const auto metadataID = Supports<IObservable>(fList->GetListItemMetadata(1))->GetObjectID();
    const auto idA = std::to_string(a->GetObjectID()), idB = std::to_string(b->GetObjectID());
    const size_t before = fObserver.Got().size();

    // Messages are handed in directly, which fixes their order. Flags of one sender are merged and
    // its place moves to the latest change: a sends 1, then b 8, then a 2, giving b with 8 before
    // a with 1 | 2 = 3. The stranger is not in the list and is dropped. Metadata flags 16 and 32
    // become 48 under the id of the item b, not of the metadata. The list change comes first
    // although the addition is last.
    fList->BeginUpdate();
    fList->ReceiveMessage(Message(kMsgChange, a->GetObjectID(), 1));
    fList->ReceiveMessage(Message(kMsgChange, b->GetObjectID(), 8));
    fList->ReceiveMessage(Message(kMsgChange, a->GetObjectID(), 2));
    fList->ReceiveMessage(Message(kMsgChange, stranger->GetObjectID(), 4));
    fList->ReceiveMessage(Message(kMsgMetadataChange, metadataID, 16));
    fList->ReceiveMessage(Message(kMsgMetadataChange, metadataID, 32));
    fList->Add(NewItem());
    EXPECT_EQ(fObserver.Got().size(), before);
    fList->EndUpdate();

    const std::vector<std::string> all = fObserver.Got();
    const std::vector<std::string> got(all.begin() + before, all.end());
    EXPECT_EQ(got, (std::vector<std::string>{kListChange, "LIST_ITEMCHANGE " + idB + " 8",
                                             "LIST_ITEMCHANGE " + idA + " 3",
                                             "LIST_METADATACHANGE " + idB + " 48"}));
    EXPECT_EQ(fList->IndexOfID(b->GetObjectID()), 1);
    EXPECT_EQ(fList->IndexOfID(stranger->GetObjectID()), -1);
    EXPECT_EQ(fList->FindByID(a->GetObjectID()).Get(), static_cast<IObservable*>(a.Get()));
    EXPECT_EQ(fList->FindByMetadataID(metadataID).Get(), static_cast<IObservable*>(b.Get()));
    EXPECT_EQ(fList->FindByID(stranger->GetObjectID()), nullptr);
}

TEST_F(BaseListTest, ItemChangesReachObserversThroughTheListsQueue) {
    auto a = NewItem();
    fList->Add(a);
    fList->Add(a);
    fList->Delete(0); // the other occurrence still reports
    a->SetValue(1, 0x4);
    // The change of an item is queued for the list, so it has to be delivered before the observer
    // can have heard of it.
    RunUntilIdle();
    ASSERT_GE(fObserver.Count(), 4u);
    EXPECT_EQ(fObserver.Got().back(), "LIST_ITEMCHANGE " + std::to_string(a->GetObjectID()) + " 4");
}

TEST_F(BaseListTest, IndexOfRunsBesideWriters) {
    auto a = NewItem(), b = NewItem();
    fList->Add(a);
    std::atomic<bool> stop{false};
    // Item b comes and goes behind a, so index 0 is right at all times; another answer would mean
    // the reader saw a change half done.
    std::thread reader([&] {
        while (!stop)
            EXPECT_EQ(fList->IndexOf(a), 0);
    });
    for (int i = 0; i < 200; ++i) {
        fList->Add(b);
        fList->Delete(1);
    }
    stop = true;
    reader.join();
}

TEST_F(BaseListTest, DestructionDropsItemsWithoutRemovalHooks) {
    std::atomic<int> removed{0};
    auto a = NewItem();
    // _Release returns the remaining count, and the _AddRef after it restores the reference, so
    // the pair reads the count. The variable a and fItems both hold the item, so it cannot reach
    // zero here.
    const int32_t references = a->_Release();
    a->_AddRef();
    fList->removedCalls = &removed;
    fList->Add(a);
    fList.Reset(); // destroyed here: its queue is not this thread's
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(a->_Release(), references); // the list let go
    a->_AddRef();
    a->SetValue(5, 1); // its change goes nowhere
}
