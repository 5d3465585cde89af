#pragma once

// TActionRunner: an action list queued for the instance's message thread,
// with the default playlist and time offset it runs with.

#include "core/contracts/playout_contracts.h"
#include "core/object/instance_object.h"

namespace korvandi {

class TActionRunner final : public TInstanceObject, public virtual IRunnable {
public:
    static const TClassInfo ClassInfo;
    explicit TActionRunner(const TCreateArgs& iArgs) : TInstanceObject(iArgs) {}

    static TRef<IRunnable> Create(const TRef<IInstanceData>& iInstance, TRef<IActionList> iList,
                                  int iDefaultPlaylist, int iTimeOffset);
    void Run() override;

private:
    TRef<IActionList> fList;
    int fDefaultPlaylist = 0;
    int fTimeOffset = 0;
};

} // namespace korvandi
