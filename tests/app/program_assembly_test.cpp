/*
 * Tests the assembled program as a whole: which modules, classes and script functions its instance
 * carries, which output device its players get, and whether the libraries' interface tables agree
 * with the source tree. Each instance test calls RegisterProgram, prepares its own data folder
 * with a config subfolder, and gets an adapter from MakeKorvandiInstance; the instance behind it
 * leads to the module list, the factory, the device configuration and the log. The last test makes
 * no instance. It reads the files under src/ as text, through ReadText, GUIDAt and
 * DeclaredInterfaces, and compares the interfaces found there with the lists the libraries return.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/instance_adapter.h"
#include "app/program_assembly.h"
#include "audio/audio_library.h"
#include "audio/bass_asio_module.h"
#include "audio/bass_audio_module.h"
#include "audio/encode_fixture.h"
#include "audio/sound/portaudio_device.h"
#include "audio/tools/audio_tools_library.h"
#include "audio/tools/auto_cue_engine.h"
#include "audio/tools/dsp_plugin.h"
#include "audio/tools/mixdown.h"
#include "core/base/guid.h"
#include "core/contracts/database_contracts.h"
#include "core/contracts/main_window_class.h"
#include "core/contracts/notification_script_plugin.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/core_library.h"
#include "core/instance/log_interface.h"
#include "core/instance/logger.h"
#include "core/config/remote_controller.h"
#include "core/object/factory.h"
#include "core/object/log_entry.h"
#include "core/object/module.h"
#include "editors/editors_library.h"
#include "database/database_library.h"
#include "playlist/items/db_template_item.h"
#include "database/exchange/db_exchange.h"
#include "database/net/database_net_library.h"
#include "dbadmin/dbadmin_library.h"
#include "gui/gui_categories.h"
#include "gui/gui_library.h"
#include "gui/form_base.h"
#include "gui/window_helpers.h"
#include "logging/logging_library.h"
#include "playlist/formats/mp3_file_type_handler.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/item_helpers.h"
#include "playlist/playlist_library.h"
#include "playout/gui/playout_gui_library.h"
#include "playout/playout_library.h"
#include "remote/remote_library.h"
#include "script/host/script_host.h"
#include "script/host/script_host_library.h"
#include "streaming/encoder_connection.h"
#include "streaming/gui/streaming_gui_library.h"
#include "streaming/streaming_library.h"
#include "streaming/streaming_module.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// The instance as `main` makes it: every module of the product's order that
// the program carries is loaded, in that order, and has registered its
// classes, so what the program imports reads as it does in the module's own tests.
TEST(ProgramInstance, EveryModuleTheProgramCarriesIsLoadedInOrderAndRegistersItsClasses) {
    RegisterProgram();
    test::TTempFolder data;
    // Path() is joined to the name directly, so it has to end in a separator. The folder exists
    // before the instance is made on this path.
    std::filesystem::create_directory(data.Path() + "config");
    const auto adapter = MakeKorvandiInstance(data.Path());
    const TRef<IInstanceData> instance = adapter->GetInstance();

    const TRef<IModuleList> modules = instance->GetModules();
    std::vector<std::string> ids;
    for (int i = 0; i < modules->GetCount(); ++i)
        ids.push_back(modules->GetItem(i)->GetID());
    // Comparing whole vectors pins the order as well as the content: a module that is added,
    // dropped or moved fails here, so a change to the program's modules has to be made in this
    // list too.
    EXPECT_EQ(ids, (std::vector<std::string>{"Core", "Playout", "LayoutSkin", "Scripting", "CoreGUI", "CoreRemote", "CoreLogging", "BassAudio",
                                             "BassASIO", "BassVST", "AutoCue", "Mixdown", "BassStreaming", "SQLDatabases", "DBLite",
                                             "DBPro", "WindowsMixer", "WindowsMidi", "WindowsJoystick", "IOWarrior", "MiscDatabases",
                                             "DigAS", "SAS", "WMClient", "DMAX", "HTTP", "InpOut32", "AudioFileTypes", "Regions", "Powergold",
                                             "DHD", "REST", "DRS2006", "DBClient", "DBServer", "PlaylistExport", "GraphicalCueing",
                                             "Events", "MixEditor", "MultiInstance"}));
    // Looks a module up by its ID and gives a null reference when there is none. The list
    // comparison above does not stop the test when it fails, so the lookups below still run and
    // show which module is affected.
    const auto module = [&](const std::string& iID) -> TRef<IModule> {
        for (int i = 0; i < modules->GetCount(); ++i)
            if (modules->GetItem(i)->GetID() == iID) return modules->GetItem(i);
        return nullptr;
    };
    // Modules that register no class are there for the lookups of those that use them.
    EXPECT_TRUE(Supports<IBassAudioModule>(module("BassAudio")));
    EXPECT_TRUE(Supports<IBassASIOModule>(module("BassASIO")));
    EXPECT_TRUE(Supports<IAutoCueModule>(module("AutoCue")));
    EXPECT_TRUE(Supports<IMixdownModule>(module("Mixdown")));
    EXPECT_TRUE(Supports<IBassStreamingModule>(module("BassStreaming")));
    EXPECT_TRUE(Supports<IEventsModule>(module("Events")));
    EXPECT_TRUE(Supports<IMixEditorModule>(module("MixEditor")));
    EXPECT_TRUE(Supports<IMultiInstanceModule>(module("MultiInstance")));

    // Only a plain reference is kept, so the factory lives as long as the instance holds it;
    // `instance` has to stay in scope for everything below that uses it.
    IFactory& factory = *instance->GetFactory();
    // Gives the class IDs of one category in the factory's own order, with duplicates kept. The
    // exact comparisons and the count below rely on both. Each call asks the factory again and
    // returns a new vector, so begin() and end() must not come from two separate calls.
    const auto registered = [&](const TGUID& iCategory) {
        std::vector<std::string> result;
        for (const TRef<IFactoryClass>& c : factory.GetClasses(iCategory))
            result.push_back(c->GetClassID());
        return result;
    };
    // Tests presence only. A class registered twice, or at another place in the order, passes
    // here; where that matters the checks below use a count, an order comparison or the whole
    // list.
    const auto has = [](const std::vector<std::string>& iIDs, const std::string& iID) {
        return std::find(iIDs.begin(), iIDs.end(), iID) != iIDs.end();
    };
    // The on-air program's modes.
    EXPECT_TRUE(has(registered(kMainWindowClassCategory), "playout"));
    EXPECT_TRUE(has(registered(kMainWindowClassCategory), "layout"));
    EXPECT_TRUE(has(registered(kMainWindowClassCategory), "designer"));
    EXPECT_TRUE(has(registered(kMainWindowClassCategory), "tag"));
    // The database server's mode: its window, registered after the headless
    // kind of the network library, wins; the dialogs of its accounts and of
    // the connection that reads such a server.
    const std::vector<std::string> modes = registered(kMainWindowClassCategory);
    // A presence check would pass with just one of the two kinds registered. Both use the same ID,
    // so only the count of 2 shows that the headless kind and the window are both there.
    EXPECT_EQ(std::count(modes.begin(), modes.end(), "dbserver"), 2);
    EXPECT_TRUE(has(registered(kConfigFormCategory), "TDBServerClientConfigForm"));
    EXPECT_TRUE(has(registered(kConfigFormCategory), "TDBClientDatabaseConfigForm"));
    // The database program, with the local music database's module.
    EXPECT_TRUE(has(registered(kMainWindowClassCategory), "db"));
    EXPECT_TRUE(has(registered(IPlaylistItem::IID), "File"));
    EXPECT_TRUE(has(registered(IDatabase::IID), "KorvandiDBLite"));
    EXPECT_TRUE(has(registered(IDatabase::IID), "OnTheFly"));
    EXPECT_TRUE(has(registered(IDBTemplateItem::IID), "CategoryContainer"));
    // The library exchange filters of the local database, Powergold and DRS2006 modules.
    EXPECT_TRUE(has(registered(IDBExporter::IID), "CSV"));
    EXPECT_TRUE(has(registered(IDBImporter::IID), "SAM4"));
    EXPECT_TRUE(has(registered(IDBImporter::IID), "DRS2006v3"));
    EXPECT_TRUE(has(registered(IPlaylistImporter::IID), "Powergold"));
    // The foreign libraries: eldoDB and SAM Broadcaster over SQL, iTunes.
    for (const char* foreign : {"eldoDB", "SAM4", "iTunes"})
        EXPECT_TRUE(has(registered(IDatabase::IID), foreign)) << foreign;
    EXPECT_TRUE(has(registered(IPlaylistItem::IID), "RegionContainer"));
    EXPECT_TRUE(has(registered(IAutoCueEngine::IID), "TBassAutoCueEngine"));
    EXPECT_TRUE(has(registered(IAction::IID), "EncoderConnect"));
    // The SAS consoles: both links, the actions, the script events.
    EXPECT_TRUE(has(registered(IRemote::IID), "SerialSAS"));
    EXPECT_TRUE(has(registered(IRemote::IID), "IPSAS"));
    EXPECT_TRUE(has(registered(IAction::IID), "SASSetFaderLevel"));
    EXPECT_TRUE(has(registered(INotificationScriptPlugin::IID), "TSASNotificationScriptPlugin"));
    EXPECT_TRUE(has(registered(IEncoderConnection::IID), "Icecast"));
    EXPECT_TRUE(has(registered(IEncoderConnection::IID), "Aircheck"));
    // The hardware remotes in the order of their modules, and the mixer actions.
    const std::vector<std::string> remotes = registered(IRemote::IID);
    // These compare positions within the one vector `remotes`, so other remotes may stand in
    // between. A name on the left must be present: when it is absent, find gives end(), which is
    // less than no position in the vector.
    EXPECT_LT(std::find(remotes.begin(), remotes.end(), "Serial"), std::find(remotes.begin(), remotes.end(), "MIDI"));
    EXPECT_LT(std::find(remotes.begin(), remotes.end(), "MIDI"), std::find(remotes.begin(), remotes.end(), "IOWarrior"));
    EXPECT_LT(std::find(remotes.begin(), remotes.end(), "IOWarrior"), std::find(remotes.begin(), remotes.end(), "REST"));
    EXPECT_TRUE(has(registered(IAction::IID), "MuteMixer"));
    EXPECT_TRUE(has(registered(IAction::IID), "UnmuteMixer"));
    EXPECT_TRUE(has(registered(kConfigFormCategory), "TMixerActionConfigForm"));
    // The encoder's windows, entered by the streaming windows' library.
    EXPECT_TRUE(has(registered(kToolWindowCategory), "BassStreamingStatus"));
    EXPECT_TRUE(has(registered(kConfigPageCategory), "TBassStreamingConfigPageForm"));
    EXPECT_TRUE(has(registered(kRuntimeConfigPageCategory), "TBassStreamingConfigPageForm"));
    EXPECT_TRUE(has(registered(kConfigFormCategory), "TAircheckEncoderConnectionConfigForm"));
    // The configuration program's list pages, "Actions" and the miscellaneous
    // pages; the three live lists also in the control panel.
    for (const char* page : {"TDatabasesConfigPageForm", "TRemotesConfigPageForm", "TLogInterfacesConfigPageForm",
                             "TStandardActionsConfigPageForm", "TSerialPortsConfigPageForm",
                             "TPasswordsConfigPageForm", "TSystemLogConfigPageForm", "TFeaturesConfigPageForm",
                             "TAttributesConfigPageForm", "TRepositoryConfigPageForm",
                             "TScreenObjectsConfigPageForm", "TDefaultDirectoriesConfigPageForm"})
        EXPECT_TRUE(has(registered(kConfigPageCategory), page)) << page;
    for (const char* page : {"TDatabasesConfigPageForm", "TRemotesConfigPageForm", "TLogInterfacesConfigPageForm"})
        EXPECT_TRUE(has(registered(kRuntimeConfigPageCategory), page)) << page;
    // What those list pages offer to add opens its own dialog on "Configure".
    for (const TGUID& kind : {IRemote::IID, ILogInterface::IID})
        for (const TRef<IFactoryClass>& offered : factory.GetClasses(kind)) {
            // The form is looked up for a live object rather than for a class ID, so every offered
            // class has to be creatable from the instance alone. The object goes again at the end
            // of each round.
            const TRef<IInterface> object = offered->CreateInstance(instance);
            EXPECT_TRUE(FindConfigForm(instance, object)) << offered->GetClassID();
        }
    // The audio tools' windows: effects, output file format, Auto Cue.
    EXPECT_EQ(registered(IBassDSPPlugin::IID), (std::vector<std::string>{"VST"}));
    EXPECT_TRUE(has(registered(kConfigFormCategory), "TBassVSTPluginConfigForm"));
    EXPECT_TRUE(has(registered(kConfigFormCategory), "TBassFileEncoderSettingsConfigForm"));
    EXPECT_TRUE(has(registered(kConfigPageCategory), "TAutoCueConfigPageForm"));
    // An exact list again: a new kind of log interface, or another order of registration, has to
    // be entered here.
    EXPECT_EQ(registered(ILogInterface::IID),
              (std::vector<std::string>{"File", "Database", "HTTPGET", "HTTPPOST", "Shoutcast", "Icecast2"}));
    EXPECT_TRUE(has(registered(IPlaylistImporter::IID), "DigASImport"));
    EXPECT_TRUE(has(registered(IPlaylistExporter::IID), "KVPEExport"));
    // The decoder's handler answers every file; the MPEG handlers follow it.
    EXPECT_EQ(
        registered(IFileTypeHandler::IID),
        (std::vector<std::string>{"TBassFileTypeHandler", "TMP3FileTypeHandler", "TMP2FileTypeHandler"}));

    // An MP3 the program imports gets what its ID3 tag says.
    std::vector<float> tone(44100);
    // One second of a 440 Hz sine at 44100 samples per second, with a peak of 0.3. A period is
    // about 100 samples, so the first peak lies near i = 25, where 440 * 25 / 44100 is roughly a
    // quarter turn.
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * double(i) / 44100));
    const std::string song = data.Path() + "song.mp3";
    // The two tags differ from the file name, so the title and artist checked below cannot have
    // been derived from "song.mp3".
    test::EncodeFile(song, 44100, 1, tone, {{"title", "Tagged Title"}, {"artist", "Tagged Artist"}});
    const TRef<IFilePlaylistItem> item =
        Supports<IFilePlaylistItem>(factory.CreatePlaylistItemFromFile(song, TFileImportTasks::All()));
    // The checks below dereference the item, so a failed import has to end the test here; a mere
    // expectation would go on into a null reference.
    ASSERT_TRUE(item);
    // The general decoder's handler comes first in the list checked above, yet the item must carry
    // the MP3 handler. The cast to the concrete class gives null for another handler, which tells
    // the two apart.
    EXPECT_NE(dynamic_cast<TMP3FileTypeHandler*>(item->GetFileTypeHandler().Get()), nullptr);
    EXPECT_EQ(item->GetTitle(), "Tagged Title");
    EXPECT_EQ(item->GetArtistsString(), "Tagged Artist");

    // Everything above ran on an instance that was made but not initialized, which shows that
    // registration belongs to making it. This pair then takes the full set of modules through
    // start and end; an exception from either fails the test.
    adapter->Initialize();
    adapter->Finalize();
}

// The script plug-ins the modules register, in the modules' order, and a
// script that calls every function they declare (and makes a form) compiles
// with the program's host and runs.
TEST(ProgramInstance, TheModulesScriptPluginsDeclareTheirFunctionsToTheProgramsHost) {
    // Each instance test registers the program for itself, so it can run alone. When the tests run
    // in one process, this call is repeated and has to bear that.
    RegisterProgram();
    test::TTempFolder data;
    std::filesystem::create_directory(data.Path() + "config");
    const auto adapter = MakeKorvandiInstance(data.Path());
    const TRef<IInstanceData> instance = adapter->GetInstance();
    std::vector<std::string> plugins;
    for (const TRef<IFactoryClass>& c : instance->GetFactory()->GetClasses(IScriptPlugin::IID))
        plugins.push_back(c->GetClassID());
    // The order is that of the modules in the first test: BassAudio before BassStreaming, then the
    // databases, the mixer, MIDI and so on. A plug-in added to a module belongs at its module's
    // place.
    EXPECT_EQ(plugins, (std::vector<std::string>{"TBassAudioScriptPlugin", "TBassStreamingScriptPlugin",
                                                 "TSQLDatabasesScriptPlugin", "TDBLiteScriptPlugin",
                                                 "TMixerScriptPlugin", "TMidiScriptPlugin", "TIOWarriorScriptPlugin",
                                                 "TSASScriptPlugin", "TWMClientScriptPlugin", "TDMAXScriptPlugin",
                                                 "THTTPScriptPlugin", "TInpOut32ScriptPlugin", "TDHDScriptPlugin",
                                                 "TRESTScriptPlugin"}));
    std::vector<std::string> notifications;
    for (const TRef<IFactoryClass>& c : instance->GetFactory()->GetClasses(INotificationScriptPlugin::IID))
        notifications.push_back(c->GetClassID());
    // Only presence is asked for, since other modules enter notification plug-ins too; the first
    // test looks for the one of the SAS module.
    EXPECT_NE(std::find(notifications.begin(), notifications.end(), "TMidiNotificationScriptPlugin"), notifications.end());

    TKorvandiScript host(instance);
    // The procedure is declared but the main block never calls it. Its statements therefore only
    // have to compile against the declared functions and types: no dialog waits for a click, no
    // request goes out and no port is touched. The four statements of the main block are what
    // really runs, so a call added there must work on a machine without special hardware, while
    // one that only needs its declaration checked belongs in the procedure.
    host.SetScript(R"(
var s: string; n: integer; c: cardinal; p: IIOPort; f: TForm; z: IZDriverManager; e: IBassStreamingEncoder; i: IInstanceData;
procedure CallsEveryFunction;
begin
  f := TForm.Create(nil);
  with TButton.Create(f) do begin Parent := f; Caption := 'OK'; ModalResult := mrOk; end;
  n := f.ShowModal;
  e := Encoder;
  i := Instance;
  s := SASRemote(0).GetPlayerSourceName(0, 0);
  s := RM4200DRemote(0).GetHostname;
  s := DMAXRemote(0).GetPort;
  n := Ord(IOWarriorRemote(0).GetPort(1));
  s := WMClientRemote(0).GetWindowName;
  SetWMClientOutput(0, 1, 1);
  s := HTTPGet('http://localhost/');
  HTTPGetAsync('http://localhost/');
  s := HTTPPost('http://localhost/', 'a=1');
  HTTPPostAsync('http://localhost/', 'a=1');
  s := HTTPPostRaw('http://localhost/', 'text/plain', 'x');
  HTTPPostRawAsync('http://localhost/', 'text/plain', 'x');
  RESTExecuteCommand('http://localhost:9300/', 'PLAYER 1-1 START');
  MidiOutOpen(0);
  MidiOut(0, $90, 60, 64);
  MidiOutSysEx(0, 'x');
  MidiOutClose(0);
  MidiOutListDevices;
  c := midiOutGetNumDevs;
  n := MixerCount;
  p := IOPort($378);
  p.Write(p.Read);
  p.WriteAND(1);
  p.WriteOR(1);
  p.WriteXOR(1);
  z := ZeosDriverManager;
end;
begin
  n := MixerCount;
  c := midiOutGetNumDevs;
  n := Encoder.GetConnections.GetCount;
  s := Instance.GetProductName;
end.)");
    // Compiling and running are separate steps, and both report by raising. An undeclared function
    // or a wrong parameter type therefore ends the test at this line, a failure while running at
    // the next.
    host.CompileOrRaise();
    host.ExecuteOrRaise();
}

// The program as a station starts it without a device mapping: its players
// play on PortAudio's default output when there is one that opens, else on
// the null output, and then one warning says so.
TEST(ProgramInstance, UnmappedPlayersPlayOnTheDefaultOutputOrTheNullOutputWithOneWarning) {
    RegisterProgram();
    test::TTempFolder data;
    std::filesystem::create_directory(data.Path() + "config");
    const auto adapter = MakeKorvandiInstance(data.Path());
    const TRef<IInstanceData> instance = adapter->GetInstance();
    // Unlike the tests above, this one needs the started instance, so initialization comes before
    // the device is built and Finalize closes the test.
    adapter->Initialize();

    // Stays empty when PortAudio lists no default device, and the checks below take that as the
    // case without any output.
    std::string defaultCard;
    for (const TOutputDeviceInfo& info : TPortAudioDevice::List())
        if (info.Default) defaultCard = info.Name;
    // Built before the log is read, so that a warning given while the device is made is among the
    // entries collected below.
    const TRef<IAudioDevice> first =
        instance->GetDeviceConfig()->BuildDevice(ptOrdinaryPlayer, 0, 0, 0, false);
    std::vector<std::string> warnings;
    {
        // The block ends the read bracket before the checks and before Finalize. `entries` is
        // declared ahead of the bracket, so the list is still held when the bracket is released.
        const TRef<ILogEntryList> entries = instance->GetLogger()->GetEntries();
        TReadBracket bracket(*entries);
        for (int i = 0; i < entries->GetCount(); ++i)
            if (const TRef<ILogEntry> entry = entries->GetItem(i);
                entry->GetCategory() == lcWarning &&
                entry->GetMessage().find("the players play on the null output") != std::string::npos)
                warnings.push_back(entry->GetMessage());
    }
    // What is right depends on the machine, so the device that was built selects the case. With a
    // default card named "Card" the ID has to be "BASS:Card:0" and no warning may exist. Any other
    // ID must be the null output, and this covers both a machine without a default card and one
    // whose card did not open.
    if (!defaultCard.empty() && first->GetID() == "BASS:" + defaultCard + ":0") {
        EXPECT_EQ(warnings, std::vector<std::string>{});
    } else {
        EXPECT_EQ(first->GetID(), "BASS:null:0");
        // Exactly one warning, however many players there are. The assertion is fatal because the
        // next check reads the first element.
        ASSERT_EQ(warnings.size(), 1u);
        // The exact text is pinned only for the case without a default card. When a card exists
        // but did not open, the phrase searched for above is enough.
        if (defaultCard.empty()) {
            EXPECT_EQ(warnings[0], kNoDefaultOutput);
        }
    }
    adapter->Finalize();
}

// An interface the sources declare: its name and the file that declares it.
struct TDeclared {
    // Name and file serve the failure messages alone; interfaces are matched by their GUID, the
    // key of the maps that hold this type.
    std::string Name;
    std::string File;
};

// A file that cannot be opened gives an empty string and no error. Its interfaces would then
// simply not be found, which the comparison with the lists and the minimum count in the test below
// bring to light.
std::string ReadText(const std::filesystem::path& iPath) {
    std::ifstream file(iPath);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The GUID at iAt: a GUID literal, or the name of a constant declared with
// one anywhere in iTexts.
std::optional<TGUID> GUIDAt(const std::string& iText, size_t iAt, const std::vector<std::string>& iTexts) {
    // Reads a literal that starts exactly at iFrom. The prefix GUID(" is six characters, so with
    // iFrom = 100 and the text GUID("AB") the closing quote is found at 108 and the substring is
    // two characters from 106. Another prefix or a missing closing quote gives no value.
    const auto literal = [](const std::string& iIn, size_t iFrom) -> std::optional<TGUID> {
        if (iIn.compare(iFrom, 6, "GUID(\"") != 0) return std::nullopt;
        const size_t end = iIn.find('"', iFrom + 6);
        return end == std::string::npos ? std::nullopt : ParseGUID(iIn.substr(iFrom + 6, end - iFrom - 6));
    };
    if (std::optional<TGUID> guid = literal(iText, iAt)) return guid;
    // No literal here, so the characters that can form an identifier are taken as a constant's
    // name. The cast matters because isalnum is undefined for negative char values.
    size_t end = iAt;
    while (end < iText.size() && (std::isalnum(static_cast<unsigned char>(iText[end])) || iText[end] == '_'))
        ++end;
    // The search goes by spelling: one space between the words and " = " after the name. That
    // ending also keeps a constant kA from matching the declaration of kAB. The first text holding
    // the declaration decides; if its value is not a literal, the result is empty and the caller
    // reports it.
    const std::string declaration = "constexpr TGUID " + iText.substr(iAt, end - iAt) + " = ";
    for (const std::string& text : iTexts)
        if (const size_t found = text.find(declaration); found != std::string::npos)
            return literal(text, found + declaration.size());
    return std::nullopt;
}

// Every interface (a class with an IID) declared under src/, by the folder
// that declares it; a GUID used twice is a failure.
std::map<std::string, std::map<TGUID, TDeclared>> DeclaredInterfaces() {
    // The path is joined from adjacent string literals, so the macro has to expand to a string
    // literal. If the folder does not exist, the directory iterator throws and the test fails.
    const std::filesystem::path root = KORVANDI_SOURCE_DIR "/src";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() &&
            (entry.path().extension() == ".h" || entry.path().extension() == ".cpp"))
            files.push_back(entry.path());
    // Runs parallel to `files`: texts[f] is the content of files[f]. All texts are read before the
    // scan starts because an IID may name a constant declared in a file that comes later, and the
    // order of the directory walk is unspecified.
    std::vector<std::string> texts;
    for (const auto& file : files)
        texts.push_back(ReadText(file));

    // Only this exact spelling marks an interface. An IID declared with other words or spacing is
    // not seen by the scan, so new interfaces have to keep to it.
    constexpr std::string_view kIID = "static constexpr TGUID IID = ";
    std::map<std::string, std::map<TGUID, TDeclared>> result;
    // Covers all folders, while `result` is split by folder; a GUID shared by two libraries would
    // otherwise go unnoticed.
    std::map<TGUID, std::string> seen;
    for (size_t f = 0; f < files.size(); ++f) {
        const std::string& text = texts[f];
        const std::string file = std::filesystem::relative(files[f], root).string();
        // For "audio/tools/mixdown.h" this is "audio/tools". A file directly under src/ gives an
        // empty string, for which the test finds no library.
        const std::string folder = std::filesystem::path(file).parent_path().string();
        for (size_t at = text.find(kIID); at != std::string::npos; at = text.find(kIID, at + 1)) {
            // The nearest "class" before the IID that begins a line is taken as its owner, so an
            // interface has to be declared as an unindented class. "\nclass " is seven characters,
            // hence the offset below; the first word after it is the name, and 200 characters are
            // ample for that.
            const size_t keyword = text.rfind("\nclass ", at);
            std::string name;
            if (keyword != std::string::npos) {
                std::istringstream words(text.substr(keyword + 7, 200));
                words >> name;
            }
            const std::optional<TGUID> guid = GUIDAt(text, at + kIID.size(), texts);
            // Reports the place and goes on, so one run shows every unreadable declaration.
            // Skipping the rest is also what makes the dereference of `guid` below valid.
            if (name.empty() || !guid) {
                ADD_FAILURE() << "cannot read the interface declared at " << file << " offset " << at;
                continue;
            }
            // emplace leaves the first holder in place, so `other` names the interface met
            // earlier. The later one is still entered in `result`, and its library's list is
            // compared as usual.
            if (const auto [other, added] = seen.emplace(*guid, name); !added)
                ADD_FAILURE() << name << " in " << file << " has the IID of " << other->second;
            result[folder][*guid] = {name, file};
        }
    }
    return result;
}

// Each library's registration enters the interfaces its list holds. The list
// holds exactly the interfaces the library's folders declare, so a new
// interface cannot be left out of the table of interfaces, nor registered only
// by a library above its own (where the tests of its library would miss it).
TEST(ProgramAssembly, EachLibraryListsExactlyTheInterfacesItDeclares) {
    using TList = std::span<const TInterfaceEntry> (*)();
    // By folder under src/; the most specific folder wins. A folder without a
    // list declares no interface.
    const std::map<std::string, TList> lists = {{"core", &CoreInterfaces},
                                                {"logging", &LoggingInterfaces},
                                                {"logging/gui", nullptr},
                                                {"playlist", &PlaylistInterfaces},
                                                {"audio", &AudioInterfaces},
                                                {"audio/sound", nullptr},
                                                {"audio/tools", &AudioToolsInterfaces},
                                                {"playout", &PlayoutInterfaces},
                                                {"streaming", &StreamingInterfaces},
                                                {"database", &DatabaseInterfaces},
                                                {"database/net", &DatabaseNetInterfaces},
                                                {"dbadmin", &DBAdminInterfaces},
                                                {"dbadmin/gui", nullptr},
                                                {"remote", &RemoteInterfaces},
                                                {"script", nullptr},
                                                {"script/host", &ScriptHostInterfaces},
                                                {"gui", &GuiInterfaces},
                                                {"playout/gui", &PlayoutGuiInterfaces},
                                                {"streaming/gui", &StreamingGuiInterfaces},
                                                {"editors", &EditorsInterfaces},
                                                {"app", nullptr},
                                                {"platform", nullptr}};
    // Climbs from the folder to its parents until one has an entry. "playlist/items" has none, so
    // "playlist" answers; "logging/gui" stops at its own null entry and never reaches "logging".
    // The caller has to tell three results apart: no value when no folder matched, a null pointer
    // for a folder that may declare nothing, and a list.
    const auto listOf = [&](std::string iFolder) -> std::optional<TList> {
        for (; !iFolder.empty(); iFolder = std::filesystem::path(iFolder).parent_path().string())
            if (const auto found = lists.find(iFolder); found != lists.end()) return found->second;
        return std::nullopt;
    };

    // Keyed by the list function rather than by folder, so the interfaces of all subfolders that
    // lead to the same list come together in one set.
    std::map<TList, std::map<TGUID, TDeclared>> expected;
    // Names for GUIDs from the whole tree, so that an entry standing in the wrong library's list
    // is reported by name and not just as a GUID.
    std::map<TGUID, std::string> names;
    size_t count = 0;
    for (const auto& [folder, interfaces] : DeclaredInterfaces()) {
        const std::optional<TList> list = listOf(folder);
        for (const auto& [guid, declared] : interfaces) {
            ++count;
            names[guid] = declared.Name;
            // This must be asked before the pointer inside is looked at, since dereferencing an
            // empty optional is undefined.
            if (!list)
                ADD_FAILURE() << declared.Name << " (" << declared.File
                              << ") is declared in no library's folder";
            else if (!*list)
                ADD_FAILURE() << declared.Name << " (" << declared.File
                              << ") is declared where no library lists interfaces";
            else
                expected[*list][guid] = declared;
        }
    }
    // A lower bound rather than the exact number, so new interfaces need no change here, while a
    // scan that found little or nothing is named as the cause of the failures that follow.
    EXPECT_GE(count, 140u) << "the sources were not found or not read";

    for (const auto& [folder, list] : lists) {
        if (!list) continue;
        // A copy to strike entries from. With A and B declared and A and C listed, A is struck, C
        // is reported as not declared there, and B stays behind to be reported as missing.
        std::map<TGUID, TDeclared> missing = expected[list];
        for (const TInterfaceEntry& entry : list()) {
            // erase gives 0 for an interface the library's folders do not declare, and also for a
            // second entry with the same IID, because the first one has already been struck.
            if (missing.erase(entry.IID) == 0)
                ADD_FAILURE() << "the list of " << folder << " holds "
                              << (names.count(entry.IID) ? names[entry.IID] : GUIDToString(entry.IID))
                              << ", which " << folder << " does not declare";
            EXPECT_NE(entry.Probe, nullptr);
        }
        // What is left was declared but never listed; the file in the message leads to the
        // declaration.
        for (const auto& [guid, declared] : missing)
            ADD_FAILURE() << declared.Name << " (" << declared.File << ") is missing from the list of "
                          << folder;
    }
}

} // namespace
} // namespace korvandi
