#include "playlist/items/item_sources.h"

#include "core/base/errors.h"
#include "core/object/factory.h"

namespace korvandi {

TRef<IItemSourceMaker> ItemSourceMaker(IInstanceData& iInstance) {
    IFactory* factory = iInstance.GetFactory();
    if (factory && !factory->GetClasses(IItemSourceMaker::IID).empty())
        if (auto maker = Supports<IItemSourceMaker>(factory->CreateObject(IItemSourceMaker::IID, 0)))
            return maker;
    throw EMessage(kNoAudioEngine);
}

void RequireDevice(const TRef<IAudioDevice>& iDevice) {
    if (!iDevice) throw EMessage(kNoAudioDevice);
}

} // namespace korvandi
