/*
 * Answers the extension test and the dialog filters from the traits given at construction, so
 * neither needs a filter object; the filter list is built anew for each call, apart from the
 * traits.
 */
#include "playlist/formats/playlist_filter_class.h"

#include <algorithm>

#include "core/base/strings_adapter.h"
#include "core/base/text.h"

namespace korvandi {

bool TPlaylistFilterClass::SupportsExtension(const std::string& iExtension) {
    return std::any_of(fTraits.Extensions.begin(), fTraits.Extensions.end(),
                       [&](const std::string& e) { return SameText(e, iExtension); });
}

TRef<IStrings> TPlaylistFilterClass::GetFileFilter() {
    TRef<IStrings> result = TStringsAdapter::CreateEmpty();
    for (const auto& [description, pattern] : fTraits.FileFilters)
        result->SetValue(description, pattern);
    return result;
}

} // namespace korvandi
