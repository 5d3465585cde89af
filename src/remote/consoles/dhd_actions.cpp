/*
 * Implements the actions that switch PFL, faders and logic on an RM4200D remote. An action holds
 * its parameters as fields, which are filled from another action or from XML, written back to XML,
 * and passed to the remote when the action executes. Copying, loading and saving each run the base
 * class's step first and then handle the fields of their own level, so a derived action builds on
 * what its parent has already read or written.
 */
#include "remote/consoles/dhd_actions.h"

#include <fmt/printf.h>

#include "core/base/value_conversions.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

// Takes the class info by value, changes that copy and returns it, so it can wrap the initialisers
// of the static ClassInfo members below and give them all the same category.
TClassInfo RM4200DActionInfo(TClassInfo iInfo, const char* iDescription) {
    iInfo.Description(iDescription).Category(kRM4200DActionCategory);
    return iInfo;
}

// A decimal number of 0..65535; text that is no number gives 0.
uint16_t ReadWord(const TRef<IXMLNode>& iNode, const char* iName) {
    int64_t value = 0;
    // Only text that is a number can fail the range test: "abc" gives 0, while "70000" and "-1"
    // raise ERangeError with the node's name and text.
    if (!TryStrToInt64(iNode->GetText(), value)) return 0;
    if (value < 0 || value > 65535) throw ERangeError(fmt::sprintf(kRM4200DBadNumber, iName, iNode->GetText()));
    return static_cast<uint16_t>(value);
}

// "on" and "off" set the value; any other text leaves it.
void ReadOnOff(const TRef<IXMLNode>& iNode, bool& ioValue) {
    const std::string text = iNode->GetText();
    // The comparison is exact, so a different spelling counts as other text and the value the
    // caller set beforehand remains.
    if (text == kRM4200DOn) ioValue = true;
    if (text == kRM4200DOff) ioValue = false;
}

template <class I> TRef<I> SourceOf(const TRef<IPersistentListItem>& iItem) {
    TRef<I> source = Supports<I>(iItem);
    if (!source) throw EIntfCastError();
    return source;
}

} // namespace

const TClassInfo TRM4200DSetPFLAction::ClassInfo =
    RM4200DActionInfo(ActionClassInfo<TRM4200DSetPFLAction>("TRM4200DSetPFLAction"), "Set PFL");
const TClassInfo TRM4200DSetAllPFLOffAction::ClassInfo =
    RM4200DActionInfo(ActionClassInfo<TRM4200DSetAllPFLOffAction>("TRM4200DSetAllPFLOffAction"), "Set all PFL off");
const TClassInfo TRM4200DSetFaderOnAction::ClassInfo =
    RM4200DActionInfo(ActionClassInfo<TRM4200DSetFaderOnAction>("TRM4200DSetFaderOnAction"), "Set Fader On/Off");
const TClassInfo TRM4200DSetLogicAction::ClassInfo =
    RM4200DActionInfo(ActionClassInfo<TRM4200DSetLogicAction>("TRM4200DSetLogicAction"), "Set Logic");

std::vector<const TClassInfo*> RM4200DActionClasses() {
    // The pointers refer to static members, so they stay valid after the vector is gone.
    return {&TRM4200DSetPFLAction::ClassInfo, &TRM4200DSetAllPFLOffAction::ClassInfo,
            &TRM4200DSetFaderOnAction::ClassInfo, &TRM4200DSetLogicAction::ClassInfo};
}

// --- channel and value ----------------------------------------------------------------

void TBaseRM4200DChannelValueAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseRM4200DAction::AssignContent(iItem);
    // The cast comes before the first assignment, so a source of the wrong kind leaves the channel
    // and value as they were.
    const TRef<IRM4200DChannelValueAction> source = SourceOf<IRM4200DChannelValueAction>(iItem);
    fChannel = source->GetChannel();
    fValue = source->GetValue();
}

void TBaseRM4200DChannelValueAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseRM4200DAction::LoadXMLContent(iXML);
    // Reset first, because an element may be absent and the action may still hold earlier content.
    // If an element is repeated, the later one overrides the earlier.
    fChannel = 0;
    fValue = false;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kRM4200DChannelNode) fChannel = ReadWord(iNode, kRM4200DChannelNode);
        if (iName == kRM4200DValueNode) ReadOnOff(iNode, fValue);
    });
}

TRef<IXMLElement> TBaseRM4200DChannelValueAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseRM4200DAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kRM4200DChannelNode, std::to_string(fChannel));
    // Written for false as well, in the two words that ReadOnOff understands, so a saved value
    // loads back unchanged.
    AddExactTextElement(element, kRM4200DValueNode, fValue ? kRM4200DOn : kRM4200DOff);
    return element;
}

// --- Set PFL ----------------------------------------------------------------------------

void TRM4200DSetPFLAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseRM4200DChannelValueAction::AssignContent(iItem);
    // The parent class asks only for channel and value; a source that has those but no auto-mute
    // is refused by this cast.
    fAutoMute = SourceOf<IRM4200DSetPFLAction>(iItem)->GetAutoMute();
}

void TRM4200DSetPFLAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseRM4200DChannelValueAction::LoadXMLContent(iXML);
    fAutoMute = false;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>&) {
        // The presence of the element is the value and its text is not looked at, so even an
        // element with the text "off" switches auto-mute on.
        if (iName == kRM4200DAutoMuteNode) fAutoMute = true;
    });
}

TRef<IXMLElement> TRM4200DSetPFLAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseRM4200DChannelValueAction::SaveXMLContent(iDocument);
    // Written only when set, since loading takes a missing element as false.
    if (fAutoMute) element->AppendChild(iDocument->CreateElement(kRM4200DAutoMuteNode));
    return element;
}

void TRM4200DSetPFLAction::DoExecute(int, int) {
    // Neither argument of DoExecute is used; the stored fields alone decide what is sent.
    GetRemote()->SetPFL(fChannel, fValue, fAutoMute);
}

// --- Set all PFL off, Set Fader On/Off ---------------------------------------------------------

void TRM4200DSetAllPFLOffAction::DoExecute(int, int) {
    GetRemote()->SetAllPFLOff();
}

void TRM4200DSetFaderOnAction::DoExecute(int, int) {
    GetRemote()->SetFaderOn(fChannel, fValue);
}

// --- Set Logic ------------------------------------------------------------------------------

void TRM4200DSetLogicAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseRM4200DAction::AssignContent(iItem);
    // Asks for the logic interface because address and value are declared there; this action is no
    // channel-and-value action, so it repeats the handling of the value itself.
    const TRef<IRM4200DSetLogicAction> source = SourceOf<IRM4200DSetLogicAction>(iItem);
    fAddress = source->GetAddress();
    fValue = source->GetValue();
}

void TRM4200DSetLogicAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseRM4200DAction::LoadXMLContent(iXML);
    // As with the channel, the defaults are set before reading: XML with only a value element
    // gives address 0.
    fAddress = 0;
    fValue = false;
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kRM4200DAddressNode) fAddress = ReadWord(iNode, kRM4200DAddressNode);
        if (iName == kRM4200DValueNode) ReadOnOff(iNode, fValue);
    });
}

TRef<IXMLElement> TRM4200DSetLogicAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseRM4200DAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kRM4200DAddressNode, std::to_string(fAddress));
    AddExactTextElement(element, kRM4200DValueNode, fValue ? kRM4200DOn : kRM4200DOff);
    return element;
}

void TRM4200DSetLogicAction::DoExecute(int, int) {
    GetRemote()->SetLogic(fAddress, fValue);
}

} // namespace korvandi
