#pragma once

// How a playlist filter class presents itself to the factory: its class
// descriptor plus the file extensions it handles and the one dialog filter it
// offers.

#include <string>
#include <utility>
#include <vector>

#include "core/factory_class.h"
#include "core/playlist_contracts.h"

namespace korvandi {

class TPlaylistFilterClass final : public TFactoryClassAdapter, public virtual IFileStorageClass {
public:
    // iExtensions upper-case, without the dot.
    TPlaylistFilterClass(const TClassInfo& iClass, std::vector<std::string> iExtensions,
                         std::string iFilterDescription, std::string iFilterPattern)
        : TFactoryClassAdapter(iClass), fExtensions(std::move(iExtensions)),
          fFilterDescription(std::move(iFilterDescription)), fFilterPattern(std::move(iFilterPattern)) {}

    bool SupportsExtension(const std::string& iExtension) override;
    TRef<IStrings> GetFileFilter() override;

private:
    std::vector<std::string> fExtensions;
    std::string fFilterDescription;
    std::string fFilterPattern;
};

} // namespace korvandi
