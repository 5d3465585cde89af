/*
 * Implements loading, saving, copying and running of the SAS actions. Each level of the class
 * chain lets its base do its part first and then handles its own field, so a fader level action
 * passes through source name, level and fade time in that order. Loading resets a field before
 * searching the XML, so nothing of an earlier state survives a missing element. Running an action
 * fetches the remote and makes one call on it with the stored values.
 */
#include "remote/consoles/sas_actions.h"

#include "core/base/errors.h"
#include "core/base/value_conversions.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

template <class T> TClassInfo SASActionClassInfo(const std::string& iClassName, const char* iDescription) {
    TClassInfo info = ActionClassInfo<T>(iClassName);
    info.Description(iDescription).Category(kSASActionCategory);
    return info;
}

template <class I> TRef<I> Source(const TRef<IPersistentListItem>& iItem) {
    TRef<I> source = Supports<I>(iItem);
    // Copying from an item that lacks the interface raises here instead of leaving the field
    // silently unchanged.
    if (!source) throw EIntfCastError();
    return source;
}

// The last element of that name counts; text that is no number gives iNotANumber;
// a number outside iMin..iMax raises the range error.
template <class T> void ReadNumber(const TRef<IXMLNode>& iXML, const char* iName, T& ioField, T iNotANumber) {
    // Without a matching element the field is not touched, so callers set their default before the
    // call.
    ForEachChildElement(iXML, [&](const std::string& iNodeName, const TRef<IXMLNode>& iNode) {
        if (iNodeName != iName) return;
        int64_t value = 0;
        if (!TryStrToInt64(iNode->GetText(), value)) {
            ioField = iNotANumber;
            return;
        }
        // The limits are those of T, and the check runs on the 64-bit value before narrowing: for
        // int8_t, 200 raises instead of turning into -56.
        if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
            throw ERangeError(kRangeCheckError);
        ioField = static_cast<T>(value);
    });
}

} // namespace

const TClassInfo TSASSetFaderLevelAction::ClassInfo =
    SASActionClassInfo<TSASSetFaderLevelAction>("TSASSetFaderLevelAction", "Set fader level");
const TClassInfo TSASSetFaderInputGainAction::ClassInfo =
    SASActionClassInfo<TSASSetFaderInputGainAction>("TSASSetFaderInputGainAction", "Set fader input gain");
// The template has no general ClassInfo, so each alias of TSASCallAction gets its own definition
// here.
template <> const TClassInfo TSASSetPFLOnAction::ClassInfo =
    SASActionClassInfo<TSASSetPFLOnAction>("TSASSetPFLOnAction", "Turn on PFL");
template <> const TClassInfo TSASSetPFLOffAction::ClassInfo =
    SASActionClassInfo<TSASSetPFLOffAction>("TSASSetPFLOffAction", "Turn off PFL");
template <> const TClassInfo TSASSetFaderStartOnAction::ClassInfo =
    SASActionClassInfo<TSASSetFaderStartOnAction>("TSASSetFaderStartOnAction", "Turn on fader start button light");
template <> const TClassInfo TSASSetFaderStartOffAction::ClassInfo =
    SASActionClassInfo<TSASSetFaderStartOffAction>("TSASSetFaderStartOffAction", "Turn off fader start button light");
template <> const TClassInfo TSASSetGPIOnAction::ClassInfo = SASActionClassInfo<TSASSetGPIOnAction>("TSASSetGPIOnAction", "Turn on GPI");
template <> const TClassInfo TSASSetGPIOffAction::ClassInfo =
    SASActionClassInfo<TSASSetGPIOffAction>("TSASSetGPIOffAction", "Turn off GPI");

// The two unnamed parameters, playlist and time offset, have no influence on any of these calls;
// only the stored source name or GPI number and the kind of action do.
template <> void TSASSetPFLOnAction::DoExecute(int, int) {
    GetRemote()->SetPrelisten1On(GetSourceName());
}
template <> void TSASSetPFLOffAction::DoExecute(int, int) {
    GetRemote()->SetPrelisten1Off(GetSourceName());
}
template <> void TSASSetFaderStartOnAction::DoExecute(int, int) {
    GetRemote()->SetFaderStart(GetSourceName(), 1);
}
template <> void TSASSetFaderStartOffAction::DoExecute(int, int) {
    GetRemote()->SetFaderStart(GetSourceName(), 0);
}
template <> void TSASSetGPIOnAction::DoExecute(int, int) {
    GetRemote()->SetGPI(GetNumber(), 1);
}
template <> void TSASSetGPIOffAction::DoExecute(int, int) {
    GetRemote()->SetGPI(GetNumber(), 0);
}

void TBaseSASSourceAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseSASAction::AssignContent(iItem);
    fSourceName = Source<ISASSourceAction>(iItem)->GetSourceName();
}

void TBaseSASSourceAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseSASAction::LoadXMLContent(iXML);
    // Without this, loading XML that has no source name would keep the name from before. If the
    // element occurs more than once, the last one wins.
    fSourceName.clear();
    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        if (iName == kSASSourceNameNode) fSourceName = iNode->GetText();
    });
}

// The base creates the element and this level appends to it; the name is written even when it is
// empty.
TRef<IXMLElement> TBaseSASSourceAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseSASAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kSASSourceNameNode, fSourceName);
    return element;
}

void TBaseSASSourceLevelAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseSASSourceAction::AssignContent(iItem);
    fLevel = Source<ISASSourceLevelAction>(iItem)->GetLevel();
}

void TBaseSASSourceLevelAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseSASSourceAction::LoadXMLContent(iXML);
    fLevel = 0;
    // "-10" gives -10, text such as "abc" gives 0, and "-200" raises the range error.
    ReadNumber<int8_t>(iXML, kSASLevelNode, fLevel, 0);
}

TRef<IXMLElement> TBaseSASSourceLevelAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseSASSourceAction::SaveXMLContent(iDocument);
    // std::to_string takes the int8_t as an int, so a level of 65 is written as "65" and not as
    // the character A.
    AddExactTextElement(element, kSASLevelNode, std::to_string(fLevel));
    return element;
}

void TSASSetFaderLevelAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseSASSourceLevelAction::AssignContent(iItem);
    fFadeTime = Source<ISASSetFaderLevelAction>(iItem)->GetFadeTime();
}

void TSASSetFaderLevelAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseSASSourceLevelAction::LoadXMLContent(iXML);
    fFadeTime = 0;
    ReadNumber<uint16_t>(iXML, kSASFadeTimeNode, fFadeTime, 0);
}

TRef<IXMLElement> TSASSetFaderLevelAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseSASSourceLevelAction::SaveXMLContent(iDocument);
    // A fade time of 0 is left out; loading sets 0 when the element is missing, so the value still
    // comes back unchanged.
    if (fFadeTime != 0) AddExactTextElement(element, kSASFadeTimeNode, std::to_string(fFadeTime));
    return element;
}

void TSASSetFaderLevelAction::DoExecute(int, int) {
    const TRef<ISASRemote> remote = GetRemote();
    // The division drops the remainder: 1000 ms gives 25 steps, 1030 ms also 25, and anything
    // below 40 ms gives 0. The largest fade time, 65535 ms, gives 1638, so the cast loses nothing.
    remote->SetFaderLevel(GetSourceName(), GetLevel(), static_cast<uint16_t>(GetFadeTime() / kSASFadeStepMs));
}

void TSASSetFaderInputGainAction::DoExecute(int, int) {
    // The inherited level is used as the gain here; there is no separate gain field.
    GetRemote()->SetFaderInputGain(GetSourceName(), GetLevel());
}

void TBaseSASSetGPIAction::AssignContent(const TRef<IPersistentListItem>& iItem) {
    TBaseSASAction::AssignContent(iItem);
    fNumber = Source<ISASSetGPIAction>(iItem)->GetNumber();
}

void TBaseSASSetGPIAction::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    TBaseSASAction::LoadXMLContent(iXML);
    // A missing number and one that cannot be read both give GPI 1.
    fNumber = 1;
    ReadNumber<uint8_t>(iXML, kSASNumberNode, fNumber, 1);
}

TRef<IXMLElement> TBaseSASSetGPIAction::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = TBaseSASAction::SaveXMLContent(iDocument);
    AddExactTextElement(element, kSASNumberNode, std::to_string(fNumber));
    return element;
}

} // namespace korvandi
