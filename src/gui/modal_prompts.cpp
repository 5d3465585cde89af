#include "gui/modal_prompts.h"

#include <QFileDialog>

#include <atomic>

#include "core/base/translate.h"
#include "gui/message_dialog.h"
#include "gui/progress_window.h"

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

// The program's own progress window, shown modally while the work runs (an
// exception of the work passes on once it has closed); a sub-indicator has a
// window of its own.
bool TQtModalPrompts::RunWithProgress(const std::string& iTitle,
                                      const std::function<void(IProgressIndicator&)>& iWork) {
    const auto indicator = MakeRef<TProgressFormWrapper>();
    TProgressForm& form = indicator->Form();
    form.SetTitle(iTitle);
    form.SetOnWork([&](TProgressForm& iForm) { iWork(iForm); });
    return form.ExecuteWork() == QDialog::Accepted && !form.WasCanceled();
}

} // namespace korvandi
