#pragma once

// System log entries and the bounded list the logger keeps them in.

#include <array>
#include <cstdint>
#include <string>

#include "core/base/enums_system.h"
#include "core/base/interfaced_object.h"
#include "core/object/base_list.h"

namespace korvandi {

class ILogEntry : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{5C5EFDBC-F00B-4C21-B990-C81B7EB37DB5}");
    virtual uint32_t GetSerial() = 0;
    virtual TDateTime GetTime() = 0;
    virtual TLogCategory GetCategory() = 0;
    virtual std::string GetSender() = 0;
    virtual std::string GetMessage() = 0;
};

// Immutable once made; the serial runs across every instance of the process.
class TLogEntry final : public TInterfacedObject, public ILogEntry {
public:
    static TRef<ILogEntry> Create(TDateTime iTime, TLogCategory iCategory, std::string iSender,
                                  std::string iMessage);

    uint32_t GetSerial() override { return fSerial; }
    TDateTime GetTime() override { return fTime; }
    TLogCategory GetCategory() override { return fCategory; }
    std::string GetSender() override { return fSender; }
    std::string GetMessage() override { return fMessage; }

    TLogEntry(TDateTime iTime, TLogCategory iCategory, std::string iSender, std::string iMessage);

private:
    const uint32_t fSerial;
    const TDateTime fTime;
    const TLogCategory fCategory;
    const std::string fSender;
    const std::string fMessage;
};

class ILogEntryList : public virtual IBaseList {
public:
    static constexpr TGUID IID = GUID("{5A142FDA-D640-47C0-9155-C73AA50CB138}");
    virtual TRef<ILogEntry> GetItem(int iIndex) = 0;
    virtual int GetEntryCount(TLogCategory iCategory) = 0;
};

// The newest entry of the list whose category is one of iCategories, read
// under the list's read lock; none when there is none.
TRef<ILogEntry> NewestLogEntry(ILogEntryList& iEntries, TLogCategories iCategories);

// Oldest first. The per-category counters follow every entry added or
// removed, so between updates they agree with the entries.
class TLogEntryList final : public TBaseList, public virtual ILogEntryList {
public:
    static const TClassInfo ClassInfo;
    explicit TLogEntryList(const TCreateArgs& iArgs) : TBaseList(iArgs) {}

    TRef<ILogEntry> GetItem(int iIndex) override;
    int GetEntryCount(TLogCategory iCategory) override;

protected:
    void ItemAdded(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex) override;
    void ItemRemoved(const TRef<IInterface>& iItem, const TRef<IInterface>& iMetadata, int iIndex,
                     bool iClearing) override;

private:
    void CountEntry(const TRef<IInterface>& iItem, int iDelta);

    // Under the list's lock.
    std::array<int, EnumCount<TLogCategory>> fCounts{};
};

} // namespace korvandi
