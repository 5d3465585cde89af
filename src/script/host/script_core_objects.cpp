#include "script/host/script_core_objects.h"

#include "core/object/instance_data.h"
#include "script/script_runtime.h"
#include "script_bindings/KorvandiInterfaces.h"

namespace korvandi {

namespace ki = bindings::KorvandiInterfaces;

void ThrowNotSupported()
{
    ThrowScript(StandardClasses().EIntfCastError, "Interface not supported");
}

namespace {

// Whether the object supports the native interface: a script cast to the
// interface succeeds exactly then.
template <class I>
bool Has(const TRef<IInterface>& iObject)
{
    return dynamic_cast<I*>(iObject.Get()) != nullptr;
}

} // namespace

TNativeRef ScriptObjectOf(const TRef<IInterface>& iObject)
{
    if (!iObject)
        return {};
    // The most derived adapter first.
    if (Has<IConfigObject>(iObject))
        return TNativeRef(new TScriptConfigObject(iObject));
    if (Has<IUpdateObject>(iObject))
        return TNativeRef(new TScriptUpdateObject(iObject));
    if (Has<IObservable>(iObject))
        return TNativeRef(new TScriptObservable(iObject));
    if (Has<IBaseMessage>(iObject))
        return TNativeRef(new TScriptBaseMessage(iObject));
    if (Has<IFactoryClass>(iObject))
        return TNativeRef(new TScriptFactoryClass(iObject));
    if (Has<IProgressIndicator>(iObject))
        return TNativeRef(new TScriptProgressIndicator(iObject));
    if (Has<IStrings>(iObject))
        return TNativeRef(new TScriptStrings(iObject));
    if (Has<IMutex>(iObject))
        return TNativeRef(new TScriptMutex(iObject));
    return TNativeRef(new TScriptCoreObject(iObject));
}

TVariantRef ScriptVariantOf(const TVariant& iValue)
{
    auto make = [](TVariantObject::TKind iKind) {
        auto* value = new TVariantObject;
        value->Kind = iKind;
        return value;
    };
    TVariantObject* value = nullptr;
    switch (iValue.Kind()) {
    case TVariant::TKind::vkEmpty: return {};
    case TVariant::TKind::vkBoolean:
        value = make(TVariantObject::Boolean);
        value->I = iValue.AsBoolean();
        break;
    case TVariant::TKind::vkInteger:
        value = make(TVariantObject::Integer);
        value->I = iValue.AsInteger();
        break;
    case TVariant::TKind::vkDouble:
    case TVariant::TKind::vkDateTime:
        value = make(TVariantObject::Float);
        value->D = iValue.AsDouble();
        break;
    case TVariant::TKind::vkString:
        value = make(TVariantObject::String);
        value->S = iValue.AsString();
        break;
    default: value = make(TVariantObject::Null); break;
    }
    return TVariantRef(value);
}

TVariant NativeVariantOf(const TVariantRef& iValue)
{
    if (!iValue)
        return {};
    switch (iValue->Kind) {
    case TVariantObject::Null: return TVariant::Null();
    case TVariantObject::Integer: return TVariant(iValue->I);
    case TVariantObject::Float: return TVariant(iValue->D);
    case TVariantObject::String: return TVariant(iValue->S);
    case TVariantObject::Boolean: return TVariant(iValue->I != 0);
    }
    return {};
}

// --- The tables -----------------------------------------------------------------------

const TScriptMethodTable* TScriptBaseMessage::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IBaseMessageGuid ? &ki::IBaseMessageTable<TScriptBaseMessage>() : nullptr;
}

TVariantRef TScriptBaseMessage::GetData(int iIndex)
{
    IBaseMessage& message = As<IBaseMessage>();
    if (iIndex < 0 || iIndex >= message.GetDataCount())
        ThrowScript(StandardClasses().ERangeError, "Message data index out of bounds (" + std::to_string(iIndex) + ")");
    return ScriptVariantOf(message.GetData(iIndex));
}

const TScriptMethodTable* TScriptFactoryClass::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IFactoryClassGuid ? &ki::IFactoryClassTable<TScriptFactoryClass>() : nullptr;
}

void TScriptFactoryClass::InitializeClass(const TNativeRef& iInstance)
{
    As<IFactoryClass>().InitializeClass(NativeOf<IInstanceData>(iInstance).Get());
}

TNativeRef TScriptFactoryClass::CreateInstance(const TNativeRef& iInstance)
{
    return ScriptObjectOf(As<IFactoryClass>().CreateInstance(NativeOf<IInstanceData>(iInstance)));
}

TNativeRef TScriptFactoryClass::CreateInstanceWithParameters(const TNativeRef& iInstance, const std::vector<TVariantRef>& iParameters)
{
    TVariantArray parameters;
    for (const TVariantRef& parameter : iParameters)
        parameters.push_back(NativeVariantOf(parameter));
    return ScriptObjectOf(As<IFactoryClass>().CreateInstanceWithParameters(NativeOf<IInstanceData>(iInstance), parameters));
}

const TScriptMethodTable* TScriptProgressIndicator::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IProgressIndicatorGuid ? &ki::IProgressIndicatorTable<TScriptProgressIndicator>() : nullptr;
}

const TScriptMethodTable* TScriptObservable::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IObservableGuid ? &ki::IObservableTable<TScriptObservable>() : nullptr;
}

const TScriptMethodTable* TScriptMutex::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IMutexGuid ? &ki::IMutexTable<TScriptMutex>() : nullptr;
}

const TScriptMethodTable* TScriptUpdateObject::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IUpdateObjectGuid)
        return &ki::IUpdateObjectTable<TScriptUpdateObject>();
    return TScriptObservable::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptConfigObject::FindInterface(const std::string& iGuid) const
{
    if (iGuid == ki::IConfigObjectGuid)
        return &ki::IConfigObjectTable<TScriptConfigObject>();
    return TScriptUpdateObject::FindInterface(iGuid);
}

const TScriptMethodTable* TScriptStrings::FindInterface(const std::string& iGuid) const
{
    return iGuid == ki::IStringsGuid ? &ki::IStringsTable<TScriptStrings>() : nullptr;
}

void TScriptStrings::Assign(const TNativeRef& iValue)
{
    TRef<IStrings> value = NativeOf<IStrings>(iValue);
    As<IStrings>().Assign(value.Get());
}

void TScriptStrings::AddStrings(const TNativeRef& iValues)
{
    TRef<IStrings> values = NativeOf<IStrings>(iValues);
    As<IStrings>().AddStrings(values.Get());
}

} // namespace korvandi
