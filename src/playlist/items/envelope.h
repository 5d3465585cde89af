#pragma once

// The volume envelope of an item: points of gain (decibels) over the item's
// time line, each with an optional tag naming who made it. Beside the points
// in the order they were added, the envelope keeps their positions and values
// sorted by position; the audio engine plays from those.
//
//   <VolumeEnvelope>
//     <EnvelopePoint Position="10.000" Value="-6" Tag="auto"/>
//   </VolumeEnvelope>
//
// Points made by the envelope share its lock. A point changed directly reaches
// the envelope as a message on the dispatch thread; until then the sorted
// arrays hold its old position and value.

#include <string>
#include <vector>

#include "core/base/value_conversions.h"
#include "core/object/persistent_list.h"

namespace korvandi {

inline constexpr const char* kMsgEnvelopeChange = "ENVELOPE_CHANGE";
inline constexpr const char* kVolumeEnvelopeNodeName = "VolumeEnvelope";
inline constexpr const char* kEnvelopePointNodeName = "EnvelopePoint";

using TTimeValueArray = std::vector<TTimeValue>;
using TSingleArray = std::vector<float>;

class IEnvelopePoint : public virtual IPersistentListItem {
public:
    static constexpr TGUID IID = GUID("{D4CFCD93-DD70-4991-9B33-383BFC16483F}");
    virtual TTimeValue GetPosition() = 0;
    virtual void SetPosition(TTimeValue iValue) = 0;
    // Decibels; MIN_DB or less is silence.
    virtual float GetValue() = 0;
    virtual void SetValue(float iValue) = 0;
    virtual std::string GetTag() = 0;
    virtual void SetTag(const std::string& iValue) = 0;
};

class IEnvelope : public virtual IPersistentList {
public:
    static constexpr TGUID IID = GUID("{5E0A29EA-EBCB-4416-B6B5-D2141CCEE92E}");
    // A new point sharing the envelope's lock, added at the end.
    virtual TRef<IEnvelopePoint> AddPoint(TTimeValue iPosition, float iValue, const std::string& iTag) = 0;
    // Entries of the sorted arrays; ERangeError outside them.
    virtual TTimeValue GetPosition(int iIndex) = 0;
    virtual float GetValue(int iIndex) = 0;
    virtual void GetSortedPoints(TTimeValueArray& oPositions, TSingleArray& oValues) = 0;
    // The gain in decibels at a position of an item of the given duration.
    virtual float GetValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) = 0;
    // The point at iIndex in the order of addition.
    virtual TRef<IEnvelopePoint> GetItem(int iIndex) = 0;
    // Removes every point whose tag is iTag (letter case counts).
    virtual void RemoveByTag(const std::string& iTag) = 0;
    // A new envelope applying both curves: gains in decibels add.
    virtual TRef<IEnvelope> Merge(const TRef<IEnvelope>& iValue, TTimeValue iDuration) = 0;
};

class TEnvelopePoint final : public TPersistentListItem, public virtual IEnvelopePoint {
public:
    static const TClassInfo ClassInfo;
    explicit TEnvelopePoint(const TCreateArgs& iArgs) : TPersistentListItem(iArgs) {}

    TTimeValue GetPosition() override { return GetTimeValueLocked(fPosition); }
    void SetPosition(TTimeValue iValue) override { SetTimeValueChanged(fPosition, iValue, kAllChangeFlags); }
    float GetValue() override { return GetSingleLocked(fValue); }
    void SetValue(float iValue) override { SetSingleChanged(fValue, iValue, kAllChangeFlags); }
    std::string GetTag() override { return GetStringLocked(fTag); }
    void SetTag(const std::string& iValue) override { SetStringChanged(fTag, iValue, kAllChangeFlags); }

protected:
    void AssignContent(const TRef<IPersistentListItem>& iItem) override;
    void LoadXMLContent(const TRef<IXMLNode>& iXML) override;
    TRef<IXMLElement> SaveXMLContent(const TRef<IXMLDocument>& iDocument) override;

private:
    TTimeValue fPosition = 0;
    float fValue = 0;
    std::string fTag;
};

// The gain curve that sorted points and the two end values describe.
struct TEnvelopeCurve {
    TTimeValueArray Positions;
    TSingleArray Values;
    float StartValue = 0;
    float EndValue = 0;

    float ValueAt(TTimeValue iPosition, TTimeValue iDuration) const;
};

class TEnvelope final : public TPersistentList, public virtual IEnvelope {
public:
    static const TClassInfo ClassInfo;
    // Parameters, when given: the start and the end value.
    explicit TEnvelope(const TCreateArgs& iArgs);
    static TRef<TEnvelope> Create(const TRef<IInstanceData>& iInstance, float iStartValue, float iEndValue);

    TRef<IEnvelopePoint> AddPoint(TTimeValue iPosition, float iValue, const std::string& iTag) override;
    TTimeValue GetPosition(int iIndex) override;
    float GetValue(int iIndex) override;
    void GetSortedPoints(TTimeValueArray& oPositions, TSingleArray& oValues) override;
    float GetValueAtPosition(TTimeValue iPosition, TTimeValue iDuration) override;
    TRef<IEnvelopePoint> GetItem(int iIndex) override;
    void RemoveByTag(const std::string& iTag) override;
    TRef<IEnvelope> Merge(const TRef<IEnvelope>& iValue, TTimeValue iDuration) override;

    // An empty envelope with the same end values.
    TRef<IBaseList> CreateEmpty() override;
    TGUID GetItemGUID() override { return IEnvelopePoint::IID; }
    std::string GetXMLNodeName() override { return kVolumeEnvelopeNodeName; }
    TGUID GetGUID() override { return IEnvelope::IID; }

protected:
    // Rebuilds the sorted arrays, inside the writer's outermost bracket.
    void IncUpdateState() override;
    // A change of a point is a change of every detail of the envelope.
    void HandleItemChange(uint32_t iFlags, TObjectID iSender) override;
    // Every entry is a point sharing the envelope's lock, whatever class the element names.
    TRef<IPersistentListItem> CreateItem(const std::vector<TRef<IFactoryClass>>& iClasses,
                                         const std::string& iClassName) override;
    // Elements other than points are ignored.
    void LoadItems(const TRef<IXMLNode>& iXML) override;

private:
    struct TPointCopy {
        TTimeValue Position;
        float Value;
        std::string Tag;
    };
    // The points in the order of addition; under the lock.
    std::vector<TPointCopy> CopyPoints() const;

    // Under the envelope's lock.
    TEnvelopeCurve fCurve;
};

} // namespace korvandi
