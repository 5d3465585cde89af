/*
 * Declares action objects that hold the parameters of one console operation until it is executed.
 * The interfaces describe what can be set, and the base classes store it, so the PFL and fader
 * actions share one channel and on/off pair while the logic action keeps its own address and
 * state. Content travels through three hooks that copy it from another item, load it from XML and
 * save it to XML. On execution an action finds its console through GetRemote in the common base,
 * as no class here has a field for a remote.
 */
#pragma once

// The actions that drive a DHD RM4200D or Series 52 console through one of
// the RM4200D remotes: PFL of a channel, all PFL off, fader on/off and a
// logic output. Each names its remote by number among the RM4200D remotes.

#include <cstdint>
#include <vector>

#include "remote/consoles/dhd_remote.h"
#include "remote/remote_action.h"

namespace korvandi {

// The same text as kRM4200DDescription in dhd_remote.h, but a separate constant, so a change to
// one does not reach the other.
inline constexpr const char* kRM4200DActionCategory = "DHD RM4200D/Series 52";
// Node names belong to the stored XML format: after a rename, actions saved earlier no longer
// match.
inline constexpr const char* kRM4200DChannelNode = "Channel";
inline constexpr const char* kRM4200DValueNode = "Value";
inline constexpr const char* kRM4200DAutoMuteNode = "AutoMute";
inline constexpr const char* kRM4200DAddressNode = "Address";
inline constexpr const char* kRM4200DOn = "on";
inline constexpr const char* kRM4200DOff = "off";
// Both places take strings, so the rejected number has to be passed as text: "Channel" and "70000"
// give "Channel 70000 is out of range (0..65535)". The limits are those of the uint16_t fields.
inline constexpr const char* kRM4200DBadNumber = "%s %s is out of range (0..65535)";

// Carries no methods of its own; its IID marks an action as one of this family. Inheritance is
// virtual throughout, so a class that arrives here by several paths still has a single
// IRemoteAction.
class IRM4200DAction : public virtual IRemoteAction {
public:
    static constexpr TGUID IID = GUID("{F9CED317-14F1-4361-B73C-4384D38B9E90}");
};

class IRM4200DChannelValueAction : public virtual IRM4200DAction {
public:
    static constexpr TGUID IID = GUID("{DE0BFB57-83B2-4BE9-A8A7-A396B2138C28}");
    virtual uint16_t GetChannel() = 0;
    virtual void SetChannel(uint16_t iValue) = 0;
    virtual bool GetValue() = 0;
    virtual void SetValue(bool iValue) = 0;
};

// The extra flag travels in the same packet as the PFL state, as the last of the four bytes that
// the remote's SetPFL sends.
class IRM4200DSetPFLAction : public virtual IRM4200DChannelValueAction {
public:
    static constexpr TGUID IID = GUID("{0F0DD893-39F4-41ED-824B-60ABC1E4D99D}");
    virtual bool GetAutoMute() = 0;
    virtual void SetAutoMute(bool iValue) = 0;
};

// Has no channel to set, since the remote's SetAllPFLOff sends a packet without data.
class IRM4200DSetAllPFLOffAction : public virtual IRM4200DAction {
public:
    static constexpr TGUID IID = GUID("{2AE2C07D-DD35-4099-9C5D-0A82991A70A9}");
};

class IRM4200DSetFaderOnAction : public virtual IRM4200DChannelValueAction {
public:
    static constexpr TGUID IID = GUID("{415AA592-8105-480D-BDA9-326753B82290}");
};

// Kept apart from the channel and value interface because its number is a logic address, not a
// channel.
class IRM4200DSetLogicAction : public virtual IRM4200DAction {
public:
    static constexpr TGUID IID = GUID("{D33B1709-E7E7-4058-B4C2-449934B99C1C}");
    virtual uint16_t GetAddress() = 0;
    virtual void SetAddress(uint16_t iValue) = 0;
    virtual bool GetValue() = 0;
    virtual void SetValue(bool iValue) = 0;
};

class TBaseRM4200DAction : public TBaseRemoteAction, public virtual IRM4200DAction {
protected:
    explicit TBaseRM4200DAction(const TCreateArgs& iArgs) : TBaseRemoteAction(iArgs) {}
    // The RemoteID-th RM4200D remote; raises "No such item" when there are not that many.
    TRef<IRM4200DRemote> GetRemote() { return FindRemote<IRM4200DRemote>(); }
};

// Setters go through the change helpers with cdForceUpdate instead of assigning the field, and
// getters read through the locked helpers. Code that touches the fields directly bypasses both.
class TBaseRM4200DChannelValueAction : public TBaseRM4200DAction, public virtual IRM4200DChannelValueAction {
public:
    uint16_t GetChannel() override { return GetWordLocked(fChannel); }
    void SetChannel(uint16_t iValue) override { SetChanged(fChannel, iValue, cdForceUpdate); }
    bool GetValue() override { return GetBooleanLocked(fValue); }
    void SetValue(bool iValue) override { SetBooleanChanged(fValue, iValue, cdForceUpdate); }

protected:
    explicit TBaseRM4200DChannelValueAction(const TCreateArgs& iArgs) : TBaseRM4200DAction(iArgs) {}
    // These three hooks belong together: a subclass that adds a field has to extend each of them,
    // as TRM4200DSetPFLAction does for fAutoMute, or the field is lost on copying, loading or
    // saving.
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

    uint16_t fChannel = 0;
    bool fValue = false;
};

class TRM4200DSetPFLAction final : public TBaseRM4200DChannelValueAction, public virtual IRM4200DSetPFLAction {
public:
    static const TClassInfo ClassInfo;
    explicit TRM4200DSetPFLAction(const TCreateArgs& iArgs) : TBaseRM4200DChannelValueAction(iArgs) {}
    bool GetAutoMute() override { return GetBooleanLocked(fAutoMute); }
    void SetAutoMute(bool iValue) override { SetBooleanChanged(fAutoMute, iValue, cdForceUpdate); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    // An empty "AutoMute" element only when it is on.
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    void DoExecute(int iPlaylist, int iTimeOffset) override;

private:
    bool fAutoMute = false;
};

// Overrides no content hooks because it adds no fields.
class TRM4200DSetAllPFLOffAction final : public TBaseRM4200DAction, public virtual IRM4200DSetAllPFLOffAction {
public:
    static const TClassInfo ClassInfo;
    explicit TRM4200DSetAllPFLOffAction(const TCreateArgs& iArgs) : TBaseRM4200DAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TRM4200DSetFaderOnAction final : public TBaseRM4200DChannelValueAction, public virtual IRM4200DSetFaderOnAction {
public:
    static const TClassInfo ClassInfo;
    explicit TRM4200DSetFaderOnAction(const TCreateArgs& iArgs) : TBaseRM4200DChannelValueAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

// Repeats the on/off accessors of the channel actions because it derives from the plain base, so
// its content hooks must cover both the address and the state.
class TRM4200DSetLogicAction final : public TBaseRM4200DAction, public virtual IRM4200DSetLogicAction {
public:
    static const TClassInfo ClassInfo;
    explicit TRM4200DSetLogicAction(const TCreateArgs& iArgs) : TBaseRM4200DAction(iArgs) {}
    uint16_t GetAddress() override { return GetWordLocked(fAddress); }
    void SetAddress(uint16_t iValue) override { SetChanged(fAddress, iValue, cdForceUpdate); }
    bool GetValue() override { return GetBooleanLocked(fValue); }
    void SetValue(bool iValue) override { SetBooleanChanged(fValue, iValue, cdForceUpdate); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    void DoExecute(int iPlaylist, int iTimeOffset) override;

private:
    uint16_t fAddress = 0;
    bool fValue = false;
};

// The four action classes, in the order the DHD module registers them.
std::vector<const TClassInfo*> RM4200DActionClasses();

} // namespace korvandi
