#pragma once

// Messages: immutable values with a type, the sender's object id, data values
// and the time they were made. Safe to read from any thread.

#include <cstdint>
#include <functional>
#include <string>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"
#include "core/base/variant.h"

namespace korvandi {

// The random id of an observable object; never negative.
using TObjectID = int64_t;
// The dispatcher's handle of a message receiver.
using TMessageHandle = uint32_t;

// Message types the object model itself sends and answers.
inline constexpr const char* kMsgChange = "CHANGE";
inline constexpr const char* kMsgQueryUpdateState = "QUERY_UPDATESTATE";
inline constexpr const char* kMsgUpdateState = "UPDATESTATE";

class IBaseMessage : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{48B8FA1A-685C-4A01-B672-4A3B5F94CC80}");
    virtual TObjectID GetSender() = 0;
    virtual std::string GetMessageType() = 0;
    virtual int GetDataCount() = 0;
    // iIndex from 0 to GetDataCount() - 1.
    virtual TVariant GetData(int iIndex) = 0;
    // One line: type, sender and data values, for traces.
    virtual std::string GetInfo() = 0;
    virtual TDateTime GetCreated() = 0;
};

// A receiver callback.
using TMessageProc = std::function<void(const TRef<IBaseMessage>&)>;

class TBaseMessage final : public TInterfacedObject, public IBaseMessage {
public:
    static TRef<IBaseMessage> Create(const std::string& iMessageType, TObjectID iSender);
    static TRef<IBaseMessage> CreateWithData(const std::string& iMessageType, TVariantArray iData,
                                             TObjectID iSender);

    TObjectID GetSender() override { return fSender; }
    std::string GetMessageType() override { return fMessageType; }
    int GetDataCount() override { return static_cast<int>(fData.size()); }
    TVariant GetData(int iIndex) override;
    std::string GetInfo() override;
    TDateTime GetCreated() override { return fCreated; }

private:
    template <class T, class... Args> friend TRef<T> MakeRef(Args&&...);
    TBaseMessage(const std::string& iMessageType, TVariantArray iData, TObjectID iSender);

    const TObjectID fSender;
    const std::string fMessageType;
    const TVariantArray fData;
    const TDateTime fCreated;
};

} // namespace korvandi
