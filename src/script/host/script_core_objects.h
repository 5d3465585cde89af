#pragma once

// Objects of the system handed to scripts as values of the core interfaces.
// ScriptObjectOf wraps a native object in the adapter of the most derived
// core interface it supports; a script call of the n-th method of an
// interface runs the adapter's method in that slot, which calls the native
// method of the same name. NativeOf takes the native interface back out of a
// script value (raising a script exception for nil where a value is needed,
// and for objects that do not support it).
//
// Adapters mirror the interface tree: the adapter of an interface derives
// from the adapter of its ancestor and adds the methods the interface adds,
// with its slot order ("using I<name>Slots"); the generated tables check the
// order against KorvandiInterfaces.pas at compile time.

#include <string>

#include "core/base/mutex.h"
#include "core/base/strings_adapter.h"
#include "core/base/variant.h"
#include "core/config/config_object.h"
#include "core/contracts/progress_indicator.h"
#include "core/object/base_message.h"
#include "core/object/factory_class.h"
#include "core/object/update_object.h"
#include "script/script_binding.h"

namespace korvandi {

// A native object of the system as scripts hold it.
class TScriptCoreObject : public TNativeObject {
public:
    explicit TScriptCoreObject(TRef<IInterface> iObject) : fObject(std::move(iObject)) {}
    const TScriptMethodTable* FindInterface(const std::string&) const override { return nullptr; }
    const TRef<IInterface>& Object() const { return fObject; }

protected:
    // The object as the native interface; raises a script exception when it does not support it.
    template <class I>
    I& As() const;
    TRef<IInterface> fObject;
};

// The script value of a native object (nil for null).
TNativeRef ScriptObjectOf(const TRef<IInterface>& iObject);
template <class I>
TNativeRef ScriptObjectOf(const TRef<I>& iObject)
{
    return ScriptObjectOf(TRef<IInterface>(iObject.Get()));
}

// The native object behind a script value as interface I; null for nil.
// Raises a script exception for an object that does not support I.
template <class I>
TRef<I> NativeOf(const TNativeRef& iValue);

// Variants between the system and scripts. A script Variant holds no
// interfaces or arrays: those arrive as Null.
TVariantRef ScriptVariantOf(const TVariant& iValue);
TVariant NativeVariantOf(const TVariantRef& iValue);

// --- Adapters, in the order the interfaces are declared -------------------------------

class TScriptBaseMessage : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int64_t GetSender() { return As<IBaseMessage>().GetSender(); }
    std::string GetMessageType() { return As<IBaseMessage>().GetMessageType(); }
    int GetDataCount() { return As<IBaseMessage>().GetDataCount(); }
    TVariantRef GetData(int iIndex);
    std::string GetInfo() { return As<IBaseMessage>().GetInfo(); }
    double GetCreated() { return As<IBaseMessage>().GetCreated(); }
    using IBaseMessageSlots = binding::Slots<&TScriptBaseMessage::GetSender, &TScriptBaseMessage::GetMessageType, &TScriptBaseMessage::GetDataCount,
                                             &TScriptBaseMessage::GetData, &TScriptBaseMessage::GetInfo, &TScriptBaseMessage::GetCreated>;
};

class TScriptFactoryClass : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    std::string GetClassID() { return As<IFactoryClass>().GetClassID(); }
    std::string GetClassDescription() { return As<IFactoryClass>().GetClassDescription(); }
    std::string GetClassTypeDescription() { return As<IFactoryClass>().GetClassTypeDescription(); }
    std::string GetClassCategory() { return As<IFactoryClass>().GetClassCategory(); }
    int GetClassPriority() { return As<IFactoryClass>().GetClassPriority(); }
    void InitializeClass(const TNativeRef& iInstance);
    TNativeRef CreateInstance(const TNativeRef& iInstance);
    TNativeRef CreateInstanceWithParameters(const TNativeRef& iInstance, const std::vector<TVariantRef>& iParameters);
    using IFactoryClassSlots =
        binding::Slots<&TScriptFactoryClass::GetClassID, &TScriptFactoryClass::GetClassDescription, &TScriptFactoryClass::GetClassTypeDescription,
                       &TScriptFactoryClass::GetClassCategory, &TScriptFactoryClass::GetClassPriority, &TScriptFactoryClass::InitializeClass,
                       &TScriptFactoryClass::CreateInstance, &TScriptFactoryClass::CreateInstanceWithParameters>;
};

class TScriptProgressIndicator : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void StartProgress() { As<IProgressIndicator>().StartProgress(); }
    void StopProgress() { As<IProgressIndicator>().StopProgress(); }
    void SetMax(int iValue) { As<IProgressIndicator>().SetMax(iValue); }
    void StepIt() { As<IProgressIndicator>().StepIt(); }
    void SetTitle(const std::string& iValue) { As<IProgressIndicator>().SetTitle(iValue); }
    void SetCurrentItem(const std::string& iValue) { As<IProgressIndicator>().SetCurrentItem(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) { return As<IProgressIndicator>().SkipRetryAbort(iMessage); }
    bool WasCanceled() { return As<IProgressIndicator>().WasCanceled(); }
    TNativeRef CreateSubIndicator() { return ScriptObjectOf(As<IProgressIndicator>().CreateSubIndicator()); }
    using IProgressIndicatorSlots =
        binding::Slots<&TScriptProgressIndicator::StartProgress, &TScriptProgressIndicator::StopProgress, &TScriptProgressIndicator::SetMax,
                       &TScriptProgressIndicator::StepIt, &TScriptProgressIndicator::SetTitle, &TScriptProgressIndicator::SetCurrentItem,
                       &TScriptProgressIndicator::SkipRetryAbort, &TScriptProgressIndicator::WasCanceled,
                       &TScriptProgressIndicator::CreateSubIndicator>;
};

class TScriptObservable : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void AddObserver(uint32_t iHandle) { As<IObservable>().AddObserver(iHandle); }
    void RemoveObserver(uint32_t iHandle) { As<IObservable>().RemoveObserver(iHandle); }
    int64_t GetObjectID() { return As<IObservable>().GetObjectID(); }
    using IObservableSlots = binding::Slots<&TScriptObservable::AddObserver, &TScriptObservable::RemoveObserver, &TScriptObservable::GetObjectID>;
};

class TScriptMutex : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void BeginRead() { As<IMutex>().BeginRead(); }
    void EndRead() { As<IMutex>().EndRead(); }
    bool BeginWrite() { return As<IMutex>().BeginWrite(); }
    void EndWrite() { As<IMutex>().EndWrite(); }
    using IMutexSlots = binding::Slots<&TScriptMutex::BeginRead, &TScriptMutex::EndRead, &TScriptMutex::BeginWrite, &TScriptMutex::EndWrite>;
};

class TScriptUpdateObject : public TScriptObservable {
public:
    using TScriptObservable::TScriptObservable;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    void BeginRead() { As<IUpdateObject>().BeginRead(); }
    void EndRead() { As<IUpdateObject>().EndRead(); }
    void BeginUpdate() { As<IUpdateObject>().BeginUpdate(); }
    void EndUpdate() { As<IUpdateObject>().EndUpdate(); }
    void Invalidate() { As<IUpdateObject>().Invalidate(); }
    void SetSharedLock(const TNativeRef& iValue) { As<IUpdateObject>().SetSharedLock(NativeOf<IMutex>(iValue)); }
    int GetUpdateState() { return As<IUpdateObject>().GetUpdateState(); }
    uint32_t GetMessageHandle() { return As<IUpdateObject>().GetMessageHandle(); }
    std::string GetObjectClassID() { return As<IUpdateObject>().GetObjectClassID(); }
    std::string GetObjectClassDescription() { return As<IUpdateObject>().GetObjectClassDescription(); }
    using IUpdateObjectSlots =
        binding::Slots<&TScriptUpdateObject::BeginRead, &TScriptUpdateObject::EndRead, &TScriptUpdateObject::BeginUpdate,
                       &TScriptUpdateObject::EndUpdate, &TScriptUpdateObject::Invalidate, &TScriptUpdateObject::SetSharedLock,
                       &TScriptUpdateObject::GetUpdateState, &TScriptUpdateObject::GetMessageHandle, &TScriptUpdateObject::GetObjectClassID,
                       &TScriptUpdateObject::GetObjectClassDescription>;
};

class TScriptConfigObject : public TScriptUpdateObject {
public:
    using TScriptUpdateObject::TScriptUpdateObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    bool GetEnabled() { return As<IConfigObject>().GetEnabled(); }
    void SetEnabled(bool iValue) { As<IConfigObject>().SetEnabled(iValue); }
    bool GetActive() { return As<IConfigObject>().GetActive(); }
    void SetActive(bool iValue) { As<IConfigObject>().SetActive(iValue); }
    void LoadConfig(const std::string& iCategory, const std::string& iSection) { As<IConfigObject>().LoadConfig(iCategory, iSection); }
    void SaveConfig(const std::string& iCategory, const std::string& iSection) { As<IConfigObject>().SaveConfig(iCategory, iSection); }
    std::string GetCaption() { return As<IConfigObject>().GetCaption(); }
    using IConfigObjectSlots =
        binding::Slots<&TScriptConfigObject::GetEnabled, &TScriptConfigObject::SetEnabled, &TScriptConfigObject::GetActive,
                       &TScriptConfigObject::SetActive, &TScriptConfigObject::LoadConfig, &TScriptConfigObject::SaveConfig,
                       &TScriptConfigObject::GetCaption>;
};

class TScriptStrings : public TScriptCoreObject {
public:
    using TScriptCoreObject::TScriptCoreObject;
    const TScriptMethodTable* FindInterface(const std::string& iGuid) const override;
    int GetCount() { return As<IStrings>().GetCount(); }
    std::string GetItem(int iIndex) { return As<IStrings>().GetItem(iIndex); }
    void SetItem(int iIndex, const std::string& iValue) { As<IStrings>().SetItem(iIndex, iValue); }
    void Delete(int iIndex) { As<IStrings>().Delete(iIndex); }
    void Clear() { As<IStrings>().Clear(); }
    void Assign(const TNativeRef& iValue);
    void Add(const std::string& iValue) { As<IStrings>().Add(iValue); }
    void AddObject(const std::string& iValue, uint32_t iData) { As<IStrings>().AddObject(iValue, iData); }
    void AddStrings(const TNativeRef& iValues);
    void Insert(int iIndex, const std::string& iValue) { As<IStrings>().Insert(iIndex, iValue); }
    std::string GetValue(const std::string& iKey) { return As<IStrings>().GetValue(iKey); }
    void SetValue(const std::string& iKey, const std::string& iValue) { As<IStrings>().SetValue(iKey, iValue); }
    std::string GetValueFromIndex(int iIndex) { return As<IStrings>().GetValueFromIndex(iIndex); }
    std::string GetName(int iIndex) { return As<IStrings>().GetName(iIndex); }
    int IndexOf(const std::string& iValue) { return As<IStrings>().IndexOf(iValue); }
    int IndexOfName(const std::string& iValue) { return As<IStrings>().IndexOfName(iValue); }
    bool GetSorted() { return As<IStrings>().GetSorted(); }
    void SetSorted(bool iValue) { As<IStrings>().SetSorted(iValue); }
    TNativeRef Clone() { return ScriptObjectOf(As<IStrings>().Clone()); }
    std::string GetText() { return As<IStrings>().GetText(); }
    void SetText(const std::string& iValue) { As<IStrings>().SetText(iValue); }
    std::string GetCommaText() { return As<IStrings>().GetCommaText(); }
    void SetCommaText(const std::string& iValue) { As<IStrings>().SetCommaText(iValue); }
    uint32_t GetData(int iIndex) { return As<IStrings>().GetData(iIndex); }
    void LoadFromFile(const std::string& iFilename) { As<IStrings>().LoadFromFile(iFilename); }
    void SaveToFile(const std::string& iFilename) { As<IStrings>().SaveToFile(iFilename); }
    void BeginRead() { As<IStrings>().BeginRead(); }
    void EndRead() { As<IStrings>().EndRead(); }
    bool BeginWrite() { return As<IStrings>().BeginWrite(); }
    void EndWrite() { As<IStrings>().EndWrite(); }
    using IStringsSlots = binding::Slots<
        &TScriptStrings::GetCount, &TScriptStrings::GetItem, &TScriptStrings::SetItem, &TScriptStrings::Delete, &TScriptStrings::Clear,
        &TScriptStrings::Assign, &TScriptStrings::Add, &TScriptStrings::AddObject, &TScriptStrings::AddStrings, &TScriptStrings::Insert,
        &TScriptStrings::GetValue, &TScriptStrings::SetValue, &TScriptStrings::GetValueFromIndex, &TScriptStrings::GetName,
        &TScriptStrings::IndexOf, &TScriptStrings::IndexOfName, &TScriptStrings::GetSorted, &TScriptStrings::SetSorted, &TScriptStrings::Clone,
        &TScriptStrings::GetText, &TScriptStrings::SetText, &TScriptStrings::GetCommaText, &TScriptStrings::SetCommaText,
        &TScriptStrings::GetData, &TScriptStrings::LoadFromFile, &TScriptStrings::SaveToFile, &TScriptStrings::BeginRead,
        &TScriptStrings::EndRead, &TScriptStrings::BeginWrite, &TScriptStrings::EndWrite>;
};

// --- Templates ----------------------------------------------------------------------

// "Interface not supported", as a script exception.
[[noreturn]] void ThrowNotSupported();

template <class I>
I& TScriptCoreObject::As() const
{
    I* native = dynamic_cast<I*>(fObject.Get());
    if (!native)
        ThrowNotSupported();
    return *native;
}

template <class I>
TRef<I> NativeOf(const TNativeRef& iValue)
{
    if (!iValue)
        return nullptr;
    auto* object = dynamic_cast<TScriptCoreObject*>(iValue.Get());
    I* native = object ? dynamic_cast<I*>(object->Object().Get()) : nullptr;
    if (!native)
        ThrowNotSupported();
    return TRef<I>(native);
}

} // namespace korvandi
