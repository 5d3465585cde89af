#pragma once

// The file item: the playlist item of an audio file, local or on a server.
// Beside the cueable item's data it keeps the file name and what follows from
// it (the kind of location, the local name), the file type handler that reads
// and writes the file's tags, and the item metadata document (KMD): the item's
// own element in a small XML file beside the audio file or in a central folder.
//
//   <PlaylistItem Class="File"><Title>T</Title>...<Filename>/music/a.mp3</Filename></PlaylistItem>

#include <optional>
#include <string>
#include <string_view>

#include "playlist/items/cueable_playlist_item.h"

namespace korvandi {

inline constexpr const char* kFileItemClassID = "File";
inline constexpr const char* kFileItemDescription = "File";
inline constexpr const char* kFilenameNodeName = "Filename";
inline constexpr const char* kKMDExtension = ".kmd";
inline constexpr const char* kInvalidDBServerURL = "Invalid DBServer URL: {}";
// Shown translated.
inline constexpr const char* kAutoCueNotAvailable = "Auto Cue is not available.";
// What the KMD document and the item data in a tag leave out.
inline constexpr TPlaylistItemDataFilter kFileItemDataFilter = {pidFilename, pidDatabaseLink};

// The kind of location of a file name: "http:", "https:" and "ftp:" are on
// the network, "dbserver:" on the database server (letter case ignored).
TFileLocationType GetFileLocationType(std::string_view iFilename);
// The URL of the database server's file route for a "dbserver://user:password@host:port[/path]/id"
// name; raises "Invalid DBServer URL: %s" (with the credentials hidden) for any other.
std::string DBServerFileURL(const std::string& iFilename);
// The seconds of a "~number" right before the extension, if any.
std::optional<double> GetTildeSeconds(std::string_view iFilename);

class TFilePlaylistItem : public TCueablePlaylistItem,
                          public virtual IFilePlaylistItem,
                          public virtual ICueSheetImport {
public:
    static const TClassInfo ClassInfo;
    explicit TFilePlaylistItem(const TCreateArgs& iArgs) : TCueablePlaylistItem(iArgs) {}

    static bool SupportsExtension(const std::string& iExtension) { return true; }

    std::string GetFilename() override { return GetStringLocked(fFilename); }
    void SetFilename(const std::string& iValue) override;
    TFileLocationType GetLocationType() override { return GetLocked(fLocationType); }
    std::string GetEffectiveFilename() override { return GetFilename(); }
    std::string GetFileTagData(const std::string& iTag) override;
    bool LoadKMD() override;
    void SaveKMD() override;
    TCuePositionTypes UpdateTilde() override;
    TRef<IFileTypeHandler> GetFileTypeHandler() override;
    void LoadFromCueSheet(const std::string& iFilename) override {
        GetCueData()->LoadFromCueSheet(iFilename);
    }

    TPlaylistItemCapabilities GetCapabilities() override {
        return TCueablePlaylistItem::GetCapabilities().Include(picAutoCue);
    }
    // The file name; the user name and password of a URL are not shown.
    std::string GetSummary() override;
    bool ErrorCheck() override;
    TRef<IAudioSource> BuildSource(const TRef<IAudioDevice>& iDevice,
                                   const TRef<IAudioDeviceList>& iRegionDevices) override;
    void AutoSearchPosition(TCuePositionType iType) override;

protected:
    TRef<IXMLElement> WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                       TPlaylistItemDataFilter iFilter) override;
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    void IncUpdateState() override;
    void BeforeDestruction() override;

private:
    // Under the write lock.
    void UpdateLocation();
    // Under the write lock: forgets the cached handler and unbinds it.
    void DropHandler();
    static void Unbind(const TRef<IFileTypeHandler>& iHandler);
    // The central folder's document when a folder is set, else the one beside the file.
    std::string KMDPath(bool iCentral);

    std::string fFilename;
    TRef<IFileTypeHandler> fFileTypeHandler;
    TFileLocationType fLocationType = fltLocal;
    std::string fLocalName;
};

// The factory's view of the file item class.
class TFilePlaylistItemClassAdapter final : public TFactoryClassAdapter, public IFilePlaylistItemClass {
public:
    TFilePlaylistItemClassAdapter() : TFactoryClassAdapter(TFilePlaylistItem::ClassInfo) {}
    bool SupportsExtension(const std::string& iExtension) override {
        return TFilePlaylistItem::SupportsExtension(iExtension);
    }
};

// Registers the file item class under IPlaylistItem::IID.
void RegisterFilePlaylistItemClass(IFactory& iFactory);

} // namespace korvandi
