/*
 * Stores the line a mixer action works on and mutes or unmutes it, and gives scripts their access
 * to mixers. Copying and XML loading fill the three numbers that name the line; they are used only
 * when the action executes and SetMute opens the device.
 */
#include "remote/hardware/mixer_actions.h"

#include "core/base/translate.h"
#include "core/base/value_conversions.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "playlist/xml_helpers.h"
#include "platform/exception.h"

namespace korvandi {

namespace {

// Works on its by-value copy of the class info, so each static ClassInfo is initialised complete
// in one expression.
TClassInfo MixerActionInfo(TClassInfo iInfo, const char* iDescription) {
    iInfo.Description(iDescription).Category(kMixerActionCategory);
    return iInfo;
}

} // namespace

const TClassInfo TMuteMixerAction::ClassInfo =
    MixerActionInfo(ActionClassInfo<TMuteMixerAction>("TMuteMixerAction"), kMuteMixerDescription);
const TClassInfo TUnmuteMixerAction::ClassInfo =
    MixerActionInfo(ActionClassInfo<TUnmuteMixerAction>("TUnmuteMixerAction"), kUnmuteMixerDescription);

void TBaseMixerAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseAction::AssignContent(iItem);
    const TRef<IBaseMixerAction> source = Supports<IBaseMixerAction>(iItem);
    // An item that is no mixer action has no line to copy and raises.
    if (!source) throw EIntfCastError();
    fDevice = source->GetDevice();
    fDestination = source->GetDestination();
    fSource = source->GetSource();
}

void TBaseMixerAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseAction::LoadXMLContent(iXML);
    // Elements may come in any order; a missing one leaves its field as it is, and of repeated
    // ones the last counts.
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kMixerDeviceNode)
            fDevice = StrToInt(iNode->GetText());
        else if (iName == kMixerDestinationNode)
            fDestination = StrToInt(iNode->GetText());
        else if (iName == kMixerSourceNode)
            fSource = StrToInt(iNode->GetText());
    });
}

TRef<IXMLElement> TBaseMixerAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kMixerDeviceNode, std::to_string(fDevice));
    AddExactTextElement(element, kMixerDestinationNode, std::to_string(fDestination));
    AddExactTextElement(element, kMixerSourceNode, std::to_string(fSource));
    return element;
}

void TBaseMixerAction::SetMute(bool iValue) {
    // The device is open for this one call only: the temporary owner closes it at the end of the
    // statement.
    Mixers().Open(fDevice)->SetMute(fDestination, fSource, iValue);
}

int32_t MixerCount() {
    return Mixers().GetDeviceCount();
}

TRef<IMixer> Mixer(int32_t iIndex) {
    // The constructor opens the device, so a failure raises here and not at first use.
    return MakeRef<TMixerControl>(iIndex);
}

} // namespace korvandi
