#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "core/base/string_list.h"
#include "core/base/strings_adapter.h"
#include "core/instance/audio_device_list.h"
#include "core/instance/korvandi_instance.h"
#include "core/object/module.h"
#include "file_item_fixture.h"
#include "platform/crash_reporter.h"
#include "playlist/formats/file_type_handler.h"
#include "playlist/item_helpers.h"
#include "playlist/playlist.h"
#include "support/error_text.h"
#include "support/stub_audio.h"

using namespace korvandi;
using namespace korvandi::test;

namespace {

TEST(DialogFilters, FixedFilters) {
    EXPECT_EQ(GetDesktopOpenFilter(),
              "All supported files|*.kvd;*.kvt|Korvandi desktop or template (*.kvd;*.kvt)|*.kvd;*.kvt|"
              "Korvandi desktop (*.kvd)|*.kvd|Korvandi desktop template (*.kvt)|*.kvt|All files|*.*");
    EXPECT_EQ(GetDesktopSaveFilter(),
              "Korvandi desktop (*.kvd)|*.kvd|Korvandi desktop template (*.kvt)|*.kvt|All files|*.*");
    EXPECT_EQ(GetScriptFileFilter(), "KorvandiScript files (*.kvs)|*.kvs|All files|*.*");
    EXPECT_EQ(GetActionListFileFilter(), "Korvandi Action List (*.kva)|*.kva|All files|*.*");
}

// An import filter class that offers two dialog filters.
class TTwoFilterClass final : public TFactoryClassAdapter, public IFileStorageClass {
public:
    // Only its names are asked for.
    static inline const TClassInfo& Info() {
        static const TClassInfo info = TClassInfo::Of<TBaseFileTypeHandler>("TTwoFilterClass");
        return info;
    }
    TTwoFilterClass() : TFactoryClassAdapter(Info()) {}
    bool SupportsExtension(const std::string&) override { return true; }
    TRef<IStrings> GetFileFilter() override {
        TRef<IStrings> list = TStringsAdapter::CreateEmpty();
        list->SetValue("M3U playlist", "*.m3u");
        list->SetValue("PLS playlist", "*.pls");
        return list;
    }
};

class TExtensionsInstance final : public TNullInstanceData {
public:
    IMessageDispatcher* GetMessageDispatcher() override { return &fDispatcher; }
    IFactory* GetFactory() override { return &fFactory; }
    TRef<IStrings> GetSupportedFileExtensions() override {
        TRef<IStrings> list = TStringsAdapter::CreateEmpty();
        list->Add(".mp3");
        list->Add(".wav");
        return list;
    }
    TGlobalOptions GetOptions() override { return options; }
    TGlobalOptions options;
    TMessageDispatcher fDispatcher;
    TFactory fFactory{this};
};

TEST(DialogFilters, AudioAndPlaylistFiltersFromTheInstance) {
    TRef<TExtensionsInstance> instance = MakeRef<TExtensionsInstance>();
    EXPECT_EQ(GetAudioFileFilter(*instance), "Audio files (*.mp3;*.wav)|*.mp3;*.wav|All files|*.*");
    EXPECT_EQ(GetPlaylistFilterString(*instance), "All supported files||All files|*.*");

    TRef<IFactoryClass> importer = MakeRef<TTwoFilterClass>();
    instance->fFactory.RegisterClass(kPlaylistImporterKey, importer, 0);
    const TPlaylistFilterList list = GetPlaylistFilterList(*instance);
    EXPECT_EQ(list.Filter, "All supported files|*.m3u;*.pls|M3U playlist (*.m3u)|*.m3u|"
                           "PLS playlist (*.pls)|*.pls|All files|*.*");
    ASSERT_EQ(list.Classes.size(), 2u);
    EXPECT_EQ(list.Classes[1], importer);
}

TEST(Lookups, PreferredClassModulesShortcutsAndResources) {
    TRef<TExtensionsInstance> instance = MakeRef<TExtensionsInstance>();
    constexpr TGUID kKey = GUID("{0D8C2A51-6B7E-4F90-A1C3-5E2D7B9F4A60}");
    EXPECT_EQ(GetPreferredFactoryClass(*instance, kKey), nullptr);
    TRef<IFactoryClass> low = MakeRef<TTwoFilterClass>(), high = MakeRef<TTwoFilterClass>(),
                        alsoHigh = MakeRef<TTwoFilterClass>();
    instance->fFactory.RegisterClass(kKey, low, 0);
    instance->fFactory.RegisterClass(kKey, high, 50);
    instance->fFactory.RegisterClass(kKey, alsoHigh, 50);
    EXPECT_EQ(GetPreferredFactoryClass(*instance, kKey), high);

    EXPECT_EQ(FindModuleByInterface(*instance, kKey, false), nullptr);
    EXPECT_EQ(ErrorText([&] { FindModuleByInterface(*instance, kKey, true); }), kModuleNotFound);
    EXPECT_EQ(ErrorText([&] { RunScriptingModuleCall(*instance, "x.kvs"); }), kModuleNotFound);

    EXPECT_EQ(ResolveShellLink("/music/a.mp3"), "/music/a.mp3");
    RegisterResourceText("SCHEMA", "TEXT", "CREATE TABLE t;");
    EXPECT_EQ(LoadResourceText("SCHEMA", "TEXT"), "CREATE TABLE t;");
    EXPECT_EQ(ErrorText([] { LoadResourceText("SCHEMA", "HTML"); }), "Resource SCHEMA (HTML) not found");
}

class TDevice final : public TStubAudioDevice {
public:
    static const TClassInfo ClassInfo;
    using TStubAudioDevice::TStubAudioDevice;
};
const TClassInfo TDevice::ClassInfo = TClassInfo::Of<TDevice>("TDevice");

// Run in a process of its own that has just started: only the binary's
// assembly (main.cpp) ran, and no earlier code has asked for any of these
// interfaces by its type.
[[noreturn]] void LookUpByInterfaceIDInAFreshProcess() {
    std::ostringstream failures;
    TTempFolder data;
    std::filesystem::create_directory(data.Path() + "config");
    TRef<TKorvandiInstance> instance = TKorvandiInstance::Create(data.Path());
    const std::pair<TGUID, const char*> modules[] = {{IEventsModule::IID, "Events"},
                                                     {IMultiInstanceModule::IID, "MultiInstance"}};
    for (const auto& [iid, id] : modules) {
        const TRef<IModule> module = FindModuleByInterface(*instance, iid, false);
        if (!module || module->GetID() != id) failures << "module " << id << " not found; ";
    }
    {
        // After the devices of the audio module.
        const TRef<IAudioDeviceList> devices = instance->GetAudioDevices();
        const int before = devices->GetCount();
        const TRef<IInterface> device = CreateObject<TDevice>(TRef<IInstanceData>(instance));
        devices->Add(device);
        try {
            if (devices->FindItemByGUID(IAudioDevice::IID, before) != device)
                failures << "another device found; ";
        } catch (const std::exception& e) {
            failures << "device: " << e.what() << "; ";
        }
    }
    instance->Finalize();
    TInstanceData::Release(std::move(instance));
    std::cerr << failures.str();
    std::exit(failures.str().empty() ? 0 : 1);
}

TEST(Lookups, ByInterfaceIDWhateverRanBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LookUpByInterfaceIDInAFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST(BugReport, SavedOnlyInDebugMode) {
    TTempFolder folder;
    const std::string report = folder.Path() + "bugreport.txt";
    const std::string before = GetBugReportFile();
    SetBugReportFile(report);
    TRef<TExtensionsInstance> instance = MakeRef<TExtensionsInstance>();
    LogBugReportSaved(*instance);
    EXPECT_FALSE(std::filesystem::exists(report));
    instance->options.Include(goDebugMode);
    LogBugReportSaved(*instance);
    EXPECT_NE(ReadFileText(report).find("Backtrace"), std::string::npos);
    SetBugReportFile(before);
}

} // namespace
