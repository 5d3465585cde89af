#pragma once

// What the core framework and the playlist model use of the playout engine:
// its lists (items hold action lists as their start and stop actions; the
// factory makes empty lists) and the engine itself as the instance finds it.

#include <string>
#include <vector>

#include "core/base/value_conversions.h"
#include "core/object/persistent_list.h"

namespace korvandi {

// A small persistent command (play this, load that...). Playlist indexes count
// from 0; -1 means the playlist the caller passes. Offsets are seconds and
// only shift the clock the action reads, they never delay it.
class IAction : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{9B7C20A6-80BC-43AB-8508-B1F6ED98E38B}");
    virtual std::string GetCaption() = 0;
    // Runs the action inside its update bracket; failures pass to the caller.
    virtual void Execute(int iPlaylist, int iTimeOffset) = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual int32_t GetTimeOffset() = 0;
    virtual void SetTimeOffset(int32_t iValue) = 0;
    virtual bool GetUseVariables() = 0;
    virtual void SetUseVariables(bool iValue) = 0;
    virtual int32_t GetPlaylist() = 0;
    virtual void SetPlaylist(int32_t iValue) = 0;
    virtual TRef<IAction> CloneAsAction() = 0;
};

// An action that runs only after an earlier action of its list has failed.
class IEmergencyAction : public virtual IAction {
public:
    static constexpr TGUID IID = GUID("{C8FE9B7B-898B-4FDA-8A7C-82AEFEBC896E}");
};

class IActionList : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{FAD87D2D-108D-4C0F-87EA-B949DB7DB0A6}");
    virtual TRef<IAction> GetItem(int iIndex) = 0;
    // Runs the list at once in the calling thread. A failing action is logged
    // and from then on only the emergency actions run.
    virtual void Execute(int iPlaylist, int iTimeOffset) = 0;
    // Hands a runner over a copy of the list to the instance's message thread
    // and returns at once; an empty list does nothing.
    virtual void ExecuteAsync(int iDefaultPlaylist, int iTimeOffset) = 0;
};

// Values 0 to 255.
using TSetOfByte = TByteSet;

// One scheduled event: a recurrence pattern of months, days, weekdays (1 =
// Monday to 7 = Sunday), hours, minutes and seconds, an optional year and
// expiry, and the actions to run. Setters keep only the values valid for the
// field. A next execution of -1 means none.
class IEventListItem : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{5402B57F-BB8C-403E-8B7D-454C854A0E88}");
    virtual int32_t GetYear() = 0;
    virtual void SetYear(int32_t iValue) = 0;
    virtual TSetOfByte GetMonth() = 0;
    virtual void SetMonth(const TSetOfByte& iValue) = 0;
    virtual TSetOfByte GetDay() = 0;
    virtual void SetDay(const TSetOfByte& iValue) = 0;
    virtual TSetOfByte GetWeekday() = 0;
    virtual void SetWeekday(const TSetOfByte& iValue) = 0;
    virtual TSetOfByte GetHour() = 0;
    virtual void SetHour(const TSetOfByte& iValue) = 0;
    virtual TSetOfByte GetMinute() = 0;
    virtual void SetMinute(const TSetOfByte& iValue) = 0;
    virtual TSetOfByte GetSecond() = 0;
    virtual void SetSecond(const TSetOfByte& iValue) = 0;
    virtual bool GetExpires() = 0;
    virtual void SetExpires(bool iValue) = 0;
    virtual TDateTime GetExpiration() = 0;
    virtual void SetExpiration(TDateTime iValue) = 0;
    virtual TDateTime GetLastExecution() = 0;
    virtual void SetLastExecution(TDateTime iValue) = 0;
    // The event's own list, not a copy.
    virtual TRef<IActionList> GetActionList() = 0;
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& iValue) = 0;
    virtual TDateTime GetNextExecution() = 0;
    virtual bool GetRunInAutomation() = 0;
    virtual void SetRunInAutomation(bool iValue) = 0;
    virtual bool GetRunInAssist() = 0;
    virtual void SetRunInAssist(bool iValue) = 0;
};

// Events with a thread that announces each due event to the observers
// ("EVENTLIST_EVENT": the event's object id and false).
class IEventList : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{B34BB4C4-FDEB-4EEA-9AFD-ABEE4CEA6FE0}");
    virtual TRef<IEventListItem> GetItem(int iIndex) = 0;
    // The earliest next execution of all events, or -1.
    virtual TDateTime GetNextExecution() = 0;
    virtual TRef<IEventListItem> GetNextItem() = 0;
    virtual TRef<IEventListItem> GetNextItemAssist() = 0;
    virtual TRef<IEventListItem> GetNextItemAutomation() = 0;
    // Not stored in documents.
    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool iValue) = 0;
};

// One on-air playlist with its players; the engine owns them
// (playout/playback_control.h).
class IPlaybackControl;
// The engine's other parts, declared with it (playout/).
class ICartWallControl;
class IPlayerControl;
class IEngineDesktopPlugin;

// The playout engine; it offers itself to the instance through the client list.
class IEngine : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{2CAF4D73-7981-4BFC-ADAA-026A00539379}");
    virtual int GetPlaybackControlCount() = 0;
    // iIndex counts from 0; an index out of range raises a range error.
    virtual TRef<IPlaybackControl> GetPlaybackControl(int iIndex) = 0;
    // None when the cart wall is disabled.
    virtual TRef<ICartWallControl> GetCartwallControl() = 0;
    // The players now playing, the most recently started first (a copy).
    virtual std::vector<TRef<IPlayerControl>> GetActivePlayers() = 0;
    // Empty when the desktop has no file (new, or opened from a template).
    virtual std::string GetDesktopFilename() = 0;
    virtual bool GetModified() = 0;
    virtual void SetModified(bool iValue) = 0;
    virtual void LoadDesktop(const std::string& iFilename) = 0;
    virtual void SaveDesktop() = 0;
    virtual void SaveDesktopAs(const std::string& iFilename) = 0;
    virtual void NewDesktop() = 0;
    // The desktop's root element, created in iDocument but not placed.
    virtual TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument, bool iAsTemplate) = 0;
    virtual void LoadFromXML(const TRef<IXMLNode>& iXML) = 0;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual void AddDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) = 0;
    virtual void RemoveDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) = 0;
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
