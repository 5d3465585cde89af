#include "core/instance/log_interface.h"

#include <fmt/format.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"

namespace korvandi {

const TClassInfo TLogInterfaceList::ClassInfo = ListClassInfo<TLogInterfaceList>("TLogInterfaceList");

TRef<ILogInterface> TLogInterfaceList::GetItem(int iIndex) {
    return Supports<ILogInterface>(GetListItem(iIndex));
}

void TLogInterfaceList::ForEachMember(const std::function<void(ILogInterface&)>& iCall) {
    TReadBracket lock(*this);
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        TRef<ILogInterface> member = GetItem(i);
        if (!member) continue;
        try {
            iCall(*member);
        } catch (const std::exception& e) {
            std::string caption;
            try {
                caption = member->GetCaption();
            } catch (...) {
            }
            const std::string text = fmt::format(fmt::runtime(Translate(kLoggingError)), caption, e.what());
            if (fOnError)
                fOnError(text);
            else
                SystemLogError(text);
        }
    }
}

void TLogInterfaceList::StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                 const std::string& iUniqueID) {
    ForEachMember([&](ILogInterface& member) { member.StartLog(iItem, iRegion, iUniqueID); });
}

void TLogInterfaceList::StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                const std::string& iUniqueID, TTimeValue iDuration) {
    ForEachMember([&](ILogInterface& member) { member.StopLog(iItem, iRegion, iUniqueID, iDuration); });
}

} // namespace korvandi
