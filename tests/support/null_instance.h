/*
 * Answers the instance interface with constants: references are null, texts empty, flags false and
 * numbers 0. The exceptions are the product name and the clock, which is the real one. The class
 * has no fields, so setters drop what they get and a getter answers the same before and after
 * them. For the same reason its calls need no order. A test that must read back what it set
 * overrides both the getter and the setter.
 */
#pragma once

// An application instance without services, for test instances to derive
// from: every operation answers empty or does nothing. The derived instance
// supplies the dispatcher and the factory and whatever else its tests need.

#include "core/base/interfaced_object.h"
#include "core/base/strings_adapter.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/contracts/playlist_contracts.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/database_list.h"
#include "core/instance/instance_services.h"
#include "core/instance/logger.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/client_list.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/module.h"
#include "platform/clock.h"

namespace korvandi::test {

// IInstanceData is a virtual base, so a derived instance that brings it in virtually a second time
// still has one such base, answered by the overrides here.
class TNullInstanceData : public TInterfacedObject, public virtual IInstanceData {
public:
    // Objects destroyed on the dispatcher's thread let go of the instance
    // there: runs until every thread waits (platform/thread_registry.h), after
    // which nothing is under way that would still let go of it.
    std::string GetProductName() override { return "Fake"; }
    // Writes each output, so a caller may pass variables it has not set: the version comes out as
    // 0.0.0 build 0.
    void GetProductVersion(int& oMajor, int& oMinor, int& oRelease, int& oBuild,
                           std::string& oBeta) override {
        oMajor = oMinor = oRelease = oBuild = 0;
        // Cleared because the caller's string may still hold an earlier text.
        oBeta.clear();
    }
    std::string GetName() override { return {}; }
    // The name is dropped: after SetName("x"), GetName still answers an empty string.
    void SetName(const std::string&) override {}
    std::string GetDescription() override { return {}; }
    void SetDescription(const std::string&) override {}
    std::string GetRootFolder() override { return {}; }
    // Null, not an empty configuration. Code under test that reads settings without checking for
    // null needs an override.
    TRef<IConfiguration> GetConfig() override { return nullptr; }
    std::string GetKMDFolder() override { return {}; }
    TGlobalOptions GetOptions() override { return {}; }
    void SetOptions(TGlobalOptions) override {}
    TRef<IPlaylistItem> GetRepositoryItem(TRepositoryItem) override { return nullptr; }
    // Null, not an empty list, and the other list getters do the same, so a caller must check
    // before it counts or walks through the entries.
    TRef<IStrings> GetSupportedFileExtensions() override { return nullptr; }
    TRef<ISerialPortManager> GetSerialPortManager() override { return nullptr; }
    TRef<IClientList> GetClients() override { return nullptr; }
    TRef<IModuleList> GetModules() override { return nullptr; }
    TRef<IRemoteController> GetRemoteController() override { return nullptr; }
    TRef<IDatabaseList> GetDatabases() override { return nullptr; }
    TRef<IFileManager> GetFileManager() override { return nullptr; }
    TRef<IStrings> GetRegions() override { return nullptr; }
    TKorvandiFeatures GetFeatures() override { return {}; }
    TRef<IRecycleBinPlaylist> GetRecycleBin() override { return nullptr; }
    std::string GetRuntimeData(const std::string&) override { return {}; }
    // Nothing is stored, so a value written under a key reads back as empty.
    void SetRuntimeData(const std::string&, const std::string&) override {}
    TDateTime GetTimeCorrection() override { return 0; }
    void SetTimeCorrection(TDateTime) override {}
    // Answers the current time with no correction added, which agrees with GetTimeCorrection being
    // 0. SetTimeCorrection does not move it; a test that wants a time of its own overrides this
    // method.
    TDateTime FakeNow() override { return Now(); }
    TRef<IEngine> GetEngine() override { return nullptr; }
    TRef<IEngineInfo> GetEngineInfo() override { return nullptr; }
    TRef<IStrings> GetCommandList() override { return nullptr; }
    TRef<IAudioDeviceList> GetAudioDevices() override { return nullptr; }
    TRef<IAudioDeviceConfig> GetDeviceConfig() override { return nullptr; }
    TRef<ILogger> GetLogger() override { return nullptr; }
    bool GetOnAir() override { return false; }
    // Has no effect: GetOnAir answers false even after SetOnAir(true).
    void SetOnAir(bool) override {}
    void AddModule(const TRef<IModule>&) override {}
    // This and the next three methods do nothing, so a test may leave them out or repeat them.
    void Initialize() override {}
    void Finalize() override {}
    void Startup(TRunMode) override {}
    void Shutdown() override {}
    bool GetPlayoutMode() override { return false; }
    void SetPlayoutMode(bool) override {}
    TTimeValue GetDefaultFadeDuration() override { return 0; }
    void SetDefaultFadeDuration(TTimeValue) override {}
    TTimeValue GetEndMonDuration() override { return 0; }
    void SetEndMonDuration(TTimeValue) override {}
    // Nothing is counted: two calls answer 0 and 0, not 1 and 2. Code that acts on the first or
    // last listener needs real counting in the derived instance.
    int IncPFLCount() override { return 0; }
    int DecPFLCount() override { return 0; }
    // The runnable is dropped and does not run, neither later nor on this thread. A test that
    // waits for its work to finish would wait in vain, so it must override this.
    void ExecuteAsync(const TRef<IRunnable>&) override {}
};

} // namespace korvandi::test
