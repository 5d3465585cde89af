#pragma once

// TClassInfo: what a class of the instance-object family answers without an
// object (id, descriptions, category, priority, counting, queue kind) and how
// it is made. One static descriptor per class; the most derived class's
// descriptor is handed to the base constructor, so the base learns the queue
// kind and the rest without virtual calls during construction.
//
//   class TMyObject : public TUpdateObject {
//   public:
//       static const TClassInfo ClassInfo;
//       explicit TMyObject(const TCreateArgs& iArgs) : TUpdateObject(iArgs) {}
//   };
//   const TClassInfo TMyObject::ClassInfo =
//       TClassInfo::Of<TMyObject>("TMyObject").Category("Items").Queue(TQueueKind::qkDefault);
//
//   TRef<TMyObject> object = CreateObject<TMyObject>(instance);

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/interface.h"
#include "core/base/mutex.h"
#include "core/base/variant.h"
#include "core/object/instance_data.h"

namespace korvandi {

class IInstanceData;
class IFactoryClass;
class TInstanceObject;
class TClassInfo;

// Which message queue an object gets (see message_queue.h).
enum class TQueueKind : uint8_t { qkNone, qkDefault, qkThread, qkMainThread };

// What the constructors of the family receive. Only the makers build it, so
// objects cannot be made past them.
class TCreateArgs {
public:
    const TClassInfo& Class;
    TRef<IInstanceData> Instance;
    // The lock to share (lock-carrying classes); null for a lock of their own.
    TRef<IMutex> Lock;
    // Set for CreateWithParameters; classes that take no parameters ignore them.
    const TVariantArray* Parameters;

private:
    friend class TClassInfo;
    TCreateArgs(const TClassInfo& iClass, TRef<IInstanceData> iInstance, TRef<IMutex> iLock,
                const TVariantArray* iParameters)
        : Class(iClass), Instance(std::move(iInstance)), Lock(std::move(iLock)), Parameters(iParameters) {}
};

class TClassInfo {
public:
    using TMaker = TInstanceObject* (*)(const TCreateArgs&);
    using TInitializeClass = std::function<void(IInstanceData*)>;

    // Describes class T, which has a constructor T(const TCreateArgs&). The
    // class id and description default to the class name.
    template <class T> static TClassInfo Of(std::string iClassName) {
        return TClassInfo(std::move(iClassName),
                          [](const TCreateArgs& a) -> TInstanceObject* { return new T(a); });
    }

    // Builders, used where the descriptor is defined.
    TClassInfo& ClassID(std::string iValue);
    TClassInfo& Description(std::string iValue);
    TClassInfo& TypeDescription(std::string iValue);
    TClassInfo& Category(std::string iValue);
    TClassInfo& Priority(int iValue);
    TClassInfo& Queue(TQueueKind iValue);
    // Owned and freed explicitly (Free); references do not count.
    TClassInfo& NotRefCounted();
    TClassInfo& OnInitializeClass(TInitializeClass iValue);

    const std::string& GetClassName() const { return fClassName; }
    const std::string& GetClassID() const { return fClassID; }
    const std::string& GetClassDescription() const { return fDescription; }
    // "Unknown (<class name>)" unless the class says otherwise.
    const std::string& GetClassTypeDescription() const { return fTypeDescription; }
    const std::string& GetClassCategory() const { return fCategory; }
    int GetClassPriority() const { return fPriority; }
    bool IsRefCounted() const { return fRefCounted; }
    TQueueKind GetQueueKind() const { return fQueueKind; }
    void InitializeClass(IInstanceData* iInstance) const;
    // A new adapter presenting this class to the factory.
    TRef<IFactoryClass> GetFactoryClass() const;

    // New objects of this class bound to the instance. Whatever the
    // constructor raises passes on; nothing is left behind.
    TRef<IInterface> Create(const TRef<IInstanceData>& iInstance) const;
    TRef<IInterface> CreateWithParameters(const TRef<IInstanceData>& iInstance,
                                          const TVariantArray& iParameters) const;
    // For lock-carrying classes: locked together with the given lock (a
    // TMutex of its own when null).
    TRef<IInterface> CreateWithLock(const TRef<IInstanceData>& iInstance, TRef<IMutex> iLock) const;

    // The object as made by the class's constructor, construction completed,
    // holding the one reference the caller takes over (TRef::Adopt). The count
    // never drops to 0 between construction and the creator's reference, so a
    // message that comes in meanwhile is not taken for a dying object.
    TInstanceObject* Construct(const TRef<IInstanceData>& iInstance, TRef<IMutex> iLock,
                               const TVariantArray* iParameters) const;

private:
    TClassInfo(std::string iClassName, TMaker iMaker);

    std::string fClassName;
    std::string fClassID;
    std::string fDescription;
    std::string fTypeDescription;
    std::string fCategory;
    int fPriority = 0;
    bool fRefCounted = true;
    TQueueKind fQueueKind = TQueueKind::qkNone;
    TInitializeClass fInitializeClass;
    TMaker fMaker;
};

namespace detail {
// The object as T; raises when T::ClassInfo describes another class (a class
// that did not declare its own descriptor).
template <class T> TRef<T> AsObject(const TRef<IInterface>& iObject) {
    TRef<T> result(dynamic_cast<T*>(iObject.Get()));
    if (!result) throw Exception("Class descriptor does not describe " + T::ClassInfo.GetClassName());
    return result;
}
} // namespace detail

// Typed makers over a class's descriptor T::ClassInfo.
template <class T> TRef<T> CreateObject(const TRef<IInstanceData>& iInstance) {
    return detail::AsObject<T>(T::ClassInfo.Create(iInstance));
}
template <class T> TRef<T> CreateObjectWithLock(const TRef<IInstanceData>& iInstance, TRef<IMutex> iLock) {
    return detail::AsObject<T>(T::ClassInfo.CreateWithLock(iInstance, std::move(iLock)));
}

} // namespace korvandi
