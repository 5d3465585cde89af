#pragma once

// Every modal question the GUI asks (message boxes, file choosers, the
// progress window of long work) goes through one seam. The program's prompts
// show Qt's dialogs; a test installs prompts that record each question and
// answer it from a script, so nothing waits in a nested event loop.

#include <functional>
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

struct TFilePrompt {
    std::string Caption;
    std::string Folder;
    // Qt's filter text, "Playlists (*.kvp *.m3u);;All files (*)".
    std::string Filter;
};

class IModalPrompts {
public:
    virtual ~IModalPrompts() = default;
    // The index of the button pressed.
    virtual int ShowMessage(const TMessagePrompt& iPrompt) = 0;
    // The files chosen, none when the user cancelled.
    virtual std::vector<std::string> ChooseFilesToOpen(const TFilePrompt& iPrompt) = 0;
    // The file chosen, empty when the user cancelled.
    virtual std::string ChooseFileToSave(const TFilePrompt& iPrompt) = 0;
    // Runs iWork while a progress window shows what it reports; the user may
    // cancel (WasCanceled). Answers false when the work was cancelled. An
    // exception of iWork passes to the caller.
    virtual bool RunWithProgress(const std::string& iTitle,
                                 const std::function<void(IProgressIndicator&)>& iWork) = 0;
};

// The installed prompts, or Qt's dialogs.
IModalPrompts& ModalPrompts();
// The caller keeps ownership and restores nullptr before they die.
void SetModalPrompts(IModalPrompts* iPrompts);

// An error message box with one "OK" button.
void ShowErrorMessage(const std::string& iText);

// The prompts of the program: its own message dialog and progress window, QFileDialog.
class TQtModalPrompts final : public IModalPrompts {
public:
    int ShowMessage(const TMessagePrompt& iPrompt) override;
    std::vector<std::string> ChooseFilesToOpen(const TFilePrompt& iPrompt) override;
    std::string ChooseFileToSave(const TFilePrompt& iPrompt) override;
    bool RunWithProgress(const std::string& iTitle,
                         const std::function<void(IProgressIndicator&)>& iWork) override;
};

} // namespace korvandi
