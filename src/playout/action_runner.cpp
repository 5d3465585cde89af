/*
 * Create fills the runner's fields after construction because the factory is given only the
 * instance; Run then executes the list synchronously on the calling thread, so the list must be
 * set beforehand.
 */
#include "playout/action_runner.h"

namespace korvandi {

const TClassInfo TActionRunner::ClassInfo = TClassInfo::Of<TActionRunner>("TActionRunner");

TRef<IRunnable> TActionRunner::Create(const TRef<IInstanceData>& iInstance, TRef<IActionList> iList,
                                      int iDefaultPlaylist, int iTimeOffset) {
    TRef<TActionRunner> runner = CreateObject<TActionRunner>(iInstance);
    runner->fList = std::move(iList);
    runner->fDefaultPlaylist = iDefaultPlaylist;
    runner->fTimeOffset = iTimeOffset;
    return runner;
}

void TActionRunner::Run() {
    fList->Execute(fDefaultPlaylist, fTimeOffset);
}

} // namespace korvandi
