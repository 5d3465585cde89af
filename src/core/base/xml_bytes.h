#pragma once

// How the bytes of an XML document become the UTF-8 text the DOM parses, for
// documents that arrive as bytes other than through a file.

#include <string>
#include <string_view>

namespace korvandi {

// UTF-16 by its byte order mark or first characters, Latin-1 and Windows-1252
// when the declaration names them, otherwise UTF-8 (its signature dropped) with
// bytes that are not UTF-8 taken as Windows-1252: as a document file is read.
std::string DecodeXMLBytes(std::string_view iBytes);

} // namespace korvandi
