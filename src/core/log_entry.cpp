/*
 * Implements log entries, which draw a process-wide serial number when they are constructed, and
 * the list that holds them with a count per category. The counts are rebuilt on each update state
 * change, so GetEntryCount only reads an array.
 */
#include "core/log_entry.h"

#include <mutex>

namespace korvandi {

namespace {

// One running number for the whole process, whatever instance logs.
uint32_t NextSerial() {
    static std::mutex mutex;
    static uint32_t serial = 0;
    std::lock_guard lock(mutex);
    return ++serial;
}

} // namespace

TLogEntry::TLogEntry(TDateTime iTime, TLogCategory iCategory, std::string iSender, std::string iMessage)
    : fSerial(NextSerial()), fTime(iTime), fCategory(iCategory), fSender(std::move(iSender)),
      fMessage(std::move(iMessage)) {}

TRef<ILogEntry> TLogEntry::Create(TDateTime iTime, TLogCategory iCategory, std::string iSender,
                                  std::string iMessage) {
    return MakeRef<TLogEntry>(iTime, iCategory, std::move(iSender), std::move(iMessage));
}

const TClassInfo TLogEntryList::ClassInfo = ListClassInfo<TLogEntryList>("TLogEntryList");

TRef<ILogEntry> TLogEntryList::GetItem(int iIndex) {
    return Supports<ILogEntry>(GetListItem(iIndex));
}

// A category beyond the end of the count array gives 0 instead of reading past it.
int TLogEntryList::GetEntryCount(TLogCategory iCategory) {
    TReadBracket lock(*this);
    return iCategory < fCounts.size() ? fCounts[iCategory] : 0;
}

// Counts from scratch, so additions, removals and moves need no bookkeeping, at the price of one
// pass over the list per change.
void TLogEntryList::IncUpdateState() {
    TBaseList::IncUpdateState();
    fCounts.fill(0);
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        const TLogCategory category = GetItem(i)->GetCategory();
        if (category < fCounts.size()) ++fCounts[category];
    }
}

} // namespace korvandi
