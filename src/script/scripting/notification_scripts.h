#pragma once

// Notification scripts: script files that stay loaded while the on-air
// program runs and react to the system's messages through procedures of
// reserved names (ONLOAD, ONUNLOAD and the events of the notification
// plug-ins). The scripting module owns their list, loaded from category
// "scripting", sections "NotificationScript%d"; the list activates on the
// playout start-up ("INSTANCE_STARTUP" with the run mode rmPlayout) and
// deactivates on "INSTANCE_SHUTDOWN".
//
// Each script has a catch-all queue of its own: a thread of its own with
// "Threading" on (section "NotificationScripts", default on), the main thread
// with it off. The queue takes from broadcasts only the message types a
// bound event of the loaded script answers (none while no script is
// loaded): the dispatcher passes the others by without queueing them or
// waking the script's thread. Messages posted to the queue's handle (the
// timer's) always arrive.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/config/config_object.h"
#include "core/config/config_object_list.h"
#include "core/contracts/notification_script_plugin.h"
#include "core/contracts/scripting_contracts.h"
#include "script/host/script_host.h"

namespace korvandi {

class TMessageQueue;

inline constexpr const char* kScriptingCategory = "scripting";
inline constexpr const char* kNotificationScriptsSection = "NotificationScripts";
inline constexpr const char* kNotificationThreadingKey = "Threading";
inline constexpr const char* kNotificationScriptSectionPattern = "NotificationScript%d";
inline constexpr const char* kNotificationFilenameKey = "Filename";
inline constexpr const char* kNotificationScriptDescription = "Notification Script";
inline constexpr const char* kOnLoadProcedure = "ONLOAD";
inline constexpr const char* kOnUnloadProcedure = "ONUNLOAD";

// Shown translated.
inline constexpr const char* kFileNameNotSpecified = "File name is not specified";
inline constexpr const char* kLoadedNotificationScript = "Loaded notification script %s";
inline constexpr const char* kErrorLoadingNotificationScript = "Error loading notification script %s: %s";
inline constexpr const char* kNotificationRuntimeErrorAt =
    "Runtime error \"%s\" in notification script %s (line %d, column %d) handling message: %s";
inline constexpr const char* kNotificationRuntimeError =
    "Runtime error \"%s\" in notification script %s, handling message: %s";
// A procedure of a reserved name declared with other parameters than its
// event passes: it is never called.
inline constexpr const char* kEventProcedureMismatch =
    "Notification script %s: %s is not called: its parameters must be (%s)";

// The host of one notification script: the script host with the
// notification plug-ins, the core plug-in first, then one of every class the
// factory holds under INotificationScriptPlugin::IID. Compiling declares the
// plug-ins' functions and binds their events; timer messages go to the
// handle given.
class TKorvandiNotificationScript final : public TKorvandiScript, public INotificationScriptHost {
public:
    TKorvandiNotificationScript(TRef<IInstanceData> iInstance, TMessageHandle iMessageHandle);
    ~TKorvandiNotificationScript() override;

    // Compiles and binds the events of every notification plug-in, in list order.
    void CompileOrRaise() override;
    TEventRoutine GetEventRoutine(const std::string& iName, const TEventParams& iParams) override;

    TMessageHandle GetMessageHandle() const { return fMessageHandle; }
    // Whether a bound event of any plug-in answers messages of this type.
    bool HandlesMessageType(const std::string& iType) const { return fMessageTypes.contains(iType); }
    const std::unordered_set<std::string>& GetMessageTypes() const { return fMessageTypes; }
    // Hands the message to every plug-in that answers its type, in list order.
    void ReceiveMessage(const TRef<IBaseMessage>& iMessage);

protected:
    void CompileStage() override;

private:
    TRef<IInstanceData> fInstance;
    TMessageHandle fMessageHandle;
    std::vector<TRef<INotificationScriptPlugin>> fNotificationPlugins;
    // Per plug-in, the types it answers; and all of them. Set once after the compile.
    std::vector<std::unordered_set<std::string>> fPluginTypes;
    std::unordered_set<std::string> fMessageTypes;
};

// A configured notification script.
class TNotificationScript final : public TConfigObject, public virtual INotificationScript {
public:
    static const TClassInfo ClassInfo;
    explicit TNotificationScript(const TCreateArgs& iArgs);

    std::string GetFilename() override;
    void SetFilename(const std::string& iValue) override;

    // The handle of the script's queue (timer messages, tests).
    TMessageHandle GetScriptQueueHandle() const;
    // Whether a script is loaded (the object may be active without one after a load error).
    bool HasScript();
    // Whether the queue has a thread of its own.
    bool IsThreaded() const { return fThreaded; }
    // How many messages the script's queue has taken so far.
    uint64_t GetQueuedMessageCount() const;

protected:
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoActivate() override;
    void DoDeactivate() override;
    std::string DoGetCaption() override { return GetFilename(); }
    void AfterConstruction() override;
    void BeforeDestruction() override;

private:
    // The queue's handler: on the script's thread (or the main thread).
    void HandleScriptMessage(const TRef<IBaseMessage>& iMessage);
    // Takes the loaded script out and lets it go, after ONUNLOAD.
    void UnloadScript();
    // Lets the queue take from broadcasts only these types.
    void SetQueueFilter(const std::unordered_set<std::string>& iTypes);

    std::string fFilename;
    bool fThreaded = true;
    std::unique_ptr<TMessageQueue> fQueue;
    // Guards fScript only; never held while a script runs.
    std::mutex fScriptLock;
    std::shared_ptr<TKorvandiNotificationScript> fScript;
};

// The configured notification scripts. The list's own queue (on the
// dispatch thread) observes the instance and switches the scripts on at the
// playout's start-up and off at shutdown.
class TNotificationScriptList final : public TConfigObjectList, public virtual INotificationScriptList {
public:
    static const TClassInfo ClassInfo;
    explicit TNotificationScriptList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return INotificationScript::IID; }

protected:
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
};

// Enters the notification script class in the factory.
void RegisterNotificationScriptClass(IFactory& iFactory);

} // namespace korvandi
