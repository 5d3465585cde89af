/*
 * Holds a class's description and makes its objects. The builders return the descriptor itself, so
 * calls chain where it is defined. The three Create variants differ only in the lock and
 * parameters they pass to Construct, which runs the class's maker and then completes the
 * construction.
 */
#include "core/object/class_info.h"

#include "core/object/factory_class.h"
#include "core/object/instance_object.h"

namespace korvandi {

// The other names copy fClassName, not the moved-from parameter, which works because fClassName is
// declared before them. Setting one of them later leaves the rest as they are.
TClassInfo::TClassInfo(std::string iClassName, TMaker iMaker)
    : fClassName(std::move(iClassName)), fClassID(fClassName), fDescription(fClassName),
      fTypeDescription("Unknown (" + fClassName + ")"), fMaker(iMaker) {}

TClassInfo& TClassInfo::ClassID(std::string iValue) {
    fClassID = std::move(iValue);
    return *this;
}
TClassInfo& TClassInfo::Description(std::string iValue) {
    fDescription = std::move(iValue);
    return *this;
}
TClassInfo& TClassInfo::TypeDescription(std::string iValue) {
    fTypeDescription = std::move(iValue);
    return *this;
}
TClassInfo& TClassInfo::Category(std::string iValue) {
    fCategory = std::move(iValue);
    return *this;
}
TClassInfo& TClassInfo::Priority(int iValue) {
    fPriority = iValue;
    return *this;
}
TClassInfo& TClassInfo::Queue(TQueueKind iValue) {
    fQueueKind = iValue;
    return *this;
}
TClassInfo& TClassInfo::NotRefCounted() {
    fRefCounted = false;
    return *this;
}
TClassInfo& TClassInfo::OnInitializeClass(TInitializeClass iValue) {
    fInitializeClass = std::move(iValue);
    return *this;
}

void TClassInfo::InitializeClass(IInstanceData* iInstance) const {
    // Calling an empty std::function would throw, so a class without an initializer is skipped.
    if (fInitializeClass) fInitializeClass(iInstance);
}

TRef<IFactoryClass> TClassInfo::GetFactoryClass() const {
    return MakeRef<TFactoryClassAdapter>(*this);
}

TInstanceObject* TClassInfo::Construct(const TRef<IInstanceData>& iInstance, TRef<IMutex> iLock,
                                       const TVariantArray* iParameters) const {
    // The arguments are a temporary that ends with this statement; a constructor must copy what it
    // needs, not keep a reference to them.
    TInstanceObject* object = fMaker(TCreateArgs(*this, iInstance, std::move(iLock), iParameters));
    object->CompleteConstruction();
    return object;
}

TRef<IInterface> TClassInfo::Create(const TRef<IInstanceData>& iInstance) const {
    // Adopt takes over the reference Construct hands out; counting another here would keep the
    // object alive forever.
    return TRef<IInterface>::Adopt(Construct(iInstance, nullptr, nullptr));
}

TRef<IInterface> TClassInfo::CreateWithParameters(const TRef<IInstanceData>& iInstance,
                                                  const TVariantArray& iParameters) const {
    return TRef<IInterface>::Adopt(Construct(iInstance, nullptr, &iParameters));
}

TRef<IInterface> TClassInfo::CreateWithLock(const TRef<IInstanceData>& iInstance, TRef<IMutex> iLock) const {
    // A null lock becomes a new TMutex here, whereas the other two variants pass null on to the
    // constructor.
    return TRef<IInterface>::Adopt(
        Construct(iInstance, iLock ? std::move(iLock) : TMutex::Create(), nullptr));
}

} // namespace korvandi
