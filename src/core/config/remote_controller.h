#pragma once

// The remote controller: every outside input becomes a text command, and every
// text command passes through here. The controller is the instance's list of
// remote controls; it hears their "REMOTE_COMMAND" messages and is also called
// directly by actions, scripts, the REST server and command items. A command
// text is split at ";" and each part goes to the observers as one "EXECUTE";
// whoever recognises the words acts on them. It also counts the remotes'
// pre-listening requests and announces the first start and the last end.

#include <string>
#include <string_view>

#include "core/base/text.h"
#include "core/config/config_object.h"
#include "core/config/config_object_list.h"

namespace korvandi {

inline constexpr const char* kMsgRemoteCommand = "REMOTE_COMMAND";
inline constexpr const char* kMsgExecute = "EXECUTE";
inline constexpr const char* kMsgPFLOn = "PFL_ON";
inline constexpr const char* kMsgPFLOff = "PFL_OFF";
inline constexpr char kCommandSeparator = ';';

// One remote control; its classes come from the remote modules.
class IRemote : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{DB9EEC57-0991-49FF-9D7B-2B2E49379E60}");
};

class IRemoteController : public virtual IConfigObjectList {
public:
    static constexpr TGUID IID = GUID("{33CE884A-B839-49D9-8535-2F687FA4F819}");
    virtual TRef<IRemote> GetItem(int iIndex) = 0;
    // Sends "EXECUTE" for every part of the text on the caller's thread and
    // returns; the observers carry the parts out on their own threads.
    virtual void ExecuteCommand(const std::string& iCommand) = 0;
    // The first request sends "PFL_ON", the end of the last "PFL_OFF".
    virtual void BeginPFL() = 0;
    virtual void EndPFL() = 0;
    virtual int GetPFLCount() = 0;
};

// Calls iPart with each part of a command text, in order: the text is trimmed
// of blanks and control characters at both ends, split at each ";", and every
// rest trimmed again, so a part keeps the blanks before a ";" but not those
// after one. Empty parts are left out.
template <class F> void SplitCommand(std::string_view iCommand, F&& iPart);

class TRemoteController final : public TConfigObjectList, public virtual IRemoteController {
public:
    static const TClassInfo ClassInfo;
    explicit TRemoteController(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return IRemote::IID; }
    TRef<IRemote> GetItem(int iIndex) override;
    void ExecuteCommand(const std::string& iCommand) override;
    void BeginPFL() override;
    void EndPFL() override;
    int GetPFLCount() override;

protected:
    // Hears "REMOTE_COMMAND" only; the remotes' own changes are not passed on.
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;

private:
    // Under the list's lock.
    int fPFLCount = 0;
};

template <class F> void SplitCommand(std::string_view iCommand, F&& iPart) {
    std::string_view rest = TrimControl(iCommand);
    while (!rest.empty()) {
        const size_t separator = rest.find(kCommandSeparator);
        const std::string_view part = rest.substr(0, separator);
        rest = separator == std::string_view::npos ? std::string_view()
                                                   : TrimControl(rest.substr(separator + 1));
        if (!part.empty()) iPart(part);
    }
}

} // namespace korvandi
