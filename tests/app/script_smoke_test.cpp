#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/instance_adapter.h"
#include "core/config/remote_controller.h"
#include "playout/playback_engine.h"
#include "remote/consoles/dhd_remote.h"
#include "remote/consoles/dmax_remote.h"
#include "remote/consoles/sas_transports.h"
#include "remote/desktop/wm_client_remote.h"
#include "remote/hardware/iowarrior_remote.h"
#include "script/host/script_host.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// The interfaces and global functions of every declaration file under src/,
// read from the sources as the generator reads them.
struct TSmokeGetter {
    std::string Name;
    std::string Type;
};
struct TSmokeInterface {
    std::string Parent;
    std::vector<TSmokeGetter> Getters; // parameterless functions named Get...
};
struct TSmokeDeclarations {
    std::map<std::string, TSmokeInterface> Interfaces;
    std::vector<TSmokeGetter> Roots; // parameterless global functions that return an interface
    std::set<std::string> Files;
};

// Script names are not case-sensitive: the declarations are kept in lower case.
std::string SmokeName(std::string iName) {
    std::transform(iName.begin(), iName.end(), iName.begin(), [](unsigned char c) { return std::tolower(c); });
    return iName;
}

TSmokeDeclarations ReadSmokeDeclarations() {
    TSmokeDeclarations result;
    const std::regex header(R"(^\s*(\w+)\s*=\s*interface\((\w+)\))", std::regex::icase);
    const std::regex getter(R"(^\s*Function\s+(Get\w*)\s*:\s*(\w+)\s*;)", std::regex::icase);
    const std::regex global(R"(^function\s+(\w+)\s*:\s*(\w+)\s*;)", std::regex::icase);
    // The functions that find the n-th remote of a kind are called for the first.
    const std::regex indexed(R"(^function\s+(\w+Remote)\s*\(\s*iIndex\s*:\s*integer\s*\)\s*:\s*(\w+)\s*;)", std::regex::icase);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(KORVANDI_SOURCE_DIR) + "/src")) {
        if (entry.path().extension() != ".pas" || entry.path().parent_path().filename() != "resources") continue;
        result.Files.insert(entry.path().filename().string());
        std::ifstream in(entry.path());
        std::string line, current;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, m, header)) {
                current = SmokeName(m[1]);
                result.Interfaces[current].Parent = SmokeName(m[2]);
                if (line.find("];") != std::string::npos) current.clear(); // a forward declaration
            } else if (!current.empty() && std::regex_search(line, m, getter)) {
                result.Interfaces[current].Getters.push_back({m[1], SmokeName(m[2])});
            } else if (!current.empty() && std::regex_search(line, std::regex(R"(^\s*end\s*;)"))) {
                current.clear();
            } else if (current.empty() && std::regex_search(line, m, global)) {
                result.Roots.push_back({m[1], SmokeName(m[2])});
            } else if (current.empty() && std::regex_search(line, m, indexed)) {
                result.Roots.push_back({std::string(m[1]) + "(0)", SmokeName(m[2])});
            }
        }
    }
    // The core plug-in declares its global functions by their text.
    std::ifstream core(std::string(KORVANDI_SOURCE_DIR) + "/src/script/host/script_core_plugin.cpp");
    const std::regex declared(R"re("function (\w+): (\w+);")re");
    for (std::string line; std::getline(core, line);) {
        std::smatch m;
        if (std::regex_search(line, m, declared)) result.Roots.push_back({m[1], SmokeName(m[2])});
    }
    std::erase_if(result.Roots, [&](const TSmokeGetter& iRoot) { return !result.Interfaces.contains(iRoot.Type); });
    return result;
}

// A script whose function Smoke reaches every object it can from the global
// functions without parameters and calls every getter without parameters of
// each interface once, breadth first; it returns one line per call that
// raised, "Interface.Getter: message".
std::string GenerateSmokeScript(const TSmokeDeclarations& iDeclarations, int& oCalls) {
    std::map<std::string, std::string> locals; // type -> variable
    std::ostringstream body;
    std::vector<std::string> queue;
    std::set<std::string> reached;
    auto variable = [](const std::string& iInterface) { return "o" + iInterface; };
    auto call = [&](const std::string& iTarget, const std::string& iExpression, const std::string& iWhat) {
        body << "  try " << iTarget << " := " << iExpression << "; except on E: Exception do Result := Result + '"
             << iWhat << ": ' + E.Message + #10; end;\n";
        ++oCalls;
    };
    auto reach = [&](const std::string& iInterface) {
        if (reached.insert(iInterface).second) queue.push_back(iInterface);
    };
    oCalls = 0;
    for (const TSmokeGetter& root : iDeclarations.Roots) {
        const std::string plain = root.Name.substr(0, root.Name.find('('));
        const std::string target = reached.contains(root.Type) ? "oRoot" + plain : variable(root.Type);
        if (target != variable(root.Type)) locals[root.Type + " " + plain] = target;
        call(target, root.Name, root.Name);
        reach(root.Type);
    }
    for (size_t i = 0; i < queue.size(); ++i) {
        const std::string name = queue[i]; // a copy: reaching more interfaces grows the queue
        body << "  if " << variable(name) << " <> nil then begin\n";
        for (std::string owner = name; iDeclarations.Interfaces.contains(owner);
             owner = iDeclarations.Interfaces.at(owner).Parent) {
            for (const TSmokeGetter& getter : iDeclarations.Interfaces.at(owner).Getters) {
                std::string target;
                if (iDeclarations.Interfaces.contains(getter.Type) && !reached.contains(getter.Type)) {
                    target = variable(getter.Type);
                    reach(getter.Type);
                } else {
                    target = "v" + getter.Type;
                    locals[getter.Type] = target;
                }
                call(target, variable(name) + "." + getter.Name, name + "." + getter.Name);
            }
        }
        body << "  end;\n";
    }
    std::ostringstream script;
    script << "function Smoke: string;\nvar\n";
    for (const std::string& name : reached)
        script << "  " << variable(name) << ": " << name << ";\n";
    for (const auto& [type, name] : locals)
        script << "  " << name << ": " << type.substr(0, type.find(' ')) << ";\n";
    script << "begin\n  Result := '';\n" << body.str() << "end;\n\nbegin\nend.\n";
    return script.str();
}

// The program's instance without a window, its players on the null output.
class ScriptSmoke : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(fData.Path() + "config");
        fAdapter = MakeKorvandiInstance(fData.Path());
        fAdapter->Initialize();
        fInstance = fAdapter->GetInstance();
        // The engine the on-air window makes; the players play on the null output.
        fEngine = TPlaybackEngine::Create(fInstance);
        fEngine->Initialize();
        // One remote of every kind scripts find by number, none of them active.
        for (const TRef<IRemote>& remote :
             {TRef<IRemote>(CreateObject<TIPSASRemote>(fInstance).Get()), TRef<IRemote>(CreateObject<TRM4200DRemote>(fInstance).Get()),
              TRef<IRemote>(CreateObject<TDMAXRemote>(fInstance).Get()), TRef<IRemote>(CreateObject<TIOWarriorRemote>(fInstance).Get()),
              TRef<IRemote>(CreateObject<TWMClientRemote>(fInstance).Get())})
            fInstance->GetRemoteController()->Add(TRef<IInterface>(remote.Get()));
    }
    void TearDown() override {
        fInstance->GetRemoteController()->Clear();
        fEngine->Finalize();
        fEngine.Reset();
        fInstance.Reset();
        fAdapter->Finalize();
        fAdapter.reset();
    }
    test::TTempFolder fData;
    std::unique_ptr<IStartupInstance> fAdapter;
    TRef<IInstanceData> fInstance;
    TRef<TPlaybackEngine> fEngine;
};

TEST_F(ScriptSmoke, EveryGetterOfEveryImportAnswersOnAHeadlessInstance) {
    const TSmokeDeclarations declarations = ReadSmokeDeclarations();
    // The files of the imports the program attaches.
    for (const char* file : {"KorvandiInterfaces.pas", "XMLInterface.pas", "BassInterfaces.pas",
                             "BassStreamingInterfaces.pas", "SASInterface.pas", "RM4200DInterfaces.pas",
                             "DMAXInterface.pas", "Mixer.pas", "InpOut32.pas"})
        EXPECT_TRUE(declarations.Files.contains(file)) << file;
    int calls = 0;
    const std::string text = GenerateSmokeScript(declarations, calls);
    TKorvandiScript host(fInstance);
    host.SetScript(text);
    ASSERT_NO_THROW(host.CompileOrRaise()) << text;
    host.ExecuteOrRaise();
    const std::string failures = host.GetProcMethod("Smoke").Call<std::string>();
    // What may fail here, and why: the instance has no database; objects
    // without a message queue of their own have no handle to give.
    std::string unexpected;
    std::istringstream lines(failures);
    for (std::string line; std::getline(lines, line);)
        if (line != "CurrentDatabase: List index out of bounds (0)" &&
            !line.ends_with(".GetMessageHandle: Assertion failure (InstanceObject)"))
            unexpected += line + "\n";
    EXPECT_EQ(unexpected, "");
    // The roots reach far into the object model: the instance, the engine, the
    // encoder and a remote of every kind.
    EXPECT_GT(calls, 100) << text;
    for (const char* root : {"Instance;", "Engine;", "Encoder;", "SASRemote(0);", "RM4200DRemote(0);", "DMAXRemote(0);",
                             "IOWarriorRemote(0);", "WMClientRemote(0);"})
        EXPECT_NE(text.find(root), std::string::npos) << root;
    RecordProperty("Calls", calls);
}

// The program's scripts know the audio engine's exception class, under Exception.
TEST_F(ScriptSmoke, ScriptsCatchTheAudioEnginesExceptionClass) {
    TKorvandiScript host(fInstance);
    host.SetScript(R"(
function Caught: string;
begin
  try
    try raise EBassAudio.Create('no card'); except on E: ERangeError do Result := 'range'; end;
  except
    on E: Exception do Result := E.ClassName + ' ' + E.Message + ' ' + BoolToStr(E is EBassAudio, True);
  end;
end;
begin
end.)");
    host.CompileOrRaise();
    host.ExecuteOrRaise();
    EXPECT_EQ(host.GetProcMethod("Caught").Call<std::string>(), "EBassAudio no card True");
}

// Container items the factory makes answer as their kinds, and what a script
// sets reaches the item.
TEST_F(ScriptSmoke, ContainerItemsCastToTheirKinds) {
    TKorvandiScript host(fInstance);
    host.SetScript(R"(
function Containers: string;
var c: IContainerPlaylistItem; r: IRegionContainerPlaylistItem;
begin
  c := Factory.CreateContainerPlaylistItem as IContainerPlaylistItem;
  c.SetInnerFadeDuration(1.5);
  r := Factory.CreateRegionContainerPlaylistItem as IRegionContainerPlaylistItem;
  r.SetAutoFillMethod(TAutoFillMethod(1));
  Result := IntToStr(c.GetPlaylist.GetCount) + ' ' + FloatToStr(c.GetInnerFadeDuration) + ' '
    + IntToStr(Ord(r.GetAutoFillMethod)) + ' ' + BoolToStr(r.HasContent(1), True) + ' '
    + BoolToStr(Factory.CreateContainerPlaylistItem is IRegionContainerPlaylistItem, True);
end;
begin
end.)");
    host.CompileOrRaise();
    host.ExecuteOrRaise();
    EXPECT_EQ(host.GetProcMethod("Containers").Call<std::string>(), "0 1.5 1 False False");
}

// A silence item's source on the first device, as a script builds and drives it.
TEST_F(ScriptSmoke, AnItemsSourceIsAnAudioSource) {
    TKorvandiScript host(fInstance);
    host.SetScript(R"(
function Source: string;
var i: IPlaylistItem; s: IAudioSource;
begin
  i := Factory.CreateSilencePlaylistItem;
  i.SetDuration(3);
  s := i.BuildSource(Instance.GetAudioDevices.GetItem(0), Instance.GetAudioDevices);
  s.SetVolume(0.5);
  Result := FloatToStr(s.GetDuration) + ' ' + FloatToStr(s.GetVolume) + ' ' + BoolToStr(s.GetIsPlaying, True) + ' '
    + BoolToStr(s is IMultiAudioSource, True) + ' ' + BoolToStr(s.GetItem = nil, True);
  s.Stop;
end;
begin
end.)");
    host.CompileOrRaise();
    host.ExecuteOrRaise();
    EXPECT_EQ(host.GetProcMethod("Source").Call<std::string>(), "3 0.5 False False False");
}

// A multi-item list holds items at offsets; a nil item is refused.
TEST_F(ScriptSmoke, AMultiPlaylistKeepsItsItemsAtTheirOffsets) {
    TKorvandiScript host(fInstance);
    host.SetScript(R"(
function Multi: string;
var m: IMultiPlaylist; i: IPlaylistItem;
begin
  m := Factory.CreateMultiPlaylist as IMultiPlaylist;
  i := Factory.CreateSilencePlaylistItem;
  i.SetDuration(3);
  m.AddItem(i, 2, False, 1, 0);
  Result := IntToStr(m.GetCount) + ' ' + FloatToStr(m.GetMetadata(0).GetOffset) + ' ' + IntToStr(m.GetMetadata(0).GetRegion)
    + ' ' + BoolToStr(1 in m.GetRegions, True);
  try m.AddItem(nil, 0, False, 1, 0); except on E: Exception do Result := Result + ' ' + E.Message; end;
end;
begin
end.)");
    host.CompileOrRaise();
    host.ExecuteOrRaise();
    EXPECT_EQ(host.GetProcMethod("Multi").Call<std::string>(), "1 2 1 True AddItem needs an item, not nil");
}

// An item's icon data round-trips through a script's memory stream.
TEST_F(ScriptSmoke, InlineDataGoesThroughScriptStreams) {
    TKorvandiScript host(fInstance);
    host.SetScript(R"(
function Icon: string;
var d: IInlineData; s, o: TMemoryStream; t: string;
begin
  d := Factory.CreateDummyPlaylistItem.GetIconData;
  s := TMemoryStream.Create;
  s.Write('abc', 3);
  s.SetPosition(0);
  d.LoadFromStream(s);
  Result := IntToStr(d.GetSize) + ' ' + d.GetBase64String + ' ' + BoolToStr(d.HasData, True);
  o := TMemoryStream.Create;
  d.WriteToStream(o);
  o.SetPosition(0);
  t := '';
  o.Read(t, 3);
  Result := Result + ' ' + t;
  // Cleared, the stream starts again at its beginning.
  o.Clear;
  o.Write('xy', 2);
  o.SetPosition(0);
  o.Read(t, 2);
  Result := Result + ' ' + t + IntToStr(o.GetSize);
  d.Clear;
  Result := Result + ' ' + BoolToStr(d.HasData, True);
end;
begin
end.)");
    host.CompileOrRaise();
    host.ExecuteOrRaise();
    EXPECT_EQ(host.GetProcMethod("Icon").Call<std::string>(), "3 YWJj True abc xy2 False");
}

} // namespace
} // namespace korvandi
