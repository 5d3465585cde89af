/*
 * Gives actions their common state and services: running inside an update bracket, copying,
 * reading and writing the shared fields as XML, and finding the engine, target playlist and
 * effective time. Execute opens the bracket and hands over to the subclass's DoExecute, which can
 * pass its two arguments on to GetPlaybackControl and ApplyVariables.
 */
#include "playout/action.h"

#include <fmt/printf.h>

#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/instance/placeholders.h"
#include "core/object/base_list.h"
#include "platform/day_constants.h"
#include "playlist/xml_helpers.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

constexpr const char* kTitleNode = "Title";
constexpr const char* kTimeOffsetNode = "TimeOffset";
constexpr const char* kUseVariablesNode = "UseVariables";
constexpr const char* kPlaylistNode = "Playlist";
// Older documents name the playlist so.
constexpr const char* kPlaybackControlNode = "PlaybackControl";

} // namespace

std::string TBaseAction::GetCaption() {
    // Overrides of DoGetCaption called from here run with the read lock already held.
    TReadLock lock(*fLock);
    return DoGetCaption();
}

std::string TBaseAction::DoGetCaption() {
    return GetObjectClassDescription();
}

void TBaseAction::Execute(int iPlaylist, int iTimeOffset) {
    TUpdateBracket bracket(*this);
    DoExecute(iPlaylist, iTimeOffset);
}

TRef<IAction> TBaseAction::CloneAsAction() {
    return Supports<IAction>(Clone());
}

// An item that is not an action leaves the fields as they are. The values go straight into the
// fields, not through the setters that report changes.
void TBaseAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    auto source = Supports<IAction>(iItem);
    if (!source) return;
    fTitle = source->GetTitle();
    fTimeOffset = source->GetTimeOffset();
    fUseVariables = source->GetUseVariables();
    fPlaylist = source->GetPlaylist();
}

void TBaseAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    // Saving leaves out default values, so a missing child must mean the default, not what the
    // object held before.
    fTitle.clear();
    fTimeOffset = 0;
    fUseVariables = false;
    fPlaylist = -1;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kTitleNode)
            fTitle = iNode->GetText();
        else if (iName == kTimeOffsetNode)
            fTimeOffset = StrToInt(iNode->GetText());
        else if (iName == kUseVariablesNode)
            fUseVariables = true;
        else if (iName == kPlaylistNode || iName == kPlaybackControlNode)
            fPlaylist = StrToInt(iNode->GetText());
    });
}

TRef<IXMLElement> TBaseAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = iDocument->CreateElement(kActionNodeName);
    element->SetAttribute(kClassAttribute, GetObjectClassID());
    if (!fTitle.empty()) AddExactTextElement(element, kTitleNode, fTitle);
    if (fTimeOffset != 0) AddXMLTextElement(element, kTimeOffsetNode, std::to_string(fTimeOffset));
    // The element's presence alone means true; loading does not look at its content.
    if (fUseVariables) element->AppendChild(iDocument->CreateElement(kUseVariablesNode));
    // The default of -1 is not written, but 0 is, as it names the first playlist.
    if (fPlaylist >= 0) AddXMLTextElement(element, kPlaylistNode, std::to_string(fPlaylist));
    return element;
}

TRef<IEngine> TBaseAction::GetEngine() {
    TRef<IEngine> engine = GetInstance()->GetEngine();
    if (!engine) throw EMessage(_(kNoEngineAttached));
    return engine;
}

// An own playlist of 1 wins over the argument, while -1 takes the argument. With two playback
// controls the last index is 1, so 2 raises the error.
TRef<IPlaybackControl> TBaseAction::GetPlaybackControl(int iPlaylist) {
    int index = GetPlaylist();
    if (index == -1) index = iPlaylist;
    TRef<IEngine> engine = GetEngine();
    if (index >= engine->GetPlaybackControlCount()) throw EMessage(fmt::sprintf(_(kInvalidPlaylist), index));
    return engine->GetPlaybackControl(index);
}

// Both offsets are in seconds and become a fraction of a day: 30 from the list and -10 of its own
// move the time 20 seconds on. The cast comes before the addition, so the sum cannot overflow an
// int.
TDateTime TBaseAction::ActionTime(int iTimeOffset) {
    return GetInstance()->FakeNow() + (static_cast<double>(iTimeOffset) + GetTimeOffset()) / kSecondsPerDay;
}

std::string TBaseAction::ApplyVariables(const std::string& iText, int iTimeOffset) {
    // Without the flag, placeholders stay in the text as written.
    if (!GetUseVariables()) return iText;
    return ExpandVariables(iText, *GetInstance(), nullptr, ActionTime(iTimeOffset), 0, {});
}

} // namespace korvandi
