/*
 * Exercises the script layer from two sides: two tests drive the binding generator and a pair of
 * declaration headers, and the rest use the ScriptCoreApi fixture around TKorvandiScript. The
 * fixture registers an output plugin with the factory, Run compiles and executes a script, and
 * WriteLn appends to one static string that the test compares with the expected lines. A C++
 * exception that leaves the script lands in the same string, so it shows up as a text mismatch.
 * Tests that need native objects first register TNativeObjectsPlugin, whose NativeObject function
 * makes one by kind name, and the script then casts it to the interface under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/enums_item.h"
#include "core/base/enums_player.h"
#include "core/base/enums_system.h"
#include "core/base/value_conversions.h"
#include "core/contracts/progress_indicator.h"
#include "core/instance/instance_factory.h"
#include "core/object/message_dispatcher.h"
#include "core/config/config_object.h"
#include "core/config/ini_file_configuration.h"
#include "core/object/client_list.h"
#include "core/object/log_entry.h"
#include "core/object/module.h"
#include "core/object/persistent_list.h"
#include "core/object/persistent_list_item.h"
#include "script/bindgen/script_bindgen.h"
#include "script/host/script_host.h"
#include "script/host/script_imports.h"
#include "script/host/script_plugins.h"
#include "script/host/script_classes.h"
#include "script/host/script_core_objects.h"
#include "script/host/script_encoding.h"
#include "script/host/script_xml.h"
#include "script_bindings/ImportBase.h"
#include "script_bindings/ImportUse.h"
#include "support/null_instance.h"
#include "support/temp_folder.h"

namespace korvandi {
namespace {

// --- Declaration files that use an earlier import --------------------------------------------

struct TPair {
    // Both fields start at zero, so a default-made pair is defined before a script or a method
    // fills it.
    int A = 0, B = 0;
};

// One native class serves two script interfaces. IBaseThing and IUseThing come from different
// headers, and each header supplies a table template that is instantiated here with TThing, so the
// scripts end up in the plain methods below.
class TThing final : public TNativeObject {
public:
    // Maps an interface GUID to the method table for this class. A GUID that matches neither
    // interface yields nullptr, which is the answer for "not supported".
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override
    {
        if (iGuid == bindings::ImportBase::IBaseThingGuid)
            return &bindings::ImportBase::IBaseThingTable<TThing>();
        return iGuid == bindings::ImportUse::IUseThingGuid ? &bindings::ImportUse::IUseThingTable<TThing>() : nullptr;
    }
    std::string GetName() { return "thing"; }
    int Sum(TPair iPair) { return iPair.A + iPair.B; }
    TPair Swapped(TPair iPair) { return {iPair.B, iPair.A}; }
    // Static because the script calls MakeThing as a free function, before it has any object. The
    // new object is handed straight to a TNativeRef, so no raw pointer is left without an owner.
    static TNativeRef MakeThing() { return TNativeRef(new TThing); }
};

// Crosses the header boundary in each direction: TPair is used as a variable, parameter and
// result, and an IUseThing is assigned to an IBaseThing variable. The trace is p = (2, UseCount),
// then Swapped makes it (UseCount, 2). The sum is 5 in either order, so UseCount has to be 3, and
// p.A prints as 3 after the swap.
TEST(ScriptBindgenImports, ALaterFileUsesTheRecordsConstantsAndInterfacesOfAnEarlierOne)
{
    TScriptEngine engine;
    AddStandardLibrary(engine);
    std::string output;
    // The lambda writes into the local string by reference, so the string has to be alive while
    // Execute runs. The function is added before Compile because the script text refers to
    // WriteLn.
    engine.AddFunction("procedure WriteLn(const S: string)", [&output](TNativeArgs& a) { output += a.Str(0) + "\n"; });
    // The base header goes first: ImportUse refers to names that ImportBase puts into the engine.
    ASSERT_TRUE(bindings::ImportBase::Declare(engine));
    ASSERT_TRUE(bindings::ImportUse::Declare<TThing>(engine));
    engine.Compile("var t: IUseThing; b: IBaseThing; p: TPair;\n"
                   "begin t := MakeThing; p.A := 2; p.B := UseCount;\n"
                   "  b := t; p := t.Swapped(p);\n"
                   "  WriteLn(b.GetName + ' ' + IntToStr(t.Sum(p)) + ' ' + IntToStr(p.A)); end.");
    engine.Execute();
    EXPECT_EQ(output, "thing 5 3\n");
}

// Feeds two small Pascal sources to the generator and searches the resulting text. Names from the
// base source must be referred to through its namespace, while names from the second source get
// their own declarations.
TEST(ScriptBindgenImports, TheHeaderIncludesTheImportAndDeclaresNothingOfItAgain)
{
    // Supplies one constant, one record and one interface, so that the second source can depend on
    // each kind of name.
    const std::string base = "const Limit: Integer = 7;\ntype TRec = record X: Integer; end;\n"
                             "IA = interface(IUnknown) ['{08A63CA6-3446-43A7-9918-70ECC789CFFB}'] function F: Integer; end;\n";
    // Limit is used in the very first row, which is what fixes the error position checked at the
    // end of the test.
    const std::string use = "const Twice: Integer = Limit;\ntype IB = interface(IA) ['{62E9BF0A-BA20-402F-B856-908B952EDD33}']\n"
                            "function G(R: TRec): Integer; end;\nfunction H(R: TRec): IB;\n";
    // The last argument lists the imports, each with its file name, its source text and the name
    // that becomes both the include path and the namespace.
    std::string header = GenerateScriptBindings("use.pas", use, "Use", {{"base.pas", base, "Base"}});
    EXPECT_NE(header.find("#include \"script_bindings/Base.h\""), std::string::npos);
    EXPECT_NE(header.find("b::Record<::korvandi::bindings::Base::TRecFields, 1>"), std::string::npos);
    // A second AddType or AddConstant for an imported name would declare it twice in an engine
    // that has already run the base declaration.
    EXPECT_EQ(header.find("AddType(\"TRec\""), std::string::npos);
    EXPECT_EQ(header.find("AddConstant(\"Limit\""), std::string::npos);
    // The constant is passed on as the expression text "Limit", not folded to 7, so its value is
    // worked out by the engine that already knows Limit.
    EXPECT_NE(header.find("ioEngine.AddConstant(\"Twice\", \"Integer\", \"Limit\")"), std::string::npos);
    // The table of IB binds IA's methods first.
    EXPECT_NE(header.find("&A::F"), std::string::npos);
    // Order matters here, not just presence: a derived interface begins with the slots of its
    // ancestor, so F has to come before G for a table of IB to be usable as one of IA.
    EXPECT_LT(header.find("&A::F"), header.find("&A::G"));
    // A second run with the same input must give identical text. Output that depended on addresses
    // or hash order would fail here.
    EXPECT_EQ(header, GenerateScriptBindings("use.pas", use, "Use", {{"base.pas", base, "Base"}}));
    // Without the import its names are unknown.
    try {
        GenerateScriptBindings("use.pas", use, "Use");
        // Reached when the generator accepts the unknown name. FAIL returns from the test, so the
        // checks in the handler run only on a real TScriptSyntaxError.
        FAIL() << "no error";
    } catch (const TScriptSyntaxError& error) {
        EXPECT_EQ(error.Pos.Row, 1);
        EXPECT_NE(error.Text.find("Limit"), std::string::npos) << error.Text;
    }
}

// --- The core API through the real host ------------------------------------------------------

class TCoreInstance final : public test::TNullInstanceData {
public:
    // A small host environment: the null instance answers the rest of the interface, and this
    // class adds a dispatcher, a factory and the root folder that the tests put their files in.
    explicit TCoreInstance(std::string iRoot) : fRoot(std::move(iRoot)) {}
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    std::string GetRootFolder() override { return fRoot; }

private:
    std::string fRoot;
    TMessageDispatcher fDispatcher;
    // Takes a pointer to the instance while that is still being constructed. As the last member it
    // is built after the root path and the dispatcher, and destroyed before them.
    TFactory fFactory{this};
};

std::string& Output()
{
    // A function-local static gives the plugin's captureless lambda and the fixture one shared
    // string without passing anything through the factory. It outlives a single test, hence the
    // clear in SetUp.
    static std::string output;
    return output;
}

// Gives scripts WriteLn (into Output()) and a function that answers native option sets.
class TTestOutputPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TTestOutputPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript&) override {}
    // Adds two functions, each as a native callback plus its Pascal heading. The heading fixes the
    // argument order that the callback reads by index, so Str(0) is S and Int(0) is Mask.
    void RegisterFunctions(IKorvandiScript& iScript) override
    {
        iScript.AddFunction([](TNativeArgs& a) { Output() += a.Str(0) + "\n"; }, "procedure WriteLn(const S: string);");
        iScript.AddFunction(
            [](TNativeArgs& a) {
                // Turns the integer into a native option set and then writes it as a script set,
                // so the test covers the conversion from native to script. The cast to uint32_t
                // keeps the bit pattern of a negative mask: not (1 shl 9) arrives as every bit
                // except bit 9.
                binding::Write<binding::SetOf<binding::Enum<EnumCount<TGlobalOption>>>>(TGlobalOptions::FromMask(uint32_t(a.Int(0))), a.Result(),
                                                                                         a.ResultType());
            },
            "function NativeGlobalOptions(Mask: Integer): TGlobalOptions;");
    }
    void Detach() override {}
};
const TClassInfo TTestOutputPlugin::ClassInfo = ScriptPluginClassInfo<TTestOutputPlugin>("TTestOutputPlugin");

// Shared setup for the script tests: a temporary root folder, an instance on top of it, and a Run
// method that turns a script into the text it produced.
class ScriptCoreApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        Output().clear();
        // Registration happens before a test can construct a host, so WriteLn is there for each
        // script. The output plugin goes through the same factory interface that
        // TNativeObjectsPlugin uses later.
        fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TTestOutputPlugin::ClassInfo.GetFactoryClass(), 0);
    }
    // The script's output, then the text of what it raised.
    std::string Run(const std::string& iText)
    {
        // A new host is built for each call, so no compiled code or variables carry over. Compile
        // errors and uncaught script exceptions are both caught here, which puts their message
        // after whatever was already written. The text is not cleared here: a test that calls Run
        // repeatedly has to clear Output itself.
        try {
            TKorvandiScript host(fInstance);
            host.SetScriptFilename("main.kvs");
            host.SetScript(iText);
            host.CompileOrRaise();
            host.ExecuteOrRaise();
        } catch (const std::exception& error) {
            Output() += error.what();
        }
        return Output();
    }
    std::string File(const std::string& iName) { return (std::filesystem::path(fRoot.Path()) / iName).string(); }
    // Declared before fInstance, whose initialiser reads the path. Destruction runs in reverse, so
    // this member also outlives the fixture's own reference to the instance.
    test::TTempFolder fRoot;
    TRef<TCoreInstance> fInstance = MakeRef<TCoreInstance>(fRoot.Path());
};

// Compares the whole list, so a missing, additional or reordered import fails. TTestOutputPlugin
// is registered as well but adds no import, which is why it leaves no trace here.
TEST_F(ScriptCoreApi, TheCorePluginAttachesTheImportsInOrder)
{
    // Constructing the host is enough to fill the import list; nothing is compiled or run.
    TKorvandiScript host(fInstance);
    std::vector<std::string> imports;
    for (const auto& import : host.GetImportPlugins())
        imports.push_back(import->GetName());
    EXPECT_EQ(imports, (std::vector<std::string>{"TPSDllPlugin", "TPSImport_Classes", "TPSImport_DateUtils", "TPSImport_XMLInterface",
                                                 "TPSImport_KorvandiTypes", "TPSImport_KorvandiInterfaces"}));
}

// Every script enumeration against its native one: the first and last value
// names with their native ordinals, and the count.
struct TEnumCase {
    // The strings go into the script text and the numbers come from the C++ enumeration, so a row
    // ties a script spelling to a native value.
    const char* Type;
    const char* First;
    int NativeFirst;
    const char* Last;
    int NativeLast;
    int NativeCount;
};
// The # operator turns the C++ identifiers into script names, so it works where both sides spell
// them alike. The count is taken as the last ordinal plus one, which holds for enumerations that
// start at zero and have no gaps.
#define KV_ENUM(T, FIRST, LAST) {#T, #FIRST, int(FIRST), #LAST, int(LAST), int(LAST) + 1}
// For enumerations whose native values need another spelling: the script says mfExtraPFL where C++
// says kfExtraPFL, and TSkipRetryAbort needs its scope in C++ but not in the script.
#define KV_ENUM_AS(T, FIRST, LAST, NFIRST, NLAST) {#T, #FIRST, int(NFIRST), #LAST, int(NLAST), int(NLAST) + 1}

// Rows with a single value, such as TEngineOption, name it as both first and last. Two
// enumerations may share a prefix, as picPlayable and picFile do, so the type name in the row is
// what tells them apart in the output.
const TEnumCase kEnums[] = {
    KV_ENUM(TPlayerState, psEmpty, psRegion),
    KV_ENUM(TPlaybackState, pbsNone, pbsError),
    KV_ENUM(TPlaylistItemState, pisNormal, pisHistory),
    KV_ENUM(TStartTimeType, sttStarted, sttSinceLastBreak),
    KV_ENUM(TCalculatedDurationType, cdtTotal, cdtUnderrun),
    KV_ENUM(TPlaylistItemType, pitUnknown, pitCustom4),
    KV_ENUM(TCuePositionType, ptCueIn, ptAnchor),
    KV_ENUM(TCuePositionCategory, cpcCueIn, cpcMisc),
    KV_ENUM(TPlaylistItemCapability, picPlayable, picPersistentCueData),
    KV_ENUM(TPlaylistItemOption, pioNoLogging, pioExpandVariables),
    KV_ENUM(TPlaylistItemFlag, pifCustomized, pifCustomized),
    KV_ENUM(TPlaylistItemStatusFlag, pisfInLinkChain, pisfRealtime),
    KV_ENUM(TPlaylistItemData, pidArtist, pidTiming),
    KV_ENUM(TDatabaseCapability, dcUpdateItem, dcReverseLookup),
    KV_ENUM(TDatabaseState, dsDisconnected, dsConnected),
    KV_ENUM(TEngineOption, eoDummy, eoDummy),
    KV_ENUM(TPlayerCommand, pcNone, pcPrevious),
    KV_ENUM(TPlayerControlOption, poAutoLoad, poResetHook),
    KV_ENUM(TPlaybackControlOption, plcoAllowAutomation, plcoLiveBacktiming),
    KV_ENUM(TCartwallControlOption, cwcoSaveWithDesktop, cwcoResetHook),
    KV_ENUM(TLogCategory, lcInfo, lcUnknown),
    KV_ENUM_AS(TKorvandiFeature, mfExtraPFL, mfSaveDefaultDesktop, kfExtraPFL, kfSaveDefaultDesktop),
    KV_ENUM(TFileImportOption, fioImportComment, fioFilenameAsExternalID),
    KV_ENUM(TFileImportTask, fitKMD, fitDatabaseLookup),
    KV_ENUM(TFileLocationType, fltLocal, fltDBServer),
    KV_ENUM(TGlobalOption, goStartNextEffectiveEnd, goFailsafeContainers),
    KV_ENUM(TRepositoryItem, riHookOpener, riHookCloser),
    KV_ENUM(TCuePositionChangedDetail, cdCPValue, cdCPAlternatives),
    KV_ENUM(TPlaylistItemCategory, picFile, picOther),
    KV_ENUM(TStandardActionList, salMenu, salPFLOff),
    KV_ENUM(TPlayerType, ptOrdinaryPlayer, ptErrorCheck),
    KV_ENUM(TFileManagementOption, fmoCacheNetworkFiles, fmoLockFiles),
    KV_ENUM(TAudioSourceOption, asoLogging, asoWorkActionLists),
    KV_ENUM(TAudioSourceCapability, ascCueable, ascCueMode),
    KV_ENUM(TAudioDeviceCapability, asdMultiRegion, asdMultiRegion),
    KV_ENUM(TFileTypeHandlerCapability, fthcReadDuration, fthcGetTagData),
    KV_ENUM(TSourceControlState, scsStopped, scsEOF),
    KV_ENUM(TSourceControlOption, scoAutoFadeOut, scoWorkActionLists),
    KV_ENUM(TRunMode, rmPlayout, rmDatabase),
    KV_ENUM(TTiming, timNormal, timExcluded),
    KV_ENUM(TAutoFillMethod, afmNone, afmSilence),
    KV_ENUM(TDefaultDirectory, ddAddDirectoryBrowser, ddSchedulerSaveList),
    KV_ENUM(TPeakAnalyzerState, pasUninitialized, pasError),
    KV_ENUM_AS(TSkipRetryAbort, srtSkip, srtAbort, TSkipRetryAbort::srtSkip, TSkipRetryAbort::srtAbort),
};

TEST_F(ScriptCoreApi, EveryEnumerationHasTheNativeOrdinalsAndCount)
{
    std::string script = "begin\n";
    std::string expected;
    for (const TEnumCase& c : kEnums) {
        // Writes one line per row with three numbers: the ordinals of the first and last names,
        // then High plus one. High catches what the two names miss, because a value appended in
        // the script after the listed last one changes the count but not the ordinals.
        script += std::string("  WriteLn('") + c.Type + " ' + IntToStr(Ord(" + c.First + ")) + ' ' + IntToStr(Ord(" + c.Last +
                  ")) + ' ' + IntToStr(Ord(High(" + c.Type + ")) + 1));\n";
        expected += std::string(c.Type) + " " + std::to_string(c.NativeFirst) + " " + std::to_string(c.NativeLast) + " " +
                    std::to_string(c.NativeCount) + "\n";
    }
    EXPECT_EQ(Run(script + "end."), expected);
    // The number guards the table itself: adding or dropping a row has to be matched here.
    EXPECT_EQ(std::size(kEnums), 44u); // every enumeration the script API declares
}

// Where the native enumeration has name texts, every script value name is the
// prefix and the native name: no value is missing or out of order.
TEST_F(ScriptCoreApi, ValueNamesFollowTheNativeOrder)
{
    // Pairs the script prefix with the native table of names. Info is a reference, so the table
    // behind it has to last as long as the array.
    struct TNamed {
        const char* Prefix;
        const TEnumTypeInfo& Info;
    };
    const TNamed named[] = {
        {"ps", EnumTypeInfo(TPlayerState{})},         {"pbs", EnumTypeInfo(TPlaybackState{})},
        {"pc", EnumTypeInfo(TPlayerCommand{})},       {"po", EnumTypeInfo(TPlayerControlOption{})},
        {"plco", EnumTypeInfo(TPlaybackControlOption{})}, {"cwco", EnumTypeInfo(TCartwallControlOption{})},
        {"go", EnumTypeInfo(TGlobalOption{})},        {"fio", EnumTypeInfo(TFileImportOption{})},
        {"lc", EnumTypeInfo(TLogCategory{})},         {"pio", EnumTypeInfo(TPlaylistItemOption{})},
    };
    std::string script = "begin\n", expected;
    // The position in the native table is the expected ordinal. With prefix "ps", a native name
    // "Empty" at position 0 becomes Ord(psEmpty) and must print 0. A name the script does not know
    // stops compilation, and the error text then replaces the expected numbers.
    for (const TNamed& n : named)
        for (size_t i = 0; i < n.Info.Values.size(); ++i) {
            script += std::string("  WriteLn(IntToStr(Ord(") + n.Prefix + n.Info.Values[i].Name + ")));\n";
            expected += std::to_string(i) + "\n";
        }
    EXPECT_EQ(Run(script + "end."), expected);
}

// Covers the conversion of option sets, bit constants, text constants and set literals in one
// script. The mask 1 shl 9 must contain goDebugMode, and its complement must drop that option
// while still containing goFailsafeContainers, which shows that members above bit 9 survive.
TEST_F(ScriptCoreApi, SetsConstantsAndChangeBits)
{
    // The region set takes both ends of its range along with 7. Since MAX_REGION prints as 255,
    // the set type has to have room for 256 members, and testing 8 shows that a neighbour of a
    // member is not included.
    const std::string script = R"(
var o: TGlobalOptions; r: TRegions;
begin
  o := NativeGlobalOptions(1 shl 9);
  if goDebugMode in o then WriteLn('debug') else WriteLn('no debug');
  o := NativeGlobalOptions(not (1 shl 9));
  if goDebugMode in o then WriteLn('debug') else WriteLn('no debug');
  if goFailsafeContainers in o then WriteLn('failsafe');
  if (cdDBConnectionDetails and cdCORestartCritical) <> 0 then WriteLn('restart critical');
  WriteLn(IntToStr(PEAKDATA_LENGTH) + ' ' + IntToStr(MIN_DB) + ' ' + IntToStr(ntCustom) + ' ' + IntToStr(MAX_REGION));
  WriteLn(ccMain + ' ' + ccPreferences);
  if AllPlaylistItemChangedDetails = $FFFFFFFF then WriteLn('all bits');
  if cdForceUpdate = $8000000 then WriteLn('force');
  if not (mfDirectoryContextMenu in DefaultFeatures) and (mfSaveDefaultDesktop in DefaultFeatures) then WriteLn('features');
  if DefaultEngineOptions = [] then WriteLn('no engine options');
  r := [MIN_REGION, 7, MAX_REGION];
  if (7 in r) and not (8 in r) then WriteLn('regions');
end.)";
    // Each condition writes a line only when it holds, so a false one leaves a gap in this text.
    // The line "Korvandi preferences" is the values of ccMain and ccPreferences joined by a space.
    EXPECT_EQ(Run(script), "debug\nno debug\nfailsafe\nrestart critical\n4096 -999 128 255\nKorvandi preferences\nall bits\nforce\n"
                           "features\nno engine options\nregions\n");
}

// Spells each default set as a row of ones and zeros, lowest ordinal first, and builds the same
// row in C++. Low to High in the script and EnumCount in C++ have to cover the same number of
// members, otherwise the rows differ in length.
TEST_F(ScriptCoreApi, NativeDefaultSetsMatchTheScriptConstants)
{
    // The script constants with a native counterpart hold the same members.
    const std::string script = R"(
var i: TPlaybackControlOption; p: TPlayerControlOption; f: TFileImportOption; c: TCartwallControlOption; s: string;
begin
  for i := Low(TPlaybackControlOption) to High(TPlaybackControlOption) do
    if i in DefaultPlaybackControlOptions then s := s + '1' else s := s + '0';
  WriteLn(s); s := '';
  for p := Low(TPlayerControlOption) to High(TPlayerControlOption) do
    if p in DefaultPlayerControlOptions then s := s + '1' else s := s + '0';
  WriteLn(s); s := '';
  for f := Low(TFileImportOption) to High(TFileImportOption) do
    if f in DefaultFileImportOptions then s := s + '1' else s := s + '0';
  WriteLn(s); s := '';
  for c := Low(TCartwallControlOption) to High(TCartwallControlOption) do
    if c in DefaultCartwallControlOptions then s := s + '1' else s := s + '0';
  WriteLn(s);
end.)";
    auto bits = [](auto iSet, int iCount) {
        std::string s;
        for (int i = 0; i < iCount; ++i)
            s += iSet.Contains(decltype(iSet.First())(i)) ? '1' : '0';
        return s;
    };
    (void)bits;
    // Writes bit i of the mask as character i, so the lowest bit stands leftmost, the reverse of
    // how a binary number is written. For 0x3CD the first ten characters are 1011001111, with bits
    // 0, 2, 3, 6, 7, 8 and 9 set.
    auto mask = [](uint64_t iMask, int iCount) {
        std::string s;
        for (int i = 0; i < iCount; ++i)
            s += (iMask >> i) & 1 ? '1' : '0';
        return s;
    };
    // Two expectations come from native sets through Mask, and the playback and file import ones
    // are given as plain numbers. 7043 has bits 0, 1, 7, 8, 9, 11 and 12 set, so its row starts
    // with 1100000111011.
    EXPECT_EQ(Run(script), mask(0x3CD, EnumCount<TPlaybackControlOption>) + "\n" +
                               mask(TPlayerControlOptions{poAutoLoad, poAutoUnloadSTOP, poAutoUnloadEOF, poAutoStopOnEOF, poAutoReleasePause,
                                                          poUseInAutomation, poHistoryOnClose, poLogging, poIndependentPFLEndMon}
                                        .Mask(),
                                    EnumCount<TPlayerControlOption>) +
                               "\n" + mask(7043, EnumCount<TFileImportOption>) + "\n" +
                               mask(TCartwallControlOptions{cwcoSaveWithTemplate, cwcoKeepOpen, cwcoLogging}.Mask(), EnumCount<TCartwallControlOption>) +
                               "\n");
}

// --- Class library -------------------------------------------------------------------------

TEST_F(ScriptCoreApi, StringListsBehaveAsScriptsExpect)
{
    // Traces to follow: after the insert the list is first, b, a, name=value, so IndexOf('A') is 2
    // and ignores case. Setting a value to the empty text removes its line, which leaves b,a after
    // the delete. In the sorted list the second apple is dropped as a duplicate that differs in
    // case alone, so fig sits at index 1.
    const std::string script = R"(
var l, m: TStringList; s: TStrings; i: Integer;
begin
  l := TStringList.Create;
  l.Add('b'); l.Add('a'); l.Add('name=value'); l.Insert(0, 'first');
  WriteLn(IntToStr(l.GetCount) + ' ' + l.Get(0) + ' ' + l.GetValue('NAME') + ' ' + IntToStr(l.IndexOf('A')));
  l.SetValue('name', ''); l.Delete(0);
  WriteLn(l.GetCommaText);
  l.SetCommaText('"x y",z,"q""uote",,last');
  WriteLn(IntToStr(l.GetCount) + '|' + l.Get(0) + '|' + l.Get(2) + '|' + l.Get(3) + '|');
  l.SetText('one'#13#10'two'#10'three'#13);
  WriteLn(IntToStr(l.GetCount) + ' ' + l.Get(2));
  m := TStringList.Create; m.SetSorted(True);
  m.Add('pear'); m.Add('Apple'); m.Add('apple'); m.Add('fig');
  if m.Find('FIG', i) then WriteLn('found ' + IntToStr(i));
  s := m; WriteLn(s.GetCommaText);
  l.Assign(m); l.Free;
  WriteLn(l.GetText);
  try l.Get(5); except on E: Exception do WriteLn(E.Message); end;
end.)";
    std::string output = Run(script);
    // The comma text gives five entries because the empty one between two commas counts. The three
    // lines end in CR LF, LF and CR, and the last break adds no fourth line. GetText ends with a
    // line break and WriteLn adds another, hence the blank line. The list still answers after
    // Free, and the bad index raises an exception the script can catch.
    EXPECT_EQ(output, "4 first value 2\nb,a\n5|x y|q\"uote||\n3 three\nfound 1\nApple,fig,pear\nApple\nfig\npear\n\nList index out of bounds (5)\n");
}

TEST_F(ScriptCoreApi, StreamsReadWriteSeekAndFiles)
{
    // The path is pasted into a Pascal string between single quotes, so it must not contain a
    // single quote itself.
    std::string name = File("data.bin");
    // The position decides most results: Seek(-5, soEnd) goes to 6 of 11, so a read of 100 returns
    // just "world". SaveToFile writes all 11 bytes although the position is 5. Setting f to nil
    // releases the file stream before the same file is loaded again. ReadBuffer demands the full
    // count and raises when 6 bytes are left, where Read simply returns fewer.
    const std::string script = R"(
var m, c: TMemoryStream; f: TFileStream; s: string;
begin
  m := TMemoryStream.Create;
  m.WriteBuffer('hello world', 11);
  WriteLn(IntToStr(m.GetSize) + ' ' + IntToStr(m.GetPosition));
  m.Seek(-5, soEnd); m.Read(s, 100); WriteLn(s);
  m.SetPosition(0); m.ReadBuffer(s, 5); WriteLn(s);
  m.SaveToFile(')" + name + R"(');
  f := TFileStream.Create(')" + name + R"(', fmOpenReadWrite);
  f.Seek(0, soEnd); f.Write('!', 1); f := nil;
  c := TMemoryStream.Create; c.LoadFromFile(')" + name + R"(');
  c.Read(s, 100); WriteLn(s + ' ' + IntToStr(c.GetSize));
  c.SetSize(4); c.SetPosition(0); c.Read(s, 100); WriteLn(s);
  try m.ReadBuffer(s, 100); except on E: Exception do WriteLn(E.Message); end;
  try TFileStream.Create(')" + File("missing/none.bin") + R"(', fmOpenRead); except WriteLn('cannot open'); end;
end.)";
    EXPECT_EQ(Run(script), "11 11\nworld\nhello\nhello world! 12\nhell\nStream read error\ncannot open\n");
}

// --- XML DOM ------------------------------------------------------------------------------

TEST_F(ScriptCoreApi, ScriptsBuildQueryAndSaveDocuments)
{
    // The script saves to this file, loads it into a second document, and the test afterwards
    // reads it a third time without the DOM.
    std::string name = File("out.xml");
    // XPath positions start at 1 while GetItem starts at 0: item[3] is the element with id 3, and
    // GetItem(0) of the nodes with id above 1 is the one with id 2. A removed node keeps its text
    // but loses its parent. The root then has three children, because the comment counts as one.
    const std::string script = R"(
var d, e: IXMLDocument; root, item: IXMLElement; list: IXMLNodeList; n: IXMLNode; i: Integer; a: IXMLAttr;
begin
  d := CreateXMLDoc;
  root := d.CreateElement('playlist');
  d.AppendChild(root);
  for i := 1 to 3 do begin
    item := d.CreateElement('item');
    item.SetAttribute('id', IntToStr(i));
    item.AppendChild(d.CreateTextNode('Title ' + IntToStr(i)));
    root.AppendChild(item);
  end;
  root.AppendChild(d.CreateComment('end'));
  WriteLn(d.GetDocumentElement.GetXML);
  list := d.SelectNodes('//item[@id>1]');
  WriteLn(IntToStr(list.GetLength) + ' ' + list.GetItem(0).GetText);
  n := (d.SelectSingleNode('/playlist/item[3]') as IXMLElement).GetAttributeNode('id');
  WriteLn(n.GetNodeName + '=' + n.GetNodeValue + ' ' + IntToStr(n.GetNodeType));
  n := root.GetFirstChild;
  root.RemoveChild(n);
  WriteLn(IntToStr(root.GetChildNodes.GetLength) + ' ' + n.GetText + ' parent nil: ' + BoolToStr(n.GetParentNode = nil, True));
  a := d.CreateAttribute('kind'); a.SetValue('music');
  root.SetAttributeNode(a);
  WriteLn(root.GetAttribute('kind') + ' ' + IntToStr(root.GetAttributes.GetLength));
  d.Save(')" + name + R"(', ofIndent);
  e := CreateXMLDoc;
  if e.Load(')" + name + R"(') then WriteLn(e.GetDocumentElement.GetTagName + ' ' + IntToStr(e.GetElementsByTagName('item').GetLength));
  if not e.LoadXML('<a>'#10'<b></a>') then
    WriteLn(IntToStr(e.GetParseError.GetLine) + ' ' + IntToStr(e.GetParseError.GetLinePos) + ' ' + e.GetParseError.GetReason + ' [' +
      e.GetParseError.GetSrcText + '] ' + IntToStr(e.GetParseError.GetFilePos));
  // A failed load leaves an empty document.
  if e.GetDocumentElement = nil then WriteLn('empty');
end.)";
    // The parse error has a line and column that start at 1 and a file position that starts at 0.
    // In the bad document the second line starts at offset 4, and the a of the closing tag is its
    // sixth character, so the numbers are 2, 6 and 9.
    EXPECT_EQ(Run(script), "<playlist><item id=\"1\">Title 1</item><item id=\"2\">Title 2</item><item id=\"3\">Title 3</item><!--end--></playlist>\n"
                           "2 Title 2\nid=3 2\n3 Title 1 parent nil: True\nmusic 1\nplaylist 2\n"
                           "2 6 Start-end tags mismatch [<b></a>] 9\nempty\n");
    std::ifstream file(name);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Checks the exact text on disk: the declaration, two spaces per level, no indentation inside
    // elements that hold text, and the attribute that was added after the tree was built.
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<playlist kind=\"music\">\n  <item id=\"2\">Title 2</item>\n  <item id=\"3\">Title 3</item>\n"
                    "  <!--end-->\n</playlist>\n");
}

// Three byte forms must reach the script as the same kind of text. A declared encoding is
// followed, undeclared bytes that are not valid UTF-8 are read as Windows-1252, where 0x80 is the
// euro sign, and a byte order mark selects big-endian UTF-16. That last literal needs its length
// of 30, two bytes of mark and 14 characters of two bytes, because it contains zero bytes.
TEST_F(ScriptCoreApi, DocumentsFromStreamsAreDecodedAsDocumentFilesAre)
{
    // A declared Latin-1 document, bytes that are not UTF-8 without a declaration, UTF-16 with its mark.
    const std::pair<const char*, std::string> files[] = {
        {"latin1.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a t=\"x\">Gr\xFC\xDF" "e</a>"},
        {"cp1252.xml", "<a t=\"\xE9t\xE9\">\x80</a>"},
        {"utf16.xml", std::string("\xFE\xFF\0<\0a\0 \0t\0=\0\"\0x\0\"\0>\0\xFC\0<\0/\0a\0>", 30)},
    };
    std::string script = "var m: TMemoryStream; d: IXMLDocument;\nbegin\n";
    for (const auto& [name, bytes] : files) {
        // Binary mode keeps the bytes as given. The stream is a temporary, so the file is written
        // and closed at the end of this statement, before the script opens it.
        std::ofstream(File(name), std::ios::binary) << bytes;
        script += "  m := TMemoryStream.Create; m.LoadFromFile('" + File(name) + "'); d := CreateXMLDoc;\n"
                  "  if d.LoadFromStream(m) then WriteLn(d.GetDocumentElement.GetText + ' ' + "
                  "d.GetDocumentElement.GetAttribute('t')) else WriteLn(d.GetParseError.GetReason);\n";
    }
    // The expected text is UTF-8 whatever the source encoding was. The literal is split before the
    // e because a hex escape takes in all hex digits that follow it.
    EXPECT_EQ(Run(script + "end."), "Gr\xC3\xBC\xC3\x9F" "e x\n\xE2\x82\xAC \xC3\xA9t\xC3\xA9\n\xC3\xBC x\n");
}

// Length and the character data methods must count in the same unit. The text has six letters and
// spaces of one unit each plus a note symbol outside the basic plane, which takes a surrogate
// pair, so both report 8.
TEST_F(ScriptCoreApi, TextsAreUtf16AndCharacterDataCountsCodeUnits)
{
    const std::string script = R"(
var d: IXMLDocument; t: IXMLText; w: WideString;
begin
  d := CreateXMLDoc;
  d.LoadXML('<a>Grüße 🎵</a>');
  t := d.GetDocumentElement.GetFirstChild as IXMLText;
  w := t.GetData;
  WriteLn(IntToStr(Length(w)) + ' ' + IntToStr(t.GetLength));
  t.DeleteData(0, 2); t.InsertData(0, 'Bl');
  WriteLn(d.GetDocumentElement.GetXML);
  t.SplitText(2);
  WriteLn(IntToStr(d.GetDocumentElement.GetChildNodes.GetLength) + ' ' + d.GetDocumentElement.GetLastChild.GetNodeValue);
  try t.SubstringData(50, 1); except on E: Exception do WriteLn(E.Message); end;
end.)";
    // Replacing the first two units turns Gr into Bl without touching the rest. SplitText(2)
    // leaves Bl in the original node and moves the remainder, surrogate pair intact, to a new
    // sibling. Offset 50 is then far beyond the two units left, which gives the last message.
    EXPECT_EQ(Run(script), "8 8\n<a>Blüße 🎵</a>\n2 üße 🎵\nIndex or size is negative or greater than the allowed value\n");
}

// Checks Base64 first through the script functions on a child element and then through the C++
// functions directly. SetNodeTextBinary creates the missing child element and returns it, which
// lets the script spoil its text afterwards.
TEST_F(ScriptCoreApi, BinaryTextsRoundTripThroughBase64)
{
    const std::string script = R"(
var d: IXMLDocument; root: IXMLElement; m, back: TMemoryStream; s: string; n: IXMLNode;
begin
  d := CreateXMLDoc; root := d.CreateElement('r'); d.AppendChild(root);
  m := TMemoryStream.Create; m.WriteBuffer('abcd', 4);
  n := SetNodeTextBinary(root, 'data', m);
  WriteLn(n.GetText + ' ' + root.GetXML);
  back := TMemoryStream.Create;
  if GetNodeTextBinary(root, 'data', back) then begin back.SetPosition(0); back.Read(s, 10); WriteLn(s); end;
  n.SetText('not*base64');
  if not GetNodeTextBinary(root, 'data', back) then WriteLn('refused ' + IntToStr(back.GetSize));
  if not GetNodeTextBinary(root, 'missing', back) then WriteLn('missing');
end.)";
    // The refused text leaves the stream at its former 4 bytes, so a failed decode does not clear
    // or partly overwrite the target. A missing child also answers False instead of raising.
    EXPECT_EQ(Run(script), "YWJjZA== <r><data>YWJjZA==</data></r>\nabcd\nrefused 4\nmissing\n");
    struct TCase {
        std::string Bytes, Text;
    };
    // Inputs of length 0, 1, 2 and 3 cover each padding form. The last case has a zero byte, hence
    // the explicit length, and uses the slash of the alphabet: ff 00 10 splits into the six-bit
    // values 63, 48, 0 and 16, which read /wAQ.
    for (const TCase& c : {TCase{"", ""}, TCase{"a", "YQ=="}, TCase{"ab", "YWI="}, TCase{"abc", "YWJj"}, TCase{std::string("\xff\x00\x10", 3), "/wAQ"}}) {
        EXPECT_EQ(EncodeBase64(c.Bytes), c.Text);
        std::string back;
        EXPECT_TRUE(DecodeBase64Strict(c.Text, back));
        EXPECT_EQ(back, c.Bytes);
    }
    // Strict decoding must refuse the whole text and leave the output argument alone. The bad
    // inputs have a wrong length, too much padding, data after padding, a character outside the
    // alphabet and padding at the start.
    std::string ignored = "kept";
    for (const char* bad : {"YQ=", "Y===", "YQ==YQ==", "a$==", "=YQ="})
        EXPECT_FALSE(DecodeBase64Strict(bad, ignored)) << bad;
    EXPECT_EQ(ignored, "kept");
}

TEST_F(ScriptCoreApi, DomCallsOnNodesTheDocumentDidNotMakeAreScriptErrors)
{
    // Each case runs on its own and must end in a script exception, never a crash.
    struct TCase {
        // One Pascal expression, placed inside a try block that already has the documents d and
        // other and the element root. It must not contain a try or end a block of its own.
        const char* Statement;
        const char* Message;
    };
    // Covers nil arguments, nodes from another document, cycles, wrong parents, bad names and bad
    // XPath. In the fourth case AppendChild returns the new child, so the second call tries to put
    // root below its own child and close a loop.
    const TCase cases[] = {
        {"d.AppendChild(nil)", "The node is nil: AppendChild"},
        {"d.AppendChild(other.CreateElement('x'))", "The node belongs to another document: AppendChild"},
        {"root.AppendChild(root)", "A node cannot be inserted into itself"},
        {"root.AppendChild(d.CreateElement('c')).AppendChild(root)", "The node cannot be inserted here"},
        {"root.RemoveChild(other.GetDocumentElement)", "The node belongs to another document: RemoveChild"},
        {"root.RemoveChild(d.CreateElement('y'))", "The node is not a child of this node"},
        {"d.CreateTextNode('t').AppendChild(d.CreateElement('x'))", "The node cannot be inserted here"},
        {"root.InsertBefore(d.CreateElement('y'), other.GetDocumentElement)", "The node belongs to another document: InsertBefore"},
        {"d.CreateElement('1bad')", "Invalid element name '1bad'"},
        {"SetNodeTextBinary(nil, 'x', TMemoryStream.Create)", "The node is nil"},
        {"GetNodeTextBinary(root, 'x', nil)", "The stream is nil"},
        {"d.SelectNodes('//[')", "XPath error in \"//[\""},
        {"root.GetChildNodes.GetItem(3)", "List index out of bounds (3)"},
        {"d.LoadFromStream(nil)", "The stream is nil"},
    };
    for (const TCase& c : cases) {
        // Run appends to the shared text, so without this clear each case would be compared with
        // the output of the first.
        Output().clear();
        std::string script = std::string("var d, other: IXMLDocument; root: IXMLElement;\nbegin\n  d := CreateXMLDoc; other := CreateXMLDoc;\n"
                                         "  other.LoadXML('<o/>'); root := d.CreateElement('root'); d.AppendChild(root);\n"
                                         "  try ") +
                             c.Statement + "; WriteLn('no error'); except on E: Exception do WriteLn(E.Message); end;\nend.";
        std::string output = Run(script);
        // Compares the beginning of the output, which allows for detail after the fixed part, as
        // in the XPath message. A statement that raises nothing prints "no error" and fails, and
        // so does one that does not compile, since its error text differs.
        EXPECT_EQ(output.substr(0, std::string(c.Message).size()), c.Message) << c.Statement << ": " << output;
    }
}

// Two lifetimes are at stake. A node taken from the old tree stays readable after LoadXML replaces
// that tree, but counts as foreign to the new one. A detached node keeps its document alive: after
// d is set to nil, child can still reach the z element through its owner document.
TEST_F(ScriptCoreApi, NodesStayValidAfterTheyLeaveTheTreeOrTheDocumentReloads)
{
    const std::string script = R"(
var d: IXMLDocument; kept, child: IXMLNode;
begin
  d := CreateXMLDoc;
  d.LoadXML('<a><b>one</b><c/></a>');
  kept := d.GetDocumentElement.GetFirstChild;
  d.LoadXML('<z/>');
  WriteLn(kept.GetXML + ' ' + d.GetXML);
  try d.GetDocumentElement.AppendChild(kept); except on E: Exception do WriteLn(E.Message); end;
  child := d.CreateElement('late');
  d.GetDocumentElement.AppendChild(child);
  d.GetDocumentElement.RemoveChild(child);
  d := nil;
  WriteLn(child.GetXML + ' ' + child.GetOwnerDocument.GetDocumentElement.GetTagName);
end.)";
    EXPECT_EQ(Run(script), "<b>one</b> <z/>\nThe node belongs to another document\n<late/> z\n");
}

// --- Native objects behind the core interfaces ------------------------------------------------

class TCaptionedObject final : public TConfigObject {
public:
    static const TClassInfo ClassInfo;
    explicit TCaptionedObject(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}

protected:
    // Scripts see this text through GetCaption, so "captioned" in a result shows that the call
    // went through the config object into this override.
    std::string DoGetCaption() override { return "captioned"; }
};
const TClassInfo TCaptionedObject::ClassInfo = TClassInfo::Of<TCaptionedObject>("TCaptionedObject").Description("Captioned object");

// An item with one field, "Title", kept as an attribute of its element.
class TTitledItem final : public TPersistentListItem {
public:
    static const TClassInfo ClassInfo;
    explicit TTitledItem(const TCreateArgs& iArgs) : TPersistentListItem(iArgs) {}
    // The default makes new items recognisable in saved XML, and makes two new items equal in
    // content, which the list test relies on to tell position from content.
    std::string Title = "first";

protected:
    // Reads the attribute from whatever element it is given and does not look at the element name.
    // A later test passes an element named x and expects no error.
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override { Title = GetElementAttribute(iXML, "Title"); }
    // Creates the element through the document it is given, because a tree refuses nodes of
    // another document. The element is returned unattached, and the caller decides where it goes.
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override
    {
        TRef<IXMLElement> element = iDocument->CreateElement("Item");
        element->SetAttribute("Title", Title);
        return element;
    }
};
const TClassInfo TTitledItem::ClassInfo = TClassInfo::Of<TTitledItem>("TTitledItem");

class TTitledList final : public TPersistentList {
public:
    static const TClassInfo ClassInfo;
    explicit TTitledList(const TCreateArgs& iArgs) : TPersistentList(iArgs) {}
    // Scripts read this GUID through GetItemGUID and compare its first part.
    TGUID GetItemGUID() override { return IPersistentListItem::IID; }
    // Becomes the name of the element around the items, so saved lists are found under
    // /Items/Item.
    std::string GetXMLNodeName() override { return "Items"; }
    TGUID GetGUID() override { return IPersistentList::IID; }
};
const TClassInfo TTitledList::ClassInfo = TClassInfo::Of<TTitledList>("TTitledList");

// Code with two interfaces that share no ancestor but IInterface.
class TCountingRunnable final : public TInterfacedObject, public IRunnable, public IDebugObject {
public:
    // The count is raised through IRunnable and read through IDebugObject. That makes it visible
    // whether both interfaces lead to the same object.
    void Run() override { ++fRuns; }
    std::string GetObjectInfo() override { return "ran " + std::to_string(fRuns); }

private:
    int fRuns = 0;
};

// Hands scripts native objects of the system by name.
class TNativeObjectsPlugin final : public TBaseScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TNativeObjectsPlugin(const TCreateArgs& iArgs) : TBaseScriptPlugin(iArgs) {}
    void AddImportPlugins(IKorvandiScript&) override {}
    void RegisterFunctions(IKorvandiScript& iScript) override
    {
        // The lambda holds its own counted reference, so the instance stays alive for as long as
        // the registered function does.
        TRef<IInstanceData> instance = GetInstance();
        iScript.AddFunction(
            [instance](TNativeArgs& a) {
                // The kind picks one native class, and each if sets object at most once. A kind
                // that is not listed leaves it null.
                std::string kind = a.Str(0);
                TRef<IInterface> object;
                // Four values of different types plus sender 42: an integer, a text, a fraction
                // and a null, so indexes 0 to 3 are valid and 4 is the first bad one.
                if (kind == "message")
                    object = TBaseMessage::CreateWithData("HELLO", {TVariant(int64_t(7)), TVariant("text"), TVariant(2.5), TVariant::Null()}, 42);
                else if (kind == "strings")
                    object = TStringsAdapter::CreateEmpty();
                else if (kind == "config")
                    object = CreateObject<TCaptionedObject>(instance);
                else if (kind == "mutex")
                    object = MakeRef<TMutex>();
                else if (kind == "progress")
                    object = TDummyProgressIndicator::Create();
                else if (kind == "item")
                    object = CreateObject<TTitledItem>(instance);
                else if (kind == "list")
                    object = CreateObject<TTitledList>(instance);
                else if (kind == "configuration")
                    object = MakeRef<TIniFileConfiguration>(instance->GetRootFolder());
                else if (kind == "modules") {
                    // Filled through a typed reference, because the plain IInterface reference has
                    // no Add.
                    auto modules = MakeRef<TModuleList>();
                    modules->Add(CreateObject<TEventsModule>(instance));
                    object = modules;
                } else if (kind == "log") {
                    auto entries = CreateObject<TLogEntryList>(instance);
                    // One warning and one error, so that counting by category gives a different
                    // result from counting all entries. Times ending in .5 and .75 are exact in
                    // binary and print without rounding.
                    entries->Add(TLogEntry::Create(45000.5, lcWarning, "Tester", "Watch out"));
                    entries->Add(TLogEntry::Create(45000.75, lcError, "Tester", "Broken"));
                    object = entries;
                } else if (kind == "clients") {
                    auto clients = MakeRef<TClientList>();
                    // The list starts with one member. The script adds the second, so index 1 is
                    // the script's own.
                    clients->AddStrong(TStringsAdapter::CreateEmpty());
                    object = clients;
                } else if (kind == "runnable")
                    object = MakeRef<TCountingRunnable>();
                else if (kind == "class")
                    object = TCaptionedObject::ClassInfo.GetFactoryClass();
                // Wraps the native object for scripts and returns it as plain IUnknown. The caller
                // has to cast with as, and that cast is what the tests below are about.
                binding::Write<binding::Interface>(ScriptObjectOf(object), a.Result(), a.ResultType());
            },
            "function NativeObject(const Kind: string): IUnknown;");
    }
    void Detach() override {}
};
const TClassInfo TNativeObjectsPlugin::ClassInfo = ScriptPluginClassInfo<TNativeObjectsPlugin>("TNativeObjectsPlugin");

// Every script call goes through the interface's table, which the first cast
// checks slot by slot against the declaration; the last method of each
// interface reaches the native method of that slot.
TEST_F(ScriptCoreApi, NativeObjectsAnswerTheirInterfacesInSlotOrder)
{
    // SetUp registers just the output plugin, so a test that calls NativeObject adds this
    // registration, and it must do so before Run builds the host.
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    // Beyond plain calls, the script mixes conversions. The strings are added out of order and
    // sorted afterwards, so c lands at index 2 and its data value 9 is read there. IConfigObject
    // is assigned to IUpdateObject without a cast, native errors are caught as script exceptions,
    // and an instance made through the factory class answers like any other.
    const std::string script = R"(
var m: IBaseMessage; s, c: IStrings; o: IConfigObject; u: IUpdateObject; x: IMutex; p: IProgressIndicator; f: IFactoryClass;
    v: Variant; i: Integer;
begin
  m := NativeObject('message') as IBaseMessage;
  WriteLn(m.GetMessageType + ' ' + IntToStr(m.GetSender) + ' ' + IntToStr(m.GetDataCount) + ' ' + VarToStr(m.GetData(1)) + ' ' +
    FloatToStr(m.GetData(2)) + ' ' + BoolToStr(VarIsNull(m.GetData(3)), True) + ' ' + BoolToStr(m.GetCreated > 0, True));
  try v := m.GetData(4); except on E: Exception do WriteLn(E.Message); end;
  s := NativeObject('strings') as IStrings;
  s.Add('b=2'); s.Add('a=1'); s.SetSorted(True); s.AddObject('c', 9);
  c := s.Clone;
  WriteLn(c.GetCommaText + ' ' + s.GetValue('a') + ' ' + IntToStr(s.GetData(2)));
  if s.BeginWrite then s.EndWrite;
  try s.GetItem(10); except on E: Exception do WriteLn('caught: ' + E.Message); end;
  o := NativeObject('config') as IConfigObject;
  u := o;
  WriteLn(o.GetCaption + ' ' + u.GetObjectClassID + ' ' + IntToStr(u.GetUpdateState) + ' ' + BoolToStr(u.GetObjectID > 0, True));
  x := NativeObject('mutex') as IMutex;
  if x.BeginWrite then x.EndWrite;
  u.SetSharedLock(x);
  p := NativeObject('progress') as IProgressIndicator;
  if p.SkipRetryAbort('?') = srtSkip then WriteLn('skip ' + BoolToStr(p.CreateSubIndicator.WasCanceled, True));
  f := NativeObject('class') as IFactoryClass;
  WriteLn(f.GetClassID + ' ' + f.GetClassDescription + ' ' + (f.CreateInstance(nil) as IConfigObject).GetCaption);
  try (NativeObject('strings') as IConfigObject).GetCaption; except on E: Exception do WriteLn(E.ClassName + ': ' + E.Message); end;
end.)";
    // The two index errors come from native code and the last line from a refused cast. Each
    // appears as a normal line because the script handles it and goes on.
    EXPECT_EQ(Run(script), "HELLO 42 4 text 2.5 True True\nMessage data index out of bounds (4)\na=1,b=2,c 1 9\n"
                           "caught: List index out of bounds (10)\ncaptioned TCaptionedObject 0 True\nskip False\n"
                           "TCaptionedObject Captioned object captioned\nEIntfCastError: Interface not supported\n");
}

// Each interface with a native table, cast from an object that supports it:
// the cast checks the table against the declaration slot by slot.
TEST_F(ScriptCoreApi, EveryNativeTableMatchesItsDeclaration)
{
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    // One object may appear several times with different interfaces, since each interface has a
    // table of its own: config stands for three and list for four. A new native table needs a pair
    // here and a kind that supports it.
    const std::pair<const char*, const char*> cases[] = {
        {"message", "IBaseMessage"},     {"class", "IFactoryClass"},       {"progress", "IProgressIndicator"},
        {"config", "IObservable"},       {"mutex", "IMutex"},              {"config", "IUpdateObject"},
        {"config", "IConfigObject"},     {"item", "IPersistentListItem"},  {"list", "IBaseList"},
        {"list", "IObservableList"},     {"list", "IFactoryObjectList"},   {"list", "IPersistentList"},
        {"strings", "IStrings"},         {"configuration", "IConfiguration"}, {"modules", "IModuleList"},
        {"log", "ILogEntryList"},        {"clients", "IClientList"},
    };
    std::string script = "var u: IUnknown;\nbegin\n", expected;
    for (const auto& [kind, interface] : cases) {
        // The cast does the checking; the name is printed just to show it went through. A cast
        // that fails raises and ends the script, so the output stops before the failing interface
        // and shows the error text instead.
        script += std::string("  u := NativeObject('") + kind + "') as " + interface + "; if u <> nil then WriteLn('" + interface + "');\n";
        expected += std::string(interface) + "\n";
    }
    EXPECT_EQ(Run(script + "end."), expected);
}

// A script object answers every core interface its native object has, not
// only the first of a fixed order, and still refuses the ones it lacks.
TEST_F(ScriptCoreApi, AnObjectAnswersEachOfItsUnrelatedInterfaces)
{
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    // Run is called twice through IRunnable and the count is read through IDebugObject. "ran 2"
    // proves that the cast leads back to the same object and not to a copy. The cast to IStrings
    // covers the refusal.
    const std::string script = R"(
var r: IRunnable; o: IConfigObject;
begin
  r := NativeObject('runnable') as IRunnable;
  r.Run; r.Run;
  WriteLn((r as IDebugObject).GetObjectInfo);
  o := NativeObject('config') as IConfigObject;
  WriteLn(o.GetCaption + ' ' + BoolToStr((o as IDebugObject).GetObjectInfo <> '', True));
  try (r as IStrings).GetCount; except on E: Exception do WriteLn(E.ClassName + ': ' + E.Message); end;
end.)";
    EXPECT_EQ(Run(script), "ran 2\ncaptioned True\nEIntfCastError: Interface not supported\n");
}

TEST_F(ScriptCoreApi, ListsHoldNativeItemsAndSaveThemIntoScriptDocuments)
{
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    // Both items have the title "first", so an IndexOf that compared content would answer 0; the
    // expected 1 means it goes by the object. SaveAsXML builds the element for document d but does
    // not attach it, so the script appends it before the XPath query can find it.
    const std::string script = R"(
var l: IPersistentList; d: IXMLDocument; g: TGUID;
begin
  l := NativeObject('list') as IPersistentList;
  l.Add(NativeObject('item')); l.Add(NativeObject('item'));
  WriteLn(IntToStr(l.GetCount) + ' ' + l.GetPersistentListItem(1).GetXMLUTF8(ofNone) + ' ' + l.GetXMLNodeName);
  g := l.GetItemGUID;
  WriteLn(IntToHex(g.D1, 8) + ' ' + IntToStr(l.IndexOf(l.GetListItem(1))));
  d := CreateXMLDoc;
  d.AppendChild(l.SaveAsXML(d, False));
  WriteLn(IntToStr(d.SelectNodes('/Items/Item').GetLength));
  if l.Delete(0) then WriteLn(IntToStr(l.GetCount));
end.)";
    EXPECT_EQ(Run(script), "2 <?xml version=\"1.0\" encoding=\"utf-8\"?><Item Title=\"first\"/> Items\n6175847B 1\n2\n1\n");
}

TEST_F(ScriptCoreApi, ModulesAreListedWithTheirData)
{
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    // With a single module, index 1 is the first invalid one. Adding nil is refused with a message
    // instead of leaving an empty entry that would fail later.
    const std::string script = R"(
var l: IModuleList; m: IModule;
begin
  l := NativeObject('modules') as IModuleList;
  m := l.GetItem(0);
  WriteLn(IntToStr(l.GetCount) + ' ' + m.GetID + ' ' + BoolToStr(m.GetCommandList <> nil, True) + ' ' + m.GetObjectClassID);
  try l.GetItem(1); except on E: Exception do WriteLn(E.Message); end;
  try l.Add(nil); except on E: Exception do WriteLn(E.Message); end;
end.)";
    EXPECT_EQ(Run(script), "1 Events True TEventsModule\nList index out of bounds (1)\nThe module is nil\n");
}

TEST_F(ScriptCoreApi, LogEntriesAreReadByCategory)
{
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    // Item 1 is the error entry while the count asked for is that of warnings, so an index mixed
    // up with a category would show. The printed 1 before the time is the ordinal of lcError.
    const std::string script = R"(
var l: ILogEntryList; e: ILogEntry;
begin
  l := NativeObject('log') as ILogEntryList;
  e := l.GetItem(1);
  WriteLn(IntToStr(l.GetCount) + ' ' + IntToStr(l.GetEntryCount(lcWarning)) + ' ' + e.GetSender + ': ' + e.GetMessage + ' ' +
    IntToStr(Ord(e.GetCategory)) + ' ' + FloatToStr(e.GetTime));
  try l.GetItem(2); except on E: Exception do WriteLn(E.Message); end;
end.)";
    EXPECT_EQ(Run(script), "2 1 Tester: Broken 1 45000.75\nList index out of bounds (2)\n");
}

TEST_F(ScriptCoreApi, ClientListsHandOutTheirMembers)
{
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    // CloneStrong copies the list but not its members. The text added through the copy's second
    // entry is visible through the original, which is why the last number is 1 and not 0.
    const std::string script = R"(
var c: IClientList; l: IInterfaceList; s: IStrings;
begin
  c := NativeObject('clients') as IClientList;
  c.AddStrong(NativeObject('strings'));
  l := c.CloneStrong;
  s := l.Get(1) as IStrings;
  s.Add('x');
  WriteLn(IntToStr(c.GetCount) + ' ' + IntToStr(l.GetCount) + ' ' + IntToStr((c.GetItem(1) as IStrings).GetCount));
  try l.Get(2); except on E: Exception do WriteLn(E.Message); end;
end.)";
    EXPECT_EQ(Run(script), "2 2 1\nList index out of bounds (2)\n");
}

TEST_F(ScriptCoreApi, ScriptsReadAndWriteTheConfiguration)
{
    // The configuration works on the fixture's root folder, so what it writes stays inside the
    // temporary directory.
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    {
        // The inner block closes the file before the script runs. Its name is the text of ccMain
        // plus .ini, which is how the configuration finds the station entry.
        std::ofstream main(File("Korvandi.ini"));
        main << "[General]\nStation=Radio One\n";
    }
    // ReadIntegerEx walks through the section names in order: Missing has no Count, so the 42
    // comes from Script. The font is written from one object and read into a fresh one, so its
    // values can only come from the configuration. The switch is stored as the word on, as the
    // section listing shows.
    const std::string script = R"(
var c: IConfiguration; f, g: TFont; s: IStrings;
begin
  c := NativeObject('configuration') as IConfiguration;
  WriteLn(c.ReadString(ccMain, 'General', 'Station', '?') + ' ' + BoolToStr(c.ConfigExists(ccMain), True));
  c.WriteInteger(ccCustom, 'Script', 'Count', 42);
  c.WriteOnOff(ccCustom, 'Script', 'Enabled', True);
  WriteLn(IntToStr(c.ReadIntegerEx(ccCustom, ['Missing', 'Script'], 'Count', 0)) + ' ' + BoolToStr(c.ReadOnOff(ccCustom, 'Script', 'Enabled', False), True));
  f := TFont.Create; f.SetName('Mono'); f.SetSize(12); f.SetStyle(3); f.SetColor($FF);
  c.WriteFont(ccCustom, 'Fonts', 'Clock', f);
  g := TFont.Create; c.ReadFont(ccCustom, 'Fonts', 'Clock', g);
  WriteLn(g.GetName + ' ' + IntToStr(g.GetSize) + ' ' + IntToStr(g.GetStyle) + ' ' + IntToStr(g.GetColor));
  s := c.ReadSectionValues(ccCustom, 'Script');
  WriteLn(s.GetCommaText + ' ' + c.GetSections(ccCustom).GetCommaText);
  c.EraseSection(ccCustom, 'Fonts');
  c.Flush;
  WriteLn(c.GetSections(ccCustom).GetCommaText);
end.)";
    // The sections are listed before and after the erase, and the difference is exactly Fonts. The
    // values under Script keep the order in which they were written.
    EXPECT_EQ(Run(script), "Radio One True\n42 True\nMono 12 3 255\nCount=42,Enabled=on Script,Fonts\nScript\n");
}

// A document a script made is the document native methods take, and the
// elements they return are nodes of it.
TEST_F(ScriptCoreApi, PersistentItemsSaveIntoAndLoadFromScriptDocuments)
{
    fInstance->GetFactory()->RegisterClass(IScriptPlugin::IID, TNativeObjectsPlugin::ClassInfo.GetFactoryClass(), 0);
    // The element e stays connected to the saved document, so changing its attribute and loading
    // the clone from it gives the clone a new title. The original keeps "first", and the two
    // hashes differ. An element with another name loads without an error, while a nil document
    // raises one.
    const std::string script = R"(
var item, copy: IPersistentListItem; d: IXMLDocument; e: IXMLElement;
begin
  item := NativeObject('item') as IPersistentListItem;
  d := CreateXMLDoc;
  e := item.SaveAsXML(d);
  d.AppendChild(e);
  WriteLn(d.GetDocumentElement.GetXML);
  e.SetAttribute('Title', 'changed');
  copy := item.Clone;
  copy.LoadFromXML(e);
  WriteLn(copy.GetXMLUTF8(ofNone));
  WriteLn(BoolToStr(copy.GetHash <> item.GetHash, True));
  item.LoadFromXML(CreateXMLDoc.CreateElement('x')); WriteLn('no error');
  try item.SaveAsXML(nil); except on E: Exception do WriteLn('nil document refused'); end;
end.)";
    EXPECT_EQ(Run(script), "<Item Title=\"first\"/>\n<?xml version=\"1.0\" encoding=\"utf-8\"?><Item Title=\"changed\"/>\nTrue\n"
                           "no error\nnil document refused\n");
}

} // namespace
} // namespace korvandi
