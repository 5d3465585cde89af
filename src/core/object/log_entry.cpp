#include "core/object/log_entry.h"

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

int TLogEntryList::GetEntryCount(TLogCategory iCategory) {
    TReadBracket lock(*this);
    return iCategory < fCounts.size() ? fCounts[iCategory] : 0;
}

TRef<ILogEntry> NewestLogEntry(ILogEntryList& iEntries, TLogCategories iCategories) {
    TReadBracket read(iEntries);
    for (int i = iEntries.GetCount() - 1; i >= 0; --i)
        if (TRef<ILogEntry> entry = iEntries.GetItem(i); entry && iCategories.Contains(entry->GetCategory()))
            return entry;
    return nullptr;
}

// Counted as entries come and go, inside the list's bracket: a recount over
// the whole list after every entry would cost the writer of a full log
// thousands of steps per line, for the same counts.
void TLogEntryList::CountEntry(const TRef<IInterface>& iItem, int iDelta) {
    if (const TRef<ILogEntry> entry = Supports<ILogEntry>(iItem)) {
        const TLogCategory category = entry->GetCategory();
        if (category < fCounts.size()) fCounts[category] += iDelta;
    }
}

void TLogEntryList::ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) {
    TBaseList::ItemAdded(iItem, iMetadata, iIndex);
    CountEntry(iItem, 1);
}

void TLogEntryList::ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                                bool iClearing) {
    TBaseList::ItemRemoved(iItem, iMetadata, iIndex, iClearing);
    CountEntry(iItem, -1);
}

} // namespace korvandi
