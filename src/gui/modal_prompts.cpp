#include "gui/modal_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>
#include <QPushButton>

#include <atomic>
#include <memory>

#include "core/base/translate.h"
#include "gui/message_dialog.h"

namespace korvandi {

namespace {

TQtModalPrompts gQtPrompts;
std::atomic<IModalPrompts*> gPrompts{nullptr};

QString ToQt(const std::string& iText) {
    return QString::fromStdString(iText);
}

TMsgDlgType DialogTypeOf(TPromptType iType) {
    switch (iType) {
    case TPromptType::Warning:
        return TMsgDlgType::mtWarning;
    case TPromptType::Error:
        return TMsgDlgType::mtError;
    case TPromptType::Information:
        return TMsgDlgType::mtInformation;
    case TPromptType::Confirmation:
        return TMsgDlgType::mtConfirmation;
    case TPromptType::Custom:
        break;
    }
    return TMsgDlgType::mtCustom;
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

// The program's own message dialog, modal.
int TQtModalPrompts::ShowMessage(const TMessagePrompt& iPrompt) {
    return ShowMessageDialog(iPrompt.Text, DialogTypeOf(iPrompt.Type), iPrompt.Caption, iPrompt.CancelIndex,
                             iPrompt.DefaultIndex, iPrompt.Buttons);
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
