/*
 * Gives the built-in actions their class info and the code that runs them, captions them, copies
 * them and takes them to and from XML. File and URL actions build an item first and then insert it
 * at the playback control's next place under a bracket, while playlist actions go through
 * DeliverPlaylist, which fixes when the list is read and when the control is fetched. Commands,
 * file names and URLs get their variables applied at execution, so the stored text keeps them.
 * Loading resets an action's own fields before reading, so an element absent from the document
 * leaves the default.
 */
#include "playout/built_in_actions.h"

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/stream.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/config/remote_controller.h"
#include "core/instance/serial_port_manager.h"
#include "core/object/base_list.h"
#include "core/object/factory.h"
#include "playlist/item_helpers.h"
#include "playlist/items/file_playlist_item.h"
#include "playlist/items/network_file_playlist_item.h"
#include "playlist/items/stream_playlist_item.h"
#include "playlist/playlist.h"
#include "playlist/xml_helpers.h"
#include "playout/action_list.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

// Works on its own copy of iInfo and returns it. A null iCategory leaves the category as
// ActionClassInfo set it.
TClassInfo ActionInfo(TClassInfo iInfo, const char* iClassID, const char* iDescription,
                      const char* iCategory) {
    iInfo.ClassID(iClassID).Description(iDescription);
    if (iCategory) iInfo.Category(iCategory);
    return iInfo;
}

// Empty text is refused, and so are signs and blanks: "3" passes, "COM3" and "-3" do not. The
// length is not limited, so a caller converting the text must still expect an overflow.
bool IsDigits(const std::string& iText) {
    return !iText.empty() && iText.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

const TClassInfo TComPortAction::ClassInfo =
    ActionInfo(ActionClassInfo<TComPortAction>("TComPortAction"), "ComPortSend", "Send data to serial port",
               "Miscellaneous");
const TClassInfo TExecuteCommandAction::ClassInfo =
    ActionInfo(ActionClassInfo<TExecuteCommandAction>("TExecuteCommandAction"), "ExecuteCommand",
               "Execute command", "Miscellaneous");
// The containers and the dummy action pass nullptr, so they get no category of their own here.
const TClassInfo TActionListAction::ClassInfo =
    ActionInfo(ActionClassInfo<TActionListAction>("TActionListAction"), "ActionContainer",
               "Work an action list", nullptr);
const TClassInfo TEmergencyActionListAction::ClassInfo =
    ActionInfo(ActionClassInfo<TEmergencyActionListAction>("TEmergencyActionListAction"),
               "EmergencyActionContainer", "Emergency actions", nullptr);
const TClassInfo TDummyAction::ClassInfo =
    ActionInfo(ActionClassInfo<TDummyAction>("TDummyAction"), "DummyAction", "No action", nullptr);
const TClassInfo TPlayFileAction::ClassInfo =
    ActionInfo(ActionClassInfo<TPlayFileAction>("TPlayFileAction"), "PlayFile", "Play file", "File");
const TClassInfo TInsertFileAction::ClassInfo =
    ActionInfo(ActionClassInfo<TInsertFileAction>("TInsertFileAction"), "InsertFile", "Insert file", "File");
const TClassInfo TPlayNetworkFileAction::ClassInfo =
    ActionInfo(ActionClassInfo<TPlayNetworkFileAction>("TPlayNetworkFileAction"), "PlayNetworkFile",
               "Play network file", "Network file");
const TClassInfo TInsertNetworkFileAction::ClassInfo =
    ActionInfo(ActionClassInfo<TInsertNetworkFileAction>("TInsertNetworkFileAction"), "InsertNetworkFile",
               "Insert network file", "Network file");
const TClassInfo TPlayStreamAction::ClassInfo = ActionInfo(
    ActionClassInfo<TPlayStreamAction>("TPlayStreamAction"), "PlayStream", "Play stream", "Stream");
const TClassInfo TInsertStreamAction::ClassInfo = ActionInfo(
    ActionClassInfo<TInsertStreamAction>("TInsertStreamAction"), "InsertStream", "Insert stream", "Stream");
const TClassInfo TLoadPlaylistAction::ClassInfo = ActionInfo(
    ActionClassInfo<TLoadPlaylistAction>("TLoadPlaylistAction"), "LoadPlaylist", "Load playlist", "Playlist");
const TClassInfo TLoadAndPlayPlaylistAction::ClassInfo =
    ActionInfo(ActionClassInfo<TLoadAndPlayPlaylistAction>("TLoadAndPlayPlaylistAction"),
               "LoadAndPlayPlaylist", "Load and play playlist", "Playlist");
const TClassInfo TInsertPlaylistAction::ClassInfo =
    ActionInfo(ActionClassInfo<TInsertPlaylistAction>("TInsertPlaylistAction"), "InsertPlaylist",
               "Insert playlist", "Playlist");
const TClassInfo TInsertAndPlayPlaylistAction::ClassInfo =
    ActionInfo(ActionClassInfo<TInsertAndPlayPlaylistAction>("TInsertAndPlayPlaylistAction"),
               "InsertAndPlayPlaylist", "Insert and play playlist", "Playlist");
const TClassInfo TAppendPlaylistAction::ClassInfo =
    ActionInfo(ActionClassInfo<TAppendPlaylistAction>("TAppendPlaylistAction"), "AppendPlaylist",
               "Append playlist", "Playlist");
// The automation actions are instances of one class template, so each ClassInfo is an explicit
// specialization of the static member and needs the empty template list.
template <>
const TClassInfo
    TAutomationOnAction::ClassInfo = ActionInfo(ActionClassInfo<TAutomationOnAction>("TAutomationOnAction"),
                                                "AutomationOn", "Enable automation", "Automation");
template <>
const TClassInfo TAutomationOffAction::ClassInfo =
    ActionInfo(ActionClassInfo<TAutomationOffAction>("TAutomationOffAction"), "AutomationOff",
               "Disable automation", "Automation");
template <>
const TClassInfo TAutomationPlayAction::ClassInfo =
    ActionInfo(ActionClassInfo<TAutomationPlayAction>("TAutomationPlayAction"), "AutomationPlay",
               "Start automation playback", "Automation");
template <>
const TClassInfo TAutomationNextAction::ClassInfo =
    ActionInfo(ActionClassInfo<TAutomationNextAction>("TAutomationNextAction"), "AutomationNext",
               "Fade to next item", "Automation");
template <>
const TClassInfo TAutomationStopAction::ClassInfo =
    ActionInfo(ActionClassInfo<TAutomationStopAction>("TAutomationStopAction"), "AutomationStop",
               "Stop automation playback", "Automation");

// --- playlist helpers ------------------------------------------------------------

void StartOrFadeToNext(const TRef<IPlaybackControl>& iControl, bool iWasPlaying) {
    // iWasPlaying must be read before the playlist is changed: it tells whether there was
    // something to fade from, which the control may answer differently once the new items are in.
    if (iWasPlaying)
        iControl->AutomationNext();
    else
        iControl->AutomationPlay();
}

namespace {

// The next index is taken inside the bracket, so automation cannot move
// between reading it and inserting there.
template <class F> void InsertAtNext(const TRef<IPlaybackControl>& iControl, bool iPlay, F&& iInsert) {
    // The bracket spans the insertion and the start as well, so AutomationNext or AutomationPlay
    // finds the new items still at the next place.
    TUpdateBracket bracket(*iControl);
    // Read before iInsert changes the list. Without iPlay the control is not asked, as the value
    // is then unused.
    const bool wasPlaying = iPlay && iControl->IsPlaying();
    // No next place (a next player holding an item no longer listed): the top.
    const int index = std::max(iControl->GetNextIndex(), 0);
    // The callback runs here, before InsertAtNext returns, so the callers' lambdas may capture
    // their arguments by reference.
    iInsert(index);
    if (iPlay) StartOrFadeToNext(iControl, wasPlaying);
}

} // namespace

// The item should be complete when it is passed in: whatever is done inside the bracket holds up
// the control.
void InsertIntoPlaybackControl(const TRef<IPlaybackControl>& iControl, const TRef<IPlaylistItem>& iItem,
                               bool iPlay) {
    InsertAtNext(iControl, iPlay, [&](int iIndex) { iControl->Insert(iIndex, iItem); });
}

// Same path as for a single item, with the whole list going in at one index; with iPlay the start
// follows after all of it is inserted.
void InsertListIntoPlaybackControl(const TRef<IPlaybackControl>& iControl, const TRef<IPlaylist>& iList,
                                   bool iPlay) {
    InsertAtNext(iControl, iPlay, [&](int iIndex) { iControl->InsertList(iIndex, iList, true); });
}

// The control and the list come as callbacks so that each way of delivery decides when to fetch
// them. LoadAndPlay needs the control first to see whether it plays; the others read the list
// first and fetch the control afterwards.
void DeliverPlaylist(TPlaylistDelivery iHow, const std::function<TRef<IPlaybackControl>()>& iControl,
                     const std::function<TRef<IPlaylist>()>& iList) {
    if (iHow == TPlaylistDelivery::LoadAndPlay) {
        TRef<IPlaybackControl> control = iControl();
        // Assign replaces the list, so the choice between fading to the next item and starting
        // afresh rests on the state before it.
        const bool wasPlaying = control->IsPlaying();
        // iList runs as the argument, before Assign is entered: if reading the list throws, the
        // control keeps its old content and StartOrFadeToNext is not reached.
        control->Assign(iList());
        StartOrFadeToNext(control, wasPlaying);
        return;
    }
    // Read before the control is fetched, so an exception from reading ends the delivery with the
    // control untouched.
    TRef<IPlaylist> list = iList();
    switch (iHow) {
    case TPlaylistDelivery::Load:
        iControl()->Assign(list);
        break;
    case TPlaylistDelivery::Insert:
    case TPlaylistDelivery::InsertAndPlay:
        // Both insertions share this call and differ in iPlay alone.
        InsertListIntoPlaybackControl(iControl(), list, iHow == TPlaylistDelivery::InsertAndPlay);
        break;
    // Append arrives here, and so would a value newly added to TPlaylistDelivery without a case of
    // its own.
    default:
        iControl()->Append(list, true);
        break;
    }
}

// --- TBaseStringAction -------------------------------------------------------

std::string TBaseStringAction::GetDataCaption() {
    return _(DataCaptionKey());
}

std::string TBaseStringAction::DoGetCaption() {
    // fData is shown as stored, with its variables not yet applied.
    return fmt::sprintf(kStringActionCaption, _(GetObjectClassDescription().c_str()), fData);
}

void TBaseStringAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::AssignContent(iItem);
    // An item that is no IStringAction leaves fData as it was; the base part is copied either way.
    if (auto source = Supports<IStringAction>(iItem)) fData = source->GetData();
}

void TBaseStringAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseAction::LoadXMLContent(iXML);
    fData.clear();
    const std::string element = GetDataElement();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        // With several matching elements the last one wins. The data that TComPortAction writes
        // twice holds the same text both times, so either copy will do.
        if (iName == element) fData = iNode->GetText();
    });
}

TRef<IXMLElement> TBaseStringAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, GetDataElement(), fData);
    return element;
}

// --- TComPortAction ----------------------------------------------------------

std::string TComPortAction::DecodeData(const std::string& iData) {
    // Without a leading dollar the text is sent as it is. With one, the rest is read as pairs of
    // hex digits: "$0D0A" gives the two bytes 13 and 10. "$$5" gives the text "$5".
    if (!iData.starts_with('$')) return iData;
    const std::string rest = iData.substr(1);
    // "$$..." is the text itself less the escaping dollar.
    if (rest.starts_with('$')) return rest;
    // Each pair gets its dollar back because StrToInt reads that prefix as hex: "$414" yields the
    // byte 0x41 and leaves the last 4 over. A lone "$" yields an empty string.
    std::string result;
    // A single digit left over at the end is dropped.
    for (size_t i = 0; i + 1 < rest.size(); i += 2)
        result += static_cast<char>(StrToInt("$" + rest.substr(i, 2)));
    return result;
}

void TComPortAction::DoExecute(int, int) {
    // Nothing to send is no error, even where there is no port manager.
    if (Data().empty()) return;
    // Decoded first: a bad pair fails before the port is touched.
    const std::string bytes = DecodeData(Data());
    TRef<ISerialPortManager> ports = GetInstance()->GetSerialPortManager();
    // The message pattern is translated at run time, so it cannot be checked as a constant and
    // needs fmt::runtime.
    if (!ports) throw EMessage(fmt::format(fmt::runtime(_(kInvalidPort)), fPort));
    ports->GetPort(fPort)->SendStr(bytes);
}

std::string TComPortAction::DoGetCaption() {
    // The data appears in its written form, dollar notation included, not as the decoded bytes.
    return fmt::sprintf(kComPortActionCaption, _(GetObjectClassDescription().c_str()), fPort, Data());
}

void TComPortAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseStringAction::AssignContent(iItem);
    // The port comes from a source that is an IComPortAction; any other string action passes on
    // its data through the base call and leaves the port alone.
    if (auto source = Supports<IComPortAction>(iItem)) fPort = source->GetPort();
}

void TComPortAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseStringAction::LoadXMLContent(iXML);
    fPort.clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kActionPortNode) fPort = iNode->GetText();
    });
    // Older documents hold the port number alone.
    int32_t number = 0;
    // A document holding "3" gets the name kComPortNameFormat makes of the number 3, while a full
    // port name stays as it is. Digits too large for an int32_t fail TryStrToInt and are kept as
    // text.
    if (IsDigits(fPort) && TryStrToInt(fPort, number)) fPort = fmt::sprintf(kComPortNameFormat, number);
}

TRef<IXMLElement> TComPortAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseStringAction::SaveXMLContent(iDocument);
    // Data a second time after the port: readers of either layout find both.
    AddExactTextElement(element, kActionPortNode, fPort);
    AddExactTextElement(element, kActionDataNode, Data());
    return element;
}

// --- TExecuteCommandAction ---------------------------------------------------

void TExecuteCommandAction::DoExecute(int, int iTimeOffset) {
    // The offset goes into ApplyVariables, so variables are resolved for the action's offset
    // rather than the bare moment of execution.
    const std::string command = ApplyVariables(Data(), iTimeOffset);
    if (TRef<IRemoteController> remote = GetInstance()->GetRemoteController())
        remote->ExecuteCommand(command);
}

// --- file actions --------------------------------------------------------------

std::string TBaseFileAction::GetFileFilter() {
    // The mask is appended outside the translation, so a translated label cannot change which
    // files match.
    return _(kAllFilesFilter) + kAllFilesMask;
}

std::string TFileAction::GetFileFilter() {
    return GetAudioFileFilter(*GetInstance());
}

void TFileAction::DoExecute(int iPlaylist, int iTimeOffset) {
    // Inserting comes last: an exception while the name is resolved, the file checked or the item
    // built leaves the playlist as it was.
    TRef<IPlaybackControl> control = GetPlaybackControl(iPlaylist);
    const std::string filename = ApplyVariables(Data(), iTimeOffset);
    // The factory makes an item even of a file that is not there; a local file
    // that cannot be read fails here, so the list can turn to its emergency
    // actions instead of playing a dead item. Checked without opening it: the
    // build opens it.
    if (GetFileLocationType(filename) == fltLocal) CheckFileReadable(filename);
    // Built before the playlist is locked: opening the file and reading its
    // tags would hold up the players and automation.
    TRef<IPlaylistItem> item =
        GetInstance()->GetFactory()->CreatePlaylistItemFromFile(filename, TFileImportTasks::All());
    // fPlay decides whether the control also starts or fades to the item once it is inserted.
    InsertIntoPlaybackControl(control, item, fPlay);
}

std::string TBasePlaylistAction::GetFileFilter() {
    return GetPlaylistFilterString(*GetInstance());
}

// The name is resolved on each call, so one with variables can lead to a different playlist at
// each execution.
TRef<IPlaylist> TBasePlaylistAction::ReadPlaylist(int iTimeOffset) {
    return GetInstance()->GetFactory()->CreatePlaylistFromFile(ApplyVariables(Data(), iTimeOffset));
}

// The lambdas capture by reference, which holds because DeliverPlaylist calls them before it
// returns. Nothing is fetched or read here; the order is settled there according to iHow.
void TBasePlaylistAction::Deliver(TPlaylistDelivery iHow, int iPlaylist, int iTimeOffset) {
    DeliverPlaylist(
        iHow, [&] { return GetPlaybackControl(iPlaylist); }, [&] { return ReadPlaylist(iTimeOffset); });
}

// Replaces the list without a following AutomationPlay or AutomationNext.
void TLoadPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::Load, iPlaylist, iTimeOffset);
}

// Here the playing state is taken before the new list is read, unlike the plain load, which does
// not need it.
void TLoadAndPlayPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::LoadAndPlay, iPlaylist, iTimeOffset);
}

void TInsertPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::Insert, iPlaylist, iTimeOffset);
}

// The start happens inside the same bracket as the insertion, so automation cannot slip in between
// them.
void TInsertAndPlayPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::InsertAndPlay, iPlaylist, iTimeOffset);
}

void TAppendPlaylistAction::DoExecute(int iPlaylist, int iTimeOffset) {
    Deliver(TPlaylistDelivery::Append, iPlaylist, iTimeOffset);
}

// --- URL actions -------------------------------------------------------------

void TBaseURLAction::DoExecute(int iPlaylist, int iTimeOffset) {
    TRef<IPlaybackControl> control = GetPlaybackControl(iPlaylist);
    // CreateItem is where stream and network file actions differ. It runs before the insertion
    // takes its bracket, so building the item does not hold up the control.
    TRef<IPlaylistItem> item = CreateItem(iTimeOffset);
    InsertIntoPlaybackControl(control, item, fPlay);
}

void TBaseURLAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::AssignContent(iItem);
    // URL and title are copied together or not at all, so a title does not end up beside another
    // action's address.
    if (auto source = Supports<IURLAction>(iItem)) {
        fURL = source->GetURL();
        fItemTitle = source->GetItemTitle();
    }
}

void TBaseURLAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseAction::LoadXMLContent(iXML);
    // Both fields are reset, since SaveXMLContent leaves out an empty title: without this, loading
    // into a used action would keep its old one.
    fURL.clear();
    fItemTitle.clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kActionURLNode)
            fURL = iNode->GetText();
        else if (iName == kActionItemTitleNode)
            fItemTitle = iNode->GetText();
    });
}

TRef<IXMLElement> TBaseURLAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kActionURLNode, fURL);
    // Leaving the element out loses nothing, because loading turns a missing title into an empty
    // one.
    if (!fItemTitle.empty()) AddExactTextElement(element, kActionItemTitleNode, fItemTitle);
    return element;
}

// A duration of 90 makes a TStreamPlaylistItem of that length; 0 makes a
// TInfiniteStreamPlaylistItem. Both are handled through IStreamPlaylistItem, so URL and title are
// set in one place.
TRef<IPlaylistItem> TBaseStreamAction::CreateItem(int iTimeOffset) {
    TRef<IStreamPlaylistItem> item;
    // A negative duration is no length either: the stream plays until stopped.
    if (fDuration > 0) {
        item = CreateObject<TStreamPlaylistItem>(GetInstance());
        item->SetDuration(fDuration);
    } else {
        item = CreateObject<TInfiniteStreamPlaylistItem>(GetInstance());
    }
    // Variables are applied to the URL but not to the title, which is taken as stored.
    item->SetURL(ApplyVariables(URL(), iTimeOffset));
    item->SetTitle(ItemTitle());
    return item;
}

std::string TBaseStreamAction::DoGetCaption() {
    // The title is preferred. The URL standing in for it first loses its credentials, which would
    // otherwise be readable wherever the caption is shown.
    return fmt::sprintf(kStringActionCaption, _(GetObjectClassDescription().c_str()),
                        ItemTitle().empty() ? HideURLCredentials(URL()) : ItemTitle());
}

void TBaseStreamAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseURLAction::AssignContent(iItem);
    // Copying from a URL action that is no stream takes over its URL and title but keeps this
    // action's duration.
    if (auto source = Supports<IStreamAction>(iItem)) fDuration = source->GetDuration();
}

void TBaseStreamAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseURLAction::LoadXMLContent(iXML);
    // 0 stands for no length, so a document without the element gives a stream that plays until
    // stopped.
    fDuration = 0;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kActionDurationNode) fDuration = StrToTimeValue(iNode->GetText());
    });
}

TRef<IXMLElement> TBaseStreamAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseURLAction::SaveXMLContent(iDocument);
    // A duration of 0 or less is not written and loads as 0. For a negative one the number
    // changes, but CreateItem makes the same endless stream of both.
    if (fDuration > 0) AddXMLTextElement(element, kActionDurationNode, TimeValueToXMLStr(fDuration));
    return element;
}

// The network file action has no length to choose by, so there is one item type; as with streams,
// the variables are applied to the URL alone.
TRef<IPlaylistItem> TBaseNetworkFileAction::CreateItem(int iTimeOffset) {
    TRef<TNetworkFilePlaylistItem> item = CreateObject<TNetworkFilePlaylistItem>(GetInstance());
    item->SetURL(ApplyVariables(URL(), iTimeOffset));
    item->SetTitle(ItemTitle());
    return item;
}

// --- automation --------------------------------------------------------------

void TBaseAutomationAction::DoExecute(int iPlaylist, int) {
    TRef<IPlaybackControl> control = GetPlaybackControl(iPlaylist);
    // The time offset plays no part here. The switch has no default, so a command added to
    // TAutomationCommand does nothing until it gets its case.
    switch (fCommand) {
    case TAutomationCommand::On:
        control->SetAutomation(true);
        break;
    case TAutomationCommand::Off:
        control->SetAutomation(false);
        break;
    case TAutomationCommand::Play:
        control->AutomationPlay();
        break;
    case TAutomationCommand::Next:
        control->AutomationNext();
        break;
    case TAutomationCommand::Stop:
        control->AutomationStop();
        break;
    }
}

// --- containers --------------------------------------------------------------

TActionListAction::TActionListAction(const TCreateArgs& iArgs)
    : TBaseAction(iArgs), fActions(GetInstance()->GetFactory()->CreateActionList()) {}

// The offsets add up through nested lists: called with 10 and having an offset of 5 itself, this
// action runs its list with 15, and a container inside adds its own to that.
void TActionListAction::DoExecute(int iPlaylist, int iTimeOffset) {
    // The nested list logs its own failures; they are not this action's.
    fActions->Execute(iPlaylist, iTimeOffset + GetTimeOffset());
}

void TActionListAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::AssignContent(iItem);
    // The entries are copied into the list created at construction, so the two actions do not
    // share one list object.
    if (auto source = Supports<IActionListAction>(iItem)) fActions->Copy(source->GetActionList(), true);
}

void TActionListAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseAction::LoadXMLContent(iXML);
    // Emptied first, so a document without the actions element gives an empty list instead of
    // keeping the earlier entries.
    fActions->Clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kActionActionsNode) fActions->LoadFromXML(iNode);
    });
}

TRef<IXMLElement> TActionListAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseAction::SaveXMLContent(iDocument);
    // The nested list is saved under kActionActionsNode, the name LoadXMLContent looks for; under
    // another name it would be passed over on loading.
    element->AppendChild(fActions->SaveAsXMLRenamed(iDocument, kActionActionsNode, false));
    return element;
}

} // namespace korvandi
