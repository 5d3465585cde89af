#pragma once

// Modal prompts answered from a script, for window tests: every question is
// recorded and answered at once, with no nested event loop. A question the
// test did not expect fails the test and is answered as cancelled.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/modal_prompts.h"

namespace korvandi::test {

// The progress a piece of work reported; cancels after CancelAfterSteps steps.
class TRecordedProgress final : public TInterfacedObject, public IProgressIndicator {
public:
    void StartProgress() override { ++Starts; }
    void StopProgress() override { ++Stops; }
    void SetMax(int iValue) override { Max = iValue; }
    void StepIt() override { ++Steps; }
    void SetTitle(const std::string& iValue) override { Title = iValue; }
    void SetCurrentItem(const std::string& iValue) override { Items.push_back(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override {
        const int answer = ModalPrompts().ShowMessage(
            {iMessage, TPromptType::Confirmation, "Error", 2, 1, {"Skip", "Retry", "Abort"}});
        return static_cast<TSkipRetryAbort>(answer);
    }
    bool WasCanceled() override { return CancelAfterSteps >= 0 && Steps >= CancelAfterSteps; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return MakeRef<TRecordedProgress>(); }

    int Starts = 0, Stops = 0, Max = 0, Steps = 0, CancelAfterSteps = -1;
    std::string Title;
    std::vector<std::string> Items;
};

class TScriptedPrompts final : public IModalPrompts {
public:
    TScriptedPrompts() { SetModalPrompts(this); }
    ~TScriptedPrompts() override {
        SetModalPrompts(nullptr);
        EXPECT_TRUE(MessageAnswers.empty()) << MessageAnswers.size() << " message answers left unused";
        EXPECT_TRUE(OpenAnswers.empty() && SaveAnswers.empty()) << "file answers left unused";
        EXPECT_TRUE(TextAnswers.empty()) << TextAnswers.size() << " text answers left unused";
    }

    int ShowMessage(const TMessagePrompt& iPrompt) override {
        Messages.push_back(iPrompt);
        if (MessageAnswers.empty()) {
            ADD_FAILURE() << "Unexpected message: " << iPrompt.Text;
            return iPrompt.CancelIndex;
        }
        const int answer = MessageAnswers.front();
        MessageAnswers.pop_front();
        return answer;
    }
    // Open dialogs take their files from OpenAnswers, save dialogs theirs
    // from SaveAnswers; no file is a cancel. The filter is the next of
    // FilterAnswers, or the one the dialog selected at first.
    std::optional<TFileDialogAnswer> ChooseFiles(const TFileDialogRequest& iRequest) override {
        FileRequests.push_back(iRequest);
        TFileDialogAnswer answer;
        if (iRequest.Save) {
            const std::string file = Take(SaveAnswers, iRequest, std::string());
            if (!file.empty()) answer.Files.push_back(file);
        } else {
            answer.Files = Take(OpenAnswers, iRequest, std::vector<std::string>());
        }
        answer.FilterIndex = iRequest.FilterIndex;
        if (!FilterAnswers.empty()) {
            answer.FilterIndex = FilterAnswers.front();
            FilterAnswers.pop_front();
        }
        if (answer.Files.empty()) return std::nullopt;
        return answer;
    }
    bool RunWithProgress(const std::string& iTitle,
                         const std::function<void(IProgressIndicator&)>& iWork) override {
        if (ProgressRunner) return ProgressRunner(iTitle, iWork);
        Progress = MakeRef<TRecordedProgress>();
        Progress->CancelAfterSteps = CancelAfterSteps;
        Progress->SetTitle(iTitle);
        iWork(*Progress);
        return !Progress->WasCanceled();
    }

    // Text questions take their answer from TextAnswers; nothing is a cancel.
    std::optional<std::string> InputText(const std::string& iTitle, const std::string& iPrompt,
                                         const std::string& iText) override {
        TextQuestions.push_back({iTitle, iPrompt, iText});
        if (TextAnswers.empty()) {
            ADD_FAILURE() << "Unexpected text question: " << iTitle;
            return std::nullopt;
        }
        std::optional<std::string> answer = std::move(TextAnswers.front());
        TextAnswers.pop_front();
        return answer;
    }

    // When set, work with progress goes to it instead of running here (a
    // window's real progress on its worker, with the questions scripted).
    std::function<bool(const std::string&, const std::function<void(IProgressIndicator&)>&)> ProgressRunner;
    // The answers, taken in order.
    std::deque<std::optional<std::string>> TextAnswers;
    std::deque<int> MessageAnswers;
    std::deque<std::vector<std::string>> OpenAnswers;
    std::deque<std::string> SaveAnswers;
    std::deque<int> FilterAnswers;
    int CancelAfterSteps = -1;
    // What was asked.
    std::vector<TMessagePrompt> Messages;
    std::vector<TFileDialogRequest> FileRequests;
    // Title, prompt and prefilled text of each text question.
    std::vector<std::vector<std::string>> TextQuestions;
    TRef<TRecordedProgress> Progress;

private:
    template <class T> T Take(std::deque<T>& ioAnswers, const TFileDialogRequest& iRequest, T iCancelled) {
        if (ioAnswers.empty()) {
            ADD_FAILURE() << "Unexpected file dialog: " << iRequest.Title;
            return iCancelled;
        }
        T answer = std::move(ioAnswers.front());
        ioAnswers.pop_front();
        return answer;
    }
};

} // namespace korvandi::test
