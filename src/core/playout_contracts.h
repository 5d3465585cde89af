#pragma once

// What the core framework and the playlist model use of the playout engine:
// its lists (items hold action lists as their start and stop actions; the
// factory makes empty lists) and the engine itself as the instance finds it.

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

// The playout engine; it offers itself to the instance through the client list.
class IEngine : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{2CAF4D73-7981-4BFC-ADAA-026A00539379}");
};

// The shape of the playout: playlists, their players and the cart players.
// The engine answers it; without an engine the instance answers it from the
// configuration.
class IEngineInfo : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{CF5E8B82-3A31-4A7A-93DB-0F2258908829}");
    virtual int GetPlaybackControlCount() = 0;
    // iPlaybackControl counts from 0.
    virtual int GetPlayerCount(int iPlaybackControl) = 0;
    virtual int GetCartPlayerCount() = 0;
    virtual void SetCartPlayerCount(int iValue) = 0;
};

} // namespace korvandi
