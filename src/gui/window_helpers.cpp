#include "gui/window_helpers.h"

#include <QGroupBox>
#include <QWidget>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/object/factory.h"
#include "gui/form_base.h"
#include "gui/message_dialog.h"

namespace korvandi {

bool ConfirmYesNo(const std::string& iMessage, bool iDefaultYes) {
    return ShowMessageDialog(iMessage, TMsgDlgType::mtConfirmation, _("Confirmation"), 1, iDefaultYes ? 0 : 1,
                             {_("Yes"), _("No")}) == 0;
}

TRef<IConfigFormAdapter> FindConfigForm(const TRef<IInstanceData>& iInstance,
                                        const TRef<IInterface>& iObject) {
    TRef<IConfigFormAdapter> best;
    int bestScore = 0;
    for (const TRef<IFactoryClass>& factoryClass : iInstance->GetFactory()->GetClasses(kConfigFormCategory)) {
        TRef<IConfigFormAdapter> adapter = Supports<IConfigFormAdapter>(factoryClass);
        if (!adapter) continue;
        const int score = adapter->SupportsObject(iObject);
        if (score > bestScore) {
            bestScore = score;
            best = adapter;
        }
    }
    return best;
}

namespace {
constexpr const char* kLeftKey = "Left";
constexpr const char* kTopKey = "Top";
constexpr const char* kWidthKey = "Width";
constexpr const char* kHeightKey = "Height";
constexpr const char* kMaximizedKey = "Maximized";
} // namespace

void WriteWindowPosition(const TRef<IInstanceData>& iInstance, const std::string& iName,
                         const QWidget& iWindow) {
    TRef<IConfiguration> config = iInstance->GetConfig();
    if (!config) return;
    // The normal bounds, also while the window is maximized.
    const QRect bounds = iWindow.isMaximized() ? iWindow.normalGeometry() : iWindow.geometry();
    config->WriteInteger(kPositionCategory, iName, kLeftKey, bounds.left());
    config->WriteInteger(kPositionCategory, iName, kTopKey, bounds.top());
    config->WriteInteger(kPositionCategory, iName, kWidthKey, bounds.width());
    config->WriteInteger(kPositionCategory, iName, kHeightKey, bounds.height());
    config->WriteOnOff(kPositionCategory, iName, kMaximizedKey, iWindow.isMaximized());
}

void ReadWindowPosition(const TRef<IInstanceData>& iInstance, const std::string& iName, QWidget& iWindow,
                        bool iDefaultMaximized) {
    TRef<IConfiguration> config = iInstance->GetConfig();
    if (!config) return;
    if (config->SectionExists(kPositionCategory, iName)) {
        const QRect current = iWindow.geometry();
        const int left = config->ReadInteger(kPositionCategory, iName, kLeftKey, current.left());
        const int top = config->ReadInteger(kPositionCategory, iName, kTopKey, current.top());
        const int width = config->ReadInteger(kPositionCategory, iName, kWidthKey, current.width());
        const int height = config->ReadInteger(kPositionCategory, iName, kHeightKey, current.height());
        iWindow.setGeometry(left, top, width, height);
    }
    if (config->ReadOnOff(kPositionCategory, iName, kMaximizedKey, iDefaultMaximized))
        iWindow.showMaximized();
}

void SetGroupEnabled(QGroupBox& iGroup, bool iEnabled) {
    iGroup.setEnabled(iEnabled);
    QPalette palette = iGroup.palette();
    const QColor caption = iEnabled ? QColor(Qt::black) : QColor(128, 128, 128);
    palette.setColor(QPalette::Active, QPalette::WindowText, caption);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, caption);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, caption);
    iGroup.setPalette(palette);
}

} // namespace korvandi
