#include "gui/modal_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include <atomic>
#include <memory>

#include "core/base/translate.h"

namespace korvandi {

namespace {

TQtModalPrompts gQtPrompts;
std::atomic<IModalPrompts*> gPrompts{nullptr};

QString ToQt(const std::string& iText) {
    return QString::fromStdString(iText);
}

QMessageBox::Icon IconOf(TPromptType iType) {
    switch (iType) {
    case TPromptType::Warning:
        return QMessageBox::Warning;
    case TPromptType::Error:
        return QMessageBox::Critical;
    case TPromptType::Information:
        return QMessageBox::Information;
    case TPromptType::Confirmation:
        return QMessageBox::Question;
    case TPromptType::Custom:
        break;
    }
    return QMessageBox::NoIcon;
}

// The progress window of one piece of work; a sub-indicator has a window of
// its own.
class TQtProgressIndicator final : public TInterfacedObject, public IProgressIndicator {
public:
    TQtProgressIndicator() : fDialog(std::make_unique<QProgressDialog>()) {
        fDialog->setWindowModality(Qt::ApplicationModal);
        fDialog->setCancelButtonText(ToQt(_("Cancel")));
        fDialog->setMinimumDuration(0);
        fDialog->setAutoReset(false);
        fDialog->setAutoClose(false);
    }

    void StartProgress() override {
        fDialog->setValue(0);
        fDialog->setLabelText(QString());
        fDialog->show();
    }
    void StopProgress() override { fDialog->hide(); }
    void SetMax(int iValue) override { fDialog->setMaximum(iValue); }
    // Also lets the event loop run, so Cancel and repainting work meanwhile.
    void StepIt() override {
        fDialog->setValue(fDialog->value() + 1);
        QApplication::processEvents();
    }
    void SetTitle(const std::string& iValue) override { fDialog->setWindowTitle(ToQt(iValue)); }
    void SetCurrentItem(const std::string& iValue) override { fDialog->setLabelText(ToQt(iValue)); }
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override {
        const int answer = ModalPrompts().ShowMessage(
            {iMessage, TPromptType::Confirmation, _("Error"), 2, 1, {_("Skip"), _("Retry"), _("Abort")}});
        return answer == 0   ? TSkipRetryAbort::srtSkip
               : answer == 1 ? TSkipRetryAbort::srtRetry
                             : TSkipRetryAbort::srtAbort;
    }
    bool WasCanceled() override { return fDialog->wasCanceled(); }
    TRef<IProgressIndicator> CreateSubIndicator() override { return MakeRef<TQtProgressIndicator>(); }

private:
    std::unique_ptr<QProgressDialog> fDialog;
};

} // namespace

IModalPrompts& ModalPrompts() {
    IModalPrompts* prompts = gPrompts.load(std::memory_order_acquire);
    return prompts ? *prompts : gQtPrompts;
}

void SetModalPrompts(IModalPrompts* iPrompts) {
    gPrompts.store(iPrompts, std::memory_order_release);
}

void ShowErrorMessage(const std::string& iText) {
    ModalPrompts().ShowMessage({iText, TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
}

int TQtModalPrompts::ShowMessage(const TMessagePrompt& iPrompt) {
    QMessageBox box(IconOf(iPrompt.Type), ToQt(iPrompt.Caption), ToQt(iPrompt.Text));
    std::vector<QPushButton*> buttons;
    for (const std::string& caption : iPrompt.Buttons)
        buttons.push_back(box.addButton(ToQt(caption), QMessageBox::ActionRole));
    const auto at = [&](int iIndex) -> QPushButton* {
        return iIndex >= 0 && iIndex < static_cast<int>(buttons.size()) ? buttons[iIndex] : nullptr;
    };
    if (QPushButton* button = at(iPrompt.DefaultIndex)) box.setDefaultButton(button);
    if (QPushButton* button = at(iPrompt.CancelIndex)) box.setEscapeButton(button);
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return iPrompt.CancelIndex;
}

std::vector<std::string> TQtModalPrompts::ChooseFilesToOpen(const TFilePrompt& iPrompt) {
    std::vector<std::string> files;
    for (const QString& file : QFileDialog::getOpenFileNames(nullptr, ToQt(iPrompt.Caption),
                                                             ToQt(iPrompt.Folder), ToQt(iPrompt.Filter)))
        files.push_back(file.toStdString());
    return files;
}

std::string TQtModalPrompts::ChooseFileToSave(const TFilePrompt& iPrompt) {
    return QFileDialog::getSaveFileName(nullptr, ToQt(iPrompt.Caption), ToQt(iPrompt.Folder),
                                        ToQt(iPrompt.Filter))
        .toStdString();
}

bool TQtModalPrompts::RunWithProgress(const std::string& iTitle,
                                      const std::function<void(IProgressIndicator&)>& iWork) {
    auto indicator = MakeRef<TQtProgressIndicator>();
    indicator->SetTitle(iTitle);
    indicator->StartProgress();
    struct THide {
        TQtProgressIndicator& Indicator;
        ~THide() { Indicator.StopProgress(); }
    } hide{*indicator};
    iWork(*indicator);
    return !indicator->WasCanceled();
}

} // namespace korvandi
