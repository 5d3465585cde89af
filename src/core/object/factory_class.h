/*
 * Lets a registry hold and create classes of many kinds through one counted interface: each
 * adapter call goes straight to the class descriptor it was built on, and the adapter keeps no
 * state besides that link.
 */
#pragma once

// IFactoryClass: a class as the factory sees it. TFactoryClassAdapter presents
// a class descriptor (class_info.h); adapters that add class operations of
// their own derive from it.

#include <string>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"
#include "core/object/class_info.h"

namespace korvandi {

class IFactoryClass : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{34435683-11C6-4D53-9AEF-8CB3E4B00AA5}");
    virtual std::string GetClassID() = 0;
    virtual std::string GetClassDescription() = 0;
    virtual std::string GetClassTypeDescription() = 0;
    virtual std::string GetClassCategory() = 0;
    // The class's own figure; IFactory::RegisterClass takes its priority as a separate argument.
    virtual int GetClassPriority() = 0;
    virtual void InitializeClass(IInstanceData* iInstance) = 0;
    // The result is a plain IInterface, so the caller has to ask it for the interface it needs.
    virtual TRef<IInterface> CreateInstance(const TRef<IInstanceData>& iInstance) = 0;
    virtual TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>& iInstance,
                                                          const TVariantArray& iParameters) = 0;
};

// IFactoryClass is a virtual base so that a derived adapter can add an interface that also extends
// it and still hold a single IFactoryClass, with these overrides serving both.
class TFactoryClassAdapter : public TInterfacedObject, public virtual IFactoryClass {
public:
    explicit TFactoryClassAdapter(const TClassInfo& iClass) : fClass(iClass) {}

    std::string GetClassID() override { return fClass.GetClassID(); }
    std::string GetClassDescription() override { return fClass.GetClassDescription(); }
    std::string GetClassTypeDescription() override { return fClass.GetClassTypeDescription(); }
    std::string GetClassCategory() override { return fClass.GetClassCategory(); }
    int GetClassPriority() override { return fClass.GetClassPriority(); }
    void InitializeClass(IInstanceData* iInstance) override { fClass.InitializeClass(iInstance); }
    TRef<IInterface> CreateInstance(const TRef<IInstanceData>& iInstance) override {
        return fClass.Create(iInstance);
    }
    TRef<IInterface> CreateInstanceWithParameters(const TRef<IInstanceData>& iInstance,
                                                  const TVariantArray& iParameters) override {
        return fClass.CreateWithParameters(iInstance, iParameters);
    }

private:
    // Not owned, and not a copy: the descriptor must outlive the adapter, as a static one such as
    // TLogEntryList::ClassInfo does. A temporary passed to the constructor would compile but leave
    // this dangling.
    const TClassInfo& fClass;
};

} // namespace korvandi
