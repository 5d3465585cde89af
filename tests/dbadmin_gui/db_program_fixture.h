#pragma once

// The program's instance over a fresh data folder with music database files
// made from the compiled-in SQLite schema and configured as connections, on
// the virtual clock and the Qt main-thread loop, for the database program's
// start, login and main window.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/config/configuration.h"
#include "core/instance/database_list.h"
#include "core/instance/korvandi_instance.h"
#include "database/database_resources.h"
#include "database/sql_connection.h"
#include "dbadmin/gui/db_login_form.h"
#include "gui/qt_main_thread.h"
#include "platform/clock.h"
#include "support/gui_idle.h"
#include "support/scripted_prompts.h"
#include "support/temp_folder.h"

namespace korvandi::test {

inline constexpr const char* kProgramDatabaseID = "00112233445566778899AABBCCDDEEFF";

// A music database file of the current schema; iSQL runs after the schema.
inline void MakeMusicDatabaseFile(const std::string& iFile, const std::string& iSQL = {}) {
    TRef<ISQLConnection> connection = SQLConnect("zdbc:sqlite-3:" + iFile);
    TRef<ISQLStatement> statement = connection->CreateStatement();
    statement->Execute(std::string(*FindDatabaseResource(kSchemaLiteResource)));
    statement->Execute("INSERT INTO config (name, value) VALUES ('schemaversion', '18')");
    statement->Execute(std::string("INSERT INTO config (name, value) VALUES ('dbid', '") +
                       kProgramDatabaseID + "')");
    if (!iSQL.empty()) statement->Execute(iSQL);
}

// What the user does in one login form: picks a row, types user and
// password and presses OK; or cancels (no row).
struct TLoginEntry {
    int Row = -1;
    std::string User;
    std::string Password;
};

// Makes login forms that answer themselves from the script once shown, and
// lets the test look at each form as it opened.
class TScriptedLoginForms {
public:
    explicit TScriptedLoginForms(std::deque<TLoginEntry> iEntries) : fEntries(std::move(iEntries)) {}
    ~TScriptedLoginForms() {
        EXPECT_TRUE(fEntries.empty()) << fEntries.size() << " login entries left unused";
    }

    TDBLoginFormMaker Maker() {
        return [this](std::vector<TRef<IKorvandiDB>> iCandidates) {
            auto* form = new TDBLoginForm(std::move(iCandidates));
            ++Shown;
            const TLoginEntry entry = fEntries.empty() ? TLoginEntry() : fEntries.front();
            EXPECT_FALSE(fEntries.empty()) << "one login form too many";
            if (!fEntries.empty()) fEntries.pop_front();
            QTimer::singleShot(0, form, [this, form, entry] {
                if (OnShown) OnShown(*form);
                if (entry.Row < 0) return form->reject();
                form->SetChosenIndex(entry.Row);
                if (!entry.User.empty() || form->UserEdit()->isEnabled()) {
                    form->UserEdit()->setText(QString::fromStdString(entry.User));
                    form->PasswordEdit()->setText(QString::fromStdString(entry.Password));
                }
                form->findChild<QPushButton*>("btnOK")->click();
            });
            return form;
        };
    }

    int Shown = 0;
    std::function<void(TDBLoginForm&)> OnShown;

private:
    std::deque<TLoginEntry> fEntries;
};

class DBProgramFixture : public testing::Test {
protected:
    DBProgramFixture() { std::filesystem::create_directory(fData.Path() + "config"); }
    ~DBProgramFixture() override { ReleaseInstance(); }

    // A music database file in the data folder; its full name.
    std::string MusicFile(const std::string& iName, const std::string& iSQL = {}) {
        const std::string file = fData.Path() + iName;
        MakeMusicDatabaseFile(file, iSQL);
        return file;
    }
    // Configures a local connection in section Database<iIndex>.
    void ConfigureLite(int iIndex, const std::string& iFile, const std::string& iCaption = {},
                       bool iEnabled = true) {
        const std::string section = "Database" + std::to_string(iIndex);
        fConfig += "[" + section + "]\nType=KorvandiDBLite\nFilename=" + iFile +
                   "\nDatabaseID=" + kProgramDatabaseID + "\nEnabled=" + (iEnabled ? "on" : "off") + "\n";
        if (!iCaption.empty()) fConfig += "CustomCaption=" + iCaption + "\n";
    }
    // Extra lines of the database configuration.
    void ConfigureRaw(const std::string& iLines) { fConfig += iLines; }
    TKorvandiInstance& Instance() {
        if (!fInstance) {
            fData.WriteFile("config/database.ini", fConfig);
            fInstance = TKorvandiInstance::Create(fData.Path());
            fInstance->Initialize();
        }
        return *fInstance;
    }
    TRef<IInstanceData> InstanceRef() {
        Instance();
        return TRef<IInstanceData>(fInstance);
    }
    void ReleaseInstance() {
        if (!fInstance) return;
        fInstance->Finalize();
        RunGuiUntilIdle();
        TInstanceData::Release(std::move(fInstance));
    }

    TVirtualClock fClock{1000, 46370.5416666667}; // 2026-12-14 13:00
    TScopedClock fScopedClock{fClock};
    std::unique_ptr<TQtMainThreadLoopGuard> fLoop = InstallQtMainThreadLoop();
    TTempFolder fData;
    std::string fConfig;
    TRef<TKorvandiInstance> fInstance;
};

} // namespace korvandi::test
