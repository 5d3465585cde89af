#include "playlist/items/playlist_item.h"

#include <fmt/printf.h>

#include "core/base/date_time_format.h"
#include "core/base/enum_text.h"
#include "core/base/errors.h"
#include "core/base/translate.h"
#include "core/object/factory.h"
#include "core/object/message_queue.h"
#include "playlist/items/envelope.h"
#include "playlist/string_list_ex_view.h"
#include "playlist/xml_helpers.h"

namespace korvandi {

namespace {

constexpr const char* kArtistNode = "Artist";
constexpr const char* kTitleNode = "Title";
constexpr const char* kCommentNode = "Comment";
constexpr const char* kTypeNode = "Type";
constexpr const char* kDurationNode = "Duration";
constexpr const char* kEndTypeNode = "EndType";
constexpr const char* kDatabaseNode = "Database";
constexpr const char* kDatabaseIDNode = "DatabaseID";
constexpr const char* kExternalIDNode = "ExternalID";
constexpr const char* kColorNode = "Color";
constexpr const char* kIconFilenameNode = "IconFilename";
constexpr const char* kIconDataNode = "IconData";
constexpr const char* kFixTimeNode = "FixTime";
constexpr const char* kOptionsNode = "Options";
constexpr const char* kPictureNode = "Picture";
constexpr const char* kPictureFilenameNode = "Filename";
constexpr const char* kPictureExtensionNode = "Extension";
constexpr const char* kPictureDataNode = "Data";
// Older option elements that stood for a timing.
constexpr const char* kNoBacktimingOption = "NoBacktiming";
constexpr const char* kSoftFixedTimeOption = "SoftFixedTime";
constexpr const char* kUncolouredText = "0";
constexpr const char* kInlineIconPrefix = "unknown.";
constexpr const char* kFixTimeFormat = "hh:nn:ss";
constexpr const char* kArtistSeparator = "/";

// One byte of a "#RRGGBB" text, from its two digits at iOffset.
int HexByte(const std::string& iText, size_t iOffset) {
    const std::string digits = iOffset < iText.size() ? iText.substr(iOffset, 2) : std::string();
    int result = 0;
    for (char c : digits) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
        if (digit < 0) throw EConvertError(fmt::sprintf(kInvalidIntegerText, "$" + digits));
        result = result * 16 + digit;
    }
    if (digits.empty()) throw EConvertError(fmt::sprintf(kInvalidIntegerText, "$"));
    return result;
}

TColor ColorFromText(const std::string& iText) {
    const int red = HexByte(iText, 1), green = HexByte(iText, 3), blue = HexByte(iText, 5);
    return static_cast<TColor>(red | (green << 8) | (blue << 16));
}

std::string ColorText(TColor iColor) {
    const auto c = static_cast<uint32_t>(iColor);
    return fmt::sprintf("#%.2X%.2X%.2X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TDateTime TimeOfDayFromText(const std::string& iText) {
    try {
        return StrToDateTime(iText);
    } catch (const Exception&) {
        return 0;
    }
}

} // namespace

const TClassInfo TPlaylistItem::ClassInfo =
    PlaylistItemClassInfo<TPlaylistItem>("TPlaylistItem", "TPlaylistItem", "TPlaylistItem");

TPlaylistItem::TPlaylistItem(const TCreateArgs& iArgs) : TPersistentListItem(iArgs) {
    SetChangeMessageType(kMsgPlaylistItemChange);
    fTitle = _(GetClass().GetClassDescription().c_str());
    fArtists.OnChange = [this](TStringListEx&) { ListChanged(); };
    fArtistsView = TStringListExView::Create(fArtists, *this, GetLock());
    fAttributes.OnChange = [this](TStringListEx&) { ListChanged(); };
    fAttributesView = TStringListExView::Create(fAttributes, *this, GetLock());
}

void TPlaylistItem::BeforeDestruction() {
    MarkDestroying();
    {
        TWriteLock lock(*fLock);
        if (TPlaylistItemIconData* iconData = fIconData.Peek()) iconData->ReleaseItem();
    }
    static_cast<TStringListExView&>(*fArtistsView).Detach();
    static_cast<TStringListExView&>(*fAttributesView).Detach();
    if (TEnvelope* envelope = fVolumeEnvelope.Peek()) GetMessageQueue()->Unsubscribe(envelope);
    TPersistentListItem::BeforeDestruction();
}

void TPlaylistItem::ListChanged() {
    BeginUpdate();
    AddChangeFlags(cdPIItemData);
    EndUpdate();
}

void TPlaylistItem::IconDataChanged() {
    if (IsDestroying()) return;
    AddChangeFlags(cdPIIcon);
}

void TPlaylistItem::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TPersistentListItem::HandleMessage(iMessage);
    if (iMessage->GetMessageType() == kMsgEnvelopeChange) AddChangeFlags(cdPIVolumeEnvelope);
}

[[noreturn]] void TPlaylistItem::RaiseNotPlayable() {
    throw Exception(kItemNotPlayable);
}

[[noreturn]] void TPlaylistItem::RaiseNotCueable() {
    throw Exception(kItemNotCueable);
}

void TPlaylistItem::AutoSearchPosition(TCuePositionType iType) {
    throw Exception(kItemNoAutoCue);
}

// The instance answers both without its lock, so items may ask under theirs.
TGlobalOptions TPlaylistItem::GlobalOptions() {
    const TRef<IInstanceData>& instance = GetInstance();
    return instance ? instance->GetOptions() : TGlobalOptions();
}

TTimeValue TPlaylistItem::DefaultFadeDuration() {
    const TRef<IInstanceData>& instance = GetInstance();
    return instance ? instance->GetDefaultFadeDuration() : 0;
}

std::string TPlaylistItem::GetArtistsString() {
    TReadLock lock(*fLock);
    std::string result;
    for (int i = 0; i < fArtists.Count(); ++i) {
        const std::string& artist = fArtists.Item(i);
        if (artist.empty()) continue;
        if (!result.empty()) result += kArtistSeparator;
        result += artist;
    }
    return result;
}

TEnvelope& TPlaylistItem::VolumeEnvelope() {
    return fVolumeEnvelope.Get([this] {
        TRef<TEnvelope> envelope = CreateObject<TEnvelope>(GetInstance());
        // Subscribed before anyone else can reach it, so no change goes unheard.
        GetMessageQueue()->Subscribe(envelope.Get());
        return envelope;
    });
}

TRef<IEnvelope> TPlaylistItem::GetVolumeEnvelope() {
    return TRef<IEnvelope>(&VolumeEnvelope());
}

TPlaylistItemIconData& TPlaylistItem::IconData() {
    if (TPlaylistItemIconData* made = fIconData.Peek()) return *made;
    // Under the lock, so no clear is counted while the data is made.
    TWriteLock lock(*fLock);
    return fIconData.Get([this] {
        TRef<TPlaylistItemIconData> iconData =
            TPlaylistItemIconData::Create(GetInstance(), GetLock(), nullptr);
        for (int i = 0; i < fIconDataClears; ++i)
            iconData->Clear();
        iconData->LinkItem(this);
        return iconData;
    });
}

void TPlaylistItem::ClearIconData() {
    if (TPlaylistItemIconData* iconData = fIconData.Peek())
        iconData->Clear();
    else
        ++fIconDataClears;
}

TRef<IInlineData> TPlaylistItem::GetIconData() {
    return TRef<IInlineData>(&IconData());
}

std::string TPlaylistItem::GetSummary() {
    return fmt::sprintf(kPlaylistItemSummaryFormat, _(GetClass().GetClassDescription().c_str()), GetTitle());
}

TRef<IFilePlaylistItem> TPlaylistItem::AsFile() {
    return Supports<IFilePlaylistItem>(TRef<IInterface>(static_cast<IPlaylistItem*>(this)));
}

std::string TPlaylistItem::GetFilteredXML(TPlaylistItemDataFilter iFilter) {
    TReadLock lock(*fLock);
    TRef<IXMLDocument> document = CreateXMLDocument();
    document->SetDocumentElement(SaveAsFilteredXML(document, iFilter));
    return SaveXMLToUTF8(document, ofNone);
}

TRef<IXMLElement> TPlaylistItem::SaveAsFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                   TPlaylistItemDataFilter iFilter) {
    TReadLock lock(*fLock);
    return WriteFilteredXML(iDocument, iFilter);
}

TRef<IXMLElement> TPlaylistItem::WriteFilteredXML(const TRef<IXMLDocument>& iDocument,
                                                  TPlaylistItemDataFilter iFilter) {
    TRef<IXMLElement> element = iDocument->CreateElement(kPlaylistItemNodeName);
    element->SetAttribute(kClassAttribute, GetObjectClassID());
    auto add = [&](const char* iName, const std::string& iText) { AddXMLTextElement(element, iName, iText); };
    auto wanted = [&](TPlaylistItemData iPart) { return !iFilter.Contains(iPart); };

    if (wanted(pidArtist))
        for (int i = 0; i < fArtists.Count(); ++i)
            add(kArtistNode, fArtists.Item(i));
    // Written also when empty: left out, the title would read back as the
    // kind's display name.
    if (wanted(pidTitle)) add(kTitleNode, fTitle);
    if (wanted(pidComment) && !fComment.empty()) add(kCommentNode, fComment);
    if (wanted(pidItemType) && fItemType != pitUnknown) add(kTypeNode, EnumToStr(fItemType));
    if (wanted(pidDuration) && fDuration > 0) add(kDurationNode, TimeValueToXMLStr(fDuration));
    if (wanted(pidEndType) && !fEndType.empty()) add(kEndTypeNode, fEndType);
    if (wanted(pidDatabaseLink) && !fDatabase.empty() && !fPersistentDatabaseID.empty()) {
        add(kDatabaseNode, fDatabase);
        add(kDatabaseIDNode, fPersistentDatabaseID);
    }
    if (!fExternalID.empty()) add(kExternalIDNode, fExternalID);
    if (wanted(pidColor) && fColored) add(kColorNode, ColorText(fColor));
    // Lines without a name are not written; an element of none would read back as no attributes.
    if (wanted(pidAttributes) && fAttributes.Count() > 0)
        if (TRef<IXMLElement> attributes = fAttributes.SaveToXML(iDocument); attributes->HasChildNodes())
            element->AppendChild(attributes);
    if (wanted(pidIcon)) {
        if (!fIconFilename.empty()) add(kIconFilenameNode, fIconFilename);
        if (TPlaylistItemIconData* iconData = fIconData.Peek(); iconData && iconData->HasData())
            add(kIconDataNode, iconData->GetBase64String());
    }
    if (wanted(pidTiming) && fTiming != timNormal) {
        add(kTimingNodeName, EnumToStr(fTiming));
        if (fTiming == timHard || fTiming == timSoft)
            add(kFixTimeNode, FormatDateTime(kFixTimeFormat, fFixTime));
    }
    if (!fOptions.Empty()) {
        TRef<IXMLElement> options = iDocument->CreateElement(kOptionsNode);
        for (int o = 0; o < EnumCount<TPlaylistItemOption>; ++o)
            if (fOptions.Contains(static_cast<TPlaylistItemOption>(o)))
                options->AppendChild(
                    iDocument->CreateElement(EnumToStr(static_cast<TPlaylistItemOption>(o))));
        element->AppendChild(options);
    }
    if (TEnvelope* envelope = fVolumeEnvelope.Peek(); envelope && envelope->GetCount() > 0)
        element->AppendChild(envelope->SaveAsXML(iDocument, false));
    return element;
}

void TPlaylistItem::LoadXMLContent(const TRef<IXMLNode>& iXML) {
    fColored = false;
    fAttributes.Clear();
    fArtists.Clear();
    fDatabase.clear();
    fDatabaseID.clear();
    fPersistentDatabaseID.clear();
    fExternalID.clear();
    fOptions = {};
    fItemType = pitUnknown;
    if (TEnvelope* envelope = fVolumeEnvelope.Peek()) envelope->Clear();
    fIconFilename.clear();
    ClearIconData();

    ForEachChildElement(iXML, [&](const std::string& iName, const TRef<IXMLNode>& iNode) {
        const std::string text = iNode->GetText();
        if (iName == kTitleNode)
            fTitle = text;
        else if (iName == kArtistNode)
            fArtists.Add(text);
        else if (iName == kCommentNode)
            fComment = text;
        else if (iName == kTypeNode)
            fItemType = StrToEnum(text, pitUnknown);
        else if (iName == kDurationNode)
            fDuration = StrToTimeValue(text);
        else if (iName == kEndTypeNode)
            fEndType = text;
        else if (iName == kDatabaseNode)
            fDatabase = text;
        else if (iName == kDatabaseIDNode)
            fDatabaseID = fPersistentDatabaseID = text;
        else if (iName == kExternalIDNode)
            fExternalID = text;
        else if (iName == kColorNode) {
            if (text != kUncolouredText) {
                fColor = ColorFromText(text);
                fColored = true;
            }
        } else if (iName == kIconFilenameNode)
            fIconFilename = text;
        else if (iName == kIconDataNode)
            IconData().SetBase64String(text);
        else if (iName == kAttributesNodeName || iName == kUserDataNodeName)
            fAttributes.LoadFromXML(iNode);
        else if (iName == kOptionsNode) {
            ForEachChildElement(iNode, [&](const std::string& iOption, const TRef<IXMLNode>&) {
                if (iOption == kNoBacktimingOption)
                    fTiming = timExcluded;
                else if (iOption == kSoftFixedTimeOption)
                    fTiming = timSoft;
                else if (auto option = FindEnumByName<TPlaylistItemOption>(iOption))
                    fOptions.Include(*option);
            });
        } else if (iName == kVolumeEnvelopeNodeName)
            VolumeEnvelope().LoadFromXML(iNode);
        else if (iName == kTimingNodeName)
            fTiming = StrToEnum(text, timNormal);
        else if (iName == kFixTimeNode) {
            fFixTime = TimeOfDayFromText(text);
            if (fTiming == timNormal) fTiming = timHard;
        } else if (iName == kPictureNode) {
            std::string filename, extension, data;
            ForEachChildElement(iNode, [&](const std::string& iPart, const TRef<IXMLNode>& iPartNode) {
                if (iPart == kPictureFilenameNode)
                    filename = iPartNode->GetText();
                else if (iPart == kPictureExtensionNode)
                    extension = iPartNode->GetText();
                else if (iPart == kPictureDataNode)
                    data = iPartNode->GetText();
            });
            if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
            if (!filename.empty())
                fIconFilename = filename;
            else if (!data.empty() && !extension.empty()) {
                IconData().SetBase64String(data);
                fIconFilename = kInlineIconPrefix + extension;
            }
        }
    });
}

void TPlaylistItem::AssignContent(const TRef<IPersistentListItem>& iItem) {
    auto source = Supports<IPlaylistItem>(iItem);
    if (!source) return;
    // Line by line, not through the text: a line may hold a line break.
    auto copyLines = [](TStringListEx& ioTarget, const TRef<IStrings>& iSource) {
        const TRef<IStrings> lines = iSource->Clone();
        ioTarget.BeginUpdate();
        ioTarget.Clear();
        for (int i = 0; i < lines->GetCount(); ++i)
            ioTarget.Add(lines->GetItem(i));
        ioTarget.EndUpdate();
    };
    fTitle = source->GetTitle();
    copyLines(fArtists, source->GetArtists());
    fComment = source->GetComment();
    fItemType = source->GetItemType();
    fDuration = source->GetDuration();
    fColor = source->GetColor();
    fColored = source->GetColored();
    fEndType = source->GetEndType();
    fDatabase = source->GetDatabase();
    fDatabaseID = source->GetDatabaseID();
    fPersistentDatabaseID = fDatabaseID;
    fExternalID = source->GetExternalID();
    copyLines(fAttributes, source->GetAttributes());
    fOptions = source->GetOptions();
    fTiming = source->GetTiming();
    fFixTime = source->GetFixTime();
    {
        // An envelope never made is empty: neither side needs one made for the copy.
        auto* sourceItem = dynamic_cast<TPlaylistItem*>(source.Get());
        TRef<IEnvelope> envelope =
            sourceItem ? TRef<IEnvelope>(sourceItem->fVolumeEnvelope.Peek()) : source->GetVolumeEnvelope();
        if (fVolumeEnvelope.Peek() || (envelope && envelope->GetCount() > 0)) {
            TEnvelope& target = VolumeEnvelope();
            TUpdateBracket bracket(target);
            target.Clear();
            for (int i = 0, count = envelope ? envelope->GetCount() : 0; i < count; ++i) {
                TRef<IEnvelopePoint> point = envelope->GetItem(i);
                target.AddPoint(point->GetPosition(), point->GetValue(), point->GetTag());
            }
        }
    }
    fIconFilename = source->GetIconFilename();
    // Icon data never made is empty: copying it is clearing.
    auto* sourceItem = dynamic_cast<TPlaylistItem*>(source.Get());
    if (sourceItem && !sourceItem->fIconData.Peek())
        ClearIconData();
    else
        IconData().Assign(source->GetIconData());
}

} // namespace korvandi
