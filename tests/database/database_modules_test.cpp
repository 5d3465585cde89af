// The music database's modules register their classes with the factory in
// their order: each registration is recorded with its category, the class id
// and the priority (the commented lines name the classes still to come).

#include <gtest/gtest.h>

#include "core/base/guid.h"
#include "core/contracts/database_contracts.h"
#include "core/instance/instance_factory.h"
#include "core/object/factory_class.h"
#include "core/object/message_dispatcher.h"
#include "database/db_template.h"
#include "database/foreign/misc_databases_module.h"
#include "database/korvandi_db_lite.h"
#include "database/korvandi_db_pro.h"
#include "support/idle.h"
#include "support/null_instance.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

// A factory that notes every registration and hands everything to a real one.
class TRecordingFactory final : public TSemiInterfacedObject, public IFactory {
public:
    // The real factory is given the recording instance, so that objects it creates belong to the
    // same instance the module under test works with.
    explicit TRecordingFactory(IInstanceData* iInstance) : fFactory(iInstance) {}

    TRef<IPlaylist> CreatePlaylist() override { return fFactory.CreatePlaylist(); }
    TRef<IPlaylist> CreateTemporaryPlaylist() override { return fFactory.CreateTemporaryPlaylist(); }
    TRef<IMultiPlaylist> CreateMultiPlaylist() override { return fFactory.CreateMultiPlaylist(); }
    TRef<IContainerPlaylistItem> CreateContainerPlaylistItem() override {
        return fFactory.CreateContainerPlaylistItem();
    }
    TRef<IRegionContainerPlaylistItem> CreateRegionContainerPlaylistItem() override {
        return fFactory.CreateRegionContainerPlaylistItem();
    }
    TRef<IFilePlaylistItem> CreateFilePlaylistItem(const std::string& iFilename, TFileImportTasks iTasks) override {
        return fFactory.CreateFilePlaylistItem(iFilename, iTasks);
    }
    TRef<IPlaylistItem> CreatePlaylistItemFromFile(const std::string& iFilename, TFileImportTasks iTasks) override {
        return fFactory.CreatePlaylistItemFromFile(iFilename, iTasks);
    }
    TRef<IPlaylist> CreatePlaylistFromFile(const std::string& iFilename) override {
        return fFactory.CreatePlaylistFromFile(iFilename);
    }
    TRef<IPlaylistItem> CreatePlaylistItemFromXML(const TRef<IXMLNode>& iNode) override {
        return fFactory.CreatePlaylistItemFromXML(iNode);
    }
    TRef<IPlaylistItem> CreatePlaylistItemFromXMLString(std::string_view iXML) override {
        return fFactory.CreatePlaylistItemFromXMLString(iXML);
    }
    // Lookups are answered by the inner factory, which knows a class registered here only because
    // RegisterClass passes it on. A module that creates or looks up one of its own classes
    // therefore still works.
    TFactoryClassList GetClasses(const TGUID& iIID) override { return fFactory.GetClasses(iIID); }
    TRef<IInterface> CreateObject(const TGUID& iIID, int iIndex) override {
        return fFactory.CreateObject(iIID, iIndex);
    }
    TRef<IXMLDocument> CreateXMLDocument() override { return fFactory.CreateXMLDocument(); }
    TRef<IXMLDocument> CreateXMLDocumentFromString(std::string_view iString) override {
        return fFactory.CreateXMLDocumentFromString(iString);
    }
    TRef<IActionList> CreateActionList() override { return fFactory.CreateActionList(); }
    TRef<IEventList> CreateEventList() override { return fFactory.CreateEventList(); }
    TRef<IEventListItem> CreateEventListItem() override { return fFactory.CreateEventListItem(); }
    // Notes the call as interface id, class id and priority, parted by blanks, and then really
    // registers the class. The expected strings below are built in the same form, for example the
    // databases' id followed by "KorvandiDBPro 100".
    void RegisterClass(const TGUID& iIID, const TRef<IFactoryClass>& iClass, int iPriority) override {
        Registrations.push_back(GUIDToString(iIID) + " " + iClass->GetClassID() + " " +
                                std::to_string(iPriority));
        fFactory.RegisterClass(iIID, iClass, iPriority);
    }
    TFileImportOptions GetFileImportOptions() override { return fFactory.GetFileImportOptions(); }
    void SetFileImportOptions(TFileImportOptions iValue) override { fFactory.SetFileImportOptions(iValue); }
    TPlaylistItemType GetDefaultItemType() override { return fFactory.GetDefaultItemType(); }
    void SetDefaultItemType(TPlaylistItemType iValue) override { fFactory.SetDefaultItemType(iValue); }
    std::string GetKMDFolder() override { return fFactory.GetKMDFolder(); }
    void SetKMDFolder(const std::string& iValue) override { fFactory.SetKMDFolder(iValue); }

    // One entry per call in the order of the calls. Nothing is sorted or merged, so a class
    // registered twice would show up twice.
    std::vector<std::string> Registrations;

private:
    TFactory fFactory;
};

// Adds to the null instance just the two services that are overridden here. Both are handed out as
// plain pointers to members, so they are valid only while the instance lives.
class TRecordingInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRecordingFactory& Factory() { return fFactory; }

private:
    TMessageDispatcher fDispatcher;
    // Members are built in the order of their declaration: the dispatcher must stay above the
    // factory, so that it already exists when the factory receives this instance, and is destroyed
    // after it.
    TRecordingFactory fFactory{this};
};

// Runs one module through its whole life in an instance of its own and returns what it registered.
// A fresh instance per call keeps the registrations of one module out of the list of another.
template <class TModule> std::vector<std::string> RegistrationsOf() {
    TRef<TRecordingInstance> instance = MakeRef<TRecordingInstance>();
    {
        // The inner block drops this reference to the module before the list is read, while the
        // outer reference keeps the instance alive beyond it. Registrations made on creation, in
        // Initialize or in Finalize would all land in the list.
        TRef<TModule> module = CreateObject<TModule>(TRef<IInstanceData>(instance));
        module->Initialize();
        module->Finalize();
    }
    // A copy, because the recorded list belongs to the factory inside the instance, which this
    // function lets go on return.
    std::vector<std::string> result = instance->Factory().Registrations;
    // Work still queued by the module runs here, while the instance it may refer to is still held.
    RunUntilIdle();
    return result;
}

// The interface ids are spelled out as text instead of being taken from the interfaces, so a
// changed id makes these tests fail. The trailing blank is the separator that RegisterClass writes
// between id and class.
const std::string kDatabases = "{66386898-74FF-40C7-AC37-95C3034B9214} ";
const std::string kSlotKinds = "{2B5A493D-54D3-4D13-A8DB-E6734665DC85} ";
const std::string kExporters = "{C961AA37-0D69-4FE4-813F-C9265FDE6AED} ";
const std::string kImporters = "{739C2C59-0585-44AA-A6D3-5F3CBDC37294} ";

// The network mode's module: the server back ends first and above the local
// one, then the exchange filters, the category slot kinds, the hour playlist
// importers; the setup dialogs are entered by the windows library after the
// modules.
TEST(DatabaseModules, TheNetworkModuleRegistersItsClassesInItsOrder) {
    // The whole vectors are compared, so a missing, additional or moved registration fails just as
    // a changed priority does. MusicGen appears under two interface ids: one class id may stand
    // for a class in several categories.
    EXPECT_EQ(RegistrationsOf<TDBProModule>(),
              (std::vector<std::string>{
                  kDatabases + "KorvandiDBPro 100",
                  kDatabases + "KorvandiDBProMSSQL 100",
                  kExporters + "MusicGen 0",
                  "{1136BC59-4818-45FC-8081-BB6BBC121E17} MusicGen 0",
                  kExporters + "RadugaAlbum 0",
                  kExporters + "RadugaAlbumShuffled 0",
                  kExporters + "RadugaRotation 0",
                  kExporters + "RadugaRotationShuffled 0",
                  kSlotKinds + "CategoryContainer 0",
                  kSlotKinds + "NextFromCategory 0",
                  kSlotKinds + "AllFromCategory 0",
                  "{73D6A4AB-30A4-4DA5-93BF-4179654252E0} CSV 0",
                  "{73D6A4AB-30A4-4DA5-93BF-4179654252E0} ukimedia 0",
              }));
}

// The local mode's module: what every installation of the music database needs.
TEST(DatabaseModules, TheLocalModuleRegistersItsClassesInItsOrder) {
    // The local database has priority 99, one below the 100 of the two server back ends. CSV is
    // registered both as importer and as exporter, so a class id is unique only together with its
    // interface id.
    EXPECT_EQ(RegistrationsOf<TDBLiteModule>(),
              (std::vector<std::string>{
                  kDatabases + "KorvandiDBLite 99",
                  "{9B7C20A6-80BC-43AB-8508-B1F6ED98E38B} DatabaseGeneratePlaylists 0",
                  kSlotKinds + "Random 0",
                  kSlotKinds + "Specific 0",
                  "{3E7D1010-5A3B-420D-87B4-AE41B911ECCF} TDBLiteScriptPlugin 0",
                  kImporters + "CSV 0",
                  kExporters + "CSV 0",
                  kImporters + "SAM4 0",
              }));
}

TEST(DatabaseModules, TheMiscellaneousDatabasesModuleRegistersTheFolderDatabase) {
    // Both databases register with priority 0, below the local and the server back ends. Only
    // these two strings are compared; the commented lines take no part in the test.
    EXPECT_EQ(RegistrationsOf<TMiscDatabasesModule>(),
              (std::vector<std::string>{
                  kDatabases + "OnTheFly 0",
                  kDatabases + "iTunes 0",
                  // The dialogs, entered by the windows library after the modules:
                  // "{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7} TOnTheFlyDatabaseConfigForm 0",
                  // "{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7} TiTunesDatabaseConfigForm 0",
              }));
}

} // namespace
