/*
 * Copies, loads and saves the remote number of console actions, each time after the base class has
 * handled its own content. A number of 0 is not written, and loading resets to 0 first, so a
 * missing node reads back as 0.
 */
#include "remote/remote_action.h"

#include "core/base/errors.h"
#include "core/base/value_conversions.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

void TBaseRemoteAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::AssignContent(iItem);
    const TRef<IRemoteAction> source = Supports<IRemoteAction>(iItem);
    if (!source) throw EIntfCastError();
    fRemoteID = source->GetRemoteID();
}

void TBaseRemoteAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseAction::LoadXMLContent(iXML);
    fRemoteID = 0;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        int32_t value = 0;
        // Text that is not a number also gives 0.
        if (iName == kRemoteIDNode) fRemoteID = TryStrToInt(iNode->GetText(), value) ? value : 0;
    });
}

TRef<IXMLElement> TBaseRemoteAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseAction::SaveXMLContent(iDocument);
    if (fRemoteID > 0) AddExactTextElement(element, kRemoteIDNode, std::to_string(fRemoteID));
    return element;
}

} // namespace korvandi
