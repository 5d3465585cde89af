// What the modules of the music database's library register of the exchange
// filters, in their order, as the instance makes them.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/object/module.h"
#include "database/exchange/db_exchange.h"
#include "exchange_fixture.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// Checks which exchange filters the instance offers and in what order its modules come. The module
// list is flattened into "ID=description" strings whose positions are compared, while Registered
// asks the factory for the class ids of one category and keeps the factory's order. The database
// import and export classes are then instantiated, to see that both the class and the object it
// creates support the expected interfaces.
class ExchangeRegistrationTest : public MusicDBFixture {
protected:
    std::vector<std::string> Registered(const TGUID& iCategory) {
        std::vector<std::string> ids;
        for (const TRef<IFactoryClass>& c : fInstance->GetFactory()->GetClasses(iCategory))
            ids.push_back(c->GetClassID());
        return ids;
    }
};

TEST_F(ExchangeRegistrationTest, TheLocalPowergoldAndDRS2006ModulesRegisterTheirFilters) {
    std::vector<std::string> modules;
    const TRef<IModuleList> list = fInstance->GetModules();
    for (int i = 0; i < list->GetCount(); ++i)
        modules.push_back(list->GetItem(i)->GetID() + "=" + list->GetItem(i)->GetDescription());
    // An entry that is not in the list gets the position modules.size(), one past the last index.
    const auto position = [&](const std::string& iEntry) {
        return std::find(modules.begin(), modules.end(), iEntry) - modules.begin();
    };
    EXPECT_LT(position("DBLite=KorvandiDB (local mode)"), position("Powergold=Powergold Import/Export"));
    EXPECT_LT(position("Powergold=Powergold Import/Export"), position("DRS2006=DRS2006 Database Import"));
    // This bound completes the chain of comparisons: a missing DRS2006 entry would sit at
    // modules.size() and fail here, and a missing earlier entry would fail its own comparison
    // above.
    EXPECT_LT(position("DRS2006=DRS2006 Database Import"), static_cast<ptrdiff_t>(modules.size()));

    EXPECT_EQ(Registered(IDBImporter::IID), (std::vector<std::string>{"CSV", "SAM4", "DRS2006v3"}));
    const std::vector<std::string> exporters = Registered(IDBExporter::IID);
    ASSERT_FALSE(exporters.empty());
    // Only the two ends of the exporter list are fixed, so exporters registered between them do
    // not break the test.
    EXPECT_EQ(exporters.front(), "CSV");
    EXPECT_EQ(exporters.back(), "Powergold");
    const std::vector<std::string> importers = Registered(IPlaylistImporter::IID);
    EXPECT_NE(std::find(importers.begin(), importers.end(), "Powergold"), importers.end());
    for (const TGUID& category : {IDBImporter::IID, IDBExporter::IID})
        for (const TRef<IFactoryClass>& filter : fInstance->GetFactory()->GetClasses(category)) {
            EXPECT_TRUE(Supports<IFileStorageClass>(filter)) << filter->GetClassID();
            EXPECT_TRUE(Supports<IDBStorage>(filter->CreateInstance(fInstance))) << filter->GetClassID();
        }
}

} // namespace
