/*
 * Declares the actions in two layers: interfaces that expose the settings of an action and
 * identify its kind, and classes that hold the settings and call the remote. The settings build up
 * along the class chain, from source name to level to fade time, with the GPI number on a branch
 * of its own. The final classes add the call, either in a class of their own or through one
 * template whose DoExecute is specialised for each kind.
 */
#pragma once

// The actions that drive a SAS console through one SAS remote (the n-th of the
// remote controller's SAS remotes): fader level with a fade, input gain,
// prelisten on and off, the fader-start light on and off, a GPI output on and
// off. They are offered under the category "SAS".

#include "remote/consoles/sas_remote.h"
#include "remote/remote_action.h"

namespace korvandi {

inline constexpr const char* kSASActionCategory = "SAS";
// Saving and loading share these node names, so after a change to one of them the values in XML
// saved earlier are no longer found.
inline constexpr const char* kSASSourceNameNode = "SourceName";
inline constexpr const char* kSASLevelNode = "Level";
inline constexpr const char* kSASFadeTimeNode = "FadeTime";
inline constexpr const char* kSASNumberNode = "Number";
// The console counts fade times in steps of this many milliseconds.
inline constexpr uint16_t kSASFadeStepMs = 40;

// Adds no methods, only an ID common to the SAS actions.
class ISASAction : public virtual IRemoteAction {
public:
    static constexpr TGUID IID = GUID("{5C225645-D3C2-4422-864C-DAA76AA13AA7}");
};

// The interfaces inherit virtually because an action class reaches ISASAction both through its
// base class and through its own interface; this way it holds a single ISASAction.
class ISASSourceAction : public virtual ISASAction {
public:
    static constexpr TGUID IID = GUID("{FA56E612-4453-4B89-8EA4-DB54CC32DAE0}");
    virtual std::string GetSourceName() = 0;
    virtual void SetSourceName(const std::string& iValue) = 0;
};

class ISASSourceLevelAction : public virtual ISASSourceAction {
public:
    static constexpr TGUID IID = GUID("{99BA79EA-ACC0-4B8F-8289-935B451B178B}");
    // A signed byte, -128 to 127, which the input gain action also uses for its gain.
    virtual int8_t GetLevel() = 0;
    virtual void SetLevel(int8_t iValue) = 0;
};

class ISASSetFaderLevelAction : public virtual ISASSourceLevelAction {
public:
    static constexpr TGUID IID = GUID("{3E1C192C-35CF-4ECD-987E-60CDA3F5B1BB}");
    // In milliseconds, at most 65535; it is converted to console steps only when the action runs.
    virtual uint16_t GetFadeTime() = 0;
    virtual void SetFadeTime(uint16_t iValue) = 0;
};

// Has the same settings as its base, so the ID is what tells it from other actions with a level.
class ISASSetFaderInputGainAction : public virtual ISASSourceLevelAction {
public:
    static constexpr TGUID IID = GUID("{6F0928BD-3CC8-4C51-AA68-9736D4AB8B76}");
};
// The on and off interfaces of a pair carry the same settings. The state is not stored in the
// action but follows from its type, which also selects the matching TSASCallAction specialisation.
class ISASSetPFLOnAction : public virtual ISASSourceAction {
public:
    static constexpr TGUID IID = GUID("{F251BBB8-DFCB-4BFF-B8A1-FF56D31302BD}");
};
class ISASSetPFLOffAction : public virtual ISASSourceAction {
public:
    static constexpr TGUID IID = GUID("{515BA2A4-5EAB-43E1-8BC2-69F1E74C778A}");
};
class ISASSetFaderStartOnAction : public virtual ISASSourceAction {
public:
    static constexpr TGUID IID = GUID("{975E7EA8-95B5-4747-8AD1-7D3B1E548D5B}");
};
class ISASSetFaderStartOffAction : public virtual ISASSourceAction {
public:
    static constexpr TGUID IID = GUID("{96259C73-EFA5-4A5F-9330-4103A858D9BE}");
};

class ISASSetGPIAction : public virtual ISASAction {
public:
    static constexpr TGUID IID = GUID("{4BDF7DC2-FE1B-4E49-8F7A-F283E4C5C301}");
    virtual uint8_t GetNumber() = 0;
    virtual void SetNumber(uint8_t iValue) = 0;
};
class ISASSetGPIOnAction : public virtual ISASSetGPIAction {
public:
    static constexpr TGUID IID = GUID("{8A1F1200-B24F-4D2A-B944-37444C26228C}");
};
class ISASSetGPIOffAction : public virtual ISASSetGPIAction {
public:
    static constexpr TGUID IID = GUID("{782935AE-1156-40A3-A299-762217473B91}");
};

class TBaseSASAction : public TBaseRemoteAction, public virtual ISASAction {
protected:
    using TBaseRemoteAction::TBaseRemoteAction;
    // Called at each run; the actions here keep no reference to the remote between runs.
    TRef<ISASRemote> GetRemote() { return FindRemote<ISASRemote>(); }
};

class TBaseSASSourceAction : public TBaseSASAction, public virtual ISASSourceAction {
public:
    std::string GetSourceName() override { return GetStringLocked(fSourceName); }
    void SetSourceName(const std::string& iValue) override { SetStringChanged(fSourceName, iValue, cdForceUpdate); }

protected:
    using TBaseSASAction::TBaseSASAction;
    // These three belong together: a class that adds a field overrides all of them and calls the
    // base version in each. A field left out of one would be lost when the action is copied,
    // loaded or saved.
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    std::string fSourceName;
};

class TBaseSASSourceLevelAction : public TBaseSASSourceAction, public virtual ISASSourceLevelAction {
public:
    int8_t GetLevel() override { return GetLocked(fLevel); }
    void SetLevel(int8_t iValue) override { SetChanged(fLevel, iValue, cdForceUpdate); }

protected:
    using TBaseSASSourceAction::TBaseSASSourceAction;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    int8_t fLevel = 0;
};

// The one action here with three settings. It needs its own overrides for copying, loading and
// saving because of the fade time.
class TSASSetFaderLevelAction final : public TBaseSASSourceLevelAction, public virtual ISASSetFaderLevelAction {
public:
    static const TClassInfo ClassInfo;
    explicit TSASSetFaderLevelAction(const TCreateArgs& iArgs) : TBaseSASSourceLevelAction(iArgs) {}
    uint16_t GetFadeTime() override { return GetLocked(fFadeTime); }
    void SetFadeTime(uint16_t iValue) override { SetChanged(fFadeTime, iValue, cdForceUpdate); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    void DoExecute(int iPlaylist, int iTimeOffset) override;

private:
    uint16_t fFadeTime = 0;
};

// Stores nothing of its own, so the inherited copying, loading and saving cover it fully.
class TSASSetFaderInputGainAction final : public TBaseSASSourceLevelAction,
                                          public virtual ISASSetFaderInputGainAction {
public:
    static const TClassInfo ClassInfo;
    explicit TSASSetFaderInputGainAction(const TCreateArgs& iArgs) : TBaseSASSourceLevelAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

// The source actions and the GPI actions whose work is one call on the remote:
// each kind is its leaf interface, with its class descriptor and its call
// specialised in sas_actions.cpp.
template <class TBase, class I> class TSASCallAction final : public TBase, public virtual I {
public:
    // Declared without a general definition. A new alias needs its own ClassInfo and DoExecute in
    // sas_actions.cpp, or the program does not link.
    static const TClassInfo ClassInfo;
    explicit TSASCallAction(const TCreateArgs& iArgs) : TBase(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

// Derives directly from TBaseSASAction, since a GPI is addressed by number and has no source name.
class TBaseSASSetGPIAction : public TBaseSASAction, public virtual ISASSetGPIAction {
public:
    uint8_t GetNumber() override { return GetLocked(fNumber); }
    void SetNumber(uint8_t iValue) override { SetChanged(fNumber, iValue, cdForceUpdate); }

protected:
    using TBaseSASAction::TBaseSASAction;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    uint8_t fNumber = 0;
};

using TSASSetPFLOnAction = TSASCallAction<TBaseSASSourceAction, ISASSetPFLOnAction>;
using TSASSetPFLOffAction = TSASCallAction<TBaseSASSourceAction, ISASSetPFLOffAction>;
using TSASSetFaderStartOnAction = TSASCallAction<TBaseSASSourceAction, ISASSetFaderStartOnAction>;
using TSASSetFaderStartOffAction = TSASCallAction<TBaseSASSourceAction, ISASSetFaderStartOffAction>;
using TSASSetGPIOnAction = TSASCallAction<TBaseSASSetGPIAction, ISASSetGPIOnAction>;
using TSASSetGPIOffAction = TSASCallAction<TBaseSASSetGPIAction, ISASSetGPIOffAction>;

// C++ requires a specialisation to be declared before the first use that would instantiate the
// member, so source files that use these descriptors, such as sas_module.cpp, must see these
// lines.
template <> const TClassInfo TSASSetPFLOnAction::ClassInfo;
template <> const TClassInfo TSASSetPFLOffAction::ClassInfo;
template <> const TClassInfo TSASSetFaderStartOnAction::ClassInfo;
template <> const TClassInfo TSASSetFaderStartOffAction::ClassInfo;
template <> const TClassInfo TSASSetGPIOnAction::ClassInfo;
template <> const TClassInfo TSASSetGPIOffAction::ClassInfo;

} // namespace korvandi
