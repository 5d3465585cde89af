/*
 * Runs an object that works only while two switches, enabled and active, are both on. Both setters
 * go through ChangeSwitch, which calls DoActivate or DoDeactivate when the combined state changes.
 * Loading, saving and the caption wrap overridable Do methods in an update or read bracket.
 */
#include "core/config/config_object.h"

#include <fmt/format.h>

#include "core/base/system_log.h"
#include "core/config/configuration.h"
#include "core/object/base_list.h"

namespace korvandi {

const TClassInfo TObserveAdapter::ClassInfo = TClassInfo::Of<TObserveAdapter>("TObserveAdapter");

void TConfigObject::SetEnabled(bool iValue) {
    ChangeSwitch(fEnabled, iValue, true);
}

void TConfigObject::SetActive(bool iValue) {
    ChangeSwitch(fActive, iValue, false);
}

void TConfigObject::ChangeSwitch(bool& ioSwitch, bool iValue, bool iDeactivateWhenActive) {
    TUpdateBracket bracket(*this);
    if (ioSwitch == iValue) return;
    // Set before the calls below, so that DoActivate and DoDeactivate already see the new state.
    ioSwitch = iValue;
    try {
        if (fActive && fEnabled)
            DoActivate();
        else if (iDeactivateWhenActive ? fActive : fEnabled)
            DoDeactivate();
        AddChangeFlags(cdCOStatus);
    } catch (const std::exception& e) {
        // A failure is logged, not raised; the switch returns to its old value and cdCOStatus is
        // not added.
        ioSwitch = !iValue;
        SystemLogError(fmt::format(fmt::runtime(kErrorActivatingObject), GetCaption(), e.what()));
    }
}

void TConfigObject::LoadConfig(const std::string& iCategory, const std::string& iSection) {
    TUpdateBracket bracket(*this);
    DoLoadConfig(iCategory, iSection);
}

void TConfigObject::SaveConfig(const std::string& iCategory, const std::string& iSection) {
    TReadBracket bracket(*this);
    DoSaveConfig(iCategory, iSection);
}

std::string TConfigObject::GetCaption() {
    TReadBracket bracket(*this);
    return DoGetCaption();
}

void TConfigObject::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    // The current value serves as the default. The field is set directly, without DoActivate or
    // DoDeactivate.
    fEnabled = Config().ReadOnOff(iCategory, iSection, kEnabledKey, fEnabled);
}

void TConfigObject::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    Config().WriteOnOff(iCategory, iSection, kEnabledKey, fEnabled);
}

std::string TConfigObject::DoGetCaption() {
    return GetObjectClassDescription();
}

void TConfigObject::IncUpdateState() {
    TUpdateObject::IncUpdateState();
    // A running object is stopped and started again to take up such a change; one that is not
    // running needs nothing.
    if ((GetChangeFlags() & cdCORestartCritical) != 0 && fActive && fEnabled) {
        DoDeactivate();
        DoActivate();
    }
}

void TConfigObject::BeforeDestruction() {
    try {
        // Stops a running object before the base class begins its own teardown.
        SetActive(false);
    } catch (...) {
        // Announcing may fail; the object goes regardless.
    }
    TUpdateObject::BeforeDestruction();
}

IConfiguration& TConfigObject::Config() {
    return ConfigOf(*GetInstance());
}

} // namespace korvandi
