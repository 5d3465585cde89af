#include "core/instance/korvandi_instance.h"

#include <fmt/format.h>
#include <fmt/printf.h>
#include <thread>

#include "core/base/strings_adapter.h"
#include "core/base/system_log.h"
#include "core/base/text.h"
#include "core/base/time_value.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/config_object.h"
#include "core/config/enum_config.h"
#include "core/config/ini_file_configuration.h"
#include "core/config/remote_controller.h"
#include "core/contracts/playlist_contracts.h"
#include "core/instance/audio_device_config.h"
#include "core/instance/database_list.h"
#include "core/instance/instance_factory.h"
#include "core/instance/instance_services.h"
#include "core/instance/logger.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/client_list.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "core/object/module.h"
#include "core/object/module_registry.h"
#include "platform/platform.h"
#include "platform/thread_registry.h"
#include "platform/version.h"

namespace korvandi {

namespace {

// Settings read at construction, in the main category unless stated.
constexpr const char* kOptionsSection = "Options";
constexpr const char* kGeneralSection = "General";
constexpr const char* kPriorityClassKey = "PriorityClass";
constexpr int kDefaultPriorityClass = 3; // normal
constexpr const char* kInstanceNameKey = "InstanceName";
constexpr const char* kDescriptionKey = "Description";
constexpr const char* kFadeOutDurationKey = "FadeOutDuration";
constexpr int kDefaultFadeOutDurationMs = 5000;
constexpr const char* kEndMonDurationKey = "EndMonDuration";
constexpr int kDefaultEndMonDuration = 10;
// EndMonDuration values from here on are milliseconds.
constexpr int kEndMonMillisecondsFrom = 1000;
constexpr const char* kExtraFileExtensionsKey = "ExtraFileExtensions";
constexpr const char* kEnabledFeaturesSection = "EnabledFeatures";
constexpr const char* kRepositorySection = "Repository";
constexpr const char* kGUICategory = "gui";
constexpr const char* kLocaleKey = "Locale";

// The engine's shape as the configuration program sees it.
constexpr const char* kPlaylistCountKey = "PlaylistCount";
constexpr const char* kPlaylistSectionFormat = "Playlist{}";
constexpr const char* kPlayerCountKey = "PlayerCount";
constexpr const char* kCartwallSection = "Cartwall";
constexpr const char* kCartwallEnabledKey = "Enabled";
constexpr const char* kPlayerCountXKey = "PlayerCountX";
constexpr const char* kPlayerCountYKey = "PlayerCountY";

// Where Initialize loads the remotes and the databases from.
constexpr const char* kRemoteCategory = "remote";
constexpr const char* kRemoteSectionPattern = "Remote%d";
constexpr const char* kDatabaseCategory = "database";
constexpr const char* kDatabaseSectionPattern = "Database%d";

constexpr TGlobalOptions kDefaultGlobalOptions = {goFadeOutEffectiveEnd, goOutroEOFWarning, goStartOnAir,
                                                  goNoLoggingOffAir, goSplashScreen};
static_assert(kDefaultGlobalOptions.Mask() == 234);
constexpr TKorvandiFeatures kDefaultFeatures = {kfExtraPFL,
                                                kfProperties,
                                                kfSaveToTag,
                                                kfSaveToKMD,
                                                kfSaveToDatabase,
                                                kfMixdown,
                                                kfAttributeEditing,
                                                kfRuntimePlaylistOptions,
                                                kfRuntimePlayerOptions,
                                                kfSaveDefaultDesktop};
static_assert(kDefaultFeatures.Mask() == 1919);

} // namespace

// --- Life ------------------------------------------------------------------

// The instance lock is made with the object: services made during
// construction may already call the getters.
TInstanceData::TInstanceData(std::string iDataFolder)
    : fRootFolder(IncludeTrailingPathDelimiter(iDataFolder)), fLock(TMutex::Create()) {}

// Every counted service is gone by now (Finalize released them, and nothing
// else references the instance); what remains goes here, the dispatcher last.
TInstanceData::~TInstanceData() = default;

int32_t TInstanceData::_AddRef() {
    // Relaxed: a new reference is made from an existing one.
    return fRefCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t TInstanceData::_Release() {
    int32_t count;
    {
        // Under the lock Release waits with, so the owner cannot free the
        // instance while this thread still signals it.
        std::lock_guard lock(fOwnersLock);
        // Acquire-release: the destroying thread sees what the others did.
        count = fRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (count == 1) {
            if (fReleaseWaiter) fReleaseWaiter->Wake();
            fOwnersChanged.notify_all();
        }
    }
    if (count == 0) LastReferenceGone();
    return count;
}

void TInstanceData::LastReferenceGone() {
    if (fDispatcher && fDispatcher->IsOwnThread()) {
        // Only when the owner gave up waiting in Release: the dispatcher cannot
        // wait for the thread it would be destroyed on, so another one does it.
        StartRegisteredThread(std::make_shared<TThreadRecord>("InstanceRelease", "TInstanceData"), [this] {
            delete this;
        }).detach();
        return;
    }
    delete this;
}

void TInstanceData::Release(TRef<TInstanceData> iInstance) {
    TInstanceData* instance = iInstance.Get();
    if (!instance) return;
    {
        std::unique_lock lock(instance->fOwnersLock);
        instance->fReleaseWaiter = CurrentThreadRecord();
        Clock().WaitUntil(instance->fOwnersChanged, lock, TickCount() + kReleaseWaitMs,
                          [instance] { return instance->fRefCount.load(std::memory_order_acquire) <= 1; });
        instance->fReleaseWaiter = nullptr;
    }
    iInstance.Reset();
}

// --- Construction ------------------------------------------------------------

void TInstanceData::Construct() {
    const TRef<IInstanceData> self(this);
    // The data folder is stored by the constructor, with its trailing separator.
    // The configuration store. GUI queues read their polling switch from here.
    fConfig = CreateConfiguration();
    SetMessageQueuePolling(
        fConfig->ReadOnOff(ccMain, kMessageQueuePollingSection, kMessageQueuePollingKey, false));
    // The instance lock is made with the object.
    // The dispatcher with its DispatchThread and DelayThread.
    fDispatcher = std::make_unique<TMessageDispatcher>();
    // The default queue, then the thread queue, started once its handler is set.
    CreateMessageQueue();
    auto threadQueue = std::make_unique<TThreadMessageQueue>(self, GetClassName(), true);
    threadQueue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleThreadMessage(iMessage); });
    threadQueue->Start();
    WriteField(fThreadQueue, std::move(threadQueue));
    // The observer adapter; the time correction starts at 0.
    WriteField(fObserveAdapter, TRef<IObserveAdapter>(CreateObject<TObserveAdapter>(self)));
    // The serial port manager.
    WriteField(fSerialPortManager, TRef<ISerialPortManager>(CreateObject<TSerialPortManager>(self)));
    // The process priority (an index outside 0..5 raises a range error).
    std::string refusal;
    if (!SetProcessPriority(
            fConfig->ReadInteger(ccMain, kOptionsSection, kPriorityClassKey, kDefaultPriorityClass),
            &refusal))
        WriteSystemLog(lcWarning, fmt::sprintf(Translate(kPriorityRefusedText), refusal));
    // Name, description, options, KMD folder, durations, on-air flag, language.
    ReadOptions();
    // The factory the modules register their classes with.
    {
        auto factory = std::make_unique<TFactory>(this, fConfig.Get());
        TWriteLock lock(*fLock);
        fFactory = std::move(factory);
    }
    // The extra file extensions of the options.
    FillSupportedFileExtensions();
    // The lists and services, in this order. The regions and the runtime
    // data are lists of the instance's own.
    WriteField(fClients, TRef<IClientList>(MakeRef<TClientList>()));
    WriteField(fModules, TRef<IModuleList>(MakeRef<TModuleList>()));
    WriteField(fLogger, TRef<ILogger>(CreateObject<TLogger>(self)));
    WriteField(fRemoteController, TRef<IRemoteController>(CreateObject<TRemoteController>(self)));
    WriteField(fDatabases, TRef<IDatabaseList>(CreateObject<TDatabaseList>(self)));
    WriteField(fFileManager, instance_services::CreateFileManager(self));
    WriteField(fRecycleBin, instance_services::CreateRecycleBin(self));
    {
        TRef<IAudioDeviceList> audioDevices = CreateObject<TAudioDeviceList>(self);
        std::lock_guard lock(fAudioDevicesLock);
        fAudioDevices = std::move(audioDevices);
    }
    WriteField(fDeviceConfig, TRef<IAudioDeviceConfig>(CreateObject<TAudioDeviceConfig>(self)));
    // The regions: "Common" and the configured ones.
    FillRegions();
    // The enabled features.
    WriteField(fFeatures, ReadFeatures(*fConfig, ccMain, kEnabledFeaturesSection, kDefaultFeatures));
    // The system log's start line.
    LogStarting();
    // Every module is created, added and initialised here, so module
    // classes are registered with the factory before Initialize runs.
    CreateModules();
}

void TInstanceData::CreateMessageQueue() {
    auto queue = std::make_unique<TDefaultMessageQueue>(TRef<IInstanceData>(this), GetClassName());
    queue->SetOnMessage([this](const TRef<IBaseMessage>& iMessage) { HandleMessage(iMessage); });
    WriteField(fDefaultQueue, std::move(queue));
}

void TInstanceData::ReadOptions() {
    IConfiguration& config = *fConfig;
    const std::string name =
        config.ReadString(ccMain, kGeneralSection, kInstanceNameKey, GetComputerNameText());
    const std::string description = config.ReadString(ccMain, kGeneralSection, kDescriptionKey, "");
    const TGlobalOptions options = ReadGlobalOptions(config, ccMain, kOptionsSection, kDefaultGlobalOptions);
    const std::string kmdFolder = config.ReadString(ccMain, kKMDFolderSection, kKMDFolderKey, "");
    const TTimeValue fade =
        config.ReadInteger(ccMain, kOptionsSection, kFadeOutDurationKey, kDefaultFadeOutDurationMs) / 1000.0;
    const int endMon =
        config.ReadInteger(ccMain, kOptionsSection, kEndMonDurationKey, kDefaultEndMonDuration);
    const std::string locale = config.ReadString(kGUICategory, kGeneralSection, kLocaleKey, "");
    {
        TWriteLock lock(*fLock);
        fName = name;
        fDescription = description;
        fOptions = options;
        fKMDFolder = kmdFolder;
        fDefaultFadeDuration = fade;
        // Whole seconds: 2500 ms gives 2 s.
        fEndMonDuration = endMon < kEndMonMillisecondsFrom ? endMon : endMon / 1000;
        fOnAir = false;
    }
    SetCompat3xMode(options.Contains(goCompat3x));
    SelectLanguage(locale);
}

void TInstanceData::FillSupportedFileExtensions() {
    const std::string extra = fConfig->ReadString(ccMain, kOptionsSection, kExtraFileExtensionsKey, "");
    TWriteLock lock(*fLock);
    fSupportedFileExtensions.SetSorted(true);
    size_t start = 0;
    while (start <= extra.size()) {
        size_t end = extra.find(' ', start);
        if (end == std::string::npos) end = extra.size();
        // Blanks in a row would make an entry of a bare ".", which no file has.
        if (end > start) fSupportedFileExtensions.Add("." + LowerCase(extra.substr(start, end - start)));
        start = end + 1;
    }
}

void TInstanceData::FillRegions() {
    std::vector<std::string> regions{Translate(kCommonRegionText)};
    // Regions are numbered by a byte: names past the 255th have no region.
    for (int n = 1; n <= 255; ++n) {
        std::string region =
            fConfig->ReadString(ccMain, kRegionsSection, kRegionKeyPrefix + std::to_string(n), "");
        if (region.empty()) break;
        regions.push_back(std::move(region));
    }
    TWriteLock lock(*fLock);
    for (const std::string& region : regions)
        fRegions.Add(region);
}

void TInstanceData::LogStarting() {
    int major = 0, minor = 0, release = 0, build = 0;
    std::string betaName;
    GetProductVersion(major, minor, release, build, betaName);
    WriteSystemLog(lcInfo, fmt::sprintf(Translate(kStartingText), GetProductName(),
                                        FormatVersionString(major, minor, release, build, true, true)));
}

// --- Initialisation and finalisation ----------------------------------------

void TInstanceData::Initialize() {
    // The services take their own locks and read the instance: they are
    // called without the instance's lock, which guards only its fields.
    TRef<IRemoteController> remotes;
    TRef<ILogger> logger;
    TRef<IDatabaseList> databases;
    TRef<IAudioDeviceConfig> deviceConfig;
    TDefaultMessageQueue* defaultQueue;
    {
        TReadLock lock(*fLock);
        remotes = fRemoteController;
        logger = fLogger;
        databases = fDatabases;
        deviceConfig = fDeviceConfig;
        defaultQueue = fDefaultQueue.get();
    }
    if (remotes) remotes->LoadConfig(kRemoteCategory, kRemoteSectionPattern);
    if (logger) logger->LoadConfig();
    if (databases) databases->LoadConfig(kDatabaseCategory, kDatabaseSectionPattern);
    if (deviceConfig) deviceConfig->LoadConfig();
    // Every command's "EXECUTE" reaches HandleMessage from here on.
    if (defaultQueue) defaultQueue->Subscribe(remotes.Get());
}

// Also tears down a half-built instance: every step skips what was not built.
// Services are taken out under the lock but released outside it, since their
// destruction may wait for a handler that needs the lock.
void TInstanceData::Finalize() {
    TRef<IDatabaseList> databases;
    TRef<IRemoteController> remotes;
    TRef<ILogger> logger;
    TRef<IAudioDeviceList> audioDevices;
    TRef<IFileManager> fileManager;
    TRef<IRecycleBinPlaylist> recycleBin;
    std::unique_ptr<TFactory> factory;
    TRef<IConfiguration> config;
    TRef<ISerialPortManager> serialPortManager;
    TRef<IObserveAdapter> observeAdapter;
    TRef<IAudioDeviceConfig> deviceConfig;
    TRef<IModuleList> modules;
    std::unique_ptr<TDefaultMessageQueue> defaultQueue;
    std::unique_ptr<TThreadMessageQueue> threadQueue;
    {
        TReadLock lock(*fLock);
        databases = fDatabases;
        remotes = fRemoteController;
        logger = fLogger;
    }
    TRef<ILogInterfaceList> logInterfaces = logger ? logger->GetLogInterfaces() : nullptr;

    // Deactivate the databases, the remotes and the play-log back ends.
    if (databases) databases->SetActive(false);
    if (remotes) remotes->SetActive(false);
    if (logInterfaces) logInterfaces->SetActive(false);
    // No instance message is handled after this; the message thread ends.
    {
        TWriteLock lock(*fLock);
        defaultQueue = std::move(fDefaultQueue);
        threadQueue = std::move(fThreadQueue);
    }
    if (defaultQueue && remotes) defaultQueue->Unsubscribe(remotes.Get());
    defaultQueue.reset();
    threadQueue.reset();
    // Empty the database, remote and play-log lists.
    if (databases) databases->Clear();
    if (remotes) remotes->Clear();
    if (logInterfaces) logInterfaces->Clear();
    // Release the audio device configuration, then take the modules.
    {
        TWriteLock lock(*fLock);
        deviceConfig = std::move(fDeviceConfig);
        modules = std::move(fModules);
    }
    deviceConfig.Reset();
    // The modules, last first.
    if (modules) FinalizeModules(modules);
    modules.Reset();
    // The rest, released in this order; the configuration store writes
    // every changed category when it goes.
    {
        TWriteLock lock(*fLock);
        fDatabases.Reset(); // the locals above hold them until their turn
        fRemoteController.Reset();
        std::lock_guard audioDevicesLock(fAudioDevicesLock);
        audioDevices = std::move(fAudioDevices);
        fileManager = std::move(fFileManager);
        recycleBin = std::move(fRecycleBin);
        factory = std::move(fFactory);
        config = std::move(fConfig);
        serialPortManager = std::move(fSerialPortManager);
        fLogger.Reset();
        observeAdapter = std::move(fObserveAdapter);
    }
    databases.Reset();
    remotes.Reset();
    audioDevices.Reset();
    fileManager.Reset();
    recycleBin.Reset();
    factory.reset();
    config.Reset();
    serialPortManager.Reset();
    logInterfaces.Reset();
    logger.Reset();
    observeAdapter.Reset();
}

void TInstanceData::FinalizeModules(const TRef<IModuleList>& iModules) {
    for (int i = iModules->GetCount() - 1; i >= 0; --i) {
        // One module's failure must not keep the others, and their threads, alive.
        try {
            iModules->GetItem(i)->Finalize();
        } catch (const std::exception& e) {
            WriteSystemLog(lcError, e.what());
        }
    }
}

void TInstanceData::AddModule(const TRef<IModule>& iModule) {
    WriteSystemLog(lcStatus, fmt::sprintf(Translate(kLoadingModuleText), iModule->GetID()));
    // The instance's lock guards its fields only: a module takes its own lock
    // and then reads the instance, so it is called without the instance's.
    if (const TRef<IModuleList> modules = ReadField(fModules)) modules->Add(iModule);
    iModule->Initialize();
}

// --- Fields ------------------------------------------------------------------

void TInstanceData::WriteSystemLog(TLogCategory iCategory, const std::string& iText) {
    InstanceLog(*this, iCategory, iText);
}

std::string TInstanceData::GetProductName() {
    return kUnknownProductText;
}

void TInstanceData::GetProductVersion(int& oMajor, int& oMinor, int& oRelease, int& oBuild,
                                      std::string& oBetaName) {
    oMajor = oMinor = oRelease = oBuild = 0;
    GetProgramFileVersion(oMajor, oMinor, oRelease, oBuild);
    oBetaName.clear();
}

std::string TInstanceData::GetName() {
    return ReadField(fName);
}
std::string TInstanceData::GetDescription() {
    return ReadField(fDescription);
}
TRef<IConfiguration> TInstanceData::GetConfig() {
    return ReadField(fConfig);
}
IFactory* TInstanceData::GetFactory() {
    TReadLock lock(*fLock);
    return fFactory.get();
}
std::string TInstanceData::GetKMDFolder() {
    return ReadField(fKMDFolder);
}
TGlobalOptions TInstanceData::GetOptions() {
    return fOptions.load(std::memory_order_relaxed);
}
void TInstanceData::SetOptions(TGlobalOptions iValue) {
    TWriteLock lock(*fLock);
    fOptions = iValue;
    SetCompat3xMode(iValue.Contains(goCompat3x));
}
TRef<IStrings> TInstanceData::GetSupportedFileExtensions() {
    return TStringsAdapter::Create(fSupportedFileExtensions, fLock);
}
TRef<ISerialPortManager> TInstanceData::GetSerialPortManager() {
    return ReadField(fSerialPortManager);
}
TRef<IClientList> TInstanceData::GetClients() {
    return ReadField(fClients);
}
TRef<IModuleList> TInstanceData::GetModules() {
    return ReadField(fModules);
}
TRef<IRemoteController> TInstanceData::GetRemoteController() {
    return ReadField(fRemoteController);
}
TRef<IDatabaseList> TInstanceData::GetDatabases() {
    return ReadField(fDatabases);
}
TRef<IFileManager> TInstanceData::GetFileManager() {
    return ReadField(fFileManager);
}
TRef<IStrings> TInstanceData::GetRegions() {
    return TStringsAdapter::Create(fRegions, fLock);
}
TKorvandiFeatures TInstanceData::GetFeatures() {
    return ReadField(fFeatures);
}
TRef<IRecycleBinPlaylist> TInstanceData::GetRecycleBin() {
    return ReadField(fRecycleBin);
}
TDateTime TInstanceData::GetTimeCorrection() {
    // Relaxed: a value of its own, ordered with nothing else.
    return fTimeCorrection.load(std::memory_order_relaxed);
}
void TInstanceData::SetTimeCorrection(TDateTime iValue) {
    fTimeCorrection.store(iValue, std::memory_order_relaxed);
}
TDateTime TInstanceData::FakeNow() {
    return Now() + GetTimeCorrection();
}
TRef<IAudioDeviceList> TInstanceData::GetAudioDevices() {
    // Not under the instance lock: players ask for devices from any thread,
    // also while the lock is held for long (modules initialising).
    std::lock_guard lock(fAudioDevicesLock);
    return fAudioDevices;
}
TRef<IAudioDeviceConfig> TInstanceData::GetDeviceConfig() {
    return ReadField(fDeviceConfig);
}
TRef<ILogger> TInstanceData::GetLogger() {
    return ReadField(fLogger);
}
IMessageDispatcher* TInstanceData::GetMessageDispatcher() {
    return fDispatcher.get();
}
TTimeValue TInstanceData::GetDefaultFadeDuration() {
    return fDefaultFadeDuration.load(std::memory_order_relaxed);
}
void TInstanceData::SetDefaultFadeDuration(TTimeValue iValue) {
    fDefaultFadeDuration.store(iValue, std::memory_order_relaxed);
}
TTimeValue TInstanceData::GetEndMonDuration() {
    return ReadField(fEndMonDuration);
}
void TInstanceData::SetEndMonDuration(TTimeValue iValue) {
    WriteField(fEndMonDuration, iValue);
}

TRef<IPlaylistItem> TInstanceData::GetRepositoryItem(TRepositoryItem iItem) {
    TRef<IConfiguration> config;
    IFactory* factory;
    {
        TReadLock lock(*fLock);
        config = fConfig;
        factory = fFactory.get();
    }
    if (!config || !factory) return nullptr;
    const std::string fileName = config->ReadString(ccMain, kRepositorySection, EnumToStr(iItem), "");
    if (fileName.empty()) return nullptr;
    // Made without the instance's lock: the item takes its own and reads the instance.
    return factory->CreatePlaylistItemFromFile(fileName, TFileImportTasks::All());
}

namespace {
// The first client that offers the interface, in index order.
template <class I> TRef<I> FirstClientOffering(IClientList* iClients) {
    if (iClients)
        for (int i = 0; i < iClients->GetCount(); ++i)
            if (TRef<I> found = Supports<I>(iClients->GetItem(i))) return found;
    return nullptr;
}
} // namespace

TRef<IEngine> TInstanceData::GetEngine() {
    TReadLock lock(*fLock);
    return FirstClientOffering<IEngine>(fClients.Get());
}

TRef<IEngineInfo> TInstanceData::GetEngineInfo() {
    TReadLock lock(*fLock);
    if (TRef<IEngineInfo> info = FirstClientOffering<IEngineInfo>(fClients.Get())) return info;
    return TRef<IEngineInfo>(this);
}

// --- The engine's shape from the configuration ---------------------------------

int TInstanceData::GetPlaybackControlCount() {
    TReadLock lock(*fLock);
    return fConfig ? fConfig->ReadInteger(ccMain, kGeneralSection, kPlaylistCountKey, 1) : 1;
}

int TInstanceData::GetPlayerCount(int iPlaybackControl) {
    TReadLock lock(*fLock);
    return fConfig ? fConfig->ReadInteger(ccMain, fmt::format(kPlaylistSectionFormat, iPlaybackControl),
                                          kPlayerCountKey, 2)
                   : 2;
}

int TInstanceData::GetCartPlayerCount() {
    TReadLock lock(*fLock);
    if (!fConfig) return 3 * 2;
    if (!fConfig->ReadOnOff(ccMain, kCartwallSection, kCartwallEnabledKey, true)) return 0;
    return fConfig->ReadInteger(ccMain, kCartwallSection, kPlayerCountXKey, 3) *
           fConfig->ReadInteger(ccMain, kCartwallSection, kPlayerCountYKey, 2);
}

// --- Observers ---------------------------------------------------------------

void TInstanceData::AddObserver(TMessageHandle iHandle) {
    if (const TRef<IObserveAdapter> adapter = ReadField(fObserveAdapter)) adapter->AddObserver(iHandle);
}

void TInstanceData::RemoveObserver(TMessageHandle iHandle) {
    if (const TRef<IObserveAdapter> adapter = ReadField(fObserveAdapter)) adapter->RemoveObserver(iHandle);
}

TObjectID TInstanceData::GetObjectID() {
    const TRef<IObserveAdapter> adapter = ReadField(fObserveAdapter);
    return adapter ? adapter->GetObjectID() : 0;
}

void TInstanceData::SendInstanceMessage(const std::string& iMessageType, TVariantArray iData) {
    if (const TRef<IObserveAdapter> adapter = ReadField(fObserveAdapter))
        adapter->SendToObservers(TBaseMessage::CreateWithData(iMessageType, std::move(iData), 0));
}

// --- TKorvandiInstance -------------------------------------------------------

std::string TKorvandiInstance::GetProductName() {
    return version::kProductName;
}

TRef<IConfiguration> TKorvandiInstance::CreateConfiguration() {
    return MakeRef<TIniFileConfiguration>(GetRootFolder() + kConfigFolderName);
}

void TKorvandiInstance::CreateModules() {
    CreateProductModules(*this);
}

} // namespace korvandi
