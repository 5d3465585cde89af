#include "gui/waveform_view.h"

#include <mutex>

namespace korvandi {

namespace {

std::mutex gMakerLock;

TWaveformViewMaker& Maker() {
    static TWaveformViewMaker maker;
    return maker;
}

} // namespace

void SetWaveformViewMaker(TWaveformViewMaker iMaker) {
    std::lock_guard lock(gMakerLock);
    Maker() = std::move(iMaker);
}

IWaveformView* MakeWaveformView(QWidget* iParent, const TRef<IInstanceData>& iInstance) {
    TWaveformViewMaker maker;
    {
        std::lock_guard lock(gMakerLock);
        maker = Maker();
    }
    return maker ? maker(iParent, iInstance) : nullptr;
}

} // namespace korvandi
