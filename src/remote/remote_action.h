#pragma once

// TBaseRemoteAction: the base of the actions that drive a mixing console
// through one of the configured remotes. The remote is named by number: the
// n-th (from 0) of the remote controller's remotes that offer the console
// family's interface, so other remotes between them do not count. Console
// actions implement DoExecute and find their remote with FindRemote.

#include "core/config/remote_controller.h"
#include "core/object/base_list.h"
#include "core/object/instance_data.h"
#include "platform/exception.h"
#include "playout/action.h"

namespace korvandi {

inline constexpr const char* kRemoteIDNode = "RemoteID";

class IRemoteAction : public virtual IAction {
public:
    static constexpr TGUID IID = GUID("{3697FF73-14C8-459F-9F98-755B91828E84}");
    virtual int32_t GetRemoteID() = 0;
    virtual void SetRemoteID(int32_t iValue) = 0;
};

class TBaseRemoteAction : public TBaseAction, public virtual IRemoteAction {
public:
    int32_t GetRemoteID() override { return GetIntegerLocked(fRemoteID); }
    void SetRemoteID(int32_t iValue) override { SetIntegerChanged(fRemoteID, iValue, cdForceUpdate); }

protected:
    explicit TBaseRemoteAction(const TCreateArgs& iArgs) : TBaseAction(iArgs) {}

    // A source without IRemoteAction raises the interface error.
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    // "RemoteID" only when above 0.
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

    // The action's remote of the family I; raises "No such item" when the
    // controller has not that many.
    template <class I> TRef<I> FindRemote() {
        const TRef<IRemoteController> controller = GetInstance()->GetRemoteController();
        if (!controller) throw EListError(kNoSuchItem);
        return FindItemByGUID<I>(*controller, GetRemoteID());
    }

private:
    int32_t fRemoteID = 0;
};

} // namespace korvandi
