#include "playout/action_list.h"

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/instance/logger.h"
#include "core/object/base_list.h"
#include "playlist/item_helpers.h"
#include "playout/action.h"
#include "playout/action_failures.h"
#include "playout/action_runner.h"

namespace korvandi {

namespace {

thread_local TActionFailureWatch* tFailureWatch = nullptr;

} // namespace

TActionFailureWatch::TActionFailureWatch() : fOuter(tFailureWatch) {
    tFailureWatch = this;
}

TActionFailureWatch::~TActionFailureWatch() {
    tFailureWatch = fOuter;
}

void TActionFailureWatch::Report(const std::string& iText) {
    if (tFailureWatch) tFailureWatch->fFailures.push_back(iText);
}

const TClassInfo TActionList::ClassInfo = ListClassInfo<TActionList>("TActionList");

TRef<IActionList> CreateActionList(const TRef<IInstanceData>& iInstance) {
    return CreateObject<TActionList>(iInstance);
}

TRef<IAction> TActionList::GetItem(int iIndex) {
    TReadLock lock(*fLock);
    return Supports<IAction>(ItemAt(iIndex));
}

std::string TActionList::GetItemClassName(const TRef<IXMLElement>& iElement) {
    if (iElement->GetTagName() == kActionNodeName) return iElement->GetAttribute(kClassAttribute);
    return iElement->GetTagName();
}

void TActionList::Execute(int iPlaylist, int iTimeOffset) {
    // Held for the whole run: an edit of the list waits until it has ended.
    TReadLock lock(*fLock);
    bool failed = false;
    for (int i = 0; i < CountUnlocked(); ++i) {
        TRef<IAction> action = Supports<IAction>(ItemAt(i));
        if (!action) continue;
        // Until a failure only the ordinary actions run, afterwards only the emergency ones.
        const bool emergency = Supports<IEmergencyAction>(action).Get() != nullptr;
        if (emergency != failed) continue;
        try {
            action->Execute(iPlaylist, iTimeOffset);
        } catch (const Exception& e) {
            const std::string text = fmt::sprintf(_(kErrorExecutingAction), action->GetCaption(), e.what());
            InstanceLog(*GetInstance(), lcError, text);
            TActionFailureWatch::Report(text);
            LogBugReportSaved(*GetInstance());
            failed = true;
        }
    }
}

void TActionList::ExecuteAsync(int iDefaultPlaylist, int iTimeOffset) {
    if (GetCount() == 0) return;
    // A private copy: later edits of this list cannot reach the run. Copying
    // reads this list under its own lock; ours is not held around it, since
    // the run holds the copy's lock while its actions take others.
    TRef<IActionList> copy = Supports<IActionList>(Clone(true));
    GetInstance()->ExecuteAsync(TActionRunner::Create(GetInstance(), copy, iDefaultPlaylist, iTimeOffset));
}

} // namespace korvandi
