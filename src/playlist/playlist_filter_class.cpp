/*
 * Tells whether an extension is among those the filter class lists, and offers its description and
 * file pattern as a single name and value pair in a string list.
 */
#include "playlist/playlist_filter_class.h"

#include <algorithm>

#include "core/strings_adapter.h"
#include "core/text.h"

namespace korvandi {

bool TPlaylistFilterClass::SupportsExtension(const std::string& iExtension) {
    return std::any_of(fExtensions.begin(), fExtensions.end(),
                       [&](const std::string& e) { return SameText(e, iExtension); });
}

TRef<IStrings> TPlaylistFilterClass::GetFileFilter() {
    TRef<IStrings> result = TStringsAdapter::CreateEmpty();
    result->SetValue(fFilterDescription, fFilterPattern);
    return result;
}

} // namespace korvandi
