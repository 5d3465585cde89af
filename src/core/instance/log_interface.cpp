/*
 * Converts region sets to and from their stored text, and passes each play's start and stop to the
 * list's back ends. StartLog and StopLog both go through ForEachMember, which walks the members
 * and contains their standard exceptions.
 */
#include "core/instance/log_interface.h"

#include <fmt/format.h>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "core/base/value_conversions.h"

namespace korvandi {

TRegions ReadRegionsText(const std::string& iText) {
    TByteSet bits;
    try {
        StrToByteSet(iText, bits);
    } catch (const std::exception&) {
        // Bits set before the throw are dropped, so a half-read text never yields a partial set.
        return TRegions{0};
    }
    TRegions result;
    // A bit's index is the region number: bits 1 and 2 give {1, 2}.
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits.test(i)) result.insert(static_cast<TRegion>(i));
    return result;
}

std::string RegionsText(const TRegions& iRegions) {
    TByteSet bits;
    for (TRegion region : iRegions)
        bits.set(region);
    return ByteSetToStr(bits);
}

const TClassInfo TLogInterfaceList::ClassInfo = ListClassInfo<TLogInterfaceList>("TLogInterfaceList");

TRef<ILogInterface> TLogInterfaceList::GetItem(int iIndex) {
    return Supports<ILogInterface>(GetListItem(iIndex));
}

void TLogInterfaceList::ForEachMember(const std::function<void(ILogInterface&)>& iCall) {
    // Held over the count and the member calls alike, so back ends run inside the bracket.
    TReadBracket lock(*this);
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        TRef<ILogInterface> member = GetItem(i);
        if (!member) continue;
        try {
            iCall(*member);
        } catch (const std::exception& e) {
            // Asking for the caption may throw too; it then stays empty and the first error is
            // still reported.
            std::string caption;
            try {
                caption = member->GetCaption();
            } catch (...) {
            }
            // The translated format is known only at run time, hence fmt::runtime.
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
    // Capturing by reference works because ForEachMember finishes its calls before returning.
    ForEachMember([&](ILogInterface& member) { member.StartLog(iItem, iRegion, iUniqueID); });
}

void TLogInterfaceList::StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                                const std::string& iUniqueID, TTimeValue iDuration) {
    ForEachMember([&](ILogInterface& member) { member.StopLog(iItem, iRegion, iUniqueID, iDuration); });
}

} // namespace korvandi
