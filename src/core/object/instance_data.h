#pragma once

// IInstanceData: the application instance as its objects see it. Every domain
// object is made with a reference to it and reaches every service through it.
//
// Objects hold their instance until they are destroyed, and may be destroyed
// on the dispatcher's thread. The instance's owner therefore keeps its own
// reference until those objects are gone: the instance, and with it the
// dispatcher, must not be destroyed on one of the dispatcher's threads.

#include <string>

#include "core/base/enums_player.h"
#include "core/base/enums_system.h"
#include "core/base/guid.h"
#include "core/base/interface.h"
#include "platform/clock.h"

namespace korvandi {

using TTimeValue = double;

class IAudioDeviceConfig;
class IAudioDeviceList;
class IClientList;
class IConfiguration;
class IDatabaseList;
class IEngine;
class IEngineInfo;
class IFactory;
class IFileManager;
class ILogger;
class IMessageDispatcher;
class IModule;
class IModuleList;
class IPlaylistItem;
class IRecycleBinPlaylist;
class IRemoteController;
class ISerialPortManager;
class IStrings;

// Code handed to the instance's message thread (ExecuteAsync).
class IRunnable : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{4BE3C890-A674-465F-AEDE-A8B337604478}");
    virtual void Run() = 0;
};

// Getters of services answer null once the instance has been finalised.
class IInstanceData : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{B53DF081-12FE-4446-821F-C72D15725906}");

    virtual std::string GetProductName() = 0;
    // The program's file version; the beta name is always empty.
    virtual void GetProductVersion(int& oMajor, int& oMinor, int& oRelease, int& oBuild,
                                   std::string& oBetaName) = 0;
    // A change sends "INSTANCE_CHANGE" to the instance's observers.
    virtual std::string GetName() = 0;
    virtual void SetName(const std::string& iValue) = 0;
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& iValue) = 0;
    // The data folder, with a trailing separator.
    virtual std::string GetRootFolder() = 0;
    virtual TRef<IConfiguration> GetConfig() = 0;
    // The instance's factory (factory.h); references to it do not count.
    virtual IFactory* GetFactory() = 0;
    virtual std::string GetKMDFolder() = 0;
    virtual TGlobalOptions GetOptions() = 0;
    virtual void SetOptions(TGlobalOptions iValue) = 0;
    // A new item of the configured repository file on every call; null when none is set.
    virtual TRef<IPlaylistItem> GetRepositoryItem(TRepositoryItem iItem) = 0;
    // A view over the instance's own sorted list of ".ext" entries, not a copy.
    virtual TRef<IStrings> GetSupportedFileExtensions() = 0;
    virtual TRef<ISerialPortManager> GetSerialPortManager() = 0;
    virtual TRef<IClientList> GetClients() = 0;
    virtual TRef<IModuleList> GetModules() = 0;
    virtual TRef<IRemoteController> GetRemoteController() = 0;
    virtual TRef<IDatabaseList> GetDatabases() = 0;
    virtual TRef<IFileManager> GetFileManager() = 0;
    // A view over the region names, "Common" first; not a copy.
    virtual TRef<IStrings> GetRegions() = 0;
    virtual TKorvandiFeatures GetFeatures() = 0;
    virtual TRef<IRecycleBinPlaylist> GetRecycleBin() = 0;
    // Values set at run time; never written to the configuration. A change
    // sends "RUNTIMEDATA_CHANGE" with key and value.
    virtual std::string GetRuntimeData(const std::string& iKey) = 0;
    virtual void SetRuntimeData(const std::string& iKey, const std::string& iValue) = 0;
    // Days added to the clock by FakeNow.
    virtual TDateTime GetTimeCorrection() = 0;
    virtual void SetTimeCorrection(TDateTime iValue) = 0;
    virtual TDateTime FakeNow() = 0;
    // The first client that offers the interface; null when none does.
    virtual TRef<IEngine> GetEngine() = 0;
    // The first client that offers it, else the instance itself.
    virtual TRef<IEngineInfo> GetEngineInfo() = 0;
    // A new sorted list of every command the system offers.
    virtual TRef<IStrings> GetCommandList() = 0;
    // Read without the instance lock.
    virtual TRef<IAudioDeviceList> GetAudioDevices() = 0;
    virtual TRef<IAudioDeviceConfig> GetDeviceConfig() = 0;
    virtual TRef<ILogger> GetLogger() = 0;
    // The instance's dispatcher; it lives as long as the instance.
    virtual IMessageDispatcher* GetMessageDispatcher() = 0;
    // A change sends "INSTANCE_ONAIRCHANGE" and starts the on-air or off-air actions.
    virtual bool GetOnAir() = 0;
    virtual void SetOnAir(bool iValue) = 0;
    // Logs, adds and initialises a module, under the instance lock.
    virtual void AddModule(const TRef<IModule>& iModule) = 0;
    // Loads remotes, log back ends, databases and the device mapping; activates nothing.
    virtual void Initialize() = 0;
    // Deactivates and releases every service and ends the instance's own
    // threads; afterwards the instance is only good for destruction.
    virtual void Finalize() = 0;
    // Announce the start and the end of a main window kind's run.
    virtual void Startup(TRunMode iRunMode) = 0;
    virtual void Shutdown() = 0;
    // Set by the on-air program; read and written without the lock.
    virtual bool GetPlayoutMode() = 0;
    virtual void SetPlayoutMode(bool iValue) = 0;
    // Seconds.
    virtual TTimeValue GetDefaultFadeDuration() = 0;
    virtual void SetDefaultFadeDuration(TTimeValue iValue) = 0;
    virtual TTimeValue GetEndMonDuration() = 0;
    virtual void SetEndMonDuration(TTimeValue iValue) = 0;
    // The pre-listening count after the change; the first and the last send
    // "INSTANCE_PFLON" and "INSTANCE_PFLOFF".
    virtual int IncPFLCount() = 0;
    virtual int DecPFLCount() = 0;
    // Queues the code for the instance's message thread and returns at once.
    virtual void ExecuteAsync(const TRef<IRunnable>& iCode) = 0;
};

// The program's application instance: an IInstanceData with nothing added.
class IKorvandiInstance : public virtual IInstanceData {
public:
    static constexpr TGUID IID = GUID("{DC133B57-0739-4F49-B619-CF25DDA3CB72}");
};

} // namespace korvandi
