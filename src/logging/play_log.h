#pragma once

// The base of the play-log back ends (item-type and region filter, their
// keys) and the file back end, which appends a line per start and stop entry
// to a text file whose name is a template. TCoreLoggingModule registers the
// file back end.

#include <string>

#include "core/config/config_object.h"
#include "core/instance/log_interface.h"
#include "core/object/module.h"

namespace korvandi {

// Every type but weather reports.
inline constexpr TPlaylistItemTypes kDefaultLogItemTypes = TPlaylistItemTypes::FromMask(0x1FFFFFEF);

// Hands an entry to its hook when the back end is enabled and active and the
// item's type and the region pass the filter, inside the update bracket.
class TBaseLogInterface : public TConfigObject, public virtual ILogInterface {
public:
    TPlaylistItemTypes GetIncludeItemTypes() override { return GetLocked(fIncludeItemTypes); }
    void SetIncludeItemTypes(TPlaylistItemTypes iValue) override;
    TRegions GetRegions() override { return GetLocked(fRegions); }
    void SetRegions(const TRegions& iValue) override;
    void StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) override;
    void StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                 TTimeValue iDuration) override;

protected:
    explicit TBaseLogInterface(const TCreateArgs& iArgs) : TConfigObject(iArgs) {}
    virtual void DoStartLog(const TRef<IPlaylistItem>&, TRegion, const std::string&) {}
    virtual void DoStopLog(const TRef<IPlaylistItem>&, TRegion, const std::string&, TTimeValue) {}
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    bool Passes(const TRef<IPlaylistItem>& iItem, TRegion iRegion);

    TPlaylistItemTypes fIncludeItemTypes = kDefaultLogItemTypes;
    TRegions fRegions{0};
};

class IBaseFileLogInterface : public virtual ILogInterface {
public:
    static constexpr TGUID IID = GUID("{7884B14F-1DAD-4D4B-908D-A7E0B0AF21CE}");
    virtual std::string GetFilename() = 0;
    virtual void SetFilename(const std::string& iValue) = 0;
    virtual bool GetOverwrite() = 0;
    virtual void SetOverwrite(bool iValue) = 0;
};

class IFileLogInterface : public virtual IBaseFileLogInterface {
public:
    static constexpr TGUID IID = GUID("{32D3D093-EA61-4187-8FDE-C726FE6468E0}");
    virtual std::string GetStartFormat() = 0;
    virtual void SetStartFormat(const std::string& iValue) = 0;
    virtual std::string GetStopFormat() = 0;
    virtual void SetStopFormat(const std::string& iValue) = 0;
};

class TBaseFileLogInterface : public TBaseLogInterface, public virtual IBaseFileLogInterface {
public:
    std::string GetFilename() override { return GetLocked(fFilename); }
    void SetFilename(const std::string& iValue) override { SetChanged(fFilename, iValue, cdCOGeneral); }
    bool GetOverwrite() override { return GetBooleanLocked(fOverwrite); }
    void SetOverwrite(bool iValue) override { SetBooleanChanged(fOverwrite, iValue, cdCOGeneral); }

protected:
    using TBaseLogInterface::TBaseLogInterface;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;
    std::string DoGetCaption() override;
    // Expands the file name and the line for one time read now, and writes
    // the line with CR LF to a file that is closed again; raises EInOutError.
    void WriteLine(const TRef<IPlaylistItem>& iItem, const std::string& iFormat, TTimeValue iDuration,
                   const std::string& iUniqueID);

    std::string fFilename;
    bool fOverwrite = false;
};

class TFileLogInterface final : public TBaseFileLogInterface, public virtual IFileLogInterface {
public:
    static const TClassInfo ClassInfo;
    explicit TFileLogInterface(const TCreateArgs& iArgs) : TBaseFileLogInterface(iArgs) {}
    std::string GetStartFormat() override { return GetLocked(fStartFormat); }
    void SetStartFormat(const std::string& iValue) override { SetChanged(fStartFormat, iValue, cdCOGeneral); }
    std::string GetStopFormat() override { return GetLocked(fStopFormat); }
    void SetStopFormat(const std::string& iValue) override { SetChanged(fStopFormat, iValue, cdCOGeneral); }

protected:
    void DoStartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID) override;
    void DoStopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion, const std::string& iUniqueID,
                   TTimeValue iDuration) override;
    void DoLoadConfig(const std::string& iCategory, const std::string& iSection) override;
    void DoSaveConfig(const std::string& iCategory, const std::string& iSection) override;

private:
    std::string fStartFormat;
    std::string fStopFormat;
};

// Registers the file back end.
class TCoreLoggingModule final : public TBaseModule {
public:
    static const TClassInfo ClassInfo;
    explicit TCoreLoggingModule(const TCreateArgs& iArgs) : TBaseModule(iArgs) {}
    std::string GetDescription() override;
    void Initialize() override;
};

} // namespace korvandi
