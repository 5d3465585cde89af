#include "playlist/items/inline_data.h"

#include <algorithm>
#include <limits>

#include "core/base/value_conversions.h"
#include "core/object/base_list.h"
#include "core/object/persistent_list_item.h"

namespace korvandi {

namespace {

std::string_view Bytes(TMemoryStream& iData) {
    return {static_cast<const char*>(iData.GetMemory()), static_cast<size_t>(iData.GetSize())};
}

// Streams move at most a 32-bit count per call.
void WriteAll(TStream& iStream, std::string_view iBytes) {
    while (!iBytes.empty()) {
        const auto count = static_cast<int32_t>(
            std::min<size_t>(iBytes.size(), static_cast<size_t>(std::numeric_limits<int32_t>::max())));
        const int32_t written = iStream.Write(iBytes.data(), count);
        if (written <= 0) throw EStreamError("Stream write error");
        iBytes.remove_prefix(static_cast<size_t>(written));
    }
}

std::unique_ptr<TMemoryStream> StreamOf(std::string_view iBytes) {
    auto result = std::make_unique<TMemoryStream>();
    WriteAll(*result, iBytes);
    result->SetPosition(0);
    return result;
}

} // namespace

const TClassInfo TInlineData::ClassInfo = TClassInfo::Of<TInlineData>("TInlineData");

TInlineData::TInlineData(const TCreateArgs& iArgs)
    : TUpdateObject(iArgs), fData(std::make_unique<TMemoryStream>()) {}

void TInlineData::Replace(std::unique_ptr<TMemoryStream> iData) {
    TUpdateBracket bracket(*this);
    fData = std::move(iData);
    AddChangeFlags(kAllChangeFlags);
}

void TInlineData::Assign(const TRef<IInlineData>& iValue) {
    // Read before this object's bracket opens: two objects assigned from
    // each other in two threads never wait for each other's lock, and an
    // object assigned from itself keeps its data.
    auto data = std::make_unique<TMemoryStream>();
    iValue->WriteToStream(*data);
    Replace(std::move(data));
}

void TInlineData::Clear() {
    Replace(std::make_unique<TMemoryStream>());
}

bool TInlineData::HasData() {
    TReadLock lock(*fLock);
    return fData->GetSize() > 0;
}

std::string TInlineData::GetBase64String() {
    TReadLock lock(*fLock);
    return EncodeBase64(Bytes(*fData));
}

int64_t TInlineData::GetSize() {
    TReadLock lock(*fLock);
    return fData->GetSize();
}

std::string TInlineData::GetHash() {
    return GetLocked(fHash);
}

void TInlineData::SetBase64String(const std::string& iValue) {
    Replace(StreamOf(DecodeBase64(iValue)));
}

void TInlineData::WriteToStream(TStream& iStream) {
    // The bracket, not the read lock: writers to other streams take turns.
    TUpdateBracket bracket(*this);
    WriteAll(iStream, Bytes(*fData));
}

void TInlineData::LoadFromFile(const std::string& iFilename) {
    TFileStream file(iFilename, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TInlineData::LoadFromStream(TStream& iStream) {
    auto data = std::make_unique<TMemoryStream>();
    data->LoadFromStream(iStream);
    Replace(std::move(data));
}

void TInlineData::LoadFromStreamPersist(const TRef<IStreamPersist>& iPersist) {
    auto data = std::make_unique<TMemoryStream>();
    iPersist->SaveToStream(*data);
    data->SetPosition(0);
    Replace(std::move(data));
}

void TInlineData::IncUpdateState() {
    TUpdateObject::IncUpdateState();
    fHash = MD5OfStringUpper(Bytes(*fData));
}

// --- TPlaylistItemIconData -----------------------------------------------------

const TClassInfo TPlaylistItemIconData::ClassInfo =
    TClassInfo::Of<TPlaylistItemIconData>("TPlaylistItemIconData");

TRef<TPlaylistItemIconData> TPlaylistItemIconData::Create(const TRef<IInstanceData>& iInstance,
                                                          TRef<IMutex> iItemLock, IIconDataOwner* iItem) {
    TRef<TPlaylistItemIconData> result = CreateObjectWithLock<TPlaylistItemIconData>(iInstance, iItemLock);
    result->fItem.store(iItem, std::memory_order_release);
    return result;
}

void TPlaylistItemIconData::NotifyChange() {
    TInlineData::NotifyChange();
    IIconDataOwner* item = fItem.load(std::memory_order_acquire);
    if (item && GetChangeFlags() != 0) item->IconDataChanged();
}

} // namespace korvandi
