#pragma once

// The playlist generator: turns an hour template into the playlist of one
// hour for the station of a music database connection. Random slots draw an
// item of a folder, keeping artists, titles and the items themselves apart by
// penalties worked out from the station's stored hour playlists; items
// chosen for one hour count as played for the following hours of the same
// generator. Storing the playlists is the caller's business.

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/strings_adapter.h"
#include "core/contracts/playlist_contracts.h"
#include "core/object/instance_data.h"
#include "database/db_options.h"
#include "database/db_template.h"

namespace korvandi {

class IKorvandiDB;
class ISQLPreparedStatement;

// Texts of the generator (translated when raised or logged).
inline constexpr const char* kSlotNotFilled = "Cannot find an item for template \"%s\", slot \"%d\": %s";
inline constexpr const char* kFolderIsEmpty = "The referenced folder is empty.";
inline constexpr const char* kNoMatchingItem = "Did not find any item that matches all filters.";
inline constexpr const char* kCategoryIsEmpty = "Category %d is empty.";
inline constexpr const char* kUnknownTemplateItem = "Don't know how to handle template item.";
inline constexpr const char* kErrorLoadingOpener = "Error loading opener jingle for folder %d: %s";
inline constexpr const char* kErrorLoadingCloser = "Error loading closer jingle for folder %d: %s";
inline constexpr const char* kErrorPlaceholderTitle = "Error";
// The attribute a random slot's item gets: the number of its folder.
inline constexpr const char* kFromFolderAttribute = "$$$FROMFOLDER$$$";

// Separation settings in the database's config table and their defaults.
inline constexpr int32_t kDefaultArtistSeparation = 2;
inline constexpr int32_t kDefaultArtistSeparationPenalty = 1;
inline constexpr int32_t kDefaultTitleSeparation = 3;
inline constexpr int32_t kDefaultTitleSeparationPenalty = 1;
inline constexpr int32_t kDefaultTrackSeparation = 3;
inline constexpr int32_t kDefaultTrackSeparationPenalty = 2;

class TDBPlaylistGenerator {
public:
    // The seed of one generation; production seeds from a high-resolution
    // source on every call, so no two calls repeat a shuffle.
    using TSeedSource = std::function<uint64_t()>;
    static uint64_t ClockSeed();

    // Only stored hour playlists before iHistoryStart count as history.
    TDBPlaylistGenerator(TRef<IInstanceData> iInstance, TDateTime iHistoryStart, TRef<IKorvandiDB> iDatabase,
                         TSeedSource iSeedSource = &ClockSeed);
    ~TDBPlaylistGenerator();
    TDBPlaylistGenerator(const TDBPlaylistGenerator&) = delete;
    TDBPlaylistGenerator& operator=(const TDBPlaylistGenerator&) = delete;

    // The playlist of the hour starting at iSlot; optional slots are filled
    // while the hour is shorter than iTargetDuration seconds. oWarnings gets
    // a new list at once, so after a failure it holds the warnings so far.
    TRef<IPlaylist> GeneratePlaylist(int iTemplateID, TRef<IStrings>& oWarnings, TDateTime iSlot,
                                     TTimeValue iTargetDuration);

    struct TItemCacheEntry;
    struct TCandidate {
        TItemCacheEntry* Entry;
        int32_t Penalty = 0;
    };

private:
    struct TFolderCacheEntry {
        std::vector<TCandidate> Candidates;
        TRef<IPlaylistItem> Opener;
        TRef<IPlaylistItem> Closer;
    };
    struct TPoolEntry {
        TRef<IPlaylistItem> Item;
        TRef<IPlaylistItem> Opener;
        TRef<IPlaylistItem> Closer;
        // The items of an all-from-category slot, which go into the hour one
        // by one; Item then only carries the slot's timing for them.
        TRef<IPlaylist> Carried;
    };
    struct TPenalty {
        int64_t Total;
        int64_t Track;
    };

    TRef<IDBTemplate> GetTemplate(int iID);
    TFolderCacheEntry& GetFolderCacheEntry(int iFolder);
    TItemCacheEntry& GetItemCacheEntry(int iID, TPlaylistItemType iType, const std::string& iTitle,
                                       TDateTime iLastPlay, bool& oCreated);
    void LoadArtists(TItemCacheEntry& ioEntry);
    void LoadAttributes(TItemCacheEntry& ioEntry);
    TRef<IPlaylistItem> LoadItem(TItemCacheEntry& ioEntry);
    TPenalty CalculatePenalty(const TItemCacheEntry& iEntry, TDateTime iSlot);
    bool PassesAttributeFilters(TItemCacheEntry& ioEntry, IStrings& iFilters, TDateTime iSlot);

    // Fills ioEntry's Item (and Carried); a random slot may set its opener and closer.
    void ProduceItem(const TRef<IDBTemplateItem>& iSlotItem, TDateTime iSlot, TPoolEntry& ioEntry);
    TRef<IPlaylistItem> ProduceCategoryContainer(ICategoryContainerDBTemplateItem& iSlotItem);
    TRef<IPlaylistItem> SelectRandomItem(IRandomDBTemplateItem& iSlotItem, TDateTime iSlot,
                                         TRef<IPlaylistItem>& ioOpener, TRef<IPlaylistItem>& ioCloser);
    TRef<IPlaylist> CategoryPlaylist(int iCategory);
    // A database item the generation cannot go on without.
    TRef<IPlaylistItem> RequiredItem(const std::string& iID);
    void InsertGeneratedItem(const TRef<IPlaylist>& iResult, const TPoolEntry& iEntry);

    uint32_t RandomBelow(uint32_t iCount);
    bool RandomBit();

    TRef<IInstanceData> fInstance;
    TRef<IKorvandiDB> fDatabase;
    TRef<IStrings> fCategories;
    TDateTime fHistoryStart;
    uint32_t fStation;
    int32_t fArtistSeparation;
    int32_t fArtistSeparationPenalty;
    int32_t fTitleSeparation;
    int32_t fTitleSeparationPenalty;
    int32_t fTrackSeparation;
    int32_t fTrackSeparationPenalty;
    TDBSchedulerOptions fOptions;
    TSeedSource fSeedSource;
    std::mt19937_64 fRandom;

    std::map<int, TRef<IDBTemplate>> fTemplates;
    std::map<int, TFolderCacheEntry> fFolders;
    std::unordered_map<int, std::unique_ptr<TItemCacheEntry>> fItems;
    // Letter case ignored: the keys are folded to lower case.
    std::unordered_map<std::string, int64_t> fArtistHistory;
    std::unordered_map<std::string, int64_t> fTitleHistory;
    TRef<ISQLPreparedStatement> fArtistsQuery;
    TRef<ISQLPreparedStatement> fAttributesQuery;

    // Of the running generation: the category playlists fetched, and the
    // helper items the result must not keep.
    TDateTime fSlot = 0;
    std::map<int, TRef<IPlaylist>> fCategoryPlaylists;
    std::unordered_set<IPlaylistItem*> fErrorPlaceholders;
};

} // namespace korvandi
