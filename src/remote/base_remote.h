#pragma once

// TBaseRemote: the base of every remote control. A remote watches one outside
// input and hands what it recognises there on as text commands: it sends
// "REMOTE_COMMAND" to its observers, of which the remote controller is the
// one that carries the command out. The base also follows the instance's
// pre-listening state ("INSTANCE_PFLON", "INSTANCE_PFLOFF") from creation on,
// active or not; its messages are served on the DispatchThread.

#include <atomic>
#include <string>

#include "core/base/log_throttle.h"
#include "core/config/config_object.h"
#include "core/config/remote_controller.h"

namespace korvandi {

// Setters of a remote's settings raise these, so a running remote reopens its input.
inline constexpr uint32_t cdRemoteSetting = 0x1000 | cdCORestartCritical;
// Shown translated.
inline constexpr const char* kRemoteTypeDescription = "Remote control interface";

class TBaseRemote : public TConfigObject, public virtual IRemote {
public:
    bool GetPFLActive() const { return fPFLActive.load(std::memory_order_acquire); }
    // Stores the pre-listening state; remotes that react to it at once override it.
    virtual void SetPFLActive(bool iValue) { fPFLActive.store(iValue, std::memory_order_release); }

    // Hands a command of the input on, from whatever thread the input arrives
    // on: "REMOTE_COMMAND" with the text to the observers. An empty text does
    // nothing; the text is not split here.
    void ExecuteCommand(const std::string& iCommand);

    // The class descriptor of a remote class: its type description is the one of all remotes.
    template <class T> static TClassInfo RemoteClassInfo(std::string iClassName, std::string iClassID,
                                                         std::string iDescription) {
        TClassInfo info = TClassInfo::Of<T>(std::move(iClassName));
        info.ClassID(std::move(iClassID))
            .Description(std::move(iDescription))
            .TypeDescription(kRemoteTypeDescription)
            .Queue(TQueueKind::qkDefault);
        return info;
    }

protected:
    explicit TBaseRemote(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}

    // Observes the instance from here on.
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    // What an input keeps sending wrong (a line of garbage, an overflowing
    // buffer) is logged once a minute per kind, then counted.
    void LogRepeated(TLogCategory iCategory, const std::string& iKind, const std::string& iText) {
        fRepeated.Log(iCategory, iKind, iText);
    }

private:
    std::atomic<bool> fPFLActive{false};
    TLogThrottle fRepeated;
};

} // namespace korvandi
