#pragma once

// File type handlers read the duration and tags of one kind of audio file
// into the file item they are bound to and write the item's data back. The
// factory keeps the handler classes under IFileTypeHandler::IID; a file item
// binds the one that claims it with the highest score (file_playlist_item.h).
// TBaseFileTypeHandler is the base of every handler and, on its own, the
// handler of an item no class claims: it can do nothing.
//
// Lock order: the item's lock comes first. A handler serves one item, so its
// operations are serialised by the item's update bracket; the handler's own
// lock guards only its own fields and is never held while the item is called.
// (The factory's import calls handlers inside the item's bracket, while a
// handler writes the item: two locks taken in both orders could deadlock.)

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/enums_system.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/factory_class.h"
#include "core/object/instance_object.h"

namespace korvandi {

inline constexpr const char* kReadDurationNotSupported = "ReadDuration: Not supported";
inline constexpr const char* kReadTagsNotSupported = "ReadTags: Not supported";
inline constexpr const char* kWriteTagsNotSupported = "WriteTags: Not supported";
inline constexpr const char* kReadNativeTagsNotSupported = "ReadNativeTags: Not supported";
inline constexpr const char* kGetTagDataNotSupported = "GetTagData: Not supported";
// Raised by a handler asked to work before it is bound or after its item went.
inline constexpr const char* kFileTypeHandlerNoItem = "File type handler has no item";

inline constexpr std::string_view kReplayGainTrackGain = "REPLAYGAIN_TRACK_GAIN";
inline constexpr std::string_view kReplayGainAlbumGain = "REPLAYGAIN_ALBUM_GAIN";
inline constexpr std::string_view kReplayGainTrackPeak = "REPLAYGAIN_TRACK_PEAK";

using TTagPairs = std::vector<std::pair<std::string, std::string>>;

// A text taken from a tag, without its leading and trailing white space when
// the options hold fioStripWhitespace, else unchanged.
std::string CleanTagText(TFileImportOptions iOptions, std::string_view iText);

// Sets the item's amplification from the ReplayGain values among the pairs
// (names without regard to case; a later pair replaces an earlier one): the
// album gain with fioReplayGainAlbum, else the track gain, limited by the
// track peak with fioReplayGainPreventClipping. No chosen gain: no change.
// Values that are not numbers, and peaks that are not above 0, count as absent.
void ReadReplayGain(IPlaylistItem& iItem, TFileImportOptions iOptions, const TTagPairs& iPairs);

class TBaseFileTypeHandler : public TMutexInstanceObject, public virtual IFileTypeHandler {
public:
    static const TClassInfo ClassInfo;
    explicit TBaseFileTypeHandler(const TCreateArgs& iArgs) : TMutexInstanceObject(iArgs) {}

    // The class's score for the item; every handler class has its own.
    static int SupportsItem(const TRef<IFilePlaylistItem>& iItem) { return 0; }

    // The link to the item does not count: the item holds its handler, so a
    // counted link back would keep both alive for ever. The item unbinds its
    // handler (SetItem(nullptr)) when it drops it or goes; the link is atomic
    // so that unbinding never waits for the handler's lock.
    void SetItem(const TRef<IFilePlaylistItem>& iItem) override;
    TFileTypeHandlerCapabilities GetCapabilities() override { return {}; }
    void ReadDuration() override;
    bool ReadTags() override;
    void WriteTags() override;
    void ReadNativeTags() override;
    std::string GetTagData(const std::string& iTag) override;

protected:
    // The bound item; raises kFileTypeHandlerNoItem when there is none.
    TRef<IFilePlaylistItem> Item();
    // The factory's file import options.
    TFileImportOptions ImportOptions();

private:
    std::atomic<IFilePlaylistItem*> fItem{nullptr};
};

// The factory's view of a handler class: the class adapter plus its score.
class TFileTypeHandlerAdapter final : public TFactoryClassAdapter, public IFileTypeHandlerClass {
public:
    using TSupportsItem = int (*)(const TRef<IFilePlaylistItem>&);
    TFileTypeHandlerAdapter(const TClassInfo& iClass, TSupportsItem iSupportsItem)
        : TFactoryClassAdapter(iClass), fSupportsItem(iSupportsItem) {}
    int SupportsItem(const TRef<IFilePlaylistItem>& iItem) override { return fSupportsItem(iItem); }

    template <class T> static TRef<IFactoryClass> Of() {
        return MakeRef<TFileTypeHandlerAdapter>(T::ClassInfo, &T::SupportsItem);
    }

private:
    TSupportsItem fSupportsItem;
};

} // namespace korvandi
