#include "gui/mix_editor_window.h"

#include <mutex>

namespace korvandi {

namespace {

std::mutex gMakerLock;

TMixEditorWindowMaker& Maker() {
    static TMixEditorWindowMaker maker;
    return maker;
}

} // namespace

void SetMixEditorWindowMaker(TMixEditorWindowMaker iMaker) {
    std::lock_guard lock(gMakerLock);
    Maker() = std::move(iMaker);
}

IMixEditorWindow* MakeMixEditorWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance) {
    TMixEditorWindowMaker maker;
    {
        std::lock_guard lock(gMakerLock);
        maker = Maker();
    }
    return maker ? maker(iOwner, iInstance) : nullptr;
}

} // namespace korvandi
