#pragma once

// Actions that put the music database's playlist of an hour (the current or
// the next one, at the action's clock) into an on-air playlist: replacing,
// inserting at the next position or appending, with or without starting
// automation. The first element may get a fixed start time at the top of
// the hour, carried by an extra dummy element if wished.

#include <string>

#include "core/base/enum_set.h"
#include "core/contracts/database_contracts.h"
#include "playout/action.h"
#include "playout/built_in_actions.h"

namespace korvandi {

class IPlaylist;

inline constexpr const char* kDatabaseCategory = "Database";
inline constexpr const char* kUnknownDatabase = "Unknown database: %s";
inline constexpr const char* kRetrievedPlaylistEmpty = "The retrieved database playlist is empty.";
inline constexpr const char* kRetrievedPlaylistEmptyWarning = "The database playlist of %s is empty.";
inline constexpr const char* kActionDatabaseIDNode = "DatabaseID";
inline constexpr const char* kActionCategoryNode = "Category";
inline constexpr const char* kActionPlaylistOptionsNode = "PlaylistOptions";
inline constexpr const char* kActionPlaylistOptionNode = "PlaylistOption";
inline constexpr const char* kPlaylistOptionNameAttribute = "Name";
inline constexpr const char* kPlaylistOptionValueAttribute = "Value";
inline constexpr const char* kPlaylistOptionOn = "on";
// Where the title of the fixed-time dummy is configured, in the main category.
inline constexpr const char* kFixTimeDummySection = "Options";
inline constexpr const char* kFixTimeDummyTitleKey = "FixTimeDummyTitle";
inline constexpr const char* kFixTimeDummyDefaultTitle = "Top of the hour";

enum TPlaylistActionOption : uint8_t {
    paoNextPlaylist,
    paoFixedTime,
    paoSoftFixedTime,
    paoFixedTimeDummy,
    paoErrorIfEmpty,
};
template <> inline constexpr int EnumCount<TPlaylistActionOption> = paoErrorIfEmpty + 1;
using TPlaylistActionOptions = TSet<TPlaylistActionOption, 8>;

// The names in documents, in value order.
inline constexpr const char* kPlaylistActionOptionNames[] = {"NextPlaylist", "FixedTime", "SoftFixedTime",
                                                             "FixedTimeDummy", "ErrorIfEmpty"};
// The dialog texts, in value order (shown translated).
inline constexpr const char* kPlaylistActionOptionTexts[] = {
    "Load the playlist for the next hour (instead of the current hour)", "Set fixed time on first element",
    "Use soft fixed time", "Use an extra Dummy element for fixed time",
    "Report an error if the playlist is empty"};

class IDatabaseAction : public virtual IAction {
public:
    static constexpr TGUID IID = GUID("{1349B914-CB5D-4795-8D32-2FDDA2457541}");
    virtual std::string GetDatabaseID() = 0;
    virtual void SetDatabaseID(const std::string& iValue) = 0;
    virtual int32_t GetCategory() = 0;
    virtual void SetCategory(int32_t iValue) = 0;
};

class IDatabasePlaylistAction : public virtual IDatabaseAction {
public:
    static constexpr TGUID IID = GUID("{3F876514-C2B0-4FCF-9687-2EE08132AAD9}");
    virtual TPlaylistActionOptions GetPlaylistOptions() = 0;
    virtual void SetPlaylistOptions(TPlaylistActionOptions iValue) = 0;
};

// The start of the hour (in days) that holds iTime, taken from the time in
// whole milliseconds, so that a moment on the hour belongs to that hour.
TDateTime HourSlotOf(TDateTime iTime);

// The base of actions that work with a database connection.
class TBaseDatabaseAction : public TBaseAction, public virtual IDatabaseAction {
public:
    std::string GetDatabaseID() override { return GetStringLocked(fDatabaseID); }
    void SetDatabaseID(const std::string& iValue) override {
        SetStringChanged(fDatabaseID, iValue, cdForceUpdate);
    }
    int32_t GetCategory() override { return GetIntegerLocked(fCategory); }
    void SetCategory(int32_t iValue) override { SetIntegerChanged(fCategory, iValue, cdForceUpdate); }

protected:
    using TBaseAction::TBaseAction;
    // The instance's connection with DatabaseID; raises "Unknown database: %s".
    TRef<IDatabase> GetDatabase();
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    std::string fDatabaseID;
    int32_t fCategory = 0;
};

class TBaseDatabasePlaylistAction : public TBaseDatabaseAction, public virtual IDatabasePlaylistAction {
public:
    TPlaylistActionOptions GetPlaylistOptions() override { return GetLocked(fOptions); }
    void SetPlaylistOptions(TPlaylistActionOptions iValue) override {
        SetChanged(fOptions, iValue, cdForceUpdate);
    }

protected:
    using TBaseDatabaseAction::TBaseDatabaseAction;
    // The hour's playlist at the action's clock, with the fixed time applied.
    TRef<IPlaylist> RetrieveHourPlaylist(int iTimeOffset);
    void Deliver(TPlaylistDelivery iHow, int iPlaylist, int iTimeOffset);
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    TPlaylistActionOptions fOptions;
};

class TDatabaseLoadPlaylistAction final : public TBaseDatabasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TDatabaseLoadPlaylistAction(const TCreateArgs& iArgs) : TBaseDatabasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TDatabaseLoadAndPlayPlaylistAction final : public TBaseDatabasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TDatabaseLoadAndPlayPlaylistAction(const TCreateArgs& iArgs)
        : TBaseDatabasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TDatabaseInsertPlaylistAction final : public TBaseDatabasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TDatabaseInsertPlaylistAction(const TCreateArgs& iArgs) : TBaseDatabasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TDatabaseInsertAndPlayPlaylistAction final : public TBaseDatabasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TDatabaseInsertAndPlayPlaylistAction(const TCreateArgs& iArgs)
        : TBaseDatabasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

class TDatabaseAppendPlaylistAction final : public TBaseDatabasePlaylistAction {
public:
    static const TClassInfo ClassInfo;
    explicit TDatabaseAppendPlaylistAction(const TCreateArgs& iArgs) : TBaseDatabasePlaylistAction(iArgs) {}

protected:
    void DoExecute(int iPlaylist, int iTimeOffset) override;
};

} // namespace korvandi
