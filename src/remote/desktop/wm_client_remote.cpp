/*
 * Exchanges numbered inputs and outputs with a window of another program. Activation resolves the
 * message names to atoms, finds the server's window, creates an own window and announces it to the
 * server. From then on the own window's callback posts inputs to the remote's queue, where
 * HandleMessage looks up and executes the command. Outputs go straight from SetOutput to the
 * server's window, using two atomics instead of the object's lock. Deactivation signs off at the
 * server and destroys the own window.
 */
#include "remote/desktop/wm_client_remote.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cctype>

#include "core/base/translate.h"
#include "core/config/configuration.h"
#include "core/config/remote_controller.h"
#include "core/object/base_message.h"
#include "core/object/factory.h"
#include "core/object/instance_data.h"
#include "core/object/message_dispatcher.h"
#include "platform/exception.h"
#include "remote/serial_remote.h"

namespace korvandi {

const TClassInfo TWMClientRemote::ClassInfo =
    TBaseRemote::RemoteClassInfo<TWMClientRemote>("TWMClientRemote", "WMClient", kWMClientRemoteDescription);

namespace {

// Shared by all remotes of the process and not owned here. The release store in the setter pairs
// with the acquire load in the getter, so a thread that sees the pointer also sees the platform
// behind it fully built.
std::atomic<IWindowMessagePlatform*> gPlatform{nullptr};

// Empty text is refused, so neither "Input_5" nor "Input5_" passes as an input. The unsigned char
// parameter matters, because std::isdigit is undefined for negative values.
bool AllDigits(std::string_view iText) {
    return !iText.empty() && std::ranges::all_of(iText, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The table name of a configuration line "Input<digits>_<digits>=command", or empty.
std::string InputName(std::string_view iLine, std::string& oCommand) {
    if (!iLine.starts_with(kWMInputKeyPrefix)) return {};
    iLine.remove_prefix(std::string_view(kWMInputKeyPrefix).size());
    // The first '=' ends the name, so a command may contain further ones: "Input12_1=A=B" gives
    // the name "12_1" and the command "A=B".
    const size_t equals = iLine.find('=');
    if (equals == std::string_view::npos) return {};
    const std::string_view name = iLine.substr(0, equals);
    const size_t underscore = name.find('_');
    // With "1_2_3" the split falls at the first underscore and the rest "2_3" fails the digit
    // test, so the line is no input.
    if (underscore == std::string_view::npos || !AllDigits(name.substr(0, underscore)) ||
        !AllDigits(name.substr(underscore + 1)))
        return {};
    oCommand = std::string(iLine.substr(equals + 1));
    return std::string(name);
}

// A platform that is not installed and one that reports a reason end in the same exception; only
// an empty reason lets the caller go on.
IWindowMessagePlatform& RequirePlatform() {
    IWindowMessagePlatform* platform = WindowMessagePlatform();
    const std::string why =
        platform ? platform->Unavailable() : std::string("the program runs without windows");
    if (!why.empty()) throw Exception(fmt::sprintf(_(kWMNoPlatform), why));
    return *platform;
}

} // namespace

IWindowMessagePlatform* WindowMessagePlatform() {
    return gPlatform.load(std::memory_order_acquire);
}

void SetWindowMessagePlatform(IWindowMessagePlatform* iPlatform) {
    gPlatform.store(iPlatform, std::memory_order_release);
}

// --- TWMClientRemote ---------------------------------------------------------

TWMClientRemote::TWMClientRemote(const TCreateArgs& iArgs)
    : TBaseRemote(iArgs), fMessages(TStringsAdapter::CreateEmpty()) {}

std::string TWMClientRemote::CommandOf(int32_t iInput, int32_t iValue) {
    // The key has the form that InputName cuts from the configuration: input 3 with value 1 looks
    // up "3_1".
    return fMessages->GetValue(fmt::format("{}_{}", iInput, iValue));
}

void TWMClientRemote::SetOutput(int32_t iNumber, int32_t iValue) {
    const uint64_t server = fServerWindow.load(std::memory_order_acquire);
    IWindowMessagePlatform* platform = WindowMessagePlatform();
    if (server == 0 || !platform) throw Exception(_(kWMNotEnabled));
    platform->PostMessage(server, fSetOutputAtom.load(std::memory_order_acquire), iNumber, iValue);
}

void TWMClientRemote::HandleMessage(const TRef<IBaseMessage>& iMessage) {
    TBaseRemote::HandleMessage(iMessage);
    if (iMessage->GetMessageType() != kMsgWMClientInput || iMessage->GetDataCount() < 3) return;
    // Inputs that reached a window closed meanwhile are not taken.
    if (fClientWindow == 0 || static_cast<uint64_t>(iMessage->GetData(0).AsInteger()) != fClientWindow)
        return;
    ExecuteCommand(CommandOf(static_cast<int32_t>(iMessage->GetData(1).AsInteger()),
                             static_cast<int32_t>(iMessage->GetData(2).AsInteger())));
}

void TWMClientRemote::DoLoadConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoLoadConfig(iCategory, iSection);
    // The present value serves as the default, so a missing key leaves the setting unchanged.
    fWindowName = Config().ReadString(iCategory, iSection, kWMWindowNameKey, fWindowName);
    fRegisterMessage = Config().ReadString(iCategory, iSection, kWMRegisterMessageKey, fRegisterMessage);
    fUnregisterMessage =
        Config().ReadString(iCategory, iSection, kWMUnregisterMessageKey, fUnregisterMessage);
    fSetOutputMessage = Config().ReadString(iCategory, iSection, kWMSetOutputMessageKey, fSetOutputMessage);
    // The section also holds the settings read above; InputName returns an empty name for them and
    // they are skipped.
    for (const std::string& line : Config().ReadSectionValues(iCategory, iSection)) {
        std::string command;
        const std::string name = InputName(line, command);
        if (!name.empty()) fMessages->SetValue(name, command);
    }
}

void TWMClientRemote::DoSaveConfig(const std::string& iCategory, const std::string& iSection) {
    TBaseRemote::DoSaveConfig(iCategory, iSection);
    Config().WriteString(iCategory, iSection, kWMWindowNameKey, fWindowName);
    Config().WriteString(iCategory, iSection, kWMRegisterMessageKey, fRegisterMessage);
    Config().WriteString(iCategory, iSection, kWMUnregisterMessageKey, fUnregisterMessage);
    Config().WriteString(iCategory, iSection, kWMSetOutputMessageKey, fSetOutputMessage);
    // The prefix is put back in front of the name, so "3_1" is saved under "Input3_1" and the next
    // load recognizes it.
    for (int i = 0; i < fMessages->GetCount(); ++i)
        Config().WriteString(iCategory, iSection, kWMInputKeyPrefix + fMessages->GetName(i),
                             fMessages->GetValueFromIndex(i));
}

void TWMClientRemote::DoActivate() {
    TBaseRemote::DoActivate();
    // All lookups come before the first member is written, so a name or window that cannot be
    // resolved leaves the earlier server window and atom in place.
    IWindowMessagePlatform& platform = RequirePlatform();
    int error = 0;
    const uint32_t registerAtom = platform.RegisterMessage(fRegisterMessage, error);
    if (registerAtom == 0) throw Exception(fmt::sprintf(_(kWMRegisterError), error));
    const uint32_t setOutputAtom = platform.RegisterMessage(fSetOutputMessage, error);
    if (setOutputAtom == 0) throw Exception(fmt::sprintf(_(kWMSetOutputError), error));
    const uint64_t server = platform.FindWindow(fWindowName, error);
    if (server == 0) throw Exception(fmt::sprintf(_(kWMWindowError), error));
    // The atom is stored before the window. SetOutput loads the window first, so if it sees the
    // new window it also sees the atom belonging to it.
    fSetOutputAtom.store(setOutputAtom, std::memory_order_release);
    fServerWindow.store(server, std::memory_order_release);
    // The window hands its inputs to this remote's queue; it holds the
    // instance, not the remote, which may go before a late input.
    fClientWindow =
        platform.CreateClientWindow(registerAtom, [instance = GetInstance(), handle = GetMessageHandle()](
                                                      uint64_t iWindow, int32_t iInput, int32_t iValue) {
            // An input that arrives when the instance has no dispatcher is dropped.
            if (IMessageDispatcher* dispatcher = instance->GetMessageDispatcher())
                dispatcher->PostMessage(handle,
                                        TBaseMessage::CreateWithData(kMsgWMClientInput,
                                                                     {TVariant(static_cast<int64_t>(iWindow)),
                                                                      TVariant(iInput), TVariant(iValue)},
                                                                     0));
        });
    // Sent last, because the server needs the handle of an existing window to address its inputs
    // to; the second parameter tells it the message number to use.
    platform.PostMessage(server, registerAtom, static_cast<int64_t>(fClientWindow), kWMClientInputMessage);
}

void TWMClientRemote::DoDeactivate() {
    if (fClientWindow != 0) {
        // Cleared before anything can fail: inputs still queued no longer match in HandleMessage,
        // and a second call does not sign off again.
        const uint64_t window = std::exchange(fClientWindow, 0);
        IWindowMessagePlatform* platform = WindowMessagePlatform();
        try {
            int error = 0;
            // A missing platform yields atom 0 and so takes the exception below; past that check
            // the pointer is known to be set.
            const uint32_t unregisterAtom =
                platform ? platform->RegisterMessage(fUnregisterMessage, error) : 0;
            if (unregisterAtom == 0) throw Exception(fmt::sprintf(_(kWMUnregisterError), error));
            platform->PostMessage(fServerWindow.load(), unregisterAtom, static_cast<int64_t>(window), 0);
        } catch (...) {
            // The own window is destroyed on the failing path too, before the error goes on to the
            // caller.
            if (platform) platform->DestroyClientWindow(window);
            throw;
        }
        platform->DestroyClientWindow(window);
    }
    TBaseRemote::DoDeactivate();
}

std::string TWMClientRemote::DoGetCaption() {
    return fmt::sprintf(kRemoteCaptionFormat, GetObjectClassDescription(), fWindowName);
}

// --- Script side -------------------------------------------------------------------

TRef<IWMClientRemote> WMClientRemote(IInstanceData& iInstance, int32_t iIndex) {
    if (const TRef<IRemoteController> remotes = iInstance.GetRemoteController()) {
        // Counts only the remotes that support the interface. With another kind at position 0 and
        // window message clients at 1 and 2, index 1 returns the one at position 2. A negative
        // index matches nothing and raises.
        int found = 0;
        for (int i = 0; i < remotes->GetCount(); ++i)
            if (TRef<IWMClientRemote> remote = Supports<IWMClientRemote>(remotes->GetItem(i))) {
                if (found == iIndex) return remote;
                ++found;
            }
    }
    throw Exception(fmt::sprintf(_(kNoSuchWMRemote), iIndex));
}

void SetWMClientOutput(IInstanceData& iInstance, int32_t iIndex, int32_t iNumber, int32_t iValue) {
    WMClientRemote(iInstance, iIndex)->SetOutput(iNumber, iValue);
}

} // namespace korvandi
