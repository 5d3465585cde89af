#pragma once

// IStrings: the string list that interfaces pass around, every call under a lock.

#include <memory>

#include "core/base/mutex.h"
#include "core/base/string_list.h"

namespace korvandi {

class IStrings : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{A6212977-E9D0-4D30-BB9F-A4EDDD956125}");
    virtual int GetCount() = 0;
    virtual std::string GetItem(int iIndex) = 0;
    virtual void SetItem(int iIndex, const std::string& iValue) = 0;
    virtual void Delete(int iIndex) = 0;
    virtual void Clear() = 0;
    virtual void Assign(IStrings* iValue) = 0;
    virtual void Add(const std::string& iValue) = 0;
    virtual void AddObject(const std::string& iValue, uint32_t iData) = 0;
    virtual void AddStrings(IStrings* iValues) = 0;
    virtual void Insert(int iIndex, const std::string& iValue) = 0;
    virtual std::string GetValue(const std::string& iKey) = 0;
    virtual void SetValue(const std::string& iKey, const std::string& iValue) = 0;
    virtual std::string GetValueFromIndex(int iIndex) = 0;
    virtual std::string GetName(int iIndex) = 0;
    virtual int IndexOf(const std::string& iValue) = 0;
    virtual int IndexOfName(const std::string& iValue) = 0;
    virtual bool GetSorted() = 0;
    virtual void SetSorted(bool iValue) = 0;
    virtual TRef<IStrings> Clone() = 0;
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& iValue) = 0;
    virtual std::string GetCommaText() = 0;
    virtual void SetCommaText(const std::string& iValue) = 0;
    virtual uint32_t GetData(int iIndex) = 0;
    virtual void LoadFromFile(const std::string& iFilename) = 0;
    virtual void SaveToFile(const std::string& iFilename) = 0;
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    virtual bool BeginWrite() = 0;
    virtual void EndWrite() = 0;
};

class TStringsAdapter final : public TInterfacedObject, public IStrings {
public:
    // Wraps a list owned by somebody else, which must outlive the adapter;
    // without a lock it gets a TMutex of its own. Pass the owner's lock to be
    // locked together with the owner.
    static TRef<TStringsAdapter> Create(TStringList& iList, TRef<IMutex> iLock = nullptr);
    // A new own, empty list.
    static TRef<TStringsAdapter> CreateEmpty();
    // A new own list holding a copy of the entries (texts and data values).
    static TRef<TStringsAdapter> CreateCopy(const TStringList& iList);

    int GetCount() override;
    std::string GetItem(int iIndex) override;
    void SetItem(int iIndex, const std::string& iValue) override;
    void Delete(int iIndex) override;
    void Clear() override;
    void Assign(IStrings* iValue) override;
    void Add(const std::string& iValue) override;
    void AddObject(const std::string& iValue, uint32_t iData) override;
    void AddStrings(IStrings* iValues) override;
    void Insert(int iIndex, const std::string& iValue) override;
    std::string GetValue(const std::string& iKey) override;
    void SetValue(const std::string& iKey, const std::string& iValue) override;
    std::string GetValueFromIndex(int iIndex) override;
    std::string GetName(int iIndex) override;
    int IndexOf(const std::string& iValue) override;
    int IndexOfName(const std::string& iValue) override;
    bool GetSorted() override;
    void SetSorted(bool iValue) override;
    TRef<IStrings> Clone() override;
    std::string GetText() override;
    void SetText(const std::string& iValue) override;
    std::string GetCommaText() override;
    void SetCommaText(const std::string& iValue) override;
    uint32_t GetData(int iIndex) override;
    void LoadFromFile(const std::string& iFilename) override;
    void SaveToFile(const std::string& iFilename) override;
    void BeginRead() override { fLock->BeginRead(); }
    void EndRead() override { fLock->EndRead(); }
    bool BeginWrite() override { return fLock->BeginWrite(); }
    void EndWrite() override { fLock->EndWrite(); }

private:
    template <class T, class... Args> friend TRef<T> MakeRef(Args&&...);
    TStringsAdapter(TStringList* iList, std::unique_ptr<TStringList> iOwnList, TRef<IMutex> iLock);
    ~TStringsAdapter() override;

    template <class F> auto Read(F&& iOperation);
    template <class F> auto Change(F&& iOperation);

    TRef<IMutex> fLock;
    TStringList* fStrings;
    std::unique_ptr<TStringList> fOwnList;
};

// The entries (texts and data values) of any string list, read under its read
// lock; an empty list for null.
TStringList CopyStrings(IStrings* iValues);

} // namespace korvandi
