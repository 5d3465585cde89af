#pragma once

// What the core framework and the playlist model use of the playout engine's
// lists; the playout engine implements these. Items hold action lists as
// their start and stop actions; the factory makes empty lists.

#include "core/persistent_list.h"

namespace korvandi {

class IActionList : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{FAD87D2D-108D-4C0F-87EA-B949DB7DB0A6}");
    // Hands a runner over a copy of the list to the instance's message thread
    // and returns at once; an empty list does nothing.
    virtual void ExecuteAsync(int iDefaultPlaylist, int iTimeOffset) = 0;
};

class IEventListItem : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{5402B57F-BB8C-403E-8B7D-454C854A0E88}");
};

class IEventList : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{B34BB4C4-FDEB-4EEA-9AFD-ABEE4CEA6FE0}");
};

} // namespace korvandi
