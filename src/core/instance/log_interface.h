#pragma once

// Play-log back ends and the list the logger hands every play to. Back-end
// classes come from the logging modules, registered with the factory under
// ILogInterface's GUID; the list makes them from the "LogInterface%d"
// sections of the "logging" configuration category.

#include <cstdint>
#include <string>

#include "core/base/enums_item.h"
#include "core/config/config_object_list.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/update_object.h"

namespace korvandi {

// Shown translated: the back end's caption, then the error's text.
inline constexpr const char* kLoggingError = "Logging error ({}): {}";

// Regions as stored (a back end's and an encoder connection's "Regions"):
// "0", "1,2", "0-3"; a text that does not parse gives {0}.
TRegions ReadRegionsText(const std::string& iText);
std::string RegionsText(const TRegions& iRegions);

// One play-log back end. It checks its own enabled flag, item types and
// regions before it logs, and raises its errors to the caller.
class ILogInterface : public virtual IConfigObject {
public:
    static constexpr TGUID IID = GUID("{423A6BDA-D7FD-44D7-9995-07F7277E5892}");
    virtual TPlaylistItemTypes GetIncludeItemTypes() = 0;
    virtual void SetIncludeItemTypes(TPlaylistItemTypes iValue) = 0;
    virtual TRegions GetRegions() = 0;
    virtual void SetRegions(const TRegions& iValue) = 0;
    virtual void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                          const std::string& iUniqueID) = 0;
    virtual void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                         TTimeValue iDuration) = 0;
};

class ILogInterfaceList : public virtual IConfigObjectList {
public:
    static constexpr TGUID IID = GUID("{E6AEB200-EAA1-44CE-AADE-36952DD1E384}");
    virtual TRef<ILogInterface> GetItem(int iIndex) = 0;
    // Hand the play to every member in list order; a member's error becomes
    // a system log entry and the others still get the play.
    virtual void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                          const std::string& iUniqueID) = 0;
    virtual void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                         TTimeValue iDuration) = 0;
};

class TLogInterfaceList final : public TConfigObjectList, public virtual ILogInterfaceList {
public:
    static const TClassInfo ClassInfo;
    // Where a member's error goes (the owning logger's error entry); unset,
    // to the system log.
    using TErrorProc = std::function<void(const std::string& iText)>;

    explicit TLogInterfaceList(const TCreateArgs& iArgs) : TConfigObjectList(iArgs) {}
    TGUID GetItemGUID() override { return ILogInterface::IID; }
    TRef<ILogInterface> GetItem(int iIndex) override;
    void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) override;
    void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iDuration) override;
    // Set by the owner before the list is shared.
    void SetOnError(TErrorProc iProc) { fOnError = std::move(iProc); }

private:
    void ForEachMember(const std::function<void(ILogInterface&)>& iCall);

    TErrorProc fOnError;
};

} // namespace korvandi
