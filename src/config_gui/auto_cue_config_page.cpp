/*
 * Builds a settings page over the auto cue module of the instance, with a check box and a level
 * per cue point and a row for the longest fade. The constructor fills the controls from the module
 * once, and edits stay in the controls until ApplyConfig hands them over. SaveConfig reads no
 * control but has the module write its own state, so ApplyConfig has to run first for an edit to
 * be stored.
 */
#include "config_gui/auto_cue_config_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "audio/tools/auto_cue_engine.h"
#include "gui/qt_text.h"

namespace korvandi {

namespace {

constexpr int kMinThreshold = -255;
constexpr int kMaxThreshold = 0;
constexpr int kMaxFadeSeconds = 32767;

// Both tables run parallel to kTypes: row 0 is the cue-in, and its name yields the controls
// "cbCueIn" and "edCueIn". Reordering one means reordering all three.
constexpr const char* kCaptions[] = {"Automatically determine Cue In for new items",
                                     "Automatically determine Fade Out for new items",
                                     "Automatically determine Cue Out for new items"};
constexpr const char* kNames[] = {"CueIn", "FadeOut", "CueOut"};

QSpinBox* NewUpDown(const QString& iName, int iMinimum, int iMaximum, int iValue) {
    auto* box = new QSpinBox;
    box->setObjectName(iName);
    // The range goes in before the value, because a fresh spin box spans 0 to 99 and would turn
    // -60 into 0. A value outside the range is shown at its nearest end, -300 as -255, and
    // ApplyConfig then passes that on.
    box->setRange(iMinimum, iMaximum);
    box->setValue(std::clamp(iValue, iMinimum, iMaximum));
    return box;
}

} // namespace

const TAutoCueConfigPageForm::TClass TAutoCueConfigPageForm::Class;

std::string TAutoCueConfigPageForm::TClass::GetMenuPath() const {
    return JoinMenuPath({"Modules", "Auto Cue"});
}

TBaseConfigPageForm* TAutoCueConfigPageForm::TClass::CreatePage(QWidget* iOwner,
                                                                const TRef<IInstanceData>& iInstance,
                                                                bool iRuntime) const {
    return new TAutoCueConfigPageForm(*this, iOwner, iInstance, iRuntime);
}

TAutoCueConfigPageForm::TAutoCueConfigPageForm(const TClass& iClass, QWidget* iOwner,
                                               const TRef<IInstanceData>& iInstance, bool iRuntime)
    : TBaseConfigPageForm(iClass, iOwner, iInstance, iRuntime), fModule(FindAutoCueModule(iInstance)) {
    auto* layout = new QVBoxLayout(MainPanel());
    auto* group = new QGroupBox(Translated("Auto Cue"));
    auto* grid = new QGridLayout(group);
    grid->setColumnStretch(3, 1);
    for (size_t row = 0; row < kTypes.size(); ++row) {
        const TCuePositionType type = kTypes[row];
        fEnabled[row] = new QCheckBox(Translated(kCaptions[row]));
        fEnabled[row]->setObjectName(QStringLiteral("cb") + QString::fromLatin1(kNames[row]));
        fEnabled[row]->setChecked(fModule->GetEnabled(type));
        fThresholds[row] = NewUpDown(QStringLiteral("ed") + QString::fromLatin1(kNames[row]), kMinThreshold,
                                     kMaxThreshold, fModule->GetThreshold(type));
        const int line = static_cast<int>(row);
        grid->addWidget(fEnabled[row], line, 0);
        grid->addWidget(fThresholds[row], line, 1);
        grid->addWidget(new QLabel(Translated("dB")), line, 2);
    }
    const TTimeValue maxFade = fModule->GetMaxFadeLength();
    fLimitFade = new QCheckBox(Translated("Limit time between Fade Out and Cue Out"));
    fLimitFade->setObjectName(QStringLiteral("cbLimitFade"));
    fLimitFade->setChecked(maxFade > 0);
    // The box holds whole seconds, so 2.5 is shown as 2. Clamping before the cast keeps a number
    // too large for an int out of the conversion.
    fMaxFadeLength = NewUpDown(QStringLiteral("edMaxFadeLength"), 0, kMaxFadeSeconds,
                               static_cast<int>(std::clamp<TTimeValue>(std::trunc(maxFade), 0, kMaxFadeSeconds)));
    grid->addWidget(fLimitFade, 3, 0);
    grid->addWidget(fMaxFadeLength, 3, 1);
    grid->addWidget(new QLabel(Translated("seconds")), 3, 2);
    layout->addWidget(group);
    layout->addStretch(1);
}

void TAutoCueConfigPageForm::ApplyConfig() {
    fModule->BeginUpdate();
    for (size_t row = 0; row < kTypes.size(); ++row) {
        fModule->SetEnabled(kTypes[row], fEnabled[row]->isChecked());
        fModule->SetThreshold(kTypes[row], fThresholds[row]->value());
    }
    // Zero stands for no limit, matching the constructor, which ticks the box for a length above
    // 0. Unticking it at 10 seconds therefore passes 0.
    fModule->SetMaxFadeLength(fLimitFade->isChecked() ? fMaxFadeLength->value() : 0);
    fModule->EndUpdate();
}

void TAutoCueConfigPageForm::SaveConfig() {
    // The cast reaches WriteConfig on the concrete class; with a module of another class nothing
    // is written.
    if (auto* module = dynamic_cast<TAutoCueModule*>(fModule.Get())) module->WriteConfig();
}

} // namespace korvandi
