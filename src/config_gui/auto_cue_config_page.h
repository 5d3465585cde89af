#pragma once

// The Auto Cue page of the configuration program ("Modules\Auto Cue"): which
// cue points a new item gets by level, the level of each in dB, and the
// longest time from the fade-out to the cue-out.

#include <array>

#include "audio/tools/auto_cue_engine.h"
#include "core/base/enums_item.h"
#include "gui/form_base.h"

class QCheckBox;
class QSpinBox;

namespace korvandi {

class TAutoCueConfigPageForm : public TBaseConfigPageForm {
    Q_OBJECT
public:
    struct TClass : TBaseConfigPageForm::TClass {
        TClass() : TBaseConfigPageForm::TClass("TAutoCueConfigPageForm") {}
        std::string GetMenuPath() const override;
        TBaseConfigPageForm* CreatePage(QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                                        bool iRuntime) const override;
    };
    static const TClass Class;

    // Raises "Module not found" without the auto cue module.
    TAutoCueConfigPageForm(const TClass& iClass, QWidget* iOwner, const TRef<IInstanceData>& iInstance,
                           bool iRuntime);

    // The flags, levels and maximum fade length into the module.
    void ApplyConfig() override;
    // Those of the module into the configuration ("autocue").
    void SaveConfig() override;

    // The cue-in, fade-out and cue-out rows, in that order.
    static constexpr std::array<TCuePositionType, 3> kTypes{ptCueIn, ptFadeOut, ptCueOut};
    QCheckBox* EnabledBox(size_t iRow) const { return fEnabled[iRow]; }
    QSpinBox* ThresholdEdit(size_t iRow) const { return fThresholds[iRow]; }
    QCheckBox* LimitFadeBox() const { return fLimitFade; }
    QSpinBox* MaxFadeLengthEdit() const { return fMaxFadeLength; }

private:
    TRef<IAutoCueModule> fModule;
    std::array<QCheckBox*, 3> fEnabled{};
    std::array<QSpinBox*, 3> fThresholds{};
    QCheckBox* fLimitFade;
    QSpinBox* fMaxFadeLength;
};

} // namespace korvandi
