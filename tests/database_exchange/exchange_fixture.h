#pragma once

// A real SQLite music library for the exchange filters: a connected local
// database with two storages, items added through the database itself, and
// the filter classes as the program's modules registered them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/object/factory.h"
#include "database/exchange/db_exchange.h"
#include "database/music_db_fixture.h"
#include "support/temp_folder.h"

namespace korvandi::test {

// Remembers what an import or export shows and lets a test cancel it.
class TRecordingProgress final : public TInterfacedObject, public IProgressIndicator {
public:
    void StartProgress() override { Calls.push_back("start"); }
    void StopProgress() override { Calls.push_back("stop"); }
    void SetMax(int iValue) override { Calls.push_back("max " + std::to_string(iValue)); }
    void StepIt() override {
        ++Steps;
        Calls.push_back("step");
    }
    void SetTitle(const std::string&) override {}
    void SetCurrentItem(const std::string& iValue) override { Items.push_back(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return TSkipRetryAbort::srtAbort; }
    // True once CancelAfter steps were made (never when negative).
    bool WasCanceled() override { return CancelAfter >= 0 && Steps >= CancelAfter; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return TDummyProgressIndicator::Create(); }

    std::vector<std::string> Calls;
    std::vector<std::string> Items;
    int Steps = 0;
    int CancelAfter = -1;
};

class ExchangeFixture : public MusicDBFixture {
protected:
    // With iTransactions the library is made from its configuration, as the
    // program makes it, and runs transactions.
    explicit ExchangeFixture(bool iTransactions = false) {
        ConnectedOn("sqlite", iTransactions);
        Run("INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '/audio/music/'), "
            "(2, 'Jingles', '/audio/jingles/')");
        fDB->UpdateStorages();
    }
    void Run(const std::string& iSQL) { fSQL->CreateStatement()->Execute(iSQL); }

    TRef<IPlaylistItem> NewItem(const std::string& iClassID) {
        for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IPlaylistItem::IID))
            if (itemClass->GetClassID() == iClassID)
                return Supports<IPlaylistItem>(itemClass->CreateInstance(fInstance));
        ADD_FAILURE() << "no item class " << iClassID;
        return nullptr;
    }
    // A file item stored as a new row.
    TRef<IPlaylistItem> AddFile(const std::string& iFilename, const std::string& iTitle,
                                const std::vector<std::string>& iArtists = {}, double iDuration = 180) {
        TRef<IPlaylistItem> item = NewItem("File");
        Supports<IFilePlaylistItem>(item)->SetFilename(iFilename);
        item->SetTitle(iTitle);
        for (const std::string& artist : iArtists)
            item->GetArtists()->Add(artist);
        item->SetDuration(iDuration);
        return Add(item);
    }
    // Stored as a new row; the item as the library gives it back.
    TRef<IPlaylistItem> Add(const TRef<IPlaylistItem>& iItem) {
        fDB->SavePlaylistItemEx(iItem, {soAddItem}, 0);
        return Load(iItem);
    }
    TRef<IPlaylistItem> Load(const TRef<IPlaylistItem>& iItem) { return fDB->CreatePlaylistItem(iItem->GetDatabaseID()); }
    TRef<IKorvandiDB> DB() { return TRef<IKorvandiDB>(fDB.Get()); }

    // The class the modules registered under the interface, by class id.
    TRef<IFileStorageClass> RegisteredFilter(const TGUID& iInterface, const std::string& iClassID) {
        for (const TRef<IFactoryClass>& filter : fInstance->GetFactory()->GetClasses(iInterface))
            if (filter->GetClassID() == iClassID) return Supports<IFileStorageClass>(filter);
        return nullptr;
    }
    template <class TInterface> TRef<TInterface> Create(const TRef<IFileStorageClass>& iClass) {
        return Supports<TInterface>(iClass->CreateInstance(fInstance));
    }
    template <class TFilter> TRef<TFilter> Made() { return CreateObject<TFilter>(fInstance); }

    TTempFolder fFiles;
};

} // namespace korvandi::test
