#include "core/object/factory.h"

#include <algorithm>
#include <iterator>

#include "core/object/persistent_list.h"

namespace korvandi {

namespace {

// Class ids of item elements written by older versions, all read as file items.
constexpr std::string_view kOldFileClassIDs[] = {"MP3File", "MP2File", "OggFile", "WAVFile", "FLACFile"};

} // namespace

std::string ItemClassIDOf(const TRef<IXMLNode>& iNode) {
    std::string classID = iNode->GetNodeName();
    if (classID == kPlaylistItemNodeName) classID = GetElementAttribute(iNode, kClassAttribute);
    if (std::find(std::begin(kOldFileClassIDs), std::end(kOldFileClassIDs), classID) !=
        std::end(kOldFileClassIDs))
        classID = kFileClassID;
    return classID;
}

} // namespace korvandi
