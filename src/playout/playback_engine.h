#pragma once

// The playout engine: the root of the on-air side. It makes one playback
// control per configured playlist and the cart wall, keeps the list of the
// players that are playing, and loads, saves and clears the desktop, the
// document that holds every playlist, optionally their event lists and the
// cart wall, and the data of desktop plug-ins:
//   <Korvandi Version="5" ProgramVersion="1.2.3 Build 4">
//     <PlaybackControl>...</PlaybackControl>     one per playlist, in order
//     <CartWall>...</CartWall>                   when the wall's options say so
//     ...                                        what the plug-ins append
//   </Korvandi>
// Its messages arrive on the dispatch thread. It offers itself to the
// instance through the client list between Initialize and Finalize.
//
// Lock order: the engine's lock, then a playback control's or the cart
// wall's. Files are read and written outside the engine's write lock, so the
// dispatch thread never waits for a disk.
//
// Configuration (main file): "General"/"PlaylistCount" (1), "Cartwall"/
// "Enabled" (on), "Engine"/"Dummy" (off).

#include <string>
#include <vector>

#include "core/contracts/playout_contracts.h"
#include "core/object/update_object.h"
#include "playout/cart_wall_control.h"
#include "playout/playback_control.h"

namespace korvandi {

inline constexpr const char* kMsgEngineChange = "ENGINE_CHANGE";
inline constexpr const char* kMsgEngineDesktopNotChanged = "ENGINE_DESKTOPNOTCHANGED";
// To the engine's observers: a player started or stopped (GetActivePlayers).
inline constexpr const char* kMsgEngineActivePlayers = "ENGINE_ACTIVEPLAYERS";

inline constexpr const char* kEngineSection = "Engine";
inline constexpr const char* kEngineGeneralSection = "General";
inline constexpr const char* kEnginePlaylistCountKey = "PlaylistCount";
inline constexpr const char* kEngineCartwallEnabledKey = "Enabled";

inline constexpr const char* kStartingEngine = "Starting Engine...";
inline constexpr const char* kInitializingPlayers = "Initializing Players...";
inline constexpr const char* kInitializingCartwall = "Initializing Cartwall...";
inline constexpr const char* kErrorSavingEventList = "Error saving event list to %s: %s";
inline constexpr const char* kErrorOpeningDesktop = "Error opening %s: %s";
inline constexpr const char* kErrorSavingDesktop = "Error saving desktop to %s: %s";
inline constexpr const char* kDesktopFilenameNotSet = "Desktop filename is not set.";
inline constexpr const char* kCartPlayerCountAtRuntime = "CartPlayerCount cannot be set at runtime.";
inline constexpr const char* kInvalidSender = "Invalid sender";
inline constexpr const char* kPlaybackControlIndexOutOfRange = "Playback control index out of range (%d)";

inline constexpr const char* kDesktopVersionAttribute = "Version";
inline constexpr const char* kDesktopProgramVersionAttribute = "ProgramVersion";
inline constexpr const char* kDesktopVersion = "5";
// Compared with the file's extension in upper case.
inline constexpr const char* kDesktopTemplateExtension = ".KVT";

// An object that keeps data of its own in the desktop (the on-air window's
// browsers). The engine calls it in the order plug-ins were added.
class IEngineDesktopPlugin : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{D5941B3D-6583-40DB-A3D5-0AF7486871C4}");
    // Reads its own children of the desktop's root element.
    virtual void LoadDesktopData(const TRef<IXMLNode>& iXML) = 0;
    // Appends its own children to iRoot.
    virtual void SaveDesktopData(const TRef<IXMLDocument>& iDocument, const TRef<IXMLElement>& iRoot,
                                 bool iAsTemplate) = 0;
    virtual void ClearDesktopData() = 0;
};

class TPlaybackEngine final : public TUpdateObject, public virtual IEngine, public virtual IEngineInfo {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaybackEngine(const TCreateArgs& iArgs);

    static TRef<TPlaybackEngine> Create(const TRef<IInstanceData>& iInstance);

    // IEngine and IEngineInfo
    int GetPlaybackControlCount() override;
    TRef<IPlaybackControl> GetPlaybackControl(int iIndex) override;
    TRef<ICartWallControl> GetCartwallControl() override { return GetLocked(fCartWall); }
    std::vector<TRef<IPlayerControl>> GetActivePlayers() override { return GetLocked(fActivePlayers); }
    std::string GetDesktopFilename() override { return GetLocked(fDesktopFilename); }
    // Set by hand, or the desktop differs from what it held when it was
    // loaded, saved or cleared.
    bool GetModified() override;
    void SetModified(bool iValue) override;
    // Raises kErrorOpeningDesktop with the file and the failure.
    void LoadDesktop(const std::string& iFilename) override;
    // Raises kDesktopFilenameNotSet without a file name.
    void SaveDesktop() override;
    // A file that cannot be written raises, and writes kErrorSavingDesktop
    // to the system log.
    void SaveDesktopAs(const std::string& iFilename) override;
    void NewDesktop() override;
    TRef<IXMLElement> SaveAsXML(const TRef<IXMLDocument>& iDocument, bool iAsTemplate) override;
    void LoadFromXML(const TRef<IXMLNode>& iXML) override;
    void Initialize() override;
    void Finalize() override;
    void AddDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) override;
    void RemoveDesktopPlugin(const TRef<IEngineDesktopPlugin>& iPlugin) override;

    // IEngineInfo
    int GetPlayerCount(int iPlaybackControl) override;
    int GetCartPlayerCount() override;
    void SetCartPlayerCount(int iValue) override;

protected:
    // The engine is found through the client list and observes its parts.
    virtual void SubscribeAll();
    virtual void UnsubscribeAll();

    void HandleMessage(const TRef<IBaseMessage>& iMessage) override;
    void BeforeDestruction() override;

private:
    // The player a PLAYERCONTROL message comes from; raises kInvalidSender
    // for a kind that is neither a playlist player nor a cart.
    TRef<IPlayerControl> PlayerOf(IBaseMessage& iMessage);
    void PostDesktopNotChanged();
    // The desktop as it would be saved, without the plug-ins' data: each
    // playlist with its event list, and the cart wall. Taken under the
    // parts' locks, not the engine's.
    std::string DesktopContent();
    // iContent is what the desktop holds now: what an edit is told from.
    // Inside the bracket.
    void Rebase(std::string iContent);
    // Drops the parts outside the lock (their threads and queues end).
    void ReleaseParts();

    TEngineOptions fOptions;
    // Set by hand (SetModified).
    bool fModified = false;
    // The desktop's content when it was loaded, saved or cleared; the parts'
    // change messages since then (and rebasings) counted, and the count and
    // result of the last comparison with the content.
    std::string fBaseline;
    uint64_t fChanges = 0;
    uint64_t fComparedAt = 0;
    bool fDiffers = false;
    std::vector<TRef<TPlaybackControl>> fPlaybackControls;
    TRef<TCartWallControl> fCartWall;
    std::vector<TRef<IPlayerControl>> fActivePlayers;
    std::string fDesktopFilename;
    std::vector<TRef<IEngineDesktopPlugin>> fDesktopPlugins;
    bool fSubscribed = false;
};

} // namespace korvandi
