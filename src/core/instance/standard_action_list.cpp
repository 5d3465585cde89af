/*
 * Loads and saves the standard action lists. Both directions build the path with the same
 * StandardActionListFileName call, so a list saved for a kind is what the next load of that kind
 * reads. Loading hands back a list even when the file is absent or faulty, while an exception from
 * saving goes on to the caller.
 */
#include "core/instance/standard_action_list.h"

#include <fmt/printf.h>

#include "core/base/translate.h"
#include "core/contracts/playout_contracts.h"
#include "core/instance/logger.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "platform/platform.h"

namespace korvandi {

TRef<IActionList> LoadStandardActionList(IInstanceData& iInstance, TStandardActionList iKind,
                                         std::string* oError) {
    if (oError) oError->clear();
    TRef<IActionList> list = iInstance.GetFactory()->CreateActionList();
    const std::string fileName = StandardActionListFileName(iInstance.GetRootFolder(), iKind);
    // A missing file is a normal case: the new list is returned without a warning.
    if (!FileExists(fileName)) return list;
    try {
        list->LoadFromFile(fileName);
    } catch (const std::exception& e) {
        const std::string text = fmt::sprintf(Translate(kActionListLoadErrorText), fileName, e.what());
        InstanceLog(iInstance, lcWarning, text);
        if (oError) *oError = text;
    }
    return list;
}

void SaveStandardActionList(IInstanceData& iInstance, TStandardActionList iKind, IActionList& iList) {
    iList.SaveToFile(StandardActionListFileName(iInstance.GetRootFolder(), iKind));
}

} // namespace korvandi
