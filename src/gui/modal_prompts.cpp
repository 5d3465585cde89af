/*
 * Routes modal questions to whichever prompts object is installed, or to the Qt one when none is.
 * The free functions are thin: they build a prompt or request and pass it to ModalPrompts(). The
 * Qt prompts translate it into a dialog, run that modally and turn the outcome back into plain
 * values, with an empty optional for a cancelled file or text dialog. File filters are rewritten
 * from the program's form into Qt's on the way, and the chosen filter is turned back into a number
 * that counts from 1.
 */
#include "gui/modal_prompts.h"

#include <QFileDialog>
#include <QInputDialog>

#include <algorithm>
#include <atomic>

#include "core/base/system_log.h"
#include "core/base/translate.h"
#include "gui/form_base.h"
#include "gui/message_dialog.h"
#include "gui/progress_window.h"

namespace korvandi {

namespace {

TQtModalPrompts gQtPrompts;
// Null stands for gQtPrompts, so the pointer needs no setup before the first question.
std::atomic<IModalPrompts*> gPrompts{nullptr};

// Empty pieces are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty piece.
// The pairing of descriptions and patterns depends on that.
std::vector<std::string> SplitAt(const std::string& iText, char iSeparator) {
    std::vector<std::string> result;
    size_t start = 0;
    for (;;) {
        const size_t found = iText.find(iSeparator, start);
        // At the last piece found is npos, and the huge length is cut by substr to the rest of the
        // text.
        result.push_back(iText.substr(start, found - start));
        if (found == std::string::npos) return result;
        start = found + 1;
    }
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
    // The acquire pairs with the release in SetModalPrompts: a thread that sees the new pointer
    // also sees the object as it was when installed.
    IModalPrompts* prompts = gPrompts.load(std::memory_order_acquire);
    return prompts ? *prompts : gQtPrompts;
}

void SetModalPrompts(IModalPrompts* iPrompts) {
    gPrompts.store(iPrompts, std::memory_order_release);
}

std::vector<std::string> FileDialogNameFilters(const std::string& iFilter) {
    std::vector<std::string> result;
    const std::vector<std::string> parts = SplitAt(iFilter, '|');
    // Takes the parts two by two and drops a last one without a partner.
    // "Playlists|*.kvp;*.m3u|All files|*" becomes "Playlists (*.kvp *.m3u)" and "All files (*)".
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = parts[i];
        std::string patterns = parts[i + 1];
        std::replace(patterns.begin(), patterns.end(), ';', ' ');
        // A description that shows its pattern already keeps it, in the dialog's form.
        const std::string shown = " (" + parts[i + 1] + ")";
        // The description "Playlists (*.kvp;*.m3u)" loses its ending here, as it would otherwise
        // show the patterns twice.
        if (description.size() >= shown.size() &&
            description.compare(description.size() - shown.size(), shown.size(), shown) == 0)
            description.resize(description.size() - shown.size());
        result.push_back(description + " (" + patterns + ")");
    }
    return result;
}

std::optional<TFileDialogAnswer> RunFileDialog(const TFileDialogRequest& iRequest) {
    return ModalPrompts().ChooseFiles(iRequest);
}

void ShowErrorMessage(const std::string& iText) {
    // Logged first: the box waits for the person, the log does not.
    SystemLogError(iText);
    ShowErrorBox(iText);
}

void ShowErrorBox(const std::string& iText) {
    // Both indexes are 0, so Escape and Enter alike answer the single button.
    ModalPrompts().ShowMessage({iText, TPromptType::Error, _("Error"), 0, 0, {_("OK")}});
}

// The program's own message dialog, modal.
int TQtModalPrompts::ShowMessage(const TMessagePrompt& iPrompt) {
    return ShowMessageDialog(iPrompt.Text, DialogTypeOf(iPrompt.Type), iPrompt.Caption, iPrompt.CancelIndex,
                             iPrompt.DefaultIndex, iPrompt.Buttons);
}

std::optional<TFileDialogAnswer> TQtModalPrompts::ChooseFiles(const TFileDialogRequest& iRequest) {
    TFormPtr<QFileDialog> dialog(new QFileDialog(nullptr, QString::fromStdString(iRequest.Title),
                                                 QString::fromStdString(iRequest.InitialFolder)));
    dialog->setAcceptMode(iRequest.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // The order decides when several flags are set: Save wins over Folder, and Folder over
    // MultiSelect.
    dialog->setFileMode(iRequest.Save          ? QFileDialog::AnyFile
                        : iRequest.Folder      ? QFileDialog::Directory
                        : iRequest.MultiSelect ? QFileDialog::ExistingFiles
                                               : QFileDialog::ExistingFile);
    if (iRequest.Folder) dialog->setOption(QFileDialog::ShowDirsOnly);
    QStringList filters;
    for (const std::string& filter : FileDialogNameFilters(iRequest.Filter))
        filters << QString::fromStdString(filter);
    dialog->setNameFilters(filters);
    // The request counts from 1 and the list from 0. A number out of range leaves the dialog's own
    // selection alone.
    if (iRequest.FilterIndex >= 1 && iRequest.FilterIndex <= filters.size())
        dialog->selectNameFilter(filters[iRequest.FilterIndex - 1]);
    if (!iRequest.FileName.empty()) dialog->selectFile(QString::fromStdString(iRequest.FileName));
    // The default extension follows the filter chosen.
    auto suffixFor = [&iRequest, filters](const QString& iFilter) {
        // The filter's position picks its extension; a filter past the end of the extension list
        // gets an empty suffix.
        const qsizetype index = filters.indexOf(iFilter);
        return index >= 0 && index < static_cast<qsizetype>(iRequest.DefaultExtensions.size())
                   ? QString::fromStdString(iRequest.DefaultExtensions[index])
                   : QString();
    };
    // Set once by hand, because filterSelected reports only what the user picks later.
    dialog->setDefaultSuffix(suffixFor(dialog->selectedNameFilter()));
    QObject::connect(dialog.get(), &QFileDialog::filterSelected, dialog.get(),
                     [&dialog = *dialog, suffixFor](const QString& iFilter) {
                         dialog.setDefaultSuffix(suffixFor(iFilter));
                     });
    if (RunModal(*dialog) != QDialog::Accepted) return std::nullopt;

    TFileDialogAnswer answer;
    for (const QString& file : dialog->selectedFiles())
        answer.Files.push_back(file.toStdString());
    answer.FilterIndex = static_cast<int>(filters.indexOf(dialog->selectedNameFilter())) + 1;
    // A selected filter missing from the list, as when the request had none, gives -1 + 1 = 0 and
    // is raised to 1.
    if (answer.FilterIndex < 1) answer.FilterIndex = 1;
    return answer;
}

// The program's own progress window, shown modally while the work runs (an
// exception of the work passes on once it has closed); a sub-indicator has a
// window of its own.
bool TQtModalPrompts::RunWithProgress(const std::string& iTitle,
                                      const std::function<void(IProgressIndicator&)>& iWork) {
    const auto indicator = MakeRef<TProgressFormWrapper>();
    TProgressForm& form = indicator->Form();
    form.SetTitle(iTitle);
    // The form itself is the indicator that the work reports to.
    form.SetOnWork([&](TProgressForm& iForm) { iWork(iForm); });
    // Both conditions count: work that ran to its end after the user cancelled still answers
    // false.
    return form.ExecuteWork() == QDialog::Accepted && !form.WasCanceled();
}

std::optional<std::string> TQtModalPrompts::InputText(const std::string& iTitle, const std::string& iPrompt,
                                                      const std::string& iText) {
    TFormPtr<QInputDialog> dialog(new QInputDialog(nullptr));
    dialog->setWindowTitle(QString::fromStdString(iTitle));
    dialog->setLabelText(QString::fromStdString(iPrompt));
    dialog->setTextValue(QString::fromStdString(iText));
    // Cancelling gives no value, while accepting an empty line gives an empty string; callers can
    // tell the two apart.
    if (RunModal(*dialog) != QDialog::Accepted) return std::nullopt;
    return dialog->textValue().toStdString();
}

} // namespace korvandi
