#pragma once

// The services of the application instance that are not built yet, each as
// the smallest stand-in behind the interface its real implementation offers.
// The instance makes these services through the makers at the end of this
// file, so a real service replaces its stand-in here (interface and maker)
// without touching the instance's order of construction.
//
// Still to come: the client list, the modules and their list, the logger
// (built, not yet wired: its stand-in keeps writing to the system log seam),
// the remote
// controller and the database list (plain configuration object lists of their
// item interface until then), the file manager (built, not yet wired), the product's module set, standard action lists, items made
// from repository files and the command list.

#include <string>

#include "core/config_object_list.h"
#include "core/file_manager.h"
#include "core/instance_data.h"
#include "core/log_interface.h"
#include "core/logger.h"
#include "core/playlist_contracts.h"
#include "core/serial_port_manager.h"

namespace korvandi {

// ---- Later services -------------------------------------------------------

// Objects outside the instance's own set (the playout engine) that offer
// their interfaces to it. Weak entries do not hold their object, which
// removes itself before it goes; index order is weak entries, then strong.
class IClientList : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{0A3567CE-07A9-4DF1-A01D-D53BD9F34763}");
    virtual int GetCount() = 0;
    virtual void Add(IInterface* iObject) = 0;
    virtual void AddStrong(const TRef<IInterface>& iObject) = 0;
    virtual void Remove(IInterface* iObject) = 0;
    virtual TRef<IInterface> GetItem(int iIndex) = 0;
};

class IModule : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{41A1FA3D-E334-484B-BD7D-CFDCE75AE31D}");
    virtual std::string GetID() = 0;
    virtual std::string GetDescription() = 0;
    virtual std::string GetAuthor() = 0;
    virtual std::string GetVersion() = 0;
    virtual TRef<IStrings> GetCommandList() = 0;
    // Registers the module's classes with the factory.
    virtual void Initialize() = 0;
    // Lets go of the instance.
    virtual void Finalize() = 0;
};

class IModuleList : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{4D0EFEE8-6FFC-4152-9760-CD5267094C48}");
    virtual void Add(const TRef<IModule>& iModule) = 0;
    virtual int GetCount() = 0;
    virtual TRef<IModule> GetItem(int iIndex) = 0;
};

class IRemoteController : public virtual IConfigObjectList {
public:
    static constexpr TGUID IID = GUID("{33CE884A-B839-49D9-8535-2F687FA4F819}");
};

class IDatabaseList : public virtual IConfigObjectList {
public:
    static constexpr TGUID IID = GUID("{3CB43F40-31DC-4DE8-8FD3-150C428AD0E0}");
};

// ---- Makers ---------------------------------------------------------------

namespace instance_services {

TRef<ISerialPortManager> CreateSerialPortManager(const TRef<IInstanceData>& iInstance);
TRef<IClientList> CreateClientList(const TRef<IInstanceData>& iInstance);
TRef<IModuleList> CreateModuleList(const TRef<IInstanceData>& iInstance);
TRef<ILogger> CreateLogger(const TRef<IInstanceData>& iInstance);
TRef<IRemoteController> CreateRemoteController(const TRef<IInstanceData>& iInstance);
TRef<IDatabaseList> CreateDatabaseList(const TRef<IInstanceData>& iInstance);
TRef<IFileManager> CreateFileManager(const TRef<IInstanceData>& iInstance);
// The playlist model's bin (playlist_makers.h); null when no model is registered.
TRef<IRecycleBinPlaylist> CreateRecycleBin(const TRef<IInstanceData>& iInstance);

// Creates the product's modules in their order, each through AddModule.
// Stand-in: there are none yet.
void CreateProductModules(IInstanceData& iInstance);
// Loads a standard action list and starts it on the instance's message
// thread. Stand-in: there are no action lists yet.
void StartStandardActionList(IInstanceData& iInstance, TStandardActionList iList);
// An item made from a file with every import task. Stand-in: no item.
TRef<IPlaylistItem> CreateItemFromFile(IInstanceData& iInstance, const std::string& iFileName);
// Adds every command the system offers to ioList. Stand-in: none yet.
void AddCommands(IInstanceData& iInstance, IStrings& ioList);

} // namespace instance_services

} // namespace korvandi
