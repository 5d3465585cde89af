#pragma once

// The title now playing as an internet stream's ICY metadata gives it, and
// the texts of that metadata.

#include <string>
#include <string_view>

namespace korvandi {

// The title of an ICY metadata packet: "StreamTitle='Artist - Song';StreamUrl='';"
// gives "Artist - Song". The title may itself hold quotes; it ends at the
// quote before ";", else at the last quote. Text that is not UTF-8 is read as
// the Windows code page. False for a packet without a title.
bool ParseStreamTitle(std::string_view iPacket, std::string& oTitle);

// ICY text as UTF-8: it is meant to be UTF-8 but often is not; what is not is
// read as the Windows code page, as players do.
std::string IcyText(std::string_view iText);

} // namespace korvandi
