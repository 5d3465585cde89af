/*
 * Tests how the factory orders registered classes, creates objects by position, reads its file
 * import settings and copes with lookups during registration. Classes are registered per interface
 * ID with a priority, and the same order serves both GetClasses and the index given to
 * CreateObject. TNamedClass plays the registered class and the created object alike, so a test can
 * ask an object which registration made it. Each test gets its own instance through the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/config/ini_file_configuration.h"
#include "core/contracts/audio_contracts.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/base_list.h"
#include "support/error_text.h"
#include "support/fake_instance.h"
#include "support/idle.h"
#include "support/temp_folder.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A registered class that makes plain counted objects and counts its set-ups.
class TNamedClass final : public TInterfacedObject, public IFactoryClass {
public:
    explicit TNamedClass(std::string iID) : fID(std::move(iID)) {}
    std::string GetClassID() override { return fID; }
    std::string GetClassDescription() override { return fID; }
    std::string GetClassTypeDescription() override { return fID; }
    std::string GetClassCategory() override { return ""; }
    int GetClassPriority() override { return 0; }
    void InitializeClass(IInstanceData* iInstance) override {
        // Kept for comparison only: the plain pointer holds no reference and does not keep the
        // instance alive.
        initializedWith = iInstance;
        ++initialized;
    }
    TRef<IInterface> CreateInstance(const TRef<IInstanceData>& iInstance) override {
        // The new object carries the ID of its class, which is how a test recognises the
        // registration behind an index.
        return MakeRef<TNamedClass>(fID);
    }
    TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>& iInstance,
                                                  const TVariantArray& iParameters) override {
        return CreateInstance(iInstance);
    }
    IInstanceData* initializedWith = nullptr;
    std::atomic<int> initialized{0};

private:
    std::string fID;
};

class FactoryTest : public testing::Test {
protected:
    // Runs while fInstance is still held; the fixture's members are destroyed after TearDown.
    void TearDown() override { RunUntilIdle(); }
    IFactory& Factory() { return *fInstance->GetFactory(); }
    std::vector<std::string> IDs(const TGUID& iIID) {
        std::vector<std::string> result;
        for (const auto& c : Factory().GetClasses(iIID))
            result.push_back(c->GetClassID());
        return result;
    }

    TRef<TFakeInstance> fInstance = TFakeInstance::Create();
};

} // namespace

TEST_F(FactoryTest, HigherPriorityComesFirstAndEqualPrioritiesKeepTheirOrder) {
    std::vector<TRef<TNamedClass>> classes;
    for (auto [id, priority] : std::vector<std::pair<std::string, int>>{
             {"A", 0}, {"B", 100}, {"C", 0}, {"D", 100}, {"E", 50}, {"F", -5}}) {
        // The test keeps its own reference so that it can inspect each class after handing it to
        // the factory.
        classes.push_back(MakeRef<TNamedClass>(id));
        Factory().RegisterClass(IDatabase::IID, classes.back(), priority);
    }
    Factory().RegisterClass(IAutoCueEngine::IID, MakeRef<TNamedClass>("Engine"), 0);

    // Priority 100 gives B and D, 50 gives E, 0 gives A and C, and -5 puts F behind the default
    // priority.
    EXPECT_EQ(IDs(IDatabase::IID), (std::vector<std::string>{"B", "D", "E", "A", "C", "F"}));
    EXPECT_EQ(IDs(IAutoCueEngine::IID), std::vector<std::string>{"Engine"});
    // An interface without registrations gives an empty list, not an error.
    EXPECT_TRUE(IDs(IActionList::IID).empty());
    for (const auto& c : classes) {
        EXPECT_EQ(c->initialized, 1);
        EXPECT_EQ(c->initializedWith, fInstance.Get());
    }
    // The index counts in priority order: 0 is B, 1 is D, 2 is E, although E was registered fifth.
    EXPECT_EQ(Supports<IFactoryClass>(Factory().CreateObject(IDatabase::IID, 2))->GetClassID(), "E");
}

TEST_F(FactoryTest, CreatingPastTheLastRegistrationFails) {
    Factory().RegisterClass(IDatabase::IID, MakeRef<TNamedClass>("A"), 0);
    // With one registration only index 0 is valid; the third pair shows that even 0 fails for an
    // interface that has none.
    for (auto [iid, index] : std::vector<std::pair<TGUID, int>>{
             {IDatabase::IID, 1}, {IDatabase::IID, -1}, {IEventList::IID, 0}}) {
        try {
            Factory().CreateObject(iid, index);
            ADD_FAILURE() << "no error for " << index;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), kFactoryIndexError);
        }
    }
}

TEST_F(FactoryTest, FileImportSettingsComeFromTheConfiguration) {
    // This factory was built without a configuration, so the built-in defaults show. The number
    // depends on the ordinals of the options.
    EXPECT_EQ(Factory().GetFileImportOptions().Mask(), 7043);
    EXPECT_EQ(Factory().GetDefaultItemType(), pitUnknown);
    EXPECT_EQ(Factory().GetKMDFolder(), "");

    TTempFolder folder;
    folder.Write("Korvandi.ini", "[FileImport]\nImportTags=off\nImportArtwork=on\nDefaultItemType=Music\n"
                                 "[Options]\nKMDFolder=/srv/kmd/\n");
    auto configuration = MakeRef<TIniFileConfiguration>(folder.Path());
    TFactory factory(fInstance.Get(), configuration.Get());
    // Keys in the file override single options; options it does not name keep their defaults.
    TFileImportOptions expected = kDefaultFileImportOptions;
    expected.Exclude(fioImportTags).Include(fioImportArtwork);
    EXPECT_EQ(factory.GetFileImportOptions(), expected);
    EXPECT_EQ(factory.GetDefaultItemType(), pitMusic);
    EXPECT_EQ(factory.GetKMDFolder(), "/srv/kmd/");

    folder.Write("Korvandi.ini", "[FileImport]\nDefaultItemType=NoSuchType\n");
    // The reference to the configuration is a temporary that ends with this statement; the checks
    // below run without one held by the test.
    TFactory unknown(fInstance.Get(), MakeRef<TIniFileConfiguration>(folder.Path()).Get());
    // A type name that matches nothing falls back to pitUnknown.
    EXPECT_EQ(unknown.GetDefaultItemType(), pitUnknown);
    unknown.SetDefaultItemType(pitNews);
    unknown.SetKMDFolder("/kmd");
    // The setter replaces the whole set instead of adding to it.
    unknown.SetFileImportOptions({fioTildeAsOutro});
    EXPECT_EQ(unknown.GetDefaultItemType(), pitNews);
    EXPECT_EQ(unknown.GetKMDFolder(), "/kmd");
    EXPECT_EQ(unknown.GetFileImportOptions(), TFileImportOptions{fioTildeAsOutro});
}

TEST_F(FactoryTest, LookupsRunBesideRegistrations) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            const size_t count = Factory().GetClasses(IDatabase::IID).size();
            // The count may be out of date by now, but registrations here only add classes, so
            // count - 1 stays in range.
            if (count > 0) Factory().CreateObject(IDatabase::IID, static_cast<int>(count) - 1);
        }
    });
    // Priorities cycle through 0, 1 and 2, so new entries also land in the middle of the list
    // while the reader uses it.
    for (int i = 0; i < 200; ++i)
        Factory().RegisterClass(IDatabase::IID, MakeRef<TNamedClass>(std::to_string(i)), i % 3);
    // Must precede join(), or the reader would loop for ever.
    stop = true;
    reader.join();
    EXPECT_EQ(Factory().GetClasses(IDatabase::IID).size(), 200u);
}
