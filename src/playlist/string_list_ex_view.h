#pragma once

// An IStrings view of a list an update object owns: every call runs under the
// owner's lock, and every change inside the owner's update bracket, so the
// list's change event can add the owner's change details. Once the owner has
// detached it (before it goes), the view reads as an empty list and ignores
// changes.

#include <atomic>

#include "core/base/strings_adapter.h"
#include "core/object/update_object.h"
#include "playlist/string_list_ex.h"

namespace korvandi {

class TStringListExView final : public TInterfacedObject, public IStrings {
public:
    static TRef<TStringListExView> Create(TStringListEx& iList, IUpdateObject& iOwner, TRef<IMutex> iLock);
    // Called by the owner, before it goes.
    void Detach();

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

    TStringListExView(TStringListEx& iList, IUpdateObject& iOwner, TRef<IMutex> iLock)
        : fList(&iList), fOwner(&iOwner), fLock(std::move(iLock)) {}

private:
    template <class F>
    auto Read(F&& iRead, decltype(iRead(std::declval<const TStringList&>())) iDetached = {});
    template <class F> void Change(F&& iChange);

    TStringListEx* fList;
    IUpdateObject* fOwner;
    TRef<IMutex> fLock;
};

} // namespace korvandi
