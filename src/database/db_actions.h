#pragma once

// The actions of the program's own music database. "Generate playlists"
// fills the hour playlists of the coming hours unattended: for each hour the
// template assigned to the station, category, weekday and hour builds the
// playlist, which is stored as that hour's playlist.
//
//   <Action Class="DatabaseGeneratePlaylists">
//     <DatabaseID>KorvandiDB:...</DatabaseID><Category>1</Category>
//     <Hours>3</Hours><IncludeCurrent/><Overwrite/>
//   </Action>

#include "database/db_playlist_generator.h"
#include "playout/database_playlist_actions.h"

namespace korvandi {

inline constexpr const char* kInitializingMiniScheduler = "%s: Initializing Mini Scheduler";
inline constexpr const char* kPlaylistAlreadyExists = "%s: Playlist for %s already exists, skipping";
inline constexpr const char* kGeneratingPlaylist = "%s: Generating playlist for %s with template \"%s\"";

// An action that works on a connection of the own music database.
class IDBAction : public virtual IDatabaseAction {
public:
    static constexpr TGUID IID = GUID("{E94D3D18-BAC4-427D-906B-E931F755716F}");
};

class TBaseDBAction : public TBaseDatabaseAction, public virtual IDBAction {
protected:
    using TBaseDatabaseAction::TBaseDatabaseAction;
};

class IDBGeneratePlaylistsAction : public virtual IDBAction {
public:
    static constexpr TGUID IID = GUID("{22EA6D74-934C-43C5-B3D0-50F7475FCDA9}");
    // Consecutive hours to generate.
    virtual int32_t GetHours() = 0;
    virtual void SetHours(int32_t iValue) = 0;
    // Start with the hour under way instead of the next one.
    virtual bool GetIncludeCurrent() = 0;
    virtual void SetIncludeCurrent(bool iValue) = 0;
    // Generate hours that already have a stored playlist again.
    virtual bool GetOverwrite() = 0;
    virtual void SetOverwrite(bool iValue) = 0;
};

class TDBGeneratePlaylistsAction final : public TBaseDBAction, public virtual IDBGeneratePlaylistsAction {
public:
    static const TClassInfo ClassInfo;
    explicit TDBGeneratePlaylistsAction(const TCreateArgs& iArgs) : TBaseDBAction(iArgs) {}

    int32_t GetHours() override { return GetIntegerLocked(fHours); }
    void SetHours(int32_t iValue) override { SetIntegerChanged(fHours, iValue, cdForceUpdate); }
    bool GetIncludeCurrent() override { return GetBooleanLocked(fIncludeCurrent); }
    void SetIncludeCurrent(bool iValue) override {
        SetBooleanChanged(fIncludeCurrent, iValue, cdForceUpdate);
    }
    bool GetOverwrite() override { return GetBooleanLocked(fOverwrite); }
    void SetOverwrite(bool iValue) override { SetBooleanChanged(fOverwrite, iValue, cdForceUpdate); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    // Hours that do not read keep 1; the flags are set by their elements' presence.
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;
    void DoExecute(int iPlaylist, int iTimeOffset) override;

private:
    int32_t fHours = 1;
    bool fIncludeCurrent = false;
    bool fOverwrite = false;
};

} // namespace korvandi
