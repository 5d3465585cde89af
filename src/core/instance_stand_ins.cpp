#include "core/instance_stand_ins.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "core/base_list.h"
#include "core/database_contracts.h"
#include "core/playlist_contracts.h"
#include "core/playlist_makers.h"
#include "core/system_log.h"

namespace korvandi {

namespace {

// Item interfaces of the configuration object lists.
constexpr TGUID kRemoteIID = GUID("{DB9EEC57-0991-49FF-9D7B-2B2E49379E60}");

// The remote controller, the database list and the play-log back ends as
// plain configuration object lists of their items.
template <class I, const TGUID& ItemIID>
class TStandInConfigObjectList final : public TConfigObjectList, public virtual I {
public:
    static const TClassInfo ClassInfo;
    explicit TStandInConfigObjectList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return ItemIID; }
};

template <class I, const TGUID& ItemIID>
const TClassInfo TStandInConfigObjectList<I, ItemIID>::ClassInfo =
    ListClassInfo<TStandInConfigObjectList<I, ItemIID>>("TStandInConfigObjectList");

using TStandInRemoteController = TStandInConfigObjectList<IRemoteController, kRemoteIID>;
using TStandInDatabaseList = TStandInConfigObjectList<IDatabaseList, IDatabase::IID>;

class TStandInClientList final : public TInterfacedObject, public IClientList {
public:
    int GetCount() override { return static_cast<int>(fWeak.size() + fStrong.size()); }
    void Add(IInterface* iObject) override { fWeak.push_back(iObject); }
    void AddStrong(const TRef<IInterface>& iObject) override { fStrong.push_back(iObject); }
    void Remove(IInterface* iObject) override {
        if (auto it = std::find(fWeak.begin(), fWeak.end(), iObject); it != fWeak.end()) fWeak.erase(it);
        auto it =
            std::find_if(fStrong.begin(), fStrong.end(), [&](const auto& s) { return s.Get() == iObject; });
        if (it != fStrong.end()) fStrong.erase(it);
    }
    TRef<IInterface> GetItem(int iIndex) override {
        if (iIndex < 0 || iIndex >= GetCount()) RaiseListIndexError(iIndex);
        const size_t index = static_cast<size_t>(iIndex);
        return index < fWeak.size() ? TRef<IInterface>(fWeak[index]) : fStrong[index - fWeak.size()];
    }

private:
    // No lock of its own: callers that change it while others read provide the exclusion.
    std::vector<IInterface*> fWeak;
    std::vector<TRef<IInterface>> fStrong;
};

class TStandInModuleList final : public TInterfacedObject, public IModuleList {
public:
    void Add(const TRef<IModule>& iModule) override {
        std::lock_guard lock(fLock);
        fModules.push_back(iModule);
    }
    int GetCount() override {
        std::lock_guard lock(fLock);
        return static_cast<int>(fModules.size());
    }
    TRef<IModule> GetItem(int iIndex) override {
        std::lock_guard lock(fLock);
        if (iIndex < 0 || iIndex >= static_cast<int>(fModules.size())) RaiseListIndexError(iIndex);
        return fModules[static_cast<size_t>(iIndex)];
    }

private:
    std::mutex fLock;
    std::vector<TRef<IModule>> fModules;
};

// Stand-in until the instance hands its system log to the real logger: the
// entries go to the system log seam and plays reach no back end.
class TStandInLogger final : public TUpdateObject, public ILogger {
public:
    static const TClassInfo ClassInfo;
    explicit TStandInLogger(const TCreateArgs& iArgs)
        : TUpdateObject(iArgs), fLogInterfaces(CreateObject<TLogInterfaceList>(iArgs.Instance)) {}
    TRef<ILogInterfaceList> GetLogInterfaces() override { return GetLocked(fLogInterfaces); }
    TRef<ILogEntryList> GetEntries() override { return nullptr; }
    void LoadConfig() override { fLogInterfaces->LoadConfig("logging", "LogInterface%d"); }
    void StartLog(const TRef<IPlaylistItem>&, TRegion, const std::string&) override {}
    void StopLog(const TRef<IPlaylistItem>&, TRegion, const std::string&, TTimeValue) override {}
    void SystemLog(TLogCategory iCategory, const std::string& iMessage) override {
        korvandi::SystemLog(iCategory, iMessage);
    }

private:
    const TRef<ILogInterfaceList> fLogInterfaces;
};
const TClassInfo TStandInLogger::ClassInfo = TClassInfo::Of<TStandInLogger>("TStandInLogger");

// Opens every file directly and downloads nothing.
class TStandInFileManager final : public TUpdateObject, public IFileManager {
public:
    static const TClassInfo ClassInfo;
    explicit TStandInFileManager(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    bool GetEnabled() override { return false; }
    void SetEnabled(bool) override {}
    TFileManagementOptions GetOptions() override { return {}; }
    void SetOptions(TFileManagementOptions) override {}
    int32_t GetMemoryFileLimit() override { return 0; }
    void SetMemoryFileLimit(int32_t) override {}
    TRef<IKorvandiStream> AutoCreateFileStream(const std::string& iURL) override {
        return CreateFileStream(iURL);
    }
    TRef<IKorvandiStream> CreateFileStream(const std::string& iFilename) override {
        return TKorvandiStreamAdapter::Create(
            std::make_unique<TFileStream>(iFilename, fmOpenRead | fmShareDenyNone));
    }
    TRef<IKorvandiStream> CreateURLStream(const std::string& iURL) override { return CreateFileStream(iURL); }
};
const TClassInfo TStandInFileManager::ClassInfo = TClassInfo::Of<TStandInFileManager>("TStandInFileManager");

} // namespace

namespace instance_services {

TRef<ISerialPortManager> CreateSerialPortManager(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TSerialPortManager>(iInstance);
}
TRef<IClientList> CreateClientList(const TRef<IInstanceData>&) {
    return MakeRef<TStandInClientList>();
}
TRef<IModuleList> CreateModuleList(const TRef<IInstanceData>&) {
    return MakeRef<TStandInModuleList>();
}
TRef<ILogger> CreateLogger(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TStandInLogger>(iInstance);
}
TRef<IRemoteController> CreateRemoteController(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TStandInRemoteController>(iInstance);
}
TRef<IDatabaseList> CreateDatabaseList(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TStandInDatabaseList>(iInstance);
}
TRef<IFileManager> CreateFileManager(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TStandInFileManager>(iInstance);
}
TRef<IRecycleBinPlaylist> CreateRecycleBin(const TRef<IInstanceData>& iInstance) {
    const TPlaylistMakers& makers = PlaylistMakers();
    return makers.CreateRecycleBin ? makers.CreateRecycleBin(iInstance) : nullptr;
}

void CreateProductModules(IInstanceData&) {}
void StartStandardActionList(IInstanceData&, TStandardActionList) {}
TRef<IPlaylistItem> CreateItemFromFile(IInstanceData&, const std::string&) {
    return nullptr;
}
void AddCommands(IInstanceData&, IStrings&) {}

} // namespace instance_services

} // namespace korvandi
