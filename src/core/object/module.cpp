/*
 * Keeps the loaded modules in a locked list and supplies the defaults a module reports about
 * itself. The identifier is cut out of the class name by ModuleIDOf, and the default description
 * falls back on it, so a module class whose name breaks the pattern raises from both. The three
 * marker modules replace just the description.
 */
#include "core/object/module.h"

#include <fmt/printf.h>

#include "core/base/korvandi_reg_expr.h"
#include "core/base/strings_adapter.h"
#include "core/base/translate.h"
#include "core/object/base_list.h"
#include "platform/exception.h"

namespace korvandi {

void TModuleList::Add(const TRef<IModule>& iModule) {
    std::lock_guard lock(fLock);
    fModules.push_back(iModule);
}

int TModuleList::GetCount() {
    std::lock_guard lock(fLock);
    return static_cast<int>(fModules.size());
}

TRef<IModule> TModuleList::GetItem(int iIndex) {
    std::lock_guard lock(fLock);
    // The check and the access share one lock, so an Add that reallocates the vector cannot come
    // between them. Negative indexes are refused before the cast to size_t.
    if (iIndex < 0 || iIndex >= static_cast<int>(fModules.size())) RaiseListIndexError(iIndex);
    return fModules[static_cast<size_t>(iIndex)];
}

std::string ModuleIDOf(const std::string& iClassName) {
    // "TMixEditorModule" matches over all 16 characters and gives "MixEditor"; "TModule" also
    // passes and gives an empty identifier.
    TKorvandiRegExpr expression(kModuleIDPattern);
    // The whole name must be T...Module: "TCoreModuleX" is no module name.
    if (!expression.Exec(iClassName) || expression.MatchLen(0) != iClassName.size())
        throw Exception(fmt::sprintf(kCannotDetermineModuleID, iClassName));
    return expression.Match(1);
}

std::string TBaseModule::GetID() {
    return ModuleIDOf(GetClass().GetClassName());
}

std::string TBaseModule::GetDescription() {
    return GetID();
}

std::string TBaseModule::GetAuthor() {
    return kModuleAuthor;
}

std::string TBaseModule::GetVersion() {
    return Translate(kBuiltInVersion);
}

TRef<IStrings> TBaseModule::GetCommandList() {
    return TStringsAdapter::CreateEmpty();
}

const TClassInfo TEventsModule::ClassInfo = TClassInfo::Of<TEventsModule>("TEventsModule");
const TClassInfo TMixEditorModule::ClassInfo = TClassInfo::Of<TMixEditorModule>("TMixEditorModule");
const TClassInfo TMultiInstanceModule::ClassInfo =
    TClassInfo::Of<TMultiInstanceModule>("TMultiInstanceModule");

std::string TEventsModule::GetDescription() {
    return Translate(kEventsModuleDescription);
}

std::string TMixEditorModule::GetDescription() {
    return Translate(kMixEditorModuleDescription);
}

std::string TMultiInstanceModule::GetDescription() {
    return Translate(kMultiInstanceModuleDescription);
}

} // namespace korvandi
