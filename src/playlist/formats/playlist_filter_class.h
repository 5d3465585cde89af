#pragma once

// How a playlist filter class presents itself to the factory: its class
// descriptor plus the file extensions it handles and the dialog filters it
// offers.

#include <string>
#include <utility>
#include <vector>

#include "core/contracts/playlist_contracts.h"
#include "core/object/factory_class.h"

namespace korvandi {

// What a filter class answers without an object.
struct TFileStorageTraits {
    // Upper-case, without the dot.
    std::vector<std::string> Extensions;
    // The dialog filters: description (shown translated) and pattern.
    std::vector<std::pair<std::string, std::string>> FileFilters;
};

class TPlaylistFilterClass final : public TFactoryClassAdapter, public virtual IFileStorageClass {
public:
    TPlaylistFilterClass(const TClassInfo& iClass, TFileStorageTraits iTraits)
        : TFactoryClassAdapter(iClass), fTraits(std::move(iTraits)) {}
    // iExtensions upper-case, without the dot; one dialog filter.
    TPlaylistFilterClass(const TClassInfo& iClass, std::vector<std::string> iExtensions,
                         std::string iFilterDescription, std::string iFilterPattern)
        : TPlaylistFilterClass(iClass, {std::move(iExtensions),
                                        {{std::move(iFilterDescription), std::move(iFilterPattern)}}}) {}

    // For a filter class T with T::ClassInfo and T::Storage.
    template <class T> static TRef<IFactoryClass> Of() {
        return MakeRef<TPlaylistFilterClass>(T::ClassInfo, T::Storage);
    }

    // Letter case does not matter.
    bool SupportsExtension(const std::string& iExtension) override;
    // A new list of description=pattern pairs.
    TRef<IStrings> GetFileFilter() override;

private:
    TFileStorageTraits fTraits;
};

} // namespace korvandi
