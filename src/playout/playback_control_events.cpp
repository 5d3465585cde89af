// The default event list of a playback control: made when the event
// scheduler is loaded, read from the configured file or the standard one of
// the data folder, and its due events run in the mode they were made for.

#include <fmt/printf.h>

#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "core/object/module.h"
#include "platform/platform.h"
#include "playlist/formats/playlist_storage.h"
#include "playlist/item_helpers.h"
#include "playout/playback_control.h"

namespace korvandi {

namespace {

bool HasEventsModule(IInstanceData& iInstance) {
    TRef<IModuleList> modules = iInstance.GetModules();
    if (!modules) return false;
    for (int i = 0; i < modules->GetCount(); ++i)
        if (Supports<IEventsModule>(modules->GetItem(i))) return true;
    return false;
}

} // namespace

std::string StandardEventListFile(const std::string& iRootFolder, int iIndex) {
    return iRootFolder + kStandardEventListName + std::to_string(iIndex) + kEventListExtension;
}

std::string TPlaybackControl::ConfiguredEventListFile() {
    TRef<IConfiguration> config = GetInstance()->GetConfig();
    if (!config) return {};
    return config->ReadString(ccMain, fmt::sprintf(kPlaylistSectionFormat, fIndex), kKeyDefaultEventList, "");
}

void TPlaybackControl::SetupEventList() {
    IFactory* factory = GetInstance()->GetFactory();
    if (!factory || !HasEventsModule(*GetInstance())) return;
    TRef<IEventList> list = factory->CreateEventList();
    std::string name = ConfiguredEventListFile();
    if (name.empty()) {
        const std::string root = GetInstance()->GetRootFolder();
        if (const std::string own = StandardEventListFile(root, fIndex); FileExists(own))
            name = own;
        else if (const std::string shared = root + kStandardEventListName + kEventListExtension;
                 FileExists(shared))
            name = shared;
    }
    if (!name.empty()) {
        try {
            list->LoadFromFile(name);
        } catch (...) {
            SystemLogError(fmt::sprintf(kErrorLoadingEventList, FailureText()));
        }
    }
    // The list's own lock is not taken inside the playlist's: event actions
    // run holding their list and take the playlist.
    const auto loadedState = list->GetUpdateState();
    {
        TUpdateBracket bracket(*this);
        fEventList = list;
        fEventListLoadedState = loadedState;
    }
    list->AddObserver(GetMessageHandle());
}

std::string TPlaybackControl::EventListSaveFile() {
    TRef<IEventList> list = GetEventList();
    if (!list) return {};
    // A list read from a file of its own goes back there, and only when it
    // changed: saved elsewhere, the changes would be lost on the next start,
    // which reads the configured file again.
    if (std::string configured = ConfiguredEventListFile(); !configured.empty())
        return list->GetUpdateState() != GetLocked(fEventListLoadedState) ? configured : std::string();
    return StandardEventListFile(GetInstance()->GetRootFolder(), fIndex);
}

void TPlaybackControl::RunEvent(const TRef<IBaseMessage>& iMessage) {
    TRef<IEventList> list = GetEventList();
    if (!list || iMessage->GetDataCount() < 1) return;
    TRef<IEventListItem> event = Supports<IEventListItem>(list->FindByID(iMessage->GetData(0).AsInteger()));
    if (!event) return;
    const bool anyMode = iMessage->GetDataCount() > 1 && iMessage->GetData(1).AsBoolean();
    const bool automation = GetAutomation();
    if (!anyMode && !(automation ? event->GetRunInAutomation() : event->GetRunInAssist())) return;
    try {
        SystemLog(lcInfo, fmt::sprintf(kExecutingEvent, event->GetDescription()));
        event->GetActionList()->ExecuteAsync(fIndex, 0);
    } catch (...) {
        SystemLogError(FailureText());
        LogBugReportSaved(*GetInstance());
    }
}

} // namespace korvandi
