#pragma once

// The application instance: the root object of a running program. It owns
// the configuration store, the dispatcher and its own message queues, the
// factory, the shared lists and services, and carries the process-wide
// options read from the configuration. One exists per process; the start-up
// creates it over the data folder, initialises it, runs the main window kind
// and finalises it.
//
// Construction runs in a fixed order (Construct in korvandi_instance.cpp);
// the file manager and the recycle bin are made through instance_services.h.
// Ownership: services hold the instance, the instance holds them until
// Finalize, which breaks those cycles; the dispatcher, the regions and the
// extension list go with the object itself. Release the last reference with
// TInstanceData::Release, which lets objects still on their way out on the
// dispatcher's threads go first, so the dispatcher is never destroyed on
// one of its own threads.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/base/mutex.h"
#include "core/base/string_list.h"
#include "core/contracts/playout_contracts.h"
#include "core/object/instance_data.h"
#include "core/object/observable.h"

namespace korvandi {

class IObserveAdapter;
class TDefaultMessageQueue;
class TFactory;
class TMessageDispatcher;
class TThreadMessageQueue;
class TThreadRecord;

// Messages of the instance to its observers; each carries the sender id 0.
inline constexpr const char* kMsgInstanceChange = "INSTANCE_CHANGE";
inline constexpr const char* kMsgRuntimeDataChange = "RUNTIMEDATA_CHANGE";
inline constexpr const char* kMsgInstanceOnAirChange = "INSTANCE_ONAIRCHANGE";
inline constexpr const char* kMsgInstancePFLOn = "INSTANCE_PFLON";
inline constexpr const char* kMsgInstancePFLOff = "INSTANCE_PFLOFF";
inline constexpr const char* kMsgInstanceStartup = "INSTANCE_STARTUP";
inline constexpr const char* kMsgInstanceShutdown = "INSTANCE_SHUTDOWN";
// Posted to the instance's own thread queue only.
inline constexpr const char* kMsgExecuteAsync = "EXECUTE_ASYNC";

// Shown translated.
inline constexpr const char* kStartingText = "%s Version %s is starting...";
inline constexpr const char* kLoadingModuleText = "Loading module %s...";
inline constexpr const char* kCommonRegionText = "Common";
// The names of regions 1, 2, ... in the main category: keys "Item1",
// "Item2", ..., read up to the first missing or empty one.
inline constexpr const char* kRegionsSection = "Regions";
inline constexpr const char* kRegionKeyPrefix = "Item";
inline constexpr const char* kUnknownProductText = "unknown product";
inline constexpr const char* kPriorityRefusedText = "Unable to set the process priority: %s";

// The instance's own commands, compared exactly.
inline constexpr const char* kCommandOnAir = "ON AIR";
inline constexpr const char* kCommandOffAir = "OFF AIR";
inline constexpr const char* kCommandOnOffAir = "ON/OFF AIR";
inline constexpr const char* kCommandSystemLogPattern = "^SYSTEMLOG\\s+(.*)";

class TInstanceData : public virtual IKorvandiInstance,
                      public virtual IEngineInfo,
                      public virtual IObservable {
public:
    // Makes an instance of class T over the data folder and constructs it.
    // When a step fails, whatever was built is released again (no thread of
    // the instance is left) and the error passes on.
    template <class T> static TRef<T> Create(const std::string& iDataFolder) {
        TRef<T> instance = TRef<T>::Adopt(new T(iDataFolder));
        try {
            instance->Construct();
        } catch (...) {
            instance->Finalize();
            Release(std::move(instance));
            throw;
        }
        return instance;
    }
    // Drops the caller's reference once every other one is gone (objects
    // destroyed on the dispatcher's threads let go of the instance there), so
    // the instance is destroyed on the caller's thread. Gives up waiting after
    // kReleaseWaitMs; call it after Finalize.
    static void Release(TRef<TInstanceData> iInstance);
    static constexpr uint64_t kReleaseWaitMs = 10000;

    TInstanceData(const TInstanceData&) = delete;
    TInstanceData& operator=(const TInstanceData&) = delete;

    int32_t _AddRef() override;
    int32_t _Release() override;
    int32_t RefCount() const { return fRefCount.load(std::memory_order_acquire); }

    // IInstanceData
    std::string GetProductName() override;
    void GetProductVersion(int& oMajor, int& oMinor, int& oRelease, int& oBuild,
                           std::string& oBetaName) override;
    std::string GetName() override;
    void SetName(const std::string& iValue) override;
    std::string GetDescription() override;
    void SetDescription(const std::string& iValue) override;
    std::string GetRootFolder() override { return fRootFolder; }
    TRef<IConfiguration> GetConfig() override;
    IFactory* GetFactory() override;
    std::string GetKMDFolder() override;
    TGlobalOptions GetOptions() override;
    void SetOptions(TGlobalOptions iValue) override;
    TRef<IPlaylistItem> GetRepositoryItem(TRepositoryItem iItem) override;
    TRef<IStrings> GetSupportedFileExtensions() override;
    TRef<ISerialPortManager> GetSerialPortManager() override;
    TRef<IClientList> GetClients() override;
    TRef<IModuleList> GetModules() override;
    TRef<IRemoteController> GetRemoteController() override;
    TRef<IDatabaseList> GetDatabases() override;
    TRef<IFileManager> GetFileManager() override;
    TRef<IStrings> GetRegions() override;
    TKorvandiFeatures GetFeatures() override;
    TRef<IRecycleBinPlaylist> GetRecycleBin() override;
    std::string GetRuntimeData(const std::string& iKey) override;
    void SetRuntimeData(const std::string& iKey, const std::string& iValue) override;
    TDateTime GetTimeCorrection() override;
    void SetTimeCorrection(TDateTime iValue) override;
    TDateTime FakeNow() override;
    TRef<IEngine> GetEngine() override;
    TRef<IEngineInfo> GetEngineInfo() override;
    TRef<IStrings> GetCommandList() override;
    TRef<IAudioDeviceList> GetAudioDevices() override;
    TRef<IAudioDeviceConfig> GetDeviceConfig() override;
    TRef<ILogger> GetLogger() override;
    IMessageDispatcher* GetMessageDispatcher() override;
    bool GetOnAir() override;
    void SetOnAir(bool iValue) override;
    void AddModule(const TRef<IModule>& iModule) override;
    void Initialize() override;
    void Finalize() override;
    void Startup(TRunMode iRunMode) override;
    void Shutdown() override;
    bool GetPlayoutMode() override { return fPlayoutMode.load(std::memory_order_relaxed); }
    void SetPlayoutMode(bool iValue) override { fPlayoutMode.store(iValue, std::memory_order_relaxed); }
    TTimeValue GetDefaultFadeDuration() override;
    void SetDefaultFadeDuration(TTimeValue iValue) override;
    TTimeValue GetEndMonDuration() override;
    void SetEndMonDuration(TTimeValue iValue) override;
    int IncPFLCount() override;
    int DecPFLCount() override;
    void ExecuteAsync(const TRef<IRunnable>& iCode) override;

    // IEngineInfo, from the main configuration category: for programs without an engine.
    int GetPlaybackControlCount() override;
    int GetPlayerCount(int iPlaybackControl) override;
    int GetCartPlayerCount() override;
    void SetCartPlayerCount(int iValue) override {}

    // IObservable, through the observer adapter (nothing once finalised).
    void AddObserver(TMessageHandle iHandle) override;
    void RemoveObserver(TMessageHandle iHandle) override;
    TObjectID GetObjectID() override;

protected:
    explicit TInstanceData(std::string iDataFolder);
    ~TInstanceData() override;

    // The steps of construction, in their order; Create runs it.
    void Construct();

    // Creates the default queue, served on the DispatchThread by HandleMessage.
    virtual void CreateMessageQueue();
    // Commands that reach the default queue ("EXECUTE" from the remote controller).
    virtual void HandleMessage(const TRef<IBaseMessage>& iMessage);
    // Messages of the thread queue ("EXECUTE_ASYNC").
    virtual void HandleThreadMessage(const TRef<IBaseMessage>& iMessage);
    virtual TRef<IConfiguration> CreateConfiguration() = 0;
    virtual void CreateModules() {}
    // Names the instance's message thread.
    virtual std::string GetClassName() { return "TInstanceData"; }

    // To the instance's logger, or to the system log while there is none.
    void WriteSystemLog(TLogCategory iCategory, const std::string& iText);
    // Through the observer adapter, with sender id 0.
    void SendInstanceMessage(const std::string& iMessageType, TVariantArray iData = {});

private:
    template <class T> T ReadField(const T& iField) {
        TReadLock lock(*fLock);
        return iField;
    }
    template <class T> void WriteField(T& ioField, T iValue) {
        TWriteLock lock(*fLock);
        ioField = std::move(iValue);
    }
    // Stores a changed text field and sends iMessageType with iData, under the write lock.
    void SetAnnounced(std::string& ioField, const std::string& iValue, const char* iMessageType);
    // Loads the list and starts it on the message thread; under fStateChangeOrder, not the instance lock.
    void StartStandardActionList(TStandardActionList iList);
    void ReadOptions();
    void FillSupportedFileExtensions();
    void FillRegions();
    void LogStarting();
    void FinalizeModules(const TRef<IModuleList>& iModules);
    void LastReferenceGone();

    std::atomic<int32_t> fRefCount{1};
    // Release waits here for the other references to go.
    std::mutex fOwnersLock;
    std::condition_variable fOwnersChanged;
    // The thread waiting in Release, when it is a registered one: marked
    // busy when the last other reference goes. Under fOwnersLock.
    TThreadRecord* fReleaseWaiter = nullptr;

    const std::string fRootFolder;
    TRef<IConfiguration> fConfig;
    TRef<IMutex> fLock;
    std::unique_ptr<TMessageDispatcher> fDispatcher;
    std::unique_ptr<TDefaultMessageQueue> fDefaultQueue;
    std::unique_ptr<TThreadMessageQueue> fThreadQueue;
    TRef<IObserveAdapter> fObserveAdapter;
    TRef<ISerialPortManager> fSerialPortManager;
    std::string fName;
    std::string fDescription;
    // Read without the instance lock: items ask for these under their own locks,
    // and the instance lock may be held while items are called.
    std::atomic<TGlobalOptions> fOptions{TGlobalOptions()};
    std::string fKMDFolder;
    std::atomic<TTimeValue> fDefaultFadeDuration{0};
    TTimeValue fEndMonDuration = 0;
    bool fOnAir = false;
    std::unique_ptr<TFactory> fFactory;
    TStringList fSupportedFileExtensions;
    TRef<IClientList> fClients;
    TRef<IModuleList> fModules;
    TRef<ILogger> fLogger;
    TRef<IRemoteController> fRemoteController;
    TRef<IDatabaseList> fDatabases;
    TRef<IFileManager> fFileManager;
    TStringList fRegions;
    TRef<IRecycleBinPlaylist> fRecycleBin;
    TStringList fRuntimeData;
    TRef<IAudioDeviceList> fAudioDevices;
    std::mutex fAudioDevicesLock; // a leaf lock: the list is read without the instance lock
    TRef<IAudioDeviceConfig> fDeviceConfig;
    TKorvandiFeatures fFeatures;
    // Read without the instance lock: the logger stamps every entry with
    // FakeNow under its own lock, and the instance logs while holding its
    // lock, so taking it here would order the two locks both ways.
    std::atomic<TDateTime> fTimeCorrection{0};
    int fPFLCount = 0;
    // Held over a change of the on-air state or the pre-listening count and
    // the standard action list it starts, taken before the instance lock.
    std::mutex fStateChangeOrder;
    std::atomic<bool> fPlayoutMode{false};
};

// The program's instance: its configuration store lives in the data
// folder's "config" folder, and it loads the product's modules.
class TKorvandiInstance : public TInstanceData {
public:
    static TRef<TKorvandiInstance> Create(const std::string& iDataFolder) {
        return TInstanceData::Create<TKorvandiInstance>(iDataFolder);
    }
    std::string GetProductName() override;

protected:
    friend class TInstanceData;
    explicit TKorvandiInstance(std::string iDataFolder) : TInstanceData(std::move(iDataFolder)) {}

    TRef<IConfiguration> CreateConfiguration() override;
    void CreateModules() override;
    std::string GetClassName() override { return "TKorvandiInstance"; }
};

} // namespace korvandi
