#include <gtest/gtest.h>

#include <cctype>
#include <thread>

#include "core/base/value_conversions.h"
#include "playlist/items/inline_data.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/temp_folder.h"
#include "support/test_observer.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

constexpr const char* kEmptyMD5 = "D41D8CD98F00B204E9800998ECF8427E";

std::string UpperMD5(std::string_view iBytes) {
    std::string hash = MD5OfString(iBytes);
    for (char& c : hash)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return hash;
}

std::string Contents(IInlineData& iData) {
    TMemoryStream stream;
    iData.WriteToStream(stream);
    return {static_cast<const char*>(stream.GetMemory()), static_cast<size_t>(stream.GetSize())};
}

class InlineDataTest : public testing::Test {
protected:
    void TearDown() override {
        fData.Reset();
        RunUntilIdle();
    }

    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
    TRef<TInlineData> fData = CreateObject<TInlineData>(fInstance);
};

class TBytesPersist final : public TInterfacedObject, public IStreamPersist {
public:
    explicit TBytesPersist(std::string iBytes) : fBytes(std::move(iBytes)) {}
    void SaveToStream(TStream& iStream) override {
        iStream.Write(fBytes.data(), static_cast<int32_t>(fBytes.size()));
    }

private:
    std::string fBytes;
};

} // namespace

TEST_F(InlineDataTest, StartsEmptyAndHashesOnlyOnceChanged) {
    EXPECT_FALSE(fData->HasData());
    EXPECT_EQ(fData->GetSize(), 0);
    EXPECT_EQ(fData->GetBase64String(), "");
    EXPECT_EQ(fData->GetHash(), "");
    fData->Clear();
    EXPECT_EQ(fData->GetHash(), kEmptyMD5);
}

TEST_F(InlineDataTest, Base64IsOneLineAndReadsLeniently) {
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes += static_cast<char>(i * 7);
    const std::string base64 = EncodeBase64(bytes);
    std::string wrapped;
    for (size_t i = 0; i < base64.size(); i += 76)
        wrapped += base64.substr(i, 76) + "\r\n";

    fData->SetBase64String(wrapped);
    EXPECT_TRUE(fData->HasData());
    EXPECT_EQ(fData->GetSize(), 300);
    EXPECT_EQ(Contents(*fData), bytes);
    EXPECT_EQ(fData->GetBase64String(), base64);
    EXPECT_EQ(fData->GetHash(), UpperMD5(bytes));

    fData->SetBase64String("QUJD\nRA"); // a dangling group decodes as far as it goes
    EXPECT_EQ(Contents(*fData), "ABCD");
    fData->SetBase64String("");
    EXPECT_FALSE(fData->HasData());
    EXPECT_EQ(fData->GetHash(), kEmptyMD5);
}

TEST_F(InlineDataTest, LoadsFromFilesStreamsAndPersistentObjects) {
    TTempFolder folder;
    fData->SetBase64String(EncodeBase64("kept"));
    EXPECT_THROW(fData->LoadFromFile(folder.File("missing.png")), EFOpenError);
    EXPECT_THROW(fData->LoadFromFile(folder.Path()), EFOpenError); // a folder, refused when opened
    EXPECT_EQ(Contents(*fData), "kept");

    fData->LoadFromFile(folder.WriteFile("icon.png", std::string("\x89PNG\0\x01", 6)));
    EXPECT_EQ(Contents(*fData), std::string("\x89PNG\0\x01", 6));

    TMemoryStream source;
    source.Write("whole", 5); // positioned at its end: read from the start all the same
    fData->LoadFromStream(source);
    EXPECT_EQ(Contents(*fData), "whole");

    fData->LoadFromStreamPersist(MakeRef<TBytesPersist>("persisted"));
    EXPECT_EQ(Contents(*fData), "persisted");
    EXPECT_EQ(fData->GetHash(), UpperMD5("persisted"));

    TMemoryStream target;
    target.Write("head:", 5);
    fData->WriteToStream(target); // at the target's position
    EXPECT_EQ(std::string(static_cast<const char*>(target.GetMemory()), target.GetSize()), "head:persisted");
}

TEST_F(InlineDataTest, EveryReplacementAnnouncesAllDetailsOnceAndWritingNone) {
    TTestObserver observer(*fInstance->GetMessageDispatcher());
    fData->AddObserver(observer.Handle());
    fData->SetBase64String(EncodeBase64("x"));
    TMemoryStream target;
    fData->WriteToStream(target);
    const int32_t state = fData->GetUpdateState();
    fData->Clear();
    EXPECT_EQ(observer.Got(), (std::vector<std::string>{"CHANGE " + std::to_string(0xFFFFFFFFu),
                                                        "CHANGE " + std::to_string(0xFFFFFFFFu)}));
    EXPECT_EQ(fData->GetUpdateState(), state + 1);
}

TEST_F(InlineDataTest, AssignCopiesAndObjectsAssignedCrosswiseNeverWaitForEachOther) {
    auto other = CreateObject<TInlineData>(fInstance);
    other->SetBase64String(EncodeBase64("other"));
    fData->Assign(other);
    EXPECT_EQ(Contents(*fData), "other");
    EXPECT_EQ(fData->GetHash(), other->GetHash());
    fData->Assign(fData); // from itself: keeps its data
    EXPECT_EQ(Contents(*fData), "other");

    std::thread forth([&] {
        for (int i = 0; i < 2000; ++i)
            fData->Assign(other);
    });
    for (int i = 0; i < 2000; ++i)
        other->Assign(fData);
    forth.join();
    EXPECT_EQ(Contents(*other), "other");
}

namespace {

class TIconOwner final : public IIconDataOwner {
public:
    void IconDataChanged() override { ++Changes; }
    int Changes = 0;
};

} // namespace

TEST_F(InlineDataTest, IconDataSharesTheItemLockAndReportsChangesUntilReleased) {
    TIconOwner owner;
    TRef<IMutex> itemLock = TRWMutex::Create();
    auto icon = TPlaylistItemIconData::Create(fInstance, itemLock, &owner);
    EXPECT_EQ(icon->GetLock(), itemLock);

    icon->BeginUpdate();
    icon->SetBase64String(EncodeBase64("a"));
    icon->Clear();
    icon->EndUpdate();
    EXPECT_EQ(owner.Changes, 1);
    TMemoryStream target;
    icon->WriteToStream(target);
    EXPECT_EQ(owner.Changes, 1);

    icon->ReleaseItem();
    icon->Clear();
    EXPECT_EQ(owner.Changes, 1);
}
