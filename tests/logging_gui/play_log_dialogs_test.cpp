#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include "core/object/factory.h"
#include "database/sql_connection.h"
#include "database/sql_play_log.h"
#include "gui/window_helpers.h"
#include "logging/gui/play_log_dialogs.h"
#include "logging/http_play_log.h"
#include "logging/play_log.h"
#include "playout_gui/on_air_fixture.h"
#include "support/widget_check.h"

namespace korvandi::test {
namespace {

// The program's instance with the regions Common, North and South, and one
// back end of every kind.
class PlayLogDialogs : public OnAirFixture {
protected:
    void SetUp() override {
        MakeInstance("[Regions]\nItem1=North\nItem2=South\n");
        fBackEnds = {
            {"File", Make<TFileLogInterface>()},           {"Database", Make<TDatabaseLogInterface>()},
            {"HTTPGET", Make<THTTPGetLogInterface>()},     {"HTTPPOST", Make<THTTPPostLogInterface>()},
            {"Shoutcast", Make<TShoutcastLogInterface>()}, {"Icecast2", Make<TIcecast2LogInterface>()},
        };
    }
    void TearDown() override {
        fBackEnds.clear();
        RunGuiUntilIdle();
    }
    template <class T> TRef<IInterface> Make() {
        return TRef<IInterface>(static_cast<ILogInterface*>(CreateObject<T>(Instance()).Get()));
    }
    TRef<IInstanceData> Instance() { return TRef<IInstanceData>(fInstance.Get()); }
    TRef<IInterface> BackEnd(const std::string& iType) {
        for (const auto& [type, object] : fBackEnds)
            if (type == iType) return object;
        ADD_FAILURE() << "no back end " << iType;
        return nullptr;
    }
    // The dialog FindConfigForm picks for the back end, with its values loaded.
    template <class T> TFormPtr<T> Dialog(const std::string& iType) {
        const TRef<IInterface> object = BackEnd(iType);
        const TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), object);
        EXPECT_TRUE(adapter);
        if (!adapter) return nullptr;
        TFormPtr<TBaseConfigForm> form(adapter->CreateEmbedded(nullptr, Instance(), object, nullptr));
        form->SetEmbedded(false);
        T* typed = dynamic_cast<T*>(form.get());
        EXPECT_TRUE(typed) << adapter->GetClassID();
        if (typed) form.release();
        return TFormPtr<T>(typed);
    }
    void Look(QWidget& iDialog, const std::string& iName) {
        iDialog.show();
        RunGuiUntilIdle();
        EXPECT_EQ(LayoutProblems(iDialog), std::vector<std::string>{}) << iName;
        SaveScreenshot(iDialog, iName);
    }
    static std::vector<std::string> Checked(const QListWidget& iList) {
        std::vector<std::string> texts;
        for (int i = 0; i < iList.count(); ++i)
            if (iList.item(i)->checkState() == Qt::Checked)
                texts.push_back(iList.item(i)->text().toStdString());
        return texts;
    }

    std::vector<std::pair<std::string, TRef<IInterface>>> fBackEnds;
};

TEST_F(PlayLogDialogs, EachBackEndGetsTheDialogWithTheHighestScore) {
    const std::map<std::string, std::string> expected = {
        {"File", "TFileLogInterfaceConfigForm"},
        {"Database", "TDatabaseLogInterfaceConfigForm"},
        {"HTTPGET", "THTTPLogInterfaceConfigForm"},
        {"HTTPPOST", "THTTPLogInterfaceConfigForm"},
        {"Shoutcast", "TBaseStreamingLogInterfaceConfigForm"},
        {"Icecast2", "TIcecast2LogInterfaceConfigForm"},
    };
    for (const auto& [type, object] : fBackEnds) {
        const TRef<IConfigFormAdapter> adapter = FindConfigForm(Instance(), object);
        ASSERT_TRUE(adapter) << type;
        EXPECT_EQ(adapter->GetClassID(), expected.at(type)) << type;
    }
    // The scores behind it, including the base dialogs' claims.
    const std::vector<std::pair<const TBaseConfigForm::TClass*, std::vector<int>>> scores = {
        // File, Database, HTTPGET, HTTPPOST, Shoutcast, Icecast2
        {&TBaseLogInterfaceConfigForm::Class, {0, 0, 0, 0, 0, 0}},
        {&TBaseFileLogInterfaceConfigForm::Class, {1, 0, 0, 0, 0, 0}},
        {&TFileLogInterfaceConfigForm::Class, {2, 0, 0, 0, 0, 0}},
        {&TDatabaseLogInterfaceConfigForm::Class, {0, 2, 0, 0, 0, 0}},
        {&THTTPLogInterfaceConfigForm::Class, {0, 0, 1, 1, 0, 0}},
        {&TBaseStreamingLogInterfaceConfigForm::Class, {0, 0, 0, 0, 1, 1}},
        {&TIcecast2LogInterfaceConfigForm::Class, {0, 0, 0, 0, 0, 2}},
    };
    for (const auto& [form, row] : scores)
        for (size_t i = 0; i < fBackEnds.size(); ++i)
            EXPECT_EQ(form->SupportsObject(fBackEnds[i].second), row[i])
                << form->GetClassName() << " " << fBackEnds[i].first;
}

TEST_F(PlayLogDialogs, TheFilterTabsShowAndStoreTheItemTypesAndExactlyTheTickedRegions) {
    const TRef<ILogInterface> log = Supports<ILogInterface>(BackEnd("File"));
    log->SetIncludeItemTypes(TPlaylistItemTypes{pitMusic, pitJingle});
    log->SetRegions({0, 2, 7});
    auto dialog = Dialog<TFileLogInterfaceConfigForm>("File");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Configure Logging");
    ASSERT_EQ(dialog->Pages()->count(), 3);
    EXPECT_EQ(dialog->Pages()->tabText(0), "General");
    EXPECT_EQ(dialog->Pages()->tabText(1), "Item Types");
    EXPECT_EQ(dialog->Pages()->tabText(2), "Regions");
    EXPECT_EQ(dialog->Pages()->currentIndex(), 0);
    EXPECT_TRUE(dialog->Pages()->isTabVisible(2));
    EXPECT_EQ(dialog->ItemTypes()->count(), EnumCount<TPlaylistItemType>);
    EXPECT_EQ(Checked(*dialog->ItemTypes()),
              (std::vector<std::string>{PlaylistItemTypeToDisplayName(pitMusic),
                                        PlaylistItemTypeToDisplayName(pitJingle)}));
    EXPECT_EQ(Checked(*dialog->Regions()), (std::vector<std::string>{"Common", "South"}));

    dialog->ItemTypes()->item(static_cast<int>(pitMusic))->setCheckState(Qt::Unchecked);
    dialog->ItemTypes()->item(static_cast<int>(pitVoice))->setCheckState(Qt::Checked);
    dialog->Regions()->item(1)->setCheckState(Qt::Checked);
    dialog->Apply();
    EXPECT_EQ(log->GetIncludeItemTypes(), (TPlaylistItemTypes{pitVoice, pitJingle}));
    // Region 7 is not listed, so it is gone.
    EXPECT_EQ(log->GetRegions(), (TRegions{0, 1, 2}));
    auto types = Dialog<TFileLogInterfaceConfigForm>("File");
    types->Pages()->setCurrentIndex(1);
    Look(*types, "play_log_item_types");
    types->Pages()->setCurrentIndex(2);
    Look(*types, "play_log_regions");
}

TEST_F(PlayLogDialogs, TheFileDialogCopiesItsValuesAndBrowsesForTheFile) {
    const TRef<IFileLogInterface> log = Supports<IFileLogInterface>(BackEnd("File"));
    log->SetFilename("/var/log/air/%Y-%M-%D.log");
    log->SetOverwrite(true);
    log->SetStartFormat("%h:%m %a - %b");
    log->SetStopFormat("");
    auto dialog = Dialog<TFileLogInterfaceConfigForm>("File");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->FilenameEdit()->text(), "/var/log/air/%Y-%M-%D.log");
    EXPECT_TRUE(dialog->OverwriteBox()->isChecked());
    EXPECT_EQ(dialog->OverwriteBox()->text(), "Overwrite this file each time a log entry is written");
    EXPECT_EQ(dialog->StartFormatEdit()->text(), "%h:%m %a - %b");
    EXPECT_EQ(dialog->StopFormatEdit()->text(), "");
    Look(*dialog, "play_log_file");

    TScriptedPrompts prompts;
    prompts.OpenAnswers = {{"/srv/now-playing.txt"}, {}};
    dialog->BrowseFile();
    dialog->BrowseFile(); // cancelled: the name stays
    ASSERT_EQ(prompts.FileRequests.size(), 2u);
    EXPECT_EQ(prompts.FileRequests[0].Title, "Select File");
    EXPECT_EQ(prompts.FileRequests[0].FileName, "/var/log/air/%Y-%M-%D.log");
    EXPECT_EQ(prompts.FileRequests[0].InitialFolder, "/var/log/air");
    EXPECT_EQ(FileDialogNameFilters(prompts.FileRequests[0].Filter).size(), 1u);
    EXPECT_EQ(dialog->FilenameEdit()->text(), "/srv/now-playing.txt");

    dialog->OverwriteBox()->setChecked(false);
    dialog->StopFormatEdit()->setText("%b\t%l");
    dialog->Apply();
    EXPECT_EQ(log->GetFilename(), "/srv/now-playing.txt");
    EXPECT_FALSE(log->GetOverwrite());
    EXPECT_EQ(log->GetStartFormat(), "%h:%m %a - %b");
    EXPECT_EQ(log->GetStopFormat(), "%b\t%l");
}

TEST_F(PlayLogDialogs, TheSQLDialogCopiesItsValuesAndListsTheProtocols) {
    const TRef<IDatabaseLogInterface> log = Supports<IDatabaseLogInterface>(BackEnd("Database"));
    log->SetURL("postgresql://db/station");
    log->SetUser("air");
    log->SetPassword("s'cret");
    log->SetStartStatement("INSERT INTO log (title, id) VALUES (%b, %g)");
    auto dialog = Dialog<TDatabaseLogInterfaceConfigForm>("Database");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->URLEdit()->text(), "postgresql://db/station");
    EXPECT_EQ(dialog->URLEdit()->placeholderText(), "protocol://host/database");
    EXPECT_EQ(dialog->UserEdit()->text(), "air");
    EXPECT_EQ(dialog->PasswordEdit()->text(), "s'cret");
    EXPECT_EQ(dialog->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog->StartEdit()->text(), "INSERT INTO log (title, id) VALUES (%b, %g)");
    EXPECT_EQ(dialog->StopEdit()->text(), "");
    Look(*dialog, "play_log_sql");

    TScriptedPrompts prompts;
    prompts.MessageAnswers = {0};
    dialog->ProtocolsButton()->click();
    ASSERT_EQ(prompts.Messages.size(), 1u);
    std::string expected = "Supported protocols:";
    for (const TSQLDriverInfo& driver : SQLDrivers())
        for (const std::string& protocol : driver.Protocols)
            expected += "\n" + protocol;
    EXPECT_EQ(prompts.Messages[0].Text, expected);
    EXPECT_NE(expected, "Supported protocols:");

    dialog->URLEdit()->setText("sqlite:///tmp/log.db");
    dialog->UserEdit()->setText("");
    dialog->StopEdit()->setText("UPDATE log SET seconds = %l WHERE id = %g");
    dialog->Apply();
    EXPECT_EQ(log->GetURL(), "sqlite:///tmp/log.db");
    EXPECT_EQ(log->GetUser(), "");
    EXPECT_EQ(log->GetPassword(), "s'cret");
    EXPECT_EQ(log->GetStopStatement(), "UPDATE log SET seconds = %l WHERE id = %g");
}

TEST_F(PlayLogDialogs, TheHTTPDialogEditsTheParametersWithAnEmptyRowForANewOne) {
    const TRef<IHTTPLogInterface> log = Supports<IHTTPLogInterface>(BackEnd("HTTPPOST"));
    log->SetBaseURL("http://web.example/np?key=1");
    log->SetUser("studio");
    log->SetOnStart(false);
    log->SetOnStop(true);
    log->GetParameters()->Add("title=%b");
    log->GetParameters()->Add("artist=%a");
    auto dialog = Dialog<THTTPLogInterfaceConfigForm>("HTTPPOST");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->BaseURLEdit()->text(), "http://web.example/np?key=1");
    EXPECT_EQ(dialog->UserEdit()->text(), "studio");
    EXPECT_EQ(dialog->Scope()->item(0)->text(), "Execute when starting an item");
    EXPECT_EQ(Checked(*dialog->Scope()), std::vector<std::string>{"Execute when stopping an item"});
    QTableWidget& table = *dialog->Parameters();
    EXPECT_EQ(table.horizontalHeaderItem(0)->text(), "Parameter");
    EXPECT_EQ(table.horizontalHeaderItem(1)->text(), "Value");
    ASSERT_EQ(table.rowCount(), 3);
    EXPECT_EQ(table.item(1, 0)->text(), "artist");
    EXPECT_EQ(table.item(1, 1)->text(), "%a");
    EXPECT_EQ(table.item(2, 0)->text(), "");
    Look(*dialog, "play_log_http");

    // Typing a name into the empty row adds the next empty one; a renamed row keeps its place.
    table.item(2, 0)->setText("id");
    table.item(2, 1)->setText("%g");
    EXPECT_EQ(table.rowCount(), 4);
    table.item(0, 0)->setText("song");
    dialog->Scope()->item(0)->setCheckState(Qt::Checked);
    dialog->PasswordEdit()->setText("pw");
    dialog->Apply();
    EXPECT_EQ(log->GetParameters()->GetText(), "song=%b\r\nartist=%a\r\nid=%g\r\n");
    EXPECT_TRUE(log->GetOnStart());
    EXPECT_TRUE(log->GetOnStop());
    EXPECT_EQ(log->GetPassword(), "pw");
    // The same dialog serves the GET back end.
    EXPECT_TRUE(Dialog<THTTPLogInterfaceConfigForm>("HTTPGET"));
}

TEST_F(PlayLogDialogs, TheStreamTitleDialogsCopyTheServerAndTheDelay) {
    const TRef<IIcecast2LogInterface> log = Supports<IIcecast2LogInterface>(BackEnd("Icecast2"));
    log->SetURL("http://cast:8000");
    log->SetPassword("hackme");
    log->SetLogFormat("%a - %b");
    log->SetTitleUpdateDelay(12);
    log->SetMount("live");
    log->SetUser("admin");
    auto dialog = Dialog<TIcecast2LogInterfaceConfigForm>("Icecast2");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->URLEdit()->text(), "http://cast:8000");
    EXPECT_EQ(dialog->PasswordEdit()->text(), "hackme");
    EXPECT_EQ(dialog->LogFormatEdit()->text(), "%a - %b");
    EXPECT_EQ(dialog->DelayBox()->value(), 12);
    EXPECT_EQ(dialog->DelayBox()->minimum(), 0);
    EXPECT_EQ(dialog->DelayBox()->maximum(), 3600);
    EXPECT_EQ(dialog->MountEdit()->text(), "live");
    EXPECT_EQ(dialog->UserEdit()->text(), "admin");
    Look(*dialog, "play_log_icecast2");
    dialog->DelayBox()->setValue(5000);
    dialog->MountEdit()->setText("/main");
    dialog->Apply();
    EXPECT_EQ(log->GetTitleUpdateDelay(), 3600);
    EXPECT_EQ(log->GetMount(), "/main");
    EXPECT_EQ(log->GetUser(), "admin");

    const TRef<IStreamingLogInterface> shoutcast = Supports<IStreamingLogInterface>(BackEnd("Shoutcast"));
    auto plain = Dialog<TBaseStreamingLogInterfaceConfigForm>("Shoutcast");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(dynamic_cast<TIcecast2LogInterfaceConfigForm*>(plain.get()));
    Look(*plain, "play_log_shoutcast");
    plain->URLEdit()->setText("http://sc:8000");
    plain->DelayBox()->setValue(3);
    plain->Apply();
    EXPECT_EQ(shoutcast->GetURL(), "http://sc:8000");
    EXPECT_EQ(shoutcast->GetTitleUpdateDelay(), 3);
}

// With one region only, the regions tab is hidden.
class PlayLogDialogsOneRegion : public OnAirFixture {};

TEST_F(PlayLogDialogsOneRegion, TheRegionsTabIsHidden) {
    MakeInstance();
    const TRef<IInterface> log(static_cast<ILogInterface*>(
        CreateObject<TShoutcastLogInterface>(TRef<IInstanceData>(fInstance.Get())).Get()));
    TFormPtr<TBaseConfigForm> form(TBaseStreamingLogInterfaceConfigForm::Class.CreateConfigForm(
        nullptr, TRef<IInstanceData>(fInstance.Get()), log, nullptr));
    auto& dialog = static_cast<TBaseStreamingLogInterfaceConfigForm&>(*form);
    EXPECT_FALSE(dialog.Pages()->isTabVisible(2));
    EXPECT_EQ(dialog.Regions()->count(), 1);
}

} // namespace
} // namespace korvandi::test
