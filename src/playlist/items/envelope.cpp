/*
 * Keeps a volume envelope as a list of points plus a curve of positions and values sorted by
 * position. Edits run inside update brackets, where IncUpdateState rebuilds the curve from the
 * list; readers such as GetValueAtPosition use the curve under the read lock and do not walk the
 * list. TEnvelopeCurve::ValueAt interpolates between neighbouring points, with the start and end
 * values standing in where a neighbour is missing. Merge works on copies taken from both envelopes
 * and fills a new one. Indexes come in two orders: sorted for GetPosition and GetValue, order of
 * addition for GetItem.
 */
#include "playlist/items/envelope.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "core/base/time_value.h"
#include "core/base/value_conversions.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kPositionAttribute = "Position";
constexpr const char* kValueAttribute = "Value";
constexpr const char* kTagAttribute = "Tag";

// The shortest text that reads back as the same single, with ".".
std::string SingleToStr(float iValue) {
    // The shortest form of a single, such as -1.1754944e-38, is far below 32 characters, so
    // to_chars cannot run out of room and its error code is not looked at.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, iValue).ptr;
    return std::string(buffer, end);
}

// Positions in ascending order; a position that is not a number goes last, so
// the order stays strict even then.
bool PositionBefore(TTimeValue iA, TTimeValue iB) {
    // Two positions that are not numbers count as equal, since neither goes before the other. A
    // plain < on NaN would give stable_sort an inconsistent order.
    if (std::isnan(iA)) return false;
    if (std::isnan(iB)) return true;
    return iA < iB;
}

float GainToDB(float iGain) {
    // Only silence sits at 0; a span ending behind the start can go below it.
    return iGain <= 0.0f ? MIN_DB : LinearToDB(iGain);
}

} // namespace

// --- TEnvelopePoint ----------------------------------------------------------

const TClassInfo TEnvelopePoint::ClassInfo = TClassInfo::Of<TEnvelopePoint>("TEnvelopePoint");

void TEnvelopePoint::AssignContent(const TRef<IPersistentListItem>& iItem) {
    // An item of another kind leaves all three fields as they are.
    TRef<IEnvelopePoint> source = Supports<IEnvelopePoint>(iItem);
    if (!source) return;
    fPosition = source->GetPosition();
    fValue = source->GetValue();
    fTag = source->GetTag();
}

void TEnvelopePoint::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    fPosition = StrToTimeValue(GetElementAttribute(iXML, kPositionAttribute));
    try {
        fValue = StrToSingleAnySeparator(GetElementAttribute(iXML, kValueAttribute));
    } catch (const EConvertError&) {
        // An unreadable value keeps the point's own.
    }
    fTag = GetElementAttribute(iXML, kTagAttribute);
}

TRef<IXMLElement> TEnvelopePoint::SaveXMLContent(const TRef<IXMLDocument>& iDocument) {
    TRef<IXMLElement> element = iDocument->CreateElement(kEnvelopePointNodeName);
    element->SetAttribute(kPositionAttribute, TimeValueToXMLStr(fPosition));
    element->SetAttribute(kValueAttribute, SingleToStr(fValue));
    if (!fTag.empty()) element->SetAttribute(kTagAttribute, fTag);
    return element;
}

// --- TEnvelopeCurve ----------------------------------------------------------

float TEnvelopeCurve::ValueAt(TTimeValue iPosition, TTimeValue iDuration) const {
    // Positions past the end read as the end, so without points there the result is EndValue.
    const TTimeValue position = std::min(iPosition, iDuration);
    TTimeValue previousPosition = 0, nextPosition = iDuration;
    float previousValue = StartValue, nextValue = EndValue;
    size_t next = 0;
    for (; next < Positions.size(); ++next) {
        // A direct hit returns the stored decibels without a round trip through linear gain.
        // Points sharing a position form a jump: with -6 and then 0 added at 10, the curve runs
        // towards -6, is -6 at 10 and goes on from 0.
        if (Positions[next] == position) return Values[next];
        if (!(Positions[next] < position)) break;
        previousPosition = Positions[next];
        previousValue = Values[next];
    }
    if (next < Positions.size()) {
        nextPosition = Positions[next];
        nextValue = Values[next];
    }
    TTimeValue span = nextPosition - previousPosition;
    // Keeps the division away from zero, and the negated test catches NaN too. With no points and
    // a duration of 0, the span becomes 1, the offset is 0 and the result is StartValue.
    if (!(span > 0)) span = 1;
    // The line is drawn in linear gain, not in decibels: from gain 1 at position 0 to gain 0.5 at
    // position 10, position 4 gives 1 + (0.5 - 1) * 4 / 10 = 0.8.
    const double previousGain = DBToLinear(previousValue), nextGain = DBToLinear(nextValue);
    const double gain = previousGain + (nextGain - previousGain) * (position - previousPosition) / span;
    return GainToDB(static_cast<float>(gain));
}

// --- TEnvelope ---------------------------------------------------------------

const TClassInfo TEnvelope::ClassInfo = ListClassInfo<TEnvelope>("TEnvelope");

TEnvelope::TEnvelope(const TCreateArgs& iArgs) : TPersistentList(iArgs) {
    SetChangeMessageType(kMsgEnvelopeChange);
    // With fewer than two parameters both ends stay at 0 dB.
    if (iArgs.Parameters && iArgs.Parameters->size() >= 2) {
        fCurve.StartValue = static_cast<float>((*iArgs.Parameters)[0].AsDouble());
        fCurve.EndValue = static_cast<float>((*iArgs.Parameters)[1].AsDouble());
    }
}

TRef<TEnvelope> TEnvelope::Create(const TRef<IInstanceData>& iInstance, float iStartValue, float iEndValue) {
    return Supports<TEnvelope>(
        ClassInfo.CreateWithParameters(iInstance, {TVariant(iStartValue), TVariant(iEndValue)}));
}

TRef<IBaseList> TEnvelope::CreateEmpty() {
    // The end values are not list entries, so they have to be handed over separately.
    return Create(GetInstance(), fCurve.StartValue, fCurve.EndValue);
}

TRef<IEnvelopePoint> TEnvelope::AddPoint(TTimeValue iPosition, float iValue, const std::string& iTag) {
    // The bracket makes filling and adding one update, so the curve is rebuilt with the finished
    // point. An outer bracket, as in Merge, spreads that single rebuild over many points.
    TUpdateBracket bracket(*this);
    TRef<TEnvelopePoint> point = CreateObjectWithLock<TEnvelopePoint>(GetInstance(), GetLock());
    point->SetPosition(iPosition);
    point->SetValue(iValue);
    point->SetTag(iTag);
    Add(point);
    return point;
}

TTimeValue TEnvelope::GetPosition(int iIndex) {
    TReadLock lock(*fLock);
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= fCurve.Positions.size())
        throw ERangeError(kRangeCheckError);
    return fCurve.Positions[iIndex];
}

float TEnvelope::GetValue(int iIndex) {
    TReadLock lock(*fLock);
    if (iIndex < 0 || static_cast<size_t>(iIndex) >= fCurve.Values.size())
        throw ERangeError(kRangeCheckError);
    return fCurve.Values[iIndex];
}

void TEnvelope::GetSortedPoints(TTimeValueArray& oPositions, TSingleArray& oValues) {
    // Both arrays are copied under one lock, so equal indexes belong to the same point.
    TReadLock lock(*fLock);
    oPositions = fCurve.Positions;
    oValues = fCurve.Values;
}

float TEnvelope::GetValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) {
    TReadLock lock(*fLock);
    return fCurve.ValueAt(iPosition, iDuration);
}

TRef<IEnvelopePoint> TEnvelope::GetItem(int iIndex) {
    return Supports<IEnvelopePoint>(GetListItem(iIndex));
}

void TEnvelope::RemoveByTag(const std::string& iTag) {
    TUpdateBracket bracket(*this);
    // Runs backwards because Delete moves the later points down; those still to be visited keep
    // their indexes.
    for (int i = GetCount() - 1; i >= 0; --i) {
        TRef<IEnvelopePoint> point = GetItem(i);
        if (point && point->GetTag() == iTag) Delete(i);
    }
}

std::vector<TEnvelope::TPointCopy> TEnvelope::CopyPoints() const {
    std::vector<TPointCopy> result;
    ForEachEntry([&](const TRef<IInterface>& iItem, const TRef<IInterface>&) {
        if (TRef<IEnvelopePoint> point = Supports<IEnvelopePoint>(iItem))
            result.push_back({point->GetPosition(), point->GetValue(), point->GetTag()});
    });
    return result;
}

TRef<IEnvelope> TEnvelope::Merge(const TRef<IEnvelope>& iValue, TTimeValue iDuration) {
    // Each envelope is read under its own lock alone: two envelopes merged
    // with each other in two threads never wait for each other.
    std::vector<TPointCopy> mine;
    TEnvelopeCurve curve;
    {
        TReadLock lock(*fLock);
        mine = CopyPoints();
        curve = fCurve;
    }
    std::vector<TPointCopy> theirs;
    std::vector<float> theirsAtMine;
    {
        // One bracket covers the points and the curve values, so both describe the same state of
        // the other envelope.
        TReadBracket read(*iValue);
        for (int i = 0; i < iValue->GetCount(); ++i)
            if (TRef<IEnvelopePoint> point = iValue->GetItem(i))
                theirs.push_back({point->GetPosition(), point->GetValue(), point->GetTag()});
        for (const TPointCopy& point : mine)
            theirsAtMine.push_back(iValue->GetValueAtPosition(point.Position, iDuration));
    }
    TRef<TEnvelope> result = Create(GetInstance(), curve.StartValue, curve.EndValue);
    TUpdateBracket bracket(*result);
    // Each point is raised by the other curve's value at its position: -6 at 10 against -3 there
    // gives -9. If both envelopes have a single point at 10, the result holds two equal points of
    // -9.
    for (size_t i = 0; i < mine.size(); ++i)
        result->AddPoint(mine[i].Position, mine[i].Value + theirsAtMine[i], mine[i].Tag);
    for (const TPointCopy& point : theirs)
        result->AddPoint(point.Position, point.Value + curve.ValueAt(point.Position, iDuration), point.Tag);
    return result;
}

void TEnvelope::IncUpdateState() {
    TPersistentList::IncUpdateState();
    const std::vector<TPointCopy> points = CopyPoints();
    // Points at equal positions keep their order of addition.
    std::vector<size_t> order(points.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts indexes into the copy, so positions and values stay paired: points added at 10, 5 and
    // 5 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return PositionBefore(points[a].Position, points[b].Position);
    });
    fCurve.Positions.clear();
    fCurve.Values.clear();
    for (size_t index : order) {
        fCurve.Positions.push_back(points[index].Position);
        fCurve.Values.push_back(points[index].Value);
    }
}

void TEnvelope::HandleItemChange(uint32_t iFlags, TObjectID iSender) {
    TUpdateBracket bracket(*this);
    TPersistentList::HandleItemChange(iFlags, iSender);
    // The message arrives later than the change, so the point may have left the list by then; such
    // a sender sets no flags here.
    if (FindItemByObjectID(iSender)) AddChangeFlags(kAllChangeFlags);
}

TRef<IPersistentListItem> TEnvelope::CreateItem(const std::vector<TRef<IFactoryClass>>& iClasses,
                                                const std::string& iClassName) {
    return CreateObjectWithLock<TEnvelopePoint>(GetInstance(), GetLock());
}

void TEnvelope::LoadItems(const TRef<IXMLNode>& iXML) {
    // Other elements must be dropped before the base class sees them, because CreateItem would
    // make a point of whatever it is asked for.
    TPersistentList::LoadItems(KeepChildElements(iXML, [](const TRef<IXMLElement>& iElement) {
        return iElement->GetTagName() == kEnvelopePointNodeName;
    }));
}

} // namespace korvandi
