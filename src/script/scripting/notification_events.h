#pragma once

// TCoreNotificationScriptPlugin: the system's events for notification
// scripts. A script takes part in an event by declaring a procedure of the
// event's name with the event's parameters (names free, kinds as listed in
// kCoreNotificationEvents); a procedure declared with other kinds is not
// bound and a warning names it. The plug-in also declares EnableTimer and
// DisableTimer: the timer posts "TIMER" messages carrying a generation to the
// script's own queue on the dispatcher's delay list, so a message of an
// earlier arming is recognised and ignored.

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "core/contracts/notification_script_plugin.h"
#include "core/object/instance_object.h"

namespace korvandi {

class TNativeArgs;

inline constexpr const char* kMsgScriptTimer = "TIMER";

enum TCoreNotificationEvent {
    neTimer, neStartup, neShutdown, neOnAir, neOffAir, neAutomationOn, neAutomationOff,
    nePlayerStart, nePlayerStop, nePlayerEOFWarning, nePlayerStateChange, nePlayerPFLOn, nePlayerPFLOff,
    neCartPlayerStart, neCartPlayerStop, neCartPlayerEOFWarning, neCartPlayerStateChange, neCartPlayerPFLOn,
    neCartPlayerPFLOff, nePlaylistChange, nePFLOn, nePFLOff, nePlaylistEmpty, neExecuteCommand,
    neRuntimeDataChange, neCount
};

struct TCoreNotificationEventInfo {
    const char* Procedure;
    const char* MessageType; // null: no message calls it
    TEventParams Params;
};

// The events in the order they are bound.
const std::array<TCoreNotificationEventInfo, neCount>& CoreNotificationEvents();

class TCoreNotificationScriptPlugin final : public TInstanceObject, public virtual INotificationScriptPlugin {
public:
    static const TClassInfo ClassInfo;
    explicit TCoreNotificationScriptPlugin(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    // The script's queue, which timer messages are posted to; set before the compile.
    void SetMessageHandle(TMessageHandle iHandle) { fMessageHandle = iHandle; }

    // Declares EnableTimer and DisableTimer.
    void RegisterFunctions(INotificationScriptHost& iScript) override;
    void BindEvents(INotificationScriptHost& iScript) override;
    std::vector<std::string> GetMessageTypes() override;
    void ReceiveMessage(const TRef<IBaseMessage>& iMessage) override { TInstanceObject::ReceiveMessage(iMessage); }

    void EnableTimer(int32_t iInterval);
    void DisableTimer();

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    void EnableTimerMethod(TNativeArgs& ioArgs);
    void DisableTimerMethod(TNativeArgs& ioArgs);
    void PostTimer(int32_t iGeneration, int32_t iInterval);
    // Calls the event's procedure when it is bound; answers whether it was.
    bool Raise(TCoreNotificationEvent iEvent, const TVariantArray& iArguments);
    // The index of the engine's playlist with that object id; -1 when none has it.
    int PlaylistIndexOf(TObjectID iSender);
    int PFLCount();

    std::array<INotificationScriptHost::TEventRoutine, neCount> fRoutines;
    TMessageHandle fMessageHandle = 0;
    // Written by the script's calls and its timer messages; read by tests.
    std::atomic<bool> fTimerEnabled{false};
    std::atomic<int32_t> fTimerInterval{0};
    std::atomic<int32_t> fTimerGeneration{0};
};

} // namespace korvandi
