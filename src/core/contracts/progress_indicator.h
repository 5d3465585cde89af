#pragma once

// Progress reporting of long operations, and the silent form used where
// nobody watches.

#include <string>

#include "core/base/guid.h"
#include "core/base/interfaced_object.h"

namespace korvandi {

// A user's answer to a failed step.
enum class TSkipRetryAbort { srtSkip, srtRetry, srtAbort };

class IProgressIndicator : public virtual IInterface {
public:
    static constexpr TGUID IID = GUID("{57F0505E-81AE-44BA-ACAD-5AE34FD00E60}");
    virtual void StartProgress() = 0;
    virtual void StopProgress() = 0;
    virtual void SetMax(int iValue) = 0;
    virtual void StepIt() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual void SetCurrentItem(const std::string& iValue) = 0;
    virtual TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) = 0;
    virtual bool WasCanceled() = 0;
    virtual TRef<IProgressIndicator> CreateSubIndicator() = 0;
};

class TDummyProgressIndicator final : public TInterfacedObject, public IProgressIndicator {
public:
    static TRef<IProgressIndicator> Create() { return MakeRef<TDummyProgressIndicator>(); }

    void StartProgress() override {}
    void StopProgress() override {}
    void SetMax(int) override {}
    void StepIt() override {}
    void SetTitle(const std::string&) override {}
    void SetCurrentItem(const std::string&) override {}
    // Nobody can be asked, so the failed step is skipped.
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return TSkipRetryAbort::srtSkip; }
    bool WasCanceled() override { return false; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return Create(); }
};

} // namespace korvandi
