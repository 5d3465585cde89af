#include "core/instance/audio_device_list.h"

namespace korvandi {

const TClassInfo TAudioDeviceList::ClassInfo = ListClassInfo<TAudioDeviceList>("TAudioDeviceList");

TRef<IAudioDevice> TAudioDeviceList::GetItem(int iIndex) {
    TReadBracket bracket(*this);
    return Supports<IAudioDevice>(GetListItem(iIndex));
}

} // namespace korvandi
