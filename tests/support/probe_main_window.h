#pragma once

// A small main window kind for tests of the GUI modes: mode "probe", whose
// main form records the messages its queue hands it. The test's script runs
// inside the mode's event loop once the form shows; it can close the form
// (or have it refuse) and post further steps to the loop.

#include <QCloseEvent>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "core/object/base_message.h"
#include "core/object/message_dispatcher.h"
#include "core/object/message_queue.h"
#include "gui/base_main_window_class.h"
#include "gui/form_base.h"

namespace korvandi::test {

class TProbeForm final : public TBaseInstanceForm {
public:
    explicit TProbeForm(const TRef<IInstanceData>& iInstance)
        : TBaseInstanceForm(Class(), nullptr, iInstance) {}

    static const TBaseInstanceForm::TClass& Class() {
        static const TBaseInstanceForm::TClass kClass("TProbeForm");
        return kClass;
    }

    // Called for every message the form's queue hands it.
    std::function<void(const TRef<IBaseMessage>&)> OnMessage;
    // The form refuses to close while set.
    bool RefuseClose = false;
    // Asked when the form is to close (it may ask the user, in a loop of its
    // own); the close goes on when it returns true.
    std::function<bool()> CloseQuery;

protected:
    void HandleMessage(const TRef<IBaseMessage>& iMessage) override {
        if (OnMessage) OnMessage(iMessage);
    }
    void closeEvent(QCloseEvent* iEvent) override {
        if (RefuseClose || (CloseQuery && !CloseQuery()))
            iEvent->ignore();
        else
            iEvent->accept();
    }
};

class TProbeMainWindowClass final : public TBaseMainWindowClass {
public:
    static constexpr const char* kMode = "probe";
    static constexpr const char* kTitle = "Probe";

    std::string GetClassID() override { return kMode; }
    void Run(const TRef<IInstanceData>& iInstance) override {
        RanWith = iInstance.Get();
        RunMainForm({"mainicon_01", kTitle, [this, iInstance]() -> QWidget* {
                         if (FailToMake) throw Exception("The window cannot be made.");
                         if (WhileMaking) WhileMaking();
                         auto* form = new TProbeForm(iInstance);
                         Form = form;
                         QTimer::singleShot(0, form, [this, form] { Script(*form); });
                         return form;
                     }});
    }

    // Runs inside the event loop once the form shows.
    std::function<void(TProbeForm&)> Script = [](TProbeForm& iForm) { iForm.close(); };
    bool FailToMake = false;
    // Runs while the form is being made, before it exists.
    std::function<void()> WhileMaking;
    QPointer<TProbeForm> Form;
    IInstanceData* RanWith = nullptr;
};

// The index a probe message carries.
inline int ProbeIndex(const TRef<IBaseMessage>& iMessage) {
    return static_cast<int>(iMessage->GetData(1).AsInteger());
}

// iSenders threads post iEach messages each to the handle, sender s carrying
// (s, 0 .. iEach - 1) with s as its sender; returns when all are posted.
inline void PostFromThreads(IMessageDispatcher& iDispatcher, TMessageHandle iHandle, int iSenders,
                            int iEach) {
    std::vector<std::thread> senders;
    for (int s = 1; s <= iSenders; ++s)
        senders.emplace_back([&iDispatcher, iHandle, iEach, s] {
            for (int i = 0; i < iEach; ++i)
                iDispatcher.PostMessage(iHandle, TBaseMessage::CreateWithData("PROBE", {s, i}, s));
        });
    for (auto& sender : senders)
        sender.join();
}

// What a probe form received, per sender, in arrival order.
using TReceived = std::map<int, std::vector<int>>;

// 0 .. iCount - 1.
inline std::vector<int> Indexes(int iCount) {
    std::vector<int> result(static_cast<size_t>(iCount));
    for (int i = 0; i < iCount; ++i)
        result[static_cast<size_t>(i)] = i;
    return result;
}

} // namespace korvandi::test
