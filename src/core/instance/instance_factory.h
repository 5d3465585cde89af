#pragma once

// TFactory: the instance's factory (factory.h tells what it does). It makes
// playlists and items through the makers the playlist library registers and
// reads the file import settings from the configuration, so it lives with the
// instance above the layers its interface belongs to.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/mutex.h"
#include "core/object/factory.h"

namespace korvandi {

class TFactory final : public TSemiInterfacedObject, public IFactory {
public:
    // The factory lives inside its instance and no longer than it, so it
    // holds the instance by a plain link: a counted one would keep the
    // instance alive for ever. The file import settings are read from
    // iConfiguration (their defaults without one).
    explicit TFactory(IInstanceData* iInstance, IConfiguration* iConfiguration = nullptr);

    TRef<IPlaylist> CreatePlaylist() override;
    TRef<IPlaylist> CreateTemporaryPlaylist() override;
    TRef<IMultiPlaylist> CreateMultiPlaylist() override;
    TRef<IContainerPlaylistItem> CreateContainerPlaylistItem() override;
    TRef<IRegionContainerPlaylistItem> CreateRegionContainerPlaylistItem() override;
    TRef<IFilePlaylistItem> CreateFilePlaylistItem(const std::string& iFilename,
                                                   TFileImportTasks iTasks) override;
    TRef<IPlaylistItem> CreatePlaylistItemFromFile(const std::string& iFilename,
                                                   TFileImportTasks iTasks) override;
    TRef<IPlaylist> CreatePlaylistFromFile(const std::string& iFilename) override;
    TRef<IPlaylistItem> CreatePlaylistItemFromXML(const TRef<IXMLNode>& iNode) override;
    TRef<IPlaylistItem> CreatePlaylistItemFromXMLString(std::string_view iXML) override;
    TFactoryClassList GetClasses(const TGUID& iIID) override;
    TRef<IInterface> CreateObject(const TGUID& iIID, int iIndex) override;
    TRef<IXMLDocument> CreateXMLDocument() override;
    TRef<IXMLDocument> CreateXMLDocumentFromString(std::string_view iString) override;
    TRef<IActionList> CreateActionList() override;
    TRef<IEventList> CreateEventList() override;
    TRef<IEventListItem> CreateEventListItem() override;
    void RegisterClass(const TGUID& iIID, const TRef<IFactoryClass>& iClass, int iPriority) override;
    TFileImportOptions GetFileImportOptions() override;
    void SetFileImportOptions(TFileImportOptions iValue) override;
    TPlaylistItemType GetDefaultItemType() override;
    void SetDefaultItemType(TPlaylistItemType iValue) override;
    std::string GetKMDFolder() override;
    void SetKMDFolder(const std::string& iValue) override;

private:
    // A new item of the registered file item class (src/core cannot make one itself).
    TRef<IFilePlaylistItem> CreateEmptyFileItem();
    TRef<IPlaylistItem> CreateTextFileItem(const std::string& iFilename);
    // The import tasks after the item metadata document, on a bracketed item.
    void ImportFileData(const TRef<IFilePlaylistItem>& iItem, TFileImportTasks iTasks);

    struct TRegistration {
        TRef<IFactoryClass> Class;
        int Priority;
    };

    TRef<IInstanceData> Instance() const;
    // The file import settings share the registry's lock.
    template <class T> T ReadSetting(const T& iField) {
        TReadLock lock(*fLock);
        return iField;
    }
    template <class T> void WriteSetting(T& ioField, const T& iValue) {
        TWriteLock lock(*fLock);
        ioField = iValue;
    }

    TRef<IMutex> fLock = TRWMutex::Create();
    // Order matters only among the classes of one interface, so each has its own list.
    std::map<TGUID, std::vector<TRegistration>> fClasses;
    IInstanceData* const fInstance;
    TFileImportOptions fFileImportOptions = kDefaultFileImportOptions;
    TPlaylistItemType fDefaultItemType = pitUnknown;
    std::string fKMDFolder;
};

} // namespace korvandi
