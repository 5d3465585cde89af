#pragma once

// The actions the core offers: bytes to a serial port, a text command to the
// remote controller, a file, network file or stream into an on-air playlist,
// a playlist document loaded, inserted or appended, automation switched and
// driven, a nested action list (plain or for emergencies), and nothing.
//
// Items that go into a playlist are built before the playlist's bracket is
// opened: building a file item opens the file and reads its tags, and the
// players and automation share that lock.

#include <functional>
#include <string>

#include "core/base/time_value.h"
#include "core/contracts/playout_contracts.h"
#include "playout/action.h"

namespace korvandi {

class IPlaybackControl;
class IPlaylistItem;
class IPlaylist;

inline constexpr const char* kActionDataCaption = "Data";
inline constexpr const char* kActionDataNode = "Data";
inline constexpr const char* kActionCommandCaption = "Command:";
inline constexpr const char* kActionCommandNode = "Command";
inline constexpr const char* kActionFilenameCaption = "Filename";
inline constexpr const char* kActionFilenameNode = "Filename";
inline constexpr const char* kActionPortNode = "Port";
inline constexpr const char* kActionURLNode = "URL";
inline constexpr const char* kActionItemTitleNode = "ItemTitle";
inline constexpr const char* kActionDurationNode = "Duration";
inline constexpr const char* kActionActionsNode = "Actions";
inline constexpr const char* kAllFilesFilter = "All files";
inline constexpr const char* kAllFilesMask = "|*.*";
inline constexpr const char* kStringActionCaption = "%s (%s)";
inline constexpr const char* kComPortActionCaption = "%s (%s, %s)";
inline constexpr const char* kComPortNameFormat = "COM%d";

class IStringAction : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{67866AC5-55D3-48E8-99BA-894E40B76E41}");
    virtual std::string GetData() = 0;
    virtual std::string GetDataCaption() = 0;
    virtual void SetData(const std::string& iValue) = 0;
};

class IComPortAction : public virtual IStringAction {
public:
    static constexpr TGUID IID = GUID("{542AE19B-63BA-4754-A048-D0A4B2BAEE89}");
    virtual std::string GetPort() = 0;
    virtual void SetPort(const std::string& iValue) = 0;
};

class IExecuteCommandAction : public virtual IStringAction {
public:
    static constexpr TGUID IID = GUID("{2E60CD79-BAF7-4DB0-A5DA-3386332E05F5}");
};

class IFileAction : public virtual IStringAction {
public:
    static constexpr TGUID IID = GUID("{91C470E8-D1A1-4BB0-9EBC-38701381B3C8}");
    virtual std::string GetFileFilter() = 0;
};

class IURLAction : public virtual IAction {
public:
    static constexpr TGUID IID = GUID("{E188EA6F-7D4E-41CF-A616-983BC45C4825}");
    virtual std::string GetURL() = 0;
    virtual void SetURL(const std::string& iValue) = 0;
    virtual std::string GetItemTitle() = 0;
    virtual void SetItemTitle(const std::string& iValue) = 0;
};

class IStreamAction : public virtual IURLAction {
public:
    static constexpr TGUID IID = GUID("{94B686F1-CF49-4F39-8A30-40F5ECE88467}");
    // Seconds; 0 plays the stream until it is stopped.
    virtual TTimeValue GetDuration() = 0;
    virtual void SetDuration(TTimeValue iValue) = 0;
};

class IActionListAction : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{F112044C-B02F-4F02-882B-C21A7BC7FACF}");
    // The nested list itself, not a copy.
    virtual TRef<IActionList> GetActionList() = 0;
};

// The action that does nothing; menus show it as a separator.
class IDummyAction : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{19B89599-B14A-4547-B476-F56F017FEF55}");
};

// Inserts iItem where the playlist plays next (at 0 when it has no such
// place) inside the playlist's bracket; with iPlay the automation then fades
// to it when the playlist was playing, else starts.
void InsertIntoPlaybackControl(const TRef<IPlaybackControl>& iControl, const TRef<IPlaylistItem>& iItem,
                               bool iPlay);
// The same for a whole list, inserted with its metadata.
void InsertListIntoPlaybackControl(const TRef<IPlaybackControl>& iControl, const TRef<IPlaylist>& iList,
                                   bool iPlay);
// AutomationNext when the playlist was playing, else AutomationPlay.
void StartOrFadeToNext(const TRef<IPlaybackControl>& iControl, bool iWasPlaying);

// How a playlist action hands over the list it obtained.
enum class TPlaylistDelivery { Load, LoadAndPlay, Insert, InsertAndPlay, Append };
// Obtains a list with iList and hands it to the playlist iControl gives. For
// LoadAndPlay the playlist is looked up, and whether it plays noted, before
// the list is obtained; the other ways obtain the list first.
void DeliverPlaylist(TPlaylistDelivery iHow, const std::function<TRef<IPlaybackControl>()>& iControl,
                     const std::function<TRef<IPlaylist>()>& iList);

// --- one text parameter ------------------------------------------------------

class TBaseStringAction : public TBaseAction, public virtual IStringAction {
public:
    std::string GetData() override { return GetStringLocked(fData); }
    std::string GetDataCaption() override;
    void SetData(const std::string& iValue) override { SetStringChanged(fData, iValue, cdForceUpdate); }

protected:
    using TBaseAction::TBaseAction;
    // The untranslated label of the parameter in the dialog.
    virtual const char* DataCaptionKey() { return kActionDataCaption; }
    // The element that holds the parameter.
    virtual const char* GetDataElement() { return kActionDataNode; }
    std::string DoGetCaption() override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    // Under the action's lock.
    const std::string& Data() const { return fData; }

private:
    std::string fData;
};

// Sends Data to a serial port: as it stands, or after "$" as hexadecimal
// byte pairs ("$$" escapes a text that starts with "$").
class TComPortAction final : public TBaseStringAction, public virtual IComPortAction {
public:
    static const TClassInfo ClassInfo;
    explicit TComPortAction(const TCreateArgs& iArgs) : TBaseStringAction(iArgs) {}
    std::string GetPort() override { return GetStringLocked(fPort); }
    void SetPort(const std::string& iValue) override { SetStringChanged(fPort, iValue, cdForceUpdate); }

    // The bytes Data stands for; raises the number parser's error for a pair
    // that is not hexadecimal.
    static std::string DecodeData(const std::string& iData);

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
    std::string DoGetCaption() override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    std::string fPort;
};

// Hands the expanded command text to the remote controller.
class TExecuteCommandAction final : public TBaseStringAction, public virtual IExecuteCommandAction {
public:
    static const TClassInfo ClassInfo;
    explicit TExecuteCommandAction(const TCreateArgs& iArgs) : TBaseStringAction(iArgs) {}

protected:
    const char* DataCaptionKey() override { return kActionCommandCaption; }
    const char* GetDataElement() override { return kActionCommandNode; }
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TBaseFileAction : public TBaseStringAction, public virtual IFileAction {
public:
    std::string GetFileFilter() override;

protected:
    using TBaseStringAction::TBaseStringAction;
    const char* DataCaptionKey() override { return kActionFilenameCaption; }
    const char* GetDataElement() override { return kActionFilenameNode; }
};

// --- files -------------------------------------------------------------------

class TFileAction : public TBaseFileAction {
public:
    // The supported audio files.
    std::string GetFileFilter() override;

protected:
    TFileAction(const TCreateArgs& iArgs, bool iPlay) : TBaseFileAction(iArgs), fPlay(iPlay) {}
    void DoExecute(int iPlaylist, int iTimeOffset) override;

private:
    const bool fPlay;
};

class TPlayFileAction final : public TFileAction {
public:
    static const TClassInfo ClassInfo;
    explicit TPlayFileAction(const TCreateArgs& iArgs) : TFileAction(iArgs, true) {}
};

class TInsertFileAction final : public TFileAction {
public:
    static const TClassInfo ClassInfo;
    explicit TInsertFileAction(const TCreateArgs& iArgs) : TFileAction(iArgs, false) {}
};

// --- playlist documents ------------------------------------------------------

class TBasePlaylistAction : public TBaseFileAction {
public:
    // The registered playlist import filters.
    std::string GetFileFilter() override;

protected:
    using TBaseFileAction::TBaseFileAction;
    // A new playlist read from the expanded file name.
    TRef<IPlaylist> ReadPlaylist(int iTimeOffset);
    void Deliver(TPlaylistDelivery iHow, int iPlaylist, int iTimeOffset);
};

class TLoadPlaylistAction final : public TBasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TLoadPlaylistAction(const TCreateArgs& iArgs) : TBasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TLoadAndPlayPlaylistAction final : public TBasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TLoadAndPlayPlaylistAction(const TCreateArgs& iArgs) : TBasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TInsertPlaylistAction final : public TBasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TInsertPlaylistAction(const TCreateArgs& iArgs) : TBasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TInsertAndPlayPlaylistAction final : public TBasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TInsertAndPlayPlaylistAction(const TCreateArgs& iArgs) : TBasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TAppendPlaylistAction final : public TBasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TAppendPlaylistAction(const TCreateArgs& iArgs) : TBasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

// --- network files and streams -------------------------------------------------

class TBaseURLAction : public TBaseAction, public virtual IURLAction {
public:
    std::string GetURL() override { return GetStringLocked(fURL); }
    void SetURL(const std::string& iValue) override { SetStringChanged(fURL, iValue, cdForceUpdate); }
    std::string GetItemTitle() override { return GetStringLocked(fItemTitle); }
    void SetItemTitle(const std::string& iValue) override {
        SetStringChanged(fItemTitle, iValue, cdForceUpdate);
    }

protected:
    TBaseURLAction(const TCreateArgs& iArgs, bool iPlay) : TBaseAction(iArgs), fPlay(iPlay) {}
    // The item to insert, its URL expanded; outside every playlist lock.
    virtual TRef<IPlaylistItem> CreateItem(int iTimeOffset) = 0;
    void DoExecute(int iPlaylist, int iTimeOffset) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    // Under the action's lock.
    const std::string& URL() const { return fURL; }
    const std::string& ItemTitle() const { return fItemTitle; }

private:
    const bool fPlay;
    std::string fURL;
    std::string fItemTitle;
};

class TBaseStreamAction : public TBaseURLAction, public virtual IStreamAction {
public:
    TTimeValue GetDuration() override { return GetLocked(fDuration); }
    void SetDuration(TTimeValue iValue) override { SetChanged(fDuration, iValue, cdForceUpdate); }

protected:
    using TBaseURLAction::TBaseURLAction;
    TRef<IPlaylistItem> CreateItem(int iTimeOffset) override;
    std::string DoGetCaption() override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    TTimeValue fDuration = 0;
};

class TPlayStreamAction final : public TBaseStreamAction {
public:
    static const TClassInfo ClassInfo;
    explicit TPlayStreamAction(const TCreateArgs& iArgs) : TBaseStreamAction(iArgs, true) {}
};

class TInsertStreamAction final : public TBaseStreamAction {
public:
    static const TClassInfo ClassInfo;
    explicit TInsertStreamAction(const TCreateArgs& iArgs) : TBaseStreamAction(iArgs, false) {}
};

class TBaseNetworkFileAction : public TBaseURLAction {
protected:
    using TBaseURLAction::TBaseURLAction;
    TRef<IPlaylistItem> CreateItem(int iTimeOffset) override;
};

class TPlayNetworkFileAction final : public TBaseNetworkFileAction {
public:
    static const TClassInfo ClassInfo;
    explicit TPlayNetworkFileAction(const TCreateArgs& iArgs) : TBaseNetworkFileAction(iArgs, true) {}
};

class TInsertNetworkFileAction final : public TBaseNetworkFileAction {
public:
    static const TClassInfo ClassInfo;
    explicit TInsertNetworkFileAction(const TCreateArgs& iArgs) : TBaseNetworkFileAction(iArgs, false) {}
};

// --- automation --------------------------------------------------------------

enum class TAutomationCommand : uint8_t { On, Off, Play, Next, Stop };

class TBaseAutomationAction : public TBaseAction {
protected:
    TBaseAutomationAction(const TCreateArgs& iArgs, TAutomationCommand iCommand)
        : TBaseAction(iArgs), fCommand(iCommand) {}
    void DoExecute(int iPlaylist, int iTimeOffset) override;

private:
    const TAutomationCommand fCommand;
};

template <TAutomationCommand C> class TAutomationAction final : public TBaseAutomationAction {
public:
    static const TClassInfo ClassInfo;
    explicit TAutomationAction(const TCreateArgs& iArgs) : TBaseAutomationAction(iArgs, C) {}
};

template <> const TClassInfo TAutomationAction<TAutomationCommand::On>::ClassInfo;
template <> const TClassInfo TAutomationAction<TAutomationCommand::Off>::ClassInfo;
template <> const TClassInfo TAutomationAction<TAutomationCommand::Play>::ClassInfo;
template <> const TClassInfo TAutomationAction<TAutomationCommand::Next>::ClassInfo;
template <> const TClassInfo TAutomationAction<TAutomationCommand::Stop>::ClassInfo;

using TAutomationOnAction = TAutomationAction<TAutomationCommand::On>;
using TAutomationOffAction = TAutomationAction<TAutomationCommand::Off>;
using TAutomationPlayAction = TAutomationAction<TAutomationCommand::Play>;
using TAutomationNextAction = TAutomationAction<TAutomationCommand::Next>;
using TAutomationStopAction = TAutomationAction<TAutomationCommand::Stop>;

// --- containers and the empty action -----------------------------------------

// Runs a nested list with the caller's playlist and the offsets added up.
// Failures inside are logged and handled by the nested list.
class TActionListAction : public TBaseAction, public virtual IActionListAction {
public:
    static const TClassInfo ClassInfo;
    explicit TActionListAction(const TCreateArgs& iArgs);
    TRef<IActionList> GetActionList() override { return fActions; }

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    const TRef<IActionList> fActions;
};

class TEmergencyActionListAction final : public TActionListAction, public virtual IEmergencyAction {
public:
    static const TClassInfo ClassInfo;
    explicit TEmergencyActionListAction(const TCreateArgs& iArgs) : TActionListAction(iArgs) {}
};

class TDummyAction final : public TBaseAction, public virtual IDummyAction {
public:
    static const TClassInfo ClassInfo;
    explicit TDummyAction(const TCreateArgs& iArgs) : TBaseAction(iArgs) {}

protected:
    void DoExecute(int, int) override {}
};

} // namespace korvandi
