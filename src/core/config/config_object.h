#pragma once

// Configuration objects: objects that load and save their settings under a
// configuration category and section, and that run only while they are both
// enabled (a stored setting) and active (a run-time switch). Remotes,
// database connections, play-log back ends and encoder connections are such
// objects. Failures of starting or stopping one never reach the caller: they
// go to the system log and leave the switch as it was.
//
// Also here: the observer adapter, which holds the observers of the
// application instance and sends its messages.

#include <cstdint>
#include <string>

#include "core/object/update_object.h"

namespace korvandi {

class IConfiguration;

// Change flags of configuration objects.
inline constexpr uint32_t cdCOGeneral = 0x1;         // any setting changed
inline constexpr uint32_t cdCOStatus = 0x2;          // Enabled or Active changed
inline constexpr uint32_t cdCORestartCritical = 0x4; // a running object must restart to apply it

inline constexpr const char* kEnabledKey = "Enabled";
inline constexpr const char* kErrorActivatingObject = "Error (de-)activating object \"{}\": {}";

class IConfigObject : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{67A9B82C-D94C-4297-9241-DD2B47918FE3}");
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool iValue) = 0;
    virtual bool GetActive() = 0;
    virtual void SetActive(bool iValue) = 0;
    virtual void LoadConfig(const std::string& iCategory, const std::string& iSection) = 0;
    virtual void SaveConfig(const std::string& iCategory, const std::string& iSection) = 0;
    virtual std::string GetCaption() = 0;
};

// Created enabled and inactive. Subclasses start and stop their work in
// DoActivate and DoDeactivate, add their keys in DoLoadConfig and
// DoSaveConfig (calling the base), and mark settings that a running object
// must restart for with cdCORestartCritical.
class TConfigObject : public TUpdateObject, public virtual IConfigObject {
public:
    bool GetEnabled() override { return GetBooleanLocked(fEnabled); }
    // Runs DoActivate when the object becomes enabled while active, and
    // DoDeactivate when it stops being enabled while active.
    void SetEnabled(bool iValue) override;
    bool GetActive() override { return GetBooleanLocked(fActive); }
    // Runs DoActivate when the object becomes active while enabled, and
    // DoDeactivate when it stops being active while enabled.
    void SetActive(bool iValue) override;
    // DoLoadConfig inside an update bracket: its changes are announced once.
    void LoadConfig(const std::string& iCategory, const std::string& iSection) override;
    // DoSaveConfig under the read lock.
    void SaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string GetCaption() override;

protected:
    explicit TConfigObject(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}

    // The base reads and writes "Enabled"; loading stores it without
    // starting or stopping anything.
    virtual void DoLoadConfig(const std::string& iCategory, const std::string& iSection);
    virtual void DoSaveConfig(const std::string& iCategory, const std::string& iSection);
    virtual void DoActivate() {}
    virtual void DoDeactivate() {}
    // The class description unless the subclass has a caption of its own.
    virtual std::string DoGetCaption();

    // A running object restarts (DoDeactivate, DoActivate) when the closing
    // bracket carries cdCORestartCritical, before the change goes out; a
    // failure there reaches whoever closed the bracket.
    void IncUpdateState() override;
    // A running object is stopped while it is still whole.
    void BeforeDestruction() override;

    // The instance's configuration store.
    IConfiguration& Config();
    // Sets the Active switch without starting or stopping anything, for an
    // object that started its work by other means.
    void SetActiveFlag(bool iValue) { SetBooleanChanged(fActive, iValue, cdCOStatus); }

private:
    // Stores the switch and starts or stops the work; on failure the switch
    // goes back and the error is logged.
    void ChangeSwitch(bool& ioSwitch, bool iValue, bool iDeactivateWhenActive);

    bool fEnabled = true;
    bool fActive = false;
};

class IObserveAdapter : public virtual IObservable {
public:
    static constexpr TGUID IID = GUID("{F63F0B44-B7CB-4A5F-AD4B-BBC04C2A23A3}");
    // Posts the message to every observer and every catch-all receiver.
    virtual void SendToObservers(const TRef<IBaseMessage>& iMessage) = 0;
};

// Holds the observers of an owner that is not an update object itself (the
// application instance) and sends the owner's messages to them.
class TObserveAdapter final : public TUpdateObject, public IObserveAdapter {
public:
    static const TClassInfo ClassInfo;
    explicit TObserveAdapter(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
    void SendToObservers(const TRef<IBaseMessage>& iMessage) override {
        TUpdateObject::SendToObservers(iMessage);
    }
};

} // namespace korvandi
