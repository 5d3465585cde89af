#pragma once

// Inline data: a block of bytes held in memory, persisted as Base64 text, with
// the MD5 digest of its content. Items hold their icon image this way
// (TPlaylistItemIconData), locked together with the item.

#include <atomic>
#include <memory>
#include <string>

#include "core/base/stream.h"
#include "core/object/update_object.h"

namespace korvandi {

// An object that writes itself into a stream (LoadFromStreamPersist).
class IStreamPersist : public virtual IInterface {
public:
    virtual void SaveToStream(TStream& iStream) = 0;
};

class IInlineData : public virtual IUpdateObject {
public:
    static constexpr TGUID IID = GUID("{E054EA6F-161B-44BC-BD85-A52E9C7EB6B9}");
    // Replaces the data by iValue's.
    virtual void Assign(const TRef<IInlineData>& iValue) = 0;
    virtual void Clear() = 0;
    virtual bool HasData() = 0;
    // One line, "=" padded; "" for no data.
    virtual std::string GetBase64String() = 0;
    virtual int64_t GetSize() = 0;
    // 32 upper-case hexadecimal digits of the MD5 of the data; "" until the data first changed.
    virtual std::string GetHash() = 0;
    // Characters outside the Base64 alphabet (line breaks) are skipped; never fails.
    virtual void SetBase64String(const std::string& iValue) = 0;
    // Writes all data at the stream's position; announces nothing.
    virtual void WriteToStream(TStream& iStream) = 0;
    // A file or stream that cannot be read raises and leaves the data as it was.
    virtual void LoadFromFile(const std::string& iFilename) = 0;
    // The whole stream from its start.
    virtual void LoadFromStream(TStream& iStream) = 0;
    // Whatever iPersist writes.
    virtual void LoadFromStreamPersist(const TRef<IStreamPersist>& iPersist) = 0;
};

class TInlineData : public TUpdateObject, public virtual IInlineData {
public:
    static const TClassInfo ClassInfo;
    explicit TInlineData(const TCreateArgs& iArgs);

    void Assign(const TRef<IInlineData>& iValue) override;
    void Clear() override;
    bool HasData() override;
    std::string GetBase64String() override;
    int64_t GetSize() override;
    std::string GetHash() override;
    void SetBase64String(const std::string& iValue) override;
    void WriteToStream(TStream& iStream) override;
    void LoadFromFile(const std::string& iFilename) override;
    void LoadFromStream(TStream& iStream) override;
    void LoadFromStreamPersist(const TRef<IStreamPersist>& iPersist) override;

protected:
    // Recomputes the digest after every change.
    void IncUpdateState() override;

private:
    // Takes the new data in one step, announcing the change.
    void Replace(std::unique_ptr<TMemoryStream> iData);

    // Under the object's lock.
    std::unique_ptr<TMemoryStream> fData;
    std::string fHash;
};

// What the icon data tells its item.
class IIconDataOwner {
public:
    // An update bracket of the icon data closed with changes; runs under the
    // lock the item and its icon data share.
    virtual void IconDataChanged() = 0;

protected:
    ~IIconDataOwner() = default;
};

// The icon of one item, locked together with it.
class TPlaylistItemIconData final : public TInlineData {
public:
    static const TClassInfo ClassInfo;
    explicit TPlaylistItemIconData(const TCreateArgs& iArgs) : TInlineData(iArgs) {}

    // Icon data sharing the item's lock and reporting its changes to iItem.
    static TRef<TPlaylistItemIconData> Create(const TRef<IInstanceData>& iInstance, TRef<IMutex> iItemLock,
                                              IIconDataOwner* iItem);
    // The item calls this, under the shared lock, before it goes: the icon
    // data may outlive it and must not call it afterwards.
    void ReleaseItem() { fItem.store(nullptr, std::memory_order_release); }
    // Links icon data made without an item, before anyone else can reach it.
    void LinkItem(IIconDataOwner* iItem) { fItem.store(iItem, std::memory_order_release); }

protected:
    void NotifyChange() override;

private:
    // A plain link: the item owns its icon data. Set and cleared under the
    // shared lock.
    std::atomic<IIconDataOwner*> fItem{nullptr};
};

} // namespace korvandi
