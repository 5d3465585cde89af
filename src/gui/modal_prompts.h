#pragma once

// Every modal question the GUI asks (message boxes, file choosers, the
// progress window of long work) goes through one seam. The program's prompts
// show Qt's dialogs; a test installs prompts that record each question and
// answer it from a script, so nothing waits in a nested event loop.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/contracts/progress_indicator.h"

namespace korvandi {

// The icon of a message: none for Custom.
enum class TPromptType { Warning, Error, Information, Confirmation, Custom };

struct TMessagePrompt {
    std::string Text;
    TPromptType Type = TPromptType::Information;
    std::string Caption;
    // Indexes into Buttons: the one Escape and the close box answer, and the
    // one that has the focus.
    int CancelIndex = 0;
    int DefaultIndex = 0;
    std::vector<std::string> Buttons;
};

// A file dialog. Filter is in the program's form: description|pattern pairs
// joined with "|", patterns separated by ";" ("Playlists|*.kvp;*.m3u|All files|*").
struct TFileDialogRequest {
    std::string Title;
    std::string Filter;
    std::string InitialFolder;
    // The filter selected at first, from 1.
    int FilterIndex = 1;
    std::string FileName;
    // The extension a save dialog adds to a name without one, per filter.
    std::vector<std::string> DefaultExtensions;
    bool Save = false;
    bool MultiSelect = false;
    // Chooses one folder in place of files.
    bool Folder = false;
};
struct TFileDialogAnswer {
    // Full paths.
    std::vector<std::string> Files;
    // The filter chosen, from 1.
    int FilterIndex = 1;
};

// The name filters of a file dialog for a filter in the program's form.
std::vector<std::string> FileDialogNameFilters(const std::string& iFilter);

class IModalPrompts {
public:
    virtual ~IModalPrompts() = default;
    // The index of the button pressed.
    virtual int ShowMessage(const TMessagePrompt& iPrompt) = 0;
    // Every file dialog: the files chosen and the filter, nothing when the
    // user cancelled. Open dialogs take only files that exist (several with
    // MultiSelect); save dialogs ask before replacing one.
    virtual std::optional<TFileDialogAnswer> ChooseFiles(const TFileDialogRequest& iRequest) = 0;
    // Runs iWork while a progress window shows what it reports; the user may
    // cancel (WasCanceled). Answers false when the work was cancelled. An
    // exception of iWork passes to the caller.
    virtual bool RunWithProgress(const std::string& iTitle,
                                 const std::function<void(IProgressIndicator&)>& iWork) = 0;
    // A line of text asked for under a prompt, prefilled with iText; nothing
    // when the user cancelled. Prompts that ask no such question cancel.
    virtual std::optional<std::string> InputText(const std::string& iTitle, const std::string& iPrompt,
                                                 const std::string& iText) {
        (void)iTitle, (void)iPrompt, (void)iText;
        return std::nullopt;
    }
};

// The installed prompts, or Qt's dialogs.
IModalPrompts& ModalPrompts();
// The caller keeps ownership and restores nullptr before they die.
void SetModalPrompts(IModalPrompts* iPrompts);

// An error message box with one "OK" button, for a failure a person caused
// from a window; the text is written to the system log as an error as well.
void ShowErrorMessage(const std::string& iText);
// The same box without a log line: for a failure that was written to the
// system log already, or one a window reports while it is being made.
void ShowErrorBox(const std::string& iText);
// A file dialog through the installed prompts.
std::optional<TFileDialogAnswer> RunFileDialog(const TFileDialogRequest& iRequest);

// The prompts of the program: its own message dialog and progress window,
// Qt's file dialog (the default extension follows the filter chosen).
class TQtModalPrompts final : public IModalPrompts {
public:
    int ShowMessage(const TMessagePrompt& iPrompt) override;
    std::optional<TFileDialogAnswer> ChooseFiles(const TFileDialogRequest& iRequest) override;
    bool RunWithProgress(const std::string& iTitle,
                         const std::function<void(IProgressIndicator&)>& iWork) override;
    std::optional<std::string> InputText(const std::string& iTitle, const std::string& iPrompt,
                                         const std::string& iText) override;
};

} // namespace korvandi
