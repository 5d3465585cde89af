/*
 * Keeps the one maker function of the program and calls it for each new mix editor.
 */
#include "gui/mix_editor_window.h"

#include "gui/maker_slot.h"

namespace korvandi {

namespace {

TMakerSlot<TMixEditorWindowMaker>& Maker() {
    // Made on first use, so it exists however early a maker is set.
    static TMakerSlot<TMixEditorWindowMaker> maker;
    return maker;
}

} // namespace

void SetMixEditorWindowMaker(TMixEditorWindowMaker iMaker) {
    Maker().Set(std::move(iMaker));
}

IMixEditorWindow* MakeMixEditorWindow(QWidget* iOwner, const TRef<IInstanceData>& iInstance) {
    const TMixEditorWindowMaker maker = Maker().Get();
    return maker ? maker(iOwner, iInstance) : nullptr;
}

} // namespace korvandi
