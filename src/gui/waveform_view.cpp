/*
 * Holds the one function that makes waveform views, in a function-local static that exists from
 * its first use; until one is set, callers get null.
 */
#include "gui/waveform_view.h"

#include "gui/maker_slot.h"

namespace korvandi {

namespace {

TMakerSlot<TWaveformViewMaker>& Maker() {
    static TMakerSlot<TWaveformViewMaker> maker;
    return maker;
}

} // namespace

void SetWaveformViewMaker(TWaveformViewMaker iMaker) {
    Maker().Set(std::move(iMaker));
}

IWaveformView* MakeWaveformView(QWidget* iParent, const TRef<IInstanceData>& iInstance) {
    const TWaveformViewMaker maker = Maker().Get();
    return maker ? maker(iParent, iInstance) : nullptr;
}

} // namespace korvandi
