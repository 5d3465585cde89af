#pragma once

// A direct receiver that records each message it gets as "TYPE data..." (data
// values as integers), so tests compare what observers heard as text.

#include <string>

#include "core/object/message_dispatcher.h"
#include "test_recorder.h"

namespace korvandi::test {

inline std::string MessageText(const TRef<IBaseMessage>& iMessage) {
    std::string text = iMessage->GetMessageType();
    for (int i = 0; i < iMessage->GetDataCount(); ++i)
        text += " " + std::to_string(iMessage->GetData(i).AsInteger());
    return text;
}

class TTestObserver {
public:
    explicit TTestObserver(IMessageDispatcher& iDispatcher) : fDispatcher(iDispatcher) {
        fHandle =
            fDispatcher.CreateQueue([this](const TRef<IBaseMessage>& m) { fGot.Add(MessageText(m)); }, true);
    }
    ~TTestObserver() { fDispatcher.DeleteQueue(fHandle); }
    TTestObserver(const TTestObserver&) = delete;
    TTestObserver& operator=(const TTestObserver&) = delete;

    TMessageHandle Handle() const { return fHandle; }
    std::vector<std::string> Got() { return fGot.Items(); }
    size_t Count() { return fGot.Count(); }
    // Until a message of this text came, for what a real peer sets off on a
    // thread of the program that counts as waiting meanwhile (a connection
    // waits outside the program for its server's answer).
    bool WaitFor(const std::string& iText) { return fGot.WaitForItem(iText); }

private:
    IMessageDispatcher& fDispatcher;
    TMessageHandle fHandle;
    TRecorder<> fGot;
};

} // namespace korvandi::test
