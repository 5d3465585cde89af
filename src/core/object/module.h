#pragma once

// Modules: the pieces the program is assembled from. A module is an update
// object bound to the instance that registers its classes with the factory
// when it is initialised and names the command words it adds. The instance
// creates the product's modules in one fixed order (module_registry.h) and
// adds each with AddModule, which logs, lists and initialises it; they are
// finalised in reverse order when the instance is finalised.

#include <mutex>
#include <string>
#include <vector>

#include "core/base/interfaced_object.h"
#include "core/object/update_object.h"

namespace korvandi {

class IStrings;

inline constexpr const char* kModuleIDPattern = "^T(.*)Module";
inline constexpr const char* kCannotDetermineModuleID = "Cannot determine module ID: %s";
// Shown translated.
inline constexpr const char* kBuiltInVersion = "built-in";
inline constexpr const char* kModuleAuthor = "The Korvandi developers";
inline constexpr const char* kEventsModuleDescription = "Event Scheduler";
inline constexpr const char* kMultiInstanceModuleDescription = "Multiple playout instances";
inline constexpr const char* kMixEditorModuleDescription = "Mix Editor";

class IModule : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{41A1FA3D-E334-484B-BD7D-CFDCE75AE31D}");
    virtual std::string GetID() = 0;
    virtual std::string GetDescription() = 0;
    virtual std::string GetAuthor() = 0;
    virtual std::string GetVersion() = 0;
    // A new list of the command words the module adds.
    virtual TRef<IStrings> GetCommandList() = 0;
    // Registers the module's classes with the factory.
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
};

// The loaded modules in the order they were added; only grows.
class IModuleList : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{4D0EFEE8-6FFC-4152-9760-CD5267094C48}");
    virtual void Add(const TRef<IModule>& iModule) = 0;
    virtual int GetCount() = 0;
    // Raises the list index error outside the list.
    virtual TRef<IModule> GetItem(int iIndex) = 0;
};

class TModuleList final : public TInterfacedObject, public IModuleList {
public:
    void Add(const TRef<IModule>& iModule) override;
    int GetCount() override;
    TRef<IModule> GetItem(int iIndex) override;

private:
    std::mutex fLock;
    std::vector<TRef<IModule>> fModules;
};

// The identifier of a module class: the middle of "T...Module" ("TCoreModule"
// gives "Core"); raises "Cannot determine module ID: %s" for any other name.
std::string ModuleIDOf(const std::string& iClassName);

// The base of every module.
class TBaseModule : public TUpdateObject, public virtual IModule {
public:
    // From the class name.
    std::string GetID() override;
    // The identifier; modules override it with their display name.
    std::string GetDescription() override;
    std::string GetAuthor() override;
    std::string GetVersion() override;
    // Empty; modules that add commands override it.
    TRef<IStrings> GetCommandList() override;
    void Initialize() override {}
    // The instance lets go of its modules after this, which ends the cycle
    // between the two.
    void Finalize() override {}

protected:
    explicit TBaseModule(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
};

// Markers: other parts find out whether a feature is present by looking for
// a module that offers one of these.
class IEventsModule : public virtual IModule {
public:
    static constexpr TGUID IID = GUID("{EFE60756-17D9-48FD-AC28-1E712D8102E7}");
};

// Offered by the mix editor's module (the editing windows' library adds it):
// the mix editor's entries stay hidden while no module offers it.
class IMixEditorModule : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{7AC1B7B3-BE28-49F0-9331-8229D4C7B895}");
};

class IMultiInstanceModule : public virtual IModule {
public:
    static constexpr TGUID IID = GUID("{9482182D-EB43-4952-8B8E-77E218482D03}");
};

class TEventsModule final : public TBaseModule, public IEventsModule {
public:
    static const TClassInfo ClassInfo;
    explicit TEventsModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
};

class TMixEditorModule final : public TBaseModule, public IMixEditorModule {
public:
    static const TClassInfo ClassInfo;
    explicit TMixEditorModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
};

class TMultiInstanceModule final : public TBaseModule, public IMultiInstanceModule {
public:
    static const TClassInfo ClassInfo;
    explicit TMultiInstanceModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
};

} // namespace korvandi
