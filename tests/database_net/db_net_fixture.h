#pragma once

// A music database on a real SQLite file in the instance's database list,
// with a storage folder holding one audio file, served by a database server
// on a free loopback port, and an HTTP client that signs its requests.

#include <gtest/gtest.h>

#include <httplib.h>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/object/factory.h"
#include "database/music_db_fixture.h"
#include "database/net/db_server.h"
#include "playlist/items/file_playlist_item.h"

namespace korvandi::test {

inline constexpr const char* kClientUser = "studio2";
inline constexpr const char* kClientPassword = "12345678";

class DBNetFixture : public MusicDBFixture {
protected:
    DBNetFixture() {
        fDatabase = NewDatabase(CreateDatabaseFile());
        fInstance->GetDatabases()->Add(TRef<IInterface>(static_cast<IDatabase*>(fDatabase.Get())));
        fDatabase->SetActiveSync();
        RunSQLite(fDatabase->GetFilename(), "INSERT INTO storages (idx, name, defaultLocation) VALUES (1, 'Music', '" +
                                                fData.Path() + "audio/')");
        fDatabase->UpdateStorages();
        fInstance->GetConfig()->WriteOnOff(kDBServerCategory, kEnabledConnectionsSection,
                                           fDatabase->GetUniqueID(), true);
        // Every byte value, so that a file that comes back whole is the same.
        for (int i = 0; i < 70000; ++i)
            fAudio += static_cast<char>((i * 7 + i / 256) & 0xFF);
        std::filesystem::create_directory(fData.Path() + "audio");
        std::ofstream(fData.Path() + "audio/song one.mp3", std::ios::binary) << fAudio;
    }
    ~DBNetFixture() override {
        if (fServer) {
            fServer->Stop();
            fServer.Reset();
        }
        RunUntilIdle();
    }

    TRef<IPlaylistItem> NewItem(const std::string& iClassID, const std::string& iTitle) {
        for (const TRef<IFactoryClass>& itemClass : fInstance->GetFactory()->GetClasses(IPlaylistItem::IID))
            if (itemClass->GetClassID() == iClassID) {
                TRef<IPlaylistItem> item = Supports<IPlaylistItem>(itemClass->CreateInstance(fInstance));
                item->SetTitle(iTitle);
                item->SetDuration(180.5);
                return item;
            }
        ADD_FAILURE() << "no item class " << iClassID;
        return nullptr;
    }
    // Saved as a new row; its row number.
    int Add(const TRef<IPlaylistItem>& iItem, int iFolder = 0) {
        fDatabase->SavePlaylistItemEx(iItem, {soAddItem}, iFolder);
        return std::stoi(iItem->GetDatabaseID());
    }

    // The library the tests read: a file in folder Rock (id 1, with the
    // empty subfolder Classic, id 2), a file of "AC/DC" in no folder, a
    // stream, and the hour 2026-12-12 10:00 of categories 0 and 1.
    void FillLibrary() {
        ASSERT_EQ(fDatabase->CreateFolder(0, "Rock"), 1);
        ASSERT_EQ(fDatabase->CreateFolder(1, "Classic"), 2);
        TRef<IPlaylistItem> song = NewItem("File", "Song One");
        Supports<IFilePlaylistItem>(song)->SetFilename(fData.Path() + "audio/song one.mp3");
        song->GetArtists()->Add("Alpha");
        song->GetAttributes()->Add("Mood=calm");
        song->SetItemType(pitMusic);
        ASSERT_EQ(Add(song, 1), 1);
        TRef<IPlaylistItem> other = NewItem("File", "Another");
        Supports<IFilePlaylistItem>(other)->SetFilename(fData.Path() + "audio/another.mp3");
        other->GetArtists()->Add("AC/DC");
        other->SetItemType(pitJingle);
        ASSERT_EQ(Add(other), 2);
        TRef<IPlaylistItem> stream = NewItem("Stream", "Radio");
        ASSERT_EQ(Add(stream), 3);
        TRef<IPlaylist> hour = fInstance->GetFactory()->CreatePlaylist();
        hour->Add(TRef<IInterface>(fDatabase->CreatePlaylistItem("1")));
        hour->Add(TRef<IInterface>(fDatabase->CreatePlaylistItem("2")));
        fDatabase->SavePlaylist(kHour, 0, hour);
        TRef<IPlaylist> category = fInstance->GetFactory()->CreatePlaylist();
        category->Add(TRef<IInterface>(fDatabase->CreatePlaylistItem("3")));
        fDatabase->SavePlaylist(kHour, 1, category);
    }

    // An account, then the server on a free loopback port.
    void StartServer(bool iAccount = true) {
        if (iAccount)
            fInstance->GetConfig()->WriteString(kDBServerCategory, "Client0", "Type", "DBServerClient");
        fInstance->GetConfig()->WriteString(kDBServerCategory, "Client0", kDBServerUserKey, kClientUser);
        fInstance->GetConfig()->WritePassword(kDBServerCategory, "Client0", kDBServerPasswordKey, kClientPassword);
        fServer = CreateObject<TDBServer>(fInstance);
        fServer->SetListenAddress("127.0.0.1", 0);
        fServer->Start();
        fPort = fServer->GetListeningPort();
    }

    // A GET of the raw path, signed over the path as the server decodes it.
    httplib::Result Get(const std::string& iPath, const std::string& iSigned = {},
                        const std::string& iPassword = kClientPassword, const std::string& iUser = kClientUser) {
        httplib::Client client("127.0.0.1", fPort);
        client.set_url_encode(false);
        client.set_basic_auth(iUser.c_str(), DBServerSignature(iPassword, iSigned.empty() ? iPath : iSigned).c_str());
        return client.Get(iPath.c_str());
    }
    // The body of a signed GET that must answer 200.
    std::string Body(const std::string& iPath) {
        httplib::Result result = Get(iPath);
        if (!result) return "<no answer>";
        EXPECT_EQ(result->status, 200) << iPath << ": " << result->body;
        return result->body;
    }

    // Whether the system log has the line, once every message came.
    bool Logged(const std::string& iLine) {
        RunUntilIdle();
        const std::vector<std::string> lines = fLog.Items();
        return std::find(lines.begin(), lines.end(), iLine) != lines.end();
    }

    static constexpr TDateTime kHour = 46368.0 + 10.0 / 24.0; // 2026-12-12 10:00
    std::string fAudio;
    TRef<TDBServer> fServer;
    uint16_t fPort = 0;
};

} // namespace korvandi::test
